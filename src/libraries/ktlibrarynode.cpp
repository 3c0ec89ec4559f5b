/*
 * Keeps a tree node's items and albums in two keyed, ordered maps and does the lookups, sorting
 * and whole-subtree work on them. The add methods take the key from the object itself, and their
 * array forms call them once per element. The subtree methods recurse through the child albums, so
 * they need a tree without cycles and without null albums in the map. Sorting reorders the map
 * itself, so later index lookups and subtree walks follow the new order.
 */
#include "libraries/ktlibrarynode.h"

#include <QSet>

#include "foundation/ktcompare.h"
#include "libraries/ktlibraryalbum.h"
#include "libraries/ktlibraryitem.h"

KTLibraryNode::KTLibraryNode(const QString &uuid, const std::weak_ptr<KTLibrary> &library)
    : m_uuid(uuid), m_library(library) {}

std::shared_ptr<KTLibraryAlbum> KTLibraryNode::albumAtIndex(qint64 index) const {
    return m_albums.objectAtIndex(index).value_or(nullptr);
}

std::shared_ptr<KTLibraryAlbum> KTLibraryNode::albumWithUUID(const QString &uuid) const {
    return m_albums.value(uuid);
}

void KTLibraryNode::addAlbum(const std::shared_ptr<KTLibraryAlbum> &album) {
    if (album) m_albums.addObject(album, album->uuid());
}

void KTLibraryNode::addAlbumsFromArray(const QList<std::shared_ptr<KTLibraryAlbum>> &albums) {
    for (const auto &album : albums) addAlbum(album);
}

void KTLibraryNode::sortAlbumsByTitle() {
    m_albums.sortKeysAndObjectsUsingComparator(
        [](const QString &, const std::shared_ptr<KTLibraryAlbum> &first, const QString &,
           const std::shared_ptr<KTLibraryAlbum> &second) {
            const auto title = [](const std::shared_ptr<KTLibraryAlbum> &album) {
                std::optional<QString> text;
                // A null title becomes an empty optional, while an empty but non-null title is
                // still compared as text.
                if (!album->title().isNull()) text = album->title();
                return text;
            };
            return ktfoundation::compareString(title(first), title(second),
                                               KTStringCompareOption::Numeric);
        });
}

std::shared_ptr<KTLibraryItem> KTLibraryNode::itemAtIndex(qint64 index) const {
    return m_items.objectAtIndex(index).value_or(nullptr);
}

std::shared_ptr<KTLibraryItem> KTLibraryNode::itemWithID(qint64 versionID) const {
    return m_items.value(versionID);
}

void KTLibraryNode::addItem(const std::shared_ptr<KTLibraryItem> &item) {
    if (!item) return;
    // The key is taken at this moment: a later setVersionID on the item does not move it in the
    // map.
    if (const std::optional<qint64> versionID = item->versionID())
        m_items.addObject(item, *versionID);
}

void KTLibraryNode::addItemsFromArray(const QList<std::shared_ptr<KTLibraryItem>> &items) {
    for (const auto &item : items) addItem(item);
}

void KTLibraryNode::sortItemsByDate() {
    m_items.sortKeysAndObjectsUsingComparator(
        [](qint64, const std::shared_ptr<KTLibraryItem> &first, qint64,
           const std::shared_ptr<KTLibraryItem> &second) {
            return ktfoundation::compareDate(first->imageDate(), second->imageDate());
        });
}

std::shared_ptr<KTLibraryAlbum> KTLibraryNode::nestedAlbumWithUUID(const QString &uuid) const {
    // Direct children are checked before any descent: with albums A and X, where A also holds an
    // X, the answer is the outer X.
    if (std::shared_ptr<KTLibraryAlbum> child = albumWithUUID(uuid)) return child;
    for (const QString &key : m_albums) {
        if (std::shared_ptr<KTLibraryAlbum> found = m_albums.value(key)->nestedAlbumWithUUID(uuid))
            return found;
    }
    return nullptr;
}

std::vector<std::shared_ptr<KTLibraryItem>> KTLibraryNode::allNestedItems() const {
    std::vector<std::shared_ptr<KTLibraryItem>> result;
    QSet<const KTLibraryItem *> seen;
    const auto append = [&](const std::shared_ptr<KTLibraryItem> &item) {
        // Items are told apart by address, not by versionID: own items a, b and an album with b, c
        // give a, b, c.
        if (!seen.contains(item.get())) {
            seen.insert(item.get());
            result.push_back(item);
        }
    };
    for (const qint64 key : m_items) append(m_items.value(key));
    for (const QString &key : m_albums) {
        for (const auto &item : m_albums.value(key)->allNestedItems()) append(item);
    }
    return result;
}

void KTLibraryNode::removeAllNestedItemsWithIDs(const QList<qint64> &versionIDs) {
    // The walk does not stop at a first match, since one item may stand in several albums.
    for (const QString &key : m_albums)
        m_albums.value(key)->removeAllNestedItemsWithIDs(versionIDs);
    removeItemsWithIDs(versionIDs);
}
