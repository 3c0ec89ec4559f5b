#include "libraries/iphoto/ktalbumdatatree.h"

#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QVariantList>

#include "foundation/ktpathutils.h"
#include "items/ktfileinfo.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryalbum.h"
#include "libraries/ktlibraryitem.h"
#include "platform/ktdate.h"
#include "platform/ktlogging.h"

namespace ktlibraries {

namespace {

using KTItemsByKey = QHash<QString, std::shared_ptr<KTLibraryItem>>;

QString trIPhotoParser(const char *text) {
    return QCoreApplication::translate("KTIPhotoParser", text);
}

// A string value; null when the key is absent or holds another type. A string that is there is
// never null, even when empty: the reader tells a missing caption or name (the photo is left
// out, the event takes its date as title) from an empty one by this alone, and a property-list
// reader may hand an empty string over as a null one.
QString stringValue(const QVariantMap &record, const QString &key) {
    const QVariant value = record.value(key);
    if (value.typeId() != QMetaType::QString) return {};
    const QString text = value.toString();
    return text.isNull() ? QString(QLatin1String("")) : text;
}

// An integer value; a real with no fraction counts too.
std::optional<qint64> integerValue(const QVariant &value) {
    if (value.typeId() == QMetaType::LongLong) return value.toLongLong();
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        if (number >= -9.2e18 && number <= 9.2e18 && number == qint64(number))
            return qint64(number);
    }
    return std::nullopt;
}

std::optional<double> numberValue(const QVariant &value) {
    if (value.typeId() == QMetaType::LongLong) return double(value.toLongLong());
    if (value.typeId() == QMetaType::Double) return value.toDouble();
    return std::nullopt;
}

// An image key of a "KeyList": iPhoto writes text, an integer names the same key.
QString keyText(const QVariant &value) {
    if (value.typeId() == QMetaType::QString) return value.toString();
    if (const std::optional<qint64> number = integerValue(value)) return QString::number(*number);
    return {};
}

// Moves paths written below the library's old place (its "Archive Path") to its present place.
class KTArchivePathMover {
public:
    KTArchivePathMover(const QVariant &archivePath, const QString &libraryPath)
        : m_libraryPath(libraryPath),
          m_resolvedLibraryPath(ktfoundation::resolvedBasePath(libraryPath, libraryPath)) {
        if (archivePath.typeId() != QMetaType::QString) return;
        QString old = archivePath.toString();
        if (old.isEmpty()) return;
        // The old place usually lies on another Mac: following links answers "" for a path
        // that does not exist here, which would move every path under "/".
        if (QFileInfo::exists(old)) {
            const QString canonical = QFileInfo(old).canonicalFilePath();
            if (!canonical.isEmpty()) old = canonical;
        }
        while (old.size() > 1 && old.endsWith(u'/')) old.chop(1);
        m_prefix = old == QStringLiteral("/") ? old : old + u'/';
    }

