/*
 * Holds the rules by which photo lists are sorted, described in a status line and selected by
 * location. Sorting turns each item into a key, compares keys and falls back on the file
 * identifier; the container functions apply the resulting list. The location functions work on the
 * text of paths: a path-bar click becomes a selection through pathBarSelection, and
 * isInPathBarSelection then tests one candidate at a time against it. pathBarLocationName makes
 * the same folder-or-library choice through selectsByFolder, so the title and the selection agree
 * on which kind of place was clicked. Apart from the two container sorts, the functions return
 * values and change none of their arguments.
 */
#include "views/ktitemlistsupport.h"

#include <algorithm>
#include <vector>

#include <QCollator>
#include <QCoreApplication>
#include <QLocale>

#include "foundation/ktcompare.h"
#include "foundation/ktfilesize.h"
#include "foundation/ktpathutils.h"
#include "items/ktitemcontainer.h"
#include "items/ktlibraryinterface.h"

namespace ktitemlist {

namespace {

QString trItemList(const char *text) { return QCoreApplication::translate("KTItemList", text); }

// Every comparison of a sort ends in the file identifier, so the order is total and the same
// whatever order the items came in.
template <typename Key>
struct SortEntry {
    Key key;
    qint64 fileID;
    std::shared_ptr<KTImage> item;
};

// Compares instead of subtracting, because the difference of two 64-bit identifiers can overflow
// or lose its sign when cut down to an int.
int compareIDs(qint64 first, qint64 second) {
    return first < second ? -1 : (second < first ? 1 : 0);
}

// Computes each item's key once, then sorts stably; descending reverses every comparison, ties
// by file identifier included.
template <typename Key, typename MakeKey, typename CompareKeys>
KTImageList sortByKey(const KTImageList &items, bool ascending, MakeKey makeKey,
                      CompareKeys compareKeys) {
    std::vector<SortEntry<Key>> entries;
    entries.reserve(items.size());
    for (const auto &item : items) {
        // Null entries are dropped, so the result can be shorter than the input.
        if (item) entries.push_back({makeKey(*item), item->fileID(), item});
    }
    std::stable_sort(entries.begin(), entries.end(), [&](const auto &left, const auto &right) {
        int order = compareKeys(left.key, right.key);
        if (order == 0) order = compareIDs(left.fileID, right.fileID);
        // Equal entries must answer false in both directions, as the standard sort requires;
        // negating the ascending test would break that. Items with equal keys and identifiers 3
        // and 7 come out as 3, 7 ascending and 7, 3 descending.
        return ascending ? order < 0 : order > 0;
    });
    KTImageList sorted;
    sorted.reserve(qsizetype(entries.size()));
    // The entries are not used again, so their shared pointers are moved out without touching the
    // reference counts.
    for (auto &entry : entries) sorted.append(std::move(entry.item));
    return sorted;
}

// Gives the key comparison a plain function to pass to sortByKey; where a missing value sorts is
// up to compareNumber.
template <typename Number>
int compareOptional(const std::optional<Number> &first, const std::optional<Number> &second) {
    return ktfoundation::compareNumber(first, second);
}

// Case-insensitive with runs of digits compared by value. The C locale would collate by code
// points and quietly drop both, so it borrows the neutral order of English.
QCollator titleCollator() {
    QLocale locale;
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

// The collation key is computed once per item and makes the many comparisons of a sort cheap; the
// title itself is kept for the tie-break on spelling.
struct TitleKey {
    QCollatorSortKey collated;
    QString title;
};

int compareTitles(const TitleKey &first, const TitleKey &second) {
    const int order = first.collated.compare(second.collated);
    if (order != 0) return order < 0 ? -1 : 1;
    // Titles that collate the same but are spelled differently ("IMG" and "img", "a02" and
    // "a2") still get a fixed order of their own before the identifiers decide.
    const int spelled = first.title.compare(second.title);
    return spelled < 0 ? -1 : (spelled > 0 ? 1 : 0);
}

// An invalid date becomes a missing value instead of a number that could pass for a real moment.
// Valid dates compare as instants, whatever time zone they are expressed in.
std::optional<qint64> dateKey(const KTImage &item) {
    const QDateTime date = item.browserItemDate();
    if (!date.isValid()) return std::nullopt;
    return date.toMSecsSinceEpoch();
}

struct DimensionsKey {
    double width;
    double height;
};

// Width decides and height only breaks ties, so 3000 by 4000 comes before 4000 by 3000 although
// the areas are equal.
int compareDimensions(const DimensionsKey &first, const DimensionsKey &second) {
    if (first.width != second.width) return first.width < second.width ? -1 : 1;
    if (first.height != second.height) return first.height < second.height ? -1 : 1;
    return 0;
}

// The text of a path ending in a folder or file name, without trailing slashes ("/" stays).
QString trimmedPath(const QString &path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
    return trimmed;
}

// The folder that holds `path` by its text: "/a/b.jpg" gives "/a", "/b.jpg" gives "/"; a bare
// name gives an empty string, and no path no folder.
std::optional<QString> containingFolder(const QString &path) {
    if (path.isEmpty()) return std::nullopt;
    const QString trimmed = trimmedPath(path);
    // Trimming first makes "/a/b/" count as "/a/b": the last slash is at index 2, and the two
    // characters before it give "/a".
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QString();
    if (trimmed == QLatin1String("/")) return trimmed;
    return slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
}

// "Albums/Trip/" gives "Trip", "/" itself; empty for an empty path.
QString lastPathComponent(const QString &path) {
    const QString trimmed = trimmedPath(path);
    if (trimmed == QLatin1String("/")) return trimmed;
    // For a bare name lastIndexOf gives -1, so mid starts at 0 and returns the whole name.
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// The order of the tests matters: an empty list says so whatever the selection, and one selected
// photo out of one reads "1 of 1 selected", not "1 photo".
QString countPhrase(quint64 count, quint64 selectedCount) {
    if (count == 0) return trItemList("No photos");
    if (selectedCount > 0) return trItemList("%1 of %2 selected").arg(selectedCount).arg(count);
    if (count == 1) return trItemList("1 photo");
    return trItemList("%1 photos").arg(count);
}

// Starts with its own separator because callers append it directly to a count phrase.
QString markedPhrase(quint64 markedCount, quint64 markedSize) {
    return trItemList(" - %1 marked (%2)")
        .arg(markedCount)
        .arg(ktfoundation::fileSizeString(markedSize));
}

// Every source but these two counts as a library, so Lightroom items are included even though no
// reveal entry in the menus is meant for them.
bool isLibrarySource(KTMediaSource source) {
    return source != KTMediaSource::NotDetermined && source != KTMediaSource::FileSystem;
}

// The folder a path-bar click points at: the component's own path, or the folder of the item
// when the component is the item itself.
QString clickedFolderPath(const KTPathBarClick &click) {
    // With an item at "/p/a.jpg", a click on that component gives "/p", while a click on the
    // component "/p" keeps its path. When there is no path at all the result is an empty string.
    if (ktfoundation::isEqualString(click.componentPath, click.itemFilePath))
        return containingFolder(click.componentPath).value_or(QString());
    return click.componentPath;
}

// Display type 2 shows file paths, so there even library items are selected by folder.
// pathBarSelection and pathBarLocationName both ask here before they look at component tags.
bool selectsByFolder(const KTPathBarClick &click) {
    return click.commonSource == KTMediaSource::FileSystem || click.displayType == 2;
}

}  // namespace

KTImageList sortedItems(const KTImageList &items, int kind, bool ascending) {
    switch (kind) {
        case SortByDate:
            return sortByKey<std::optional<qint64>>(items, ascending, dateKey,
                                                    compareOptional<qint64>);
        case SortByTitle: {
            // The key maker refers to this collator, so it has to live until sortByKey returns.
            // One collator for all items also keeps their sort keys comparable.
            const QCollator collator = titleCollator();
            return sortByKey<TitleKey>(
                items, ascending,
                [&collator](const KTImage &item) {
                    const QString title = item.browserItemTitle();
                    return TitleKey{collator.sortKey(title), title};
                },
                compareTitles);
        }
        case SortByFileSize:
            return sortByKey<std::optional<quint64>>(
                items, ascending, [](const KTImage &item) { return item.fileSize(); },
                compareOptional<quint64>);
        case SortByDimensions:
            return sortByKey<DimensionsKey>(
                items, ascending,
                [](const KTImage &item) {
                    const QSizeF size = item.imageSizeRotated();
                    return DimensionsKey{size.width(), size.height()};
                },
                compareDimensions);
        default:
            // Date added, and any value this version does not know: the order of adding.
            return sortByKey<int>(
                items, ascending, [](const KTImage &) { return 0; }, [](int, int) { return 0; });
    }
}

void sortContainerItems(KTItemContainer &container, int kind, bool ascending) {
    // An empty container is left alone, which also spares it a reorder call that could change
    // nothing.
    if (container.numberOfItems() == 0) return;
    container.reorderItems(sortedItems(container.items(), kind, ascending));
}

void sortContainerMarkedItems(KTItemContainer &container, int kind, bool ascending) {
    if (container.numberOfMarkedItems() == 0) return;
    container.reorderMarkedItems(sortedItems(container.markedItems(), kind, ascending));
}

QString sortTitle(int kind) {
    switch (kind) {
        case SortByDateAdded:
            return trItemList("Sort by Date Added");
        case SortByDate:
            return trItemList("Sort by Date");
        case SortByTitle:
            return trItemList("Sort by Title");
        case SortByFileSize:
            return trItemList("Sort by File Size");
        case SortByDimensions:
            return trItemList("Sort by Dimensions");
        default:
            return {};
    }
}

QString photoListStatusLine(bool filterActive, quint64 shownCount, quint64 selectedCount,
                            quint64 markedCount, quint64 markedSize, quint64 totalSize) {
    QString line;
    if (filterActive) line += trItemList("Filtered: ");
    line += countPhrase(shownCount, selectedCount);
    // The sizes are those of the whole list, so they would mislead next to a filtered count.
    if (filterActive) return line;
    // The marked part replaces the size on disk rather than joining it. With 12 photos shown and 3
    // marked, the line reads "12 photos", then " - 3 marked" with their size in parentheses; with
    // nothing shown or marked it stays "No photos".
    if (markedCount > 0)
        line += markedPhrase(markedCount, markedSize);
    else if (shownCount > 0)
        line += trItemList(" - %1 on disk").arg(ktfoundation::fileSizeString(totalSize));
    return line;
}

QString markedPhotosStatusLine(quint64 markedCount, quint64 selectedCount, quint64 markedSize) {
    // The marked photos are the whole list here, so their number serves as the total: 2 selected
    // of 5 marked gives "2 of 5 selected".
    QString line = countPhrase(markedCount, selectedCount);
    if (markedSize != 0) line += trItemList(" - %1").arg(ktfoundation::fileSizeString(markedSize));
    return line;
}

QString allGroupsStatusLine(quint64 itemCount, quint64 selectedCount, quint64 groupCount,
                            quint64 markedCount, quint64 markedSize) {
    QString line = countPhrase(itemCount, selectedCount);
    if (groupCount == 1)
        line += trItemList(" in 1 group");
    else if (groupCount > 1)
        line += trItemList(" in %1 groups").arg(groupCount);
    if (markedCount > 0) line += markedPhrase(markedCount, markedSize);
    return line;
}

// The reference alone decides which rule applies, so swapping the two arguments can change the
// answer.
bool isAtSameLocation(const KTImage &candidate, const KTImage &reference) {
    const KTMediaSource source = reference.mediaSource();
    if (source == KTMediaSource::NotDetermined) return false;
    if (source == KTMediaSource::FileSystem) {
        return candidate.mediaSource() == KTMediaSource::FileSystem &&
               ktfoundation::isEqualString(containingFolder(candidate.filePath()),
                                           containingFolder(reference.filePath()));
    }
    // Compares library objects, not their names or paths; paths are only meaningful within one
    // library.
    if (candidate.parentLibrary() != reference.parentLibrary()) return false;
    const QString album = reference.libraryAlbumPath();
    // The emptiness test keeps two items without an album from matching on that. A differing album
    // is not final: items in two albums of the same project still match through the project below.
    if (!album.isEmpty() && candidate.libraryAlbumPath() == album) return true;
    const QString project = reference.libraryProjectPath();
    return !project.isEmpty() && candidate.libraryProjectPath() == project;
}

QString locationName(const KTImage &item) {
    switch (item.mediaSource()) {
        case KTMediaSource::NotDetermined:
            return {};
        case KTMediaSource::FileSystem:
            // "/photos/trip/a.jpg" gives the folder "/photos/trip" and so the name "trip"; a file
            // directly under the root gives "/".
            return lastPathComponent(containingFolder(item.filePath()).value_or(QString()));
        default: {
            const QString album = item.libraryAlbumPath();
            // The album is preferred and the project stands in only when there is no album path.
            return lastPathComponent(album.isEmpty() ? item.libraryProjectPath() : album);
        }
    }
}

QString selectPhotosWithinTitle(const std::optional<QString> &locationName) {
    // Only a missing optional gives the general title; a present but empty name still takes the
    // quoted form.
    if (!locationName) return trItemList("Select Photos within Folder");
    return trItemList("Select Photos within “%1”").arg(*locationName);
}

bool isPathBarMenuItemHidden(int menuTag, bool componentHasURL, int componentTag,
                             KTMediaSource commonSource) {
    // The library entries depend on the item component being clicked and on the common source, the
    // first four entries only on the component having a URL.
    const bool onItem = componentTag == PathComponentItem;
    switch (menuTag) {
        case PathBarOpenTag:
        case PathBarOpenWithTag:
        case PathBarRevealTag:
        case PathBarSelectWithinTag:
            return !componentHasURL;
        case PathBarRevealInLibraryTag:
            return !onItem || (commonSource != KTMediaSource::IPhoto &&
                               commonSource != KTMediaSource::Aperture);
        case PathBarRevealInIPhotoTag:
            return !onItem || commonSource != KTMediaSource::IPhoto;
        case PathBarRevealInApertureTag:
            return !onItem || commonSource != KTMediaSource::Aperture;
        default:
            return false;
    }
}

KTPathBarSelection pathBarSelection(const KTPathBarClick &click) {
    KTPathBarSelection selection;
    if (selectsByFolder(click)) {
        selection.kind = KTPathBarSelection::Kind::Folder;
        selection.folderPath = clickedFolderPath(click);
        // A folder selection by display type 2 leaves the source open, so files and library items
        // in the folder are both taken. Otherwise the source is FileSystem, the only other way
        // into this branch.
        if (click.displayType != 2) selection.source = click.commonSource;
        return selection;
    }
    // File-system clicks have returned above, so this stops just the undetermined source, and the
    // selection stays Nothing.
    if (!isLibrarySource(click.commonSource)) return selection;
    selection.kind = KTPathBarSelection::Kind::Library;
    switch (click.componentTag) {
        case PathComponentItem:
            // An item click selects by album only while the path bar shows albums and the item has
            // one; in other cases it falls back to the project.
            if (click.displayType == 1 && !click.itemAlbumPath.isEmpty())
                selection.albumPath = click.itemAlbumPath;
            else
                selection.projectPath = click.itemProjectPath;
            break;
        case PathComponentAlbum:
            selection.albumPath = click.representedPath;
            break;
        case PathComponentProject:
            selection.projectPath = click.representedPath;
            break;
        // The library component ends up here, and so does any tag without a case of its own.
        default:
            selection.wholeLibrary = true;
            break;
    }
    return selection;
}

bool isInPathBarSelection(const KTPathBarSelection &selection, const KTImage &candidate,
                          const KTLibraryInterface *library) {
    switch (selection.kind) {
        case KTPathBarSelection::Kind::Nothing:
            return false;
        case KTPathBarSelection::Kind::Folder: {
            if (selection.source && candidate.mediaSource() != *selection.source) return false;
            // A candidate without a file path has no containing folder and is left out, which the
            // optional tells apart from a bare name's empty folder.
            const auto folder = containingFolder(candidate.filePath());
            return folder && ktfoundation::hasPrefixPath(*folder, selection.folderPath);
        }
        case KTPathBarSelection::Kind::Library: {
            // Checked before wholeLibrary, so even a whole-library selection takes nothing from
            // another library.
            if (!library || candidate.parentLibrary().get() != library) return false;
            if (selection.wholeLibrary) return true;
            // pathBarSelection fills at most one of these two paths, so the test relies on
            // hasPrefixPath not matching an empty prefix; otherwise every item of the library
            // would be taken.
            return ktfoundation::hasPrefixPath(candidate.libraryAlbumPath(), selection.albumPath) ||
                   ktfoundation::hasPrefixPath(candidate.libraryProjectPath(),
                                               selection.projectPath);
        }
    }
    return false;
}

// Follows the branches of pathBarSelection so that the name fits what will be selected; a change
// to the choice of album or project there belongs here too.
QString pathBarLocationName(const KTPathBarClick &click) {
    if (selectsByFolder(click)) return lastPathComponent(clickedFolderPath(click));
    if (click.commonSource == KTMediaSource::NotDetermined) return {};
    switch (click.componentTag) {
        case PathComponentItem: {
            // In display type 1 an album path "Albums/Trip" gives "Trip"; without an album, or in
            // another display type, the project's last component is used.
            const QString album =
                click.displayType == 1 ? lastPathComponent(click.itemAlbumPath) : QString();
            return album.isEmpty() ? lastPathComponent(click.itemProjectPath) : album;
        }
        case PathComponentAlbum:
        case PathComponentProject:
            return lastPathComponent(click.representedPath);
        case PathComponentLibrary:
            return click.libraryName;
        default:
            return {};
    }
}

}  // namespace ktitemlist
