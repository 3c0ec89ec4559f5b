/*
 * Checks the tree that libraries and albums share: nodes that hold items by version ID and albums
 * by UUID, both in insertion order. The fixture makes items and albums that belong to one library,
 * and the tests link them into small trees and compare the order that comes back. Adding, sorting
 * and looking up work on a node's own maps, while the nested calls walk down through its albums.
 * The library is the exception, as it lists its own items alone but still removes items throughout
 * the tree.
 */
#include "libraries/ktlibrarynode.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryalbum.h"
#include "libraries/ktlibraryitem.h"

namespace {

class KTLibraryNodeTest : public ::testing::Test {
protected:
    // The URL has to be set before a test makes an item: the item maker gives null without it, and
    // the helper below uses its result unchecked.
    void SetUp() override {
        library = KTLibrary::libraryWithID(4);
        library->setSecurityScopedURL(QUrl::fromLocalFile(QStringLiteral("/tmp")));
    }

    // The version ID is the key under which a node files the item.
    std::shared_ptr<KTLibraryItem> item(qint64 versionID) {
        auto made = KTLibraryItem::itemWithLibrary(library.get());
        made->setVersionID(versionID);
        return made;
    }
    std::shared_ptr<KTLibraryAlbum> album(const QString &uuid, const QString &title = {}) {
        auto made = KTLibraryAlbum::makeAlbum(uuid, library);
        made->setTitle(title);
        return made;
    }
    static QStringList uuids(const KTLibraryNode &node) {
        QStringList result;
        for (qint64 i = 0; i < node.numberOfAlbums(); ++i) result << node.albumAtIndex(i)->uuid();
        return result;
    }
    // Reads the version ID without a check, so the items passed in must have one.
    static QList<qint64> ids(const std::vector<std::shared_ptr<KTLibraryItem>> &items) {
        QList<qint64> result;
        for (const auto &each : items) result << *each->versionID();
        return result;
    }

    std::shared_ptr<KTLibrary> library;
};

}  // namespace

TEST_F(KTLibraryNodeTest, AlbumsNeedAUUIDAndPointBackAtTheirLibrary) {
    EXPECT_EQ(KTLibraryAlbum::makeAlbum(QString(), library), nullptr);
    const auto made = album("a");
    EXPECT_EQ(made->uuid(), "a");
    EXPECT_EQ(made->library(), library);
    EXPECT_EQ(made->numberOfItems(), 0);
    // An empty album is neither a leaf nor expandable. Expandable turns true with the first
    // sub-album, while leaf stays false.
    EXPECT_TRUE(made->isLeaf() == false && made->isExpandable() == false);
    made->addAlbum(album("b"));
    EXPECT_TRUE(made->isExpandable());
    EXPECT_FALSE(made->isLeaf());
}

TEST_F(KTLibraryNodeTest, MapsKeepInsertionOrderAndMoveReAddedEntriesToTheEnd) {
    const auto node = album("root");
    const auto one = item(1), two = item(2), three = item(3);
    node->addItemsFromArray({one, two, three});
    // Adding an item again moves it to the end: 1, 2, 3 becomes 2, 3, 1, so index 2 holds the
    // first item. The null item and the one without a version ID are ignored, and the count stays
    // at 3.
    node->addItem(one);
    node->addItem(nullptr);
    auto noID = KTLibraryItem::itemWithLibrary(library.get());
    node->addItem(noID);
    EXPECT_EQ(node->numberOfItems(), 3);
    EXPECT_EQ(node->itemAtIndex(2), one);
    EXPECT_EQ(node->itemAtIndex(3), nullptr);
    EXPECT_EQ(node->itemWithID(2), two);
    // ID 99 is not in the map and is passed over. Items 3 and 1 remain, which is why the snapshot
    // below counts 2.
    node->removeItemsWithIDs({2, 99});
    EXPECT_FALSE(node->containsItemWithID(2));

    node->addAlbumsFromArray({album("x"), album("y")});
    node->addAlbum(node->albumWithUUID("x"));
    EXPECT_EQ(uuids(*node), (QStringList{"y", "x"}));
    node->removeAlbumWithUUID("y");
    EXPECT_FALSE(node->containsAlbumWithUUID("y"));

    // Snapshots do not follow later edits; setting replaces the map.
    const KTLibraryItemMap snapshot = node->items();
    node->removeAllItems();
    EXPECT_EQ(snapshot.count(), 2);
    node->setItems(snapshot);
    EXPECT_EQ(node->numberOfItems(), 2);
    node->setAlbums({});
    EXPECT_EQ(node->numberOfAlbums(), 0);
}