    // The path at the library's present place, the path itself when it lies elsewhere, or
    // std::nullopt when its part below the old place climbs out of the library or names the
    // library folder itself.
    std::optional<QString> move(const QString &path) const {
        if (m_prefix.isEmpty() || !path.startsWith(m_prefix)) return path;
        return ktfoundation::pathInsideBase(m_libraryPath, path.mid(m_prefix.size()));
    }
    // The same for a master, which must also be a file that stays inside the library once
    // links are followed: a link in the library would otherwise make an item of a file
    // elsewhere.
    std::optional<QString> moveMaster(const QString &path) const {
        if (m_prefix.isEmpty() || !path.startsWith(m_prefix)) return path;
        return ktfoundation::fileInsideBase(m_libraryPath, m_resolvedLibraryPath,
                                            path.mid(m_prefix.size()));
    }

private:
    QString m_libraryPath;
    QString m_resolvedLibraryPath;
    QString m_prefix;  // empty: nothing moves
};

struct KTParsedItems {
    KTItemsByKey byKey;
    std::vector<std::shared_ptr<KTLibraryItem>> inOrder;
};

KTParsedItems parseLibraryItems(const QVariantMap &top, const std::shared_ptr<KTLibrary> &library) {
    KTParsedItems result;
    const KTArchivePathMover mover(top.value(QStringLiteral("Archive Path")),
                                   library->libraryPath());
    const QVariantMap images = top.value(QStringLiteral("Master Image List")).toMap();
    result.byKey.reserve(images.size());
    result.inOrder.reserve(size_t(images.size()));
    for (auto it = images.cbegin(); it != images.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantMap) continue;
        const QVariantMap record = it.value().toMap();
        const QString mediaType = stringValue(record, QStringLiteral("MediaType"));
        KTMediaType type;
        if (mediaType == QLatin1String("Image")) {
            type = KTMediaType::Image;
        } else if (mediaType == QLatin1String("Movie")) {
            type = KTMediaType::Movie;
        } else {
            continue;
        }
        const QString guid = stringValue(record, QStringLiteral("GUID"));
        const QString caption = stringValue(record, QStringLiteral("Caption"));
        if (guid.isNull() || caption.isNull()) continue;
        // Two keys that are no numbers would share the versionID 0 and replace each other.
        bool isNumber = false;
        const qint64 versionID = it.key().toLongLong(&isNumber);
        if (!isNumber) continue;

        const QString originalPath = stringValue(record, QStringLiteral("OriginalPath"));
        const QString imagePath = stringValue(record, QStringLiteral("ImagePath"));
        const QString storedMaster = originalPath.isEmpty() ? imagePath : originalPath;
        // An empty path names no file, just as a missing one.
        if (storedMaster.isEmpty()) continue;
        const std::optional<QString> masterPath = mover.moveMaster(storedMaster);
        if (!masterPath) {
            qCWarning(lcLibraries).noquote()
                << "Skipped an item whose file lies outside its library:" << storedMaster;
            continue;
        }
        auto item = KTLibraryItem::itemWithLibrary(library.get());
        if (!item) continue;
        item->setLibraryID(library->libraryID());
        item->setLibraryURL(library->securityScopedURL());
        item->setMasterPath(*masterPath);
        if (!imagePath.isNull())
            item->setFullSizePreviewPath(mover.move(imagePath).value_or(QString()));
        const QString thumbPath = stringValue(record, QStringLiteral("ThumbPath"));
        if (!thumbPath.isNull())
            item->setMiniThumbnailPath(mover.move(thumbPath).value_or(QString()));
        item->setVersionUUID(guid);
        item->setVersionID(versionID);
        item->setVersionName(caption);
        const std::optional<double> seconds =
            numberValue(record.value(QStringLiteral("DateAsTimerInterval")));
        if (seconds && *seconds > 0)
            item->setImageDate(ktplatform::dateFromReferenceSeconds(*seconds));
        item->setRating(integerValue(record.value(QStringLiteral("Rating"))));
        item->setMediaType(type);
        item->setMediaSource(KTMediaSource::IPhoto);
        result.byKey.insert(it.key(), item);
        result.inOrder.push_back(item);
    }
    return result;
}

void setIcons(KTLibraryNode &node, qint64 type, QImage (*icon)(qint64, bool)) {
    node.setIcon(icon(type, false));
    node.setIconSelected(icon(type, true));
}

// The items of a "KeyList" as addItem would leave them one after the other: each once, at the
// place of its last mention. Unknown keys are left out.
KTLibraryItemMap itemsOfKeys(const QVariantList &keys, const KTItemsByKey &items,
                             const KTLibraryItemMap &before = KTLibraryItemMap()) {
    std::vector<std::shared_ptr<KTLibraryItem>> found;
    found.reserve(size_t(before.count() + keys.size()));
    for (const qint64 versionID : before) found.push_back(before.value(versionID));
    for (const QVariant &key : keys) {
        if (const auto item = items.value(keyText(key))) found.push_back(item);
    }
    QHash<qint64, size_t> lastPlace;
    lastPlace.reserve(qsizetype(found.size()));
    for (size_t i = 0; i < found.size(); ++i) lastPlace.insert(*found[i]->versionID(), i);
    KTMutableLibraryItemMap map(qsizetype(lastPlace.size()));
    for (size_t i = 0; i < found.size(); ++i) {
        const qint64 versionID = *found[i]->versionID();
        if (lastPlace.value(versionID) == i) map.setObject(found[i], versionID);
    }
    return map.copy();
}

QVariantList keyList(const QVariantMap &record) {
    return record.value(QStringLiteral("KeyList")).toList();
}

