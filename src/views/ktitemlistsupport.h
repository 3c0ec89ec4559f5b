#pragma once

#include <memory>
#include <optional>

#include <QString>

#include "items/ktimage.h"
#include "items/ktitemcontainer.h"

class KTLibraryInterface;

// What the lists of photos share: the Photo List, all groups and Marked Photos sort, count and
// select their items by the same rules.
namespace ktitemlist {

// "DHSetupSortKind" values; any other stored value orders by file identifier alone.
enum SortKind : int {
    SortByDateAdded = 0,
    SortByDate = 1,
    SortByTitle = 2,
    SortByFileSize = 3,
    SortByDimensions = 4
};
// "DHSetupSortDirection" values.
constexpr int kSortAscending = 100;
constexpr int kSortDescending = 101;

// Sorts the container's items stably by `kind`, ties by file identifier, all reversed when
// descending; the container posts its order change.
void sortContainerItems(KTItemContainer &container, int kind, bool ascending);
// The same for the container's marked items.
void sortContainerMarkedItems(KTItemContainer &container, int kind, bool ascending);
// A sorted copy of `items` by the rules above; what the two container sorts apply.
KTImageList sortedItems(const KTImageList &items, int kind, bool ascending);
// The sort pop-up's title for `kind`; empty for a value outside 0–4.
QString sortTitle(int kind);

// The status line of the Photo List: "Filtered: " while filtering, the shown and selected
// counts, then (only without a filter) the marked count and size or the size on disk.
QString photoListStatusLine(bool filterActive, quint64 shownCount, quint64 selectedCount,
                            quint64 markedCount, quint64 markedSize, quint64 totalSize);
// The status line of Marked Photos: the marked and selected counts, then the marked size unless
// it is 0.
QString markedPhotosStatusLine(quint64 markedCount, quint64 selectedCount, quint64 markedSize);
// The status line of all groups: the listed and selected counts, the number of groups (none
// for 0), then the marked count and size when anything is marked.
QString allGroupsStatusLine(quint64 itemCount, quint64 selectedCount, quint64 groupCount,
                            quint64 markedCount, quint64 markedSize);

// Whether `candidate` lies where `reference` does: the same folder for files, the same album
// (or project) of the same library for library items; nothing for an unknown source.
bool isAtSameLocation(const KTImage &candidate, const KTImage &reference);
// The name of `item`'s location for "Select Photos within “%@”": its folder's name, the last
// component of its album (or project) path, or empty for an unknown source.
QString locationName(const KTImage &item);
// The title of the command that selects by location: "Select Photos within “name”", or
// "Select Photos within Folder" when there is no single location to name.
QString selectPhotosWithinTitle(const std::optional<QString> &locationName);

// The menu tags of the path bar's entries.
enum PathBarMenuTag : int {
    PathBarOpenTag = 298,
    PathBarOpenWithTag = 299,
    PathBarRevealTag = 300,
    PathBarRevealInLibraryTag = 301,
    PathBarRevealInIPhotoTag = 302,
    PathBarRevealInApertureTag = 303,
    PathBarSelectWithinTag = 304
};
// The path bar's component tags.
enum PathComponentTag : int {
    PathComponentItem = 1,
    PathComponentAlbum = 2,
    PathComponentProject = 3,
    PathComponentLibrary = 4
};

// Whether the path bar's menu hides its entry `menuTag` for a click on a component with tag
// `componentTag`, with or without a URL, when the path bar's items share `commonSource`.
// Entries of other tags stay.
bool isPathBarMenuItemHidden(int menuTag, bool componentHasURL, int componentTag,
                             KTMediaSource commonSource);

// A click on a path-bar component, as values: the path bar's common source and item, the
// display type ("DHPathControlDisplayType": 0 project, 1 album, 2 file path) and the component.
struct KTPathBarClick {
    KTMediaSource commonSource = KTMediaSource::NotDetermined;
    int displayType = 0;
    int componentTag = 0;
    // The path of the component's URL; empty without one.
    QString componentPath;
    // The album or project path an album or project component stands for.
    QString representedPath;
    // The common item's values.
    QString itemFilePath;
    QString itemAlbumPath;
    QString itemProjectPath;
    QString libraryName;
};

// The items that a path-bar click selects.
struct KTPathBarSelection {
    enum class Kind { Nothing, Folder, Library };
    Kind kind = Kind::Nothing;
    // Folder: items whose containing folder lies at or under folderPath, of `source` only when
    // it is set.
    QString folderPath;
    std::optional<KTMediaSource> source;
    // Library: items of the common item's library whose album path lies at or under albumPath,
    // or whose project path at or under projectPath; every item of it with wholeLibrary.
    QString albumPath;
    QString projectPath;
    bool wholeLibrary = false;
};

KTPathBarSelection pathBarSelection(const KTPathBarClick &click);
// `library` is the common item's parent library; a library selection takes nothing without it.
bool isInPathBarSelection(const KTPathBarSelection &selection, const KTImage &candidate,
                          const KTLibraryInterface *library);
// The name for "Select Photos within “%@”" after that click.
QString pathBarLocationName(const KTPathBarClick &click);

}  // namespace ktitemlist
