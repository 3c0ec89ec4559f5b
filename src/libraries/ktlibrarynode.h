#pragma once

#include <memory>
#include <vector>

#include <QImage>
#include <QList>
#include <QString>

#include "foundation/ktcollection.h"

class KTLibrary;
class KTLibraryAlbum;
class KTLibraryItem;

// The maps of a library node: items by their versionID, albums by their uuid, each in insertion
// order.
using KTLibraryItemMap = KTCollection<qint64, std::shared_ptr<KTLibraryItem>>;
using KTLibraryAlbumMap = KTCollection<QString, std::shared_ptr<KTLibraryAlbum>>;
using KTMutableLibraryItemMap = KTMutableCollection<qint64, std::shared_ptr<KTLibraryItem>>;
using KTMutableLibraryAlbumMap = KTMutableCollection<QString, std::shared_ptr<KTLibraryAlbum>>;

// One node of a photo-library tree: the library at the root, albums below it (albums, folders,
// events, projects and catalog folders are all albums), library items at every level.
//
// Invariants:
//   1. Every item stands in the item map under its versionID, every album in the album map under
//      its uuid; an item without versionID and an album without uuid are never stored.
//   2. A library's own item map holds every item of the library once; an album's map holds the
//      items shown in that album, and one item may stand in several albums.
//
// Ownership: a node owns its child albums and shares its items; it points back at its library
// weakly (the library owns the tree). Threads: not locked. A reader builds a tree on its own
// thread and hands it over; the library installs it on the GUI thread, where the user interface
// reads it.
class KTLibraryNode {
public:
    virtual ~KTLibraryNode() = default;
    KTLibraryNode(const KTLibraryNode &) = delete;
    KTLibraryNode &operator=(const KTLibraryNode &) = delete;

    // Identity among the node's siblings; empty for a library.
    QString uuid() const { return m_uuid; }
    // The library the node belongs to; null for a library itself and once the library is gone.
    std::shared_ptr<KTLibrary> library() const { return m_library.lock(); }

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QImage icon() const { return m_icon; }
    void setIcon(const QImage &icon) { m_icon = icon; }
    QImage iconSelected() const { return m_iconSelected; }
    void setIconSelected(const QImage &icon) { m_iconSelected = icon; }
    // File-system path of the folder the node stands for (Lightroom folders only).
    QString absolutePath() const { return m_absolutePath; }
    void setAbsolutePath(const QString &path) { m_absolutePath = path; }
    // Path of the node inside the library, built from titles by the reader.
    QString relativePath() const { return m_relativePath; }
    void setRelativePath(const QString &path) { m_relativePath = path; }

    // Snapshots of the maps; setting replaces a map by a copy of the collection given.
    KTLibraryItemMap items() const { return m_items.copy(); }
    void setItems(const KTLibraryItemMap &items) { m_items = KTMutableLibraryItemMap(items); }
    KTLibraryAlbumMap albums() const { return m_albums.copy(); }
    void setAlbums(const KTLibraryAlbumMap &albums) { m_albums = KTMutableLibraryAlbumMap(albums); }

    // Never a leaf of the outline, even without albums.
    bool isLeaf() const { return false; }
    // True when the node has at least one album.
    bool isExpandable() const { return !m_albums.isEmpty(); }

    // Direct child albums, in map order.
    qint64 numberOfAlbums() const { return m_albums.count(); }
    std::shared_ptr<KTLibraryAlbum> albumAtIndex(qint64 index) const;
    std::shared_ptr<KTLibraryAlbum> albumWithUUID(const QString &uuid) const;
    bool containsAlbumWithUUID(const QString &uuid) const { return m_albums.containsKey(uuid); }
    // Stores the album under its uuid; an album already there moves to the end. Null is ignored.
    void addAlbum(const std::shared_ptr<KTLibraryAlbum> &album);
    void addAlbumsFromArray(const QList<std::shared_ptr<KTLibraryAlbum>> &albums);
    void removeAlbumWithUUID(const QString &uuid) { m_albums.removeObjectForKey(uuid); }
    void removeAlbumsWithUUIDs(const QList<QString> &uuids) {
        m_albums.removeObjectsForKeys(uuids);
    }
    void removeAllAlbums() { m_albums.removeAllObjects(); }
    // Orders the albums by title, digit runs by their value ("Album 2" before "Album 10"); an
    // album without title comes first.
    void sortAlbumsByTitle();

    // This node's own items, in map order.
    qint64 numberOfItems() const { return m_items.count(); }
    std::shared_ptr<KTLibraryItem> itemAtIndex(qint64 index) const;
    std::shared_ptr<KTLibraryItem> itemWithID(qint64 versionID) const;
    bool containsItemWithID(qint64 versionID) const { return m_items.containsKey(versionID); }
    // Stores the item under its versionID; an item already there moves to the end. Null and
    // items without versionID are ignored.
    void addItem(const std::shared_ptr<KTLibraryItem> &item);
    void addItemsFromArray(const QList<std::shared_ptr<KTLibraryItem>> &items);
    void removeItemWithID(qint64 versionID) { m_items.removeObjectForKey(versionID); }
    void removeItemsWithIDs(const QList<qint64> &versionIDs) {
        m_items.removeObjectsForKeys(versionIDs);
    }
    void removeAllItems() { m_items.removeAllObjects(); }
    // Orders the items by imageDate; items without a date come first.
    void sortItemsByDate();

    // The album of that uuid in the whole subtree: a direct child first, else the first match of
    // the children's subtrees in map order (depth first). Null when there is none.
    std::shared_ptr<KTLibraryAlbum> nestedAlbumWithUUID(const QString &uuid) const;
    // The node's items and those of every album below it, each once at its first place: the
    // node's own items in map order, then each child's nested items in map order. A library
    // answers its own map, which already holds every item.
    virtual std::vector<std::shared_ptr<KTLibraryItem>> allNestedItems() const;
    // Removes the items of those version IDs from every album below the node and from the node.
    void removeAllNestedItemsWithIDs(const QList<qint64> &versionIDs);

protected:
    // REQUIRES: `uuid` is not null, except for a library.
    KTLibraryNode(const QString &uuid, const std::weak_ptr<KTLibrary> &library);

private:
    const QString m_uuid;
    const std::weak_ptr<KTLibrary> m_library;
    QString m_title;
    QImage m_icon, m_iconSelected;
    QString m_absolutePath, m_relativePath;
    KTMutableLibraryItemMap m_items;
    KTMutableLibraryAlbumMap m_albums;
};