// The title of an event without a name: its date, else "Untitled Event".
QString eventTitle(const QVariantMap &record, const char *nameKey, const char *dateKey) {
    const QString name = stringValue(record, QLatin1String(nameKey));
    if (!name.isNull()) return name;
    if (const std::optional<double> seconds = numberValue(record.value(QLatin1String(dateKey)))) {
        const QString date =
            KTFileInfo::mediumDateStringFromDate(ktplatform::dateFromReferenceSeconds(*seconds));
        if (!date.isEmpty()) return date;
    }
    return trIPhotoParser("Untitled Event");
}

// An album's uuid: its GUID, else the text of its id.
QString uuidOf(const QVariantMap &record, const char *guidKey, const char *idKey) {
    const QString guid = stringValue(record, QLatin1String(guidKey));
    if (!guid.isNull()) return guid;
    if (const std::optional<qint64> id = integerValue(record.value(QLatin1String(idKey))))
        return QString::number(*id);
    return {};
}

struct KTNestedAlbum {
    std::shared_ptr<KTLibraryAlbum> album;
    std::optional<qint64> albumID;
    std::optional<size_t> parent;  // index into the list
};

// Marks the albums whose chain of parents comes back to them. Each album has one parent at
// most, so every walk ends in a root or runs into a loop; each album is walked once.
std::vector<bool> albumsInCycles(const std::vector<KTNestedAlbum> &albums) {
    enum State : unsigned char { Unvisited, OnPath, Done };
    std::vector<State> state(albums.size(), Unvisited);
    std::vector<bool> inCycle(albums.size(), false);
    std::vector<size_t> path;
    for (size_t start = 0; start < albums.size(); ++start) {
        path.clear();
        std::optional<size_t> current = start;
        while (current && state[*current] == Unvisited) {
            state[*current] = OnPath;
            path.push_back(*current);
            current = albums[*current].parent;
        }
        if (current && state[*current] == OnPath) {
            for (auto it = path.rbegin(); it != path.rend(); ++it) {
                inCycle[*it] = true;
                if (*it == *current) break;
            }
        }
        for (const size_t index : path) state[index] = Done;
    }
    return inCycle;
}

// Gives every item below `category` the path of the album it was met in last, depth first.
// `setPath` receives the album's uuid and relative path. Titles make the paths: an album
// without a title gets none, and neither do the albums below it.
template <typename SetPath>
void buildPaths(const std::shared_ptr<KTLibraryNode> &category, SetPath setPath) {
    // An explicit stack: a library may nest albums deeper than the thread's stack would allow.
    std::vector<std::shared_ptr<KTLibraryNode>> stack{category};
    while (!stack.empty()) {
        const std::shared_ptr<KTLibraryNode> node = stack.back();
        stack.pop_back();
        const KTLibraryItemMap items = node->items();
        for (const qint64 versionID : items) setPath(*items.value(versionID), *node);
        const KTLibraryAlbumMap albums = node->albums();
        for (qint64 i = albums.count() - 1; i >= 0; --i) {
            const std::shared_ptr<KTLibraryAlbum> child = albums.objectAtIndex(i).value();
            if (child->title().isNull()) continue;
            child->setRelativePath(node->relativePath() + u'/' + child->title());
            stack.push_back(child);
        }
    }
}

}  // namespace