TEST_F(KTLibraryNodeTest, SortsAlbumsByTitleNumericallyAndItemsByDate) {
    const auto node = album("root");
    // The expected order shows three rules. An untitled album comes first, numbers compare by
    // value so "Album 2" precedes "Album 10", and case counts, which puts "album 2" after all the
    // capitalised titles.
    node->addAlbumsFromArray({album("10", "Album 10"), album("2", "Album 2"), album("none"),
                              album("b", "album 2"), album("1", "Album 1")});
    node->sortAlbumsByTitle();
    EXPECT_EQ(uuids(*node), (QStringList{"none", "1", "2", "10", "b"}));

    // The items go in as late, early, undated and come out reversed; an item without a date sorts
    // before the dated ones.
    const auto late = item(1), early = item(2), undated = item(3);
    late->setImageDate(QDateTime(QDate(2020, 1, 1), QTime(0, 0), QTimeZone::utc()));
    early->setImageDate(QDateTime(QDate(2010, 1, 1), QTime(0, 0), QTimeZone::utc()));
    node->addItemsFromArray({late, early, undated});
    node->sortItemsByDate();
    EXPECT_EQ(node->itemAtIndex(0), undated);
    EXPECT_EQ(node->itemAtIndex(1), early);
    EXPECT_EQ(node->itemAtIndex(2), late);
}

TEST_F(KTLibraryNodeTest, NestedSearchIsDepthFirstInMapOrder) {
    // root ─ a ─ a1 ─ a2 ─ deep
    //      └ b ─ twin          (a also holds a twin, two levels down)
    const auto root = album("root"), a = album("a"), a1 = album("a1"), a2 = album("a2");
    // Two albums share the UUID "twin" on purpose. They sit under different parents, so neither
    // replaces the other in a map.
    const auto deep = album("deep"), b = album("b"), twinB = album("twin"), twinA = album("twin");
    a2->addAlbum(deep);
    a1->addAlbum(a2);
    a1->addAlbum(twinA);
    a->addAlbum(a1);
    b->addAlbum(twinB);
    root->addAlbumsFromArray({a, b});

    EXPECT_EQ(root->nestedAlbumWithUUID("deep"), deep);
    // The twin under "a" is three levels below the root and the one under "b" only two. A search
    // level by level would find the latter first; going depth first finds the former.
    EXPECT_EQ(root->nestedAlbumWithUUID("twin"), twinA);
    EXPECT_EQ(root->nestedAlbumWithUUID("b"), b);
    EXPECT_EQ(root->nestedAlbumWithUUID("nowhere"), nullptr);
    // The plain lookup covers direct children only, so "deep" is out of its reach.
    EXPECT_EQ(root->albumWithUUID("deep"), nullptr);
}

TEST_F(KTLibraryNodeTest, NestedItemsOnceAtTheirFirstPlaceAndRemovedEverywhere) {
    const auto root = album("root"), child = album("child"), grandchild = album("grandchild");
    const auto one = item(1), two = item(2), three = item(3), four = item(4);
    root->addItemsFromArray({two, one});
    child->addItemsFromArray({three, two});
    grandchild->addItemsFromArray({four, one});
    child->addAlbum(grandchild);
    root->addAlbum(child);

    // A node's own items come first, then those of its albums. The root gives 2 and 1, the child
    // adds 3 as 2 is already listed, and the grandchild adds 4 as 1 is already listed.
    EXPECT_EQ(ids(root->allNestedItems()), (QList<qint64>{2, 1, 3, 4}));
    EXPECT_EQ(ids(child->allNestedItems()), (QList<qint64>{3, 2, 4, 1}));

    // The library answers its own map only.
    library->addItemsFromArray({one, two});
    library->addAlbum(root);
    EXPECT_EQ(ids(library->allNestedItems()), (QList<qint64>{1, 2}));

    // Removal does go down the tree from the library: 1 leaves the library, the root and the
    // grandchild, and 3 leaves the child. That leaves 2 and 4 below the root.
    library->removeAllNestedItemsWithIDs({1, 3});
    EXPECT_EQ(ids(library->allNestedItems()), (QList<qint64>{2}));
    EXPECT_EQ(ids(root->allNestedItems()), (QList<qint64>{2, 4}));
    EXPECT_FALSE(grandchild->containsItemWithID(1));
}