KTLibraryTree albumDataTree(const QVariantMap &top, const std::shared_ptr<KTLibrary> &library) {
    const KTParsedItems items = parseLibraryItems(top, library);
    const qint64 type = library->libraryType().value_or(0);

    const auto events = KTLibraryAlbum::makeAlbum(QStringLiteral("Events"), library);
    events->setTitle(trIPhotoParser("Events"));
    setIcons(*events, type, &KTLibraryManager::projectsImageForType);
    const auto albums = KTLibraryAlbum::makeAlbum(QStringLiteral("Albums"), library);
    albums->setTitle(trIPhotoParser("Albums"));
    setIcons(*albums, type, &KTLibraryManager::folderImageForType);
    const auto lastImport = KTLibraryAlbum::makeAlbum(QStringLiteral("lastImportAlbum"), library);
    lastImport->setTitle(trIPhotoParser("Last Import"));
    setIcons(*lastImport, type, &KTLibraryManager::lastImportImageForType);
    for (const auto &category : {events, albums, lastImport})
        category->setRelativePath(category->title());

    std::vector<KTNestedAlbum> nested;
    QHash<qint64, size_t> nestedByID;
    QVariantList lastImportKeys;
    for (const QVariant &element : top.value(QStringLiteral("List of Albums")).toList()) {
        if (element.typeId() != QMetaType::QVariantMap) continue;
        const QVariantMap record = element.toMap();
        const QString uuid = uuidOf(record, "GUID", "AlbumId");
        const QString albumType = stringValue(record, QStringLiteral("Album Type"));
        if (uuid == QLatin1String("lastImportAlbum") ||
            albumType == QLatin1String("Special Roll")) {
            lastImportKeys.append(keyList(record));
            continue;
        }
        const bool isFolder = albumType == QLatin1String("Folder");
        const bool isRegular = albumType == QLatin1String("Regular");
        const bool isEvent = albumType == QLatin1String("Event");
        if (!isFolder && !isRegular && !isEvent) continue;
        const auto album = KTLibraryAlbum::makeAlbum(uuid, library);
        if (!album) continue;
        album->setParentID(integerValue(record.value(QStringLiteral("Parent"))));
        if (isEvent) {
            album->setTitle(eventTitle(record, "AlbumName", "ProjectEarliestDateAsTimerInterval"));
            setIcons(*album, type, &KTLibraryManager::projectImageForType);
            album->setItems(itemsOfKeys(keyList(record), items.byKey));
            events->addAlbum(album);
            continue;
        }
        album->setTitle(stringValue(record, QStringLiteral("AlbumName")));
        if (isFolder) {
            setIcons(*album, type, &KTLibraryManager::folderImageForType);
        } else {
            setIcons(*album, type, &KTLibraryManager::albumImageForType);
            album->setItems(itemsOfKeys(keyList(record), items.byKey));
        }
        const std::optional<qint64> albumID = integerValue(record.value(QStringLiteral("AlbumId")));
        if (albumID) nestedByID.insert(*albumID, nested.size());
        nested.push_back({album, albumID, std::nullopt});
    }
    if (!lastImportKeys.isEmpty()) lastImport->setItems(itemsOfKeys(lastImportKeys, items.byKey));

    // Nesting. An album whose parent is no folder of the file, or that is part of a loop of
    // parents, goes straight into "Albums", so a loop neither hides its albums nor hangs.
    for (KTNestedAlbum &entry : nested) {
        const std::optional<qint64> parentID = entry.album->parentID();
        if (parentID && nestedByID.contains(*parentID)) entry.parent = nestedByID.value(*parentID);
    }
    const std::vector<bool> inCycle = albumsInCycles(nested);
    for (size_t i = 0; i < nested.size(); ++i) {
        if (nested[i].parent && !inCycle[i]) {
            nested[*nested[i].parent].album->addAlbum(nested[i].album);
        } else {
            albums->addAlbum(nested[i].album);
        }
    }

    if (events->numberOfAlbums() == 0) {
        for (const QVariant &element : top.value(QStringLiteral("List of Rolls")).toList()) {
            if (element.typeId() != QMetaType::QVariantMap) continue;
            const QVariantMap record = element.toMap();
            const auto roll =
                KTLibraryAlbum::makeAlbum(uuidOf(record, "ProjectUuid", "RollID"), library);
            if (!roll) continue;
            roll->setTitle(eventTitle(record, "RollName", "RollDateAsTimerInterval"));
            setIcons(*roll, type, &KTLibraryManager::projectImageForType);
            roll->setItems(itemsOfKeys(keyList(record), items.byKey));
            events->addAlbum(roll);
        }
    }

    buildPaths(albums, [](KTLibraryItem &item, const KTLibraryNode &node) {
        item.setAlbumPath(node.relativePath());
    });
    buildPaths(events, [](KTLibraryItem &item, const KTLibraryNode &node) {
        item.setProjectUUID(node.uuid());
        item.setProjectPath(node.relativePath());
    });

    KTMutableLibraryItemMap libraryItems(qsizetype(items.inOrder.size()));
    for (const auto &item : items.inOrder) libraryItems.setObject(item, *item->versionID());
    return KTLibraryTree{libraryItems.copy(), KTLibraryAlbumMap{{events->uuid(), events},
                                                                {albums->uuid(), albums},
                                                                {lastImport->uuid(), lastImport}}};
}

}  // namespace ktlibraries
