/*
 * Drives a KTItemContainer through adding, marking, locking, batching, sorting and removing, and
 * checks that the item list, the marked list and the sizes of both stay in step. A test builds a
 * Fixture, whose observer logs the notifications, fills the container, and compares the log with
 * what the next calls should post. The log is cleared between steps, because it would otherwise
 * still hold the append from the setup. Images get their size and flags before they are added,
 * since adding is when the container takes them into its totals.
 */
#include "items/ktitemcontainer.h"

#include <gtest/gtest.h>

#include "foundation/ktindexset.h"
#include "items/ktimage.h"
#include "platform/ktnotificationcenter.h"

namespace {

const QString kAppend = kKTContainerDidAppendItemsNotification;
const QString kChange = kKTContainerDidChangeItemsNotification;
const QString kOrder = kKTContainerDidChangeOrderNotification;
const QString kRemove = kKTContainerDidRemoveItemsNotification;

// A container on a center of its own, with every notification it posts written down.
struct Fixture {
    // Declared before the container, which is given its address: members are destroyed in reverse
    // order, so the center outlives the container.
    KTNotificationCenter center;
    KTItemContainer container{&center};
    QStringList posted;
    QList<KTImageList> removedItems;
    // Grows together with removedItems, one entry per removal, and records whether the items key
    // was there at all.
    QList<bool> removalHadItems;

    Fixture() {
        // The empty name and null sender set no filter, so one observer hears the four kinds of
        // notification. It captures this, so a Fixture must not be copied or moved: the lambda
        // would go on writing to the old object.
        center.addObserver({}, nullptr, [this](const KTNotification &notification) {
            posted.append(notification.name());
            if (notification.name() == kRemove) {
                removalHadItems.append(notification.userInfo().contains(kKTContainerItemsKey));
                removedItems.append(KTItemContainer::itemsFromUserInfo(notification.userInfo()));
            }
        });
    }
};

// Flags are set straight on the image, so a test can build states such as locked and marked at
// once, before a container has seen the item.
std::shared_ptr<KTImage> item(qint64 id, quint64 size, qint64 flags = 0) {
    auto image = KTImage::imageWithID(id);
    image->setFileSize(size);
    image->setFileFlags(flags);
    return image;
}

constexpr qint64 kLocked = KTFile::kLockedFlag;
constexpr qint64 kMarked = KTFile::kMarkedFlag;

}  // namespace

TEST(KTItemContainerTest, AddingCountsEachItemOnce) {
    Fixture f;
    // Since a arrives already marked, adding it has to raise both the total and the marked size by
    // 100.
    auto a = item(1, 100, kMarked), b = item(2, 30);
    f.container.addItem(a);
    EXPECT_EQ(f.container.totalSize(), 100u);
    EXPECT_EQ(f.container.markedSize(), 100u);
    EXPECT_EQ(f.container.markedItems(), KTImageList{a});

    f.posted.clear();
    f.container.addItem(a);
    EXPECT_TRUE(f.posted.isEmpty()) << "an item already present posts nothing";

    // Only the first b is new here: a is already a member and the second b is a repeat, so the
    // total goes from 100 to 130.
    f.container.addItems({a, b, b});
    EXPECT_EQ(f.posted, QStringList{kAppend}) << "a list posts one append";
    EXPECT_EQ(f.container.items(), (KTImageList{a, b}));
    EXPECT_EQ(f.container.totalSize(), 130u);
    EXPECT_EQ(f.container.indexOfItem(b.get()), 1);
    EXPECT_EQ(f.container.indexOfItem(item(9, 1).get()), KTNotFound);
    // Index 5 lies past the end of the two items and is skipped, and the result follows the
    // container's order, a before b, not the order the indexes were written in.
    EXPECT_EQ(f.container.itemsAtIndexes({5, 1, 0}), (KTImageList{a, b}));

    f.posted.clear();
    f.container.addItems({a});
    EXPECT_EQ(f.posted, QStringList{kAppend}) << "even when every item was present";
    // An empty list and a null item return without posting, so the log still holds the single
    // append from the call before.
    f.container.addItems({});
    f.container.addItem(nullptr);
    EXPECT_EQ(f.posted, QStringList{kAppend});
}

TEST(KTItemContainerTest, MarkingSkipsLockedItemsAndLockingUnmarks) {
    Fixture f;
    auto locked = item(1, 10, kLocked), free = item(2, 50), stranger = item(3, 70);
    f.container.addItems({locked, free});
    f.posted.clear();

    // Each is refused for its own reason: locked is a member that may not be marked, stranger is
    // unlocked but was never added.
    f.container.markItems({locked, stranger});
    EXPECT_FALSE(locked->isMarked());
    EXPECT_FALSE(stranger->isMarked()) << "only members are marked";
    EXPECT_EQ(f.container.markedSize(), 0u);
    EXPECT_EQ(f.posted, QStringList{kChange}) << "a change is posted even when nothing changed";

    // The locked item is passed over, so the marked size is 50 and not 60.
    f.container.markAllItems();
    EXPECT_EQ(f.container.markedItems(), KTImageList{free});
    EXPECT_EQ(f.container.markedSize(), 50u);

    f.container.lockItems({free});
    EXPECT_TRUE(free->isLocked());
    EXPECT_FALSE(free->isMarked());
    EXPECT_EQ(f.container.markedSize(), 0u);
    EXPECT_EQ(f.container.numberOfMarkedItems(), 0);

    f.posted.clear();
    // Unlike markItems, which posts even without effect, unmarkItems stays silent when none of its
    // items is in the marked list.
    f.container.unmarkItems({free, locked});
    EXPECT_TRUE(f.posted.isEmpty()) << "unmarking nothing marked posts nothing";

    f.container.unlockAllItems();
    EXPECT_FALSE(locked->isLocked());
    EXPECT_FALSE(free->isLocked());
    f.container.markAllItems();
    f.container.unmarkAllItems();
    EXPECT_EQ(f.container.markedSize(), 0u);
    // One change each from unlockAllItems, markAllItems and unmarkAllItems.
    EXPECT_EQ(f.posted, (QStringList{kChange, kChange, kChange}));
}

// A locked photo is never listed as marked: not one whose record was read locked and marked,
// nor a marked one locked behind the container's back (a merge of two records of the photo),
// once the container is told to settle its marks.
TEST(KTItemContainerTest, ALockedItemIsNeverAmongTheMarkedItems) {
    Fixture f;
    // The first item carries both flags when it is added, and the lock wins: it becomes a member
    // but does not enter the marked list.
    auto read = item(1, 10, kLocked | kMarked), merged = item(2, 50), other = item(3, 70);
    f.container.addItems({read, merged, other});
    EXPECT_TRUE(f.container.markedItems().isEmpty());
    EXPECT_EQ(f.container.markedSize(), 0u);

    f.container.markItems({merged, other});
    // This goes to the image and not through the container, so the marked list still holds merged,
    // and the marked size still counts 50 + 70, until the container is told to drop it.
    merged->setLocked(true);
    f.posted.clear();
    KTImageList left;
    // Set only after the marking above, so left collects nothing but what the drop reports.
    f.container.setMarkObserver(
        [&](const KTImageList &, const KTImageList &gone) { left += gone; });
    f.container.dropItemsNoLongerMarked();
    EXPECT_EQ(f.container.markedItems(), KTImageList{other});
    EXPECT_EQ(left, KTImageList{merged}) << "the groups noted for its mark are forgotten";
    EXPECT_EQ(f.container.markedSize(), 70u);
    EXPECT_EQ(f.container.indexOfMarkedItem(merged.get()), KTNotFound);
    EXPECT_EQ(f.posted, QStringList{kChange});

    f.posted.clear();
    f.container.dropItemsNoLongerMarked();
    EXPECT_TRUE(f.posted.isEmpty()) << "nothing to drop posts nothing";
    // After the drop merged is still a member. Removing it must not take its 50 off the marked
    // size again, which would leave 20 instead of 70.
    f.container.removeItems({merged});
    EXPECT_EQ(f.container.markedSize(), 70u) << "a dropped item's size left the marked total once";
}

// The observer hears every item that enters or leaves the marked items, by whichever road, and
// nothing of an item that came in marked (a restored list).
TEST(KTItemContainerTest, TheMarkObserverHearsEachChangeOfTheMarkedItems) {
    Fixture f;
    auto restored = item(1, 10, kMarked), a = item(2, 10), b = item(3, 10), c = item(4, 10);
    QList<std::pair<KTImageList, KTImageList>> told;
    // The first list holds the items that became marked, the second those that stopped being
    // marked.
    f.container.setMarkObserver([&](const KTImageList &marked, const KTImageList &left) {
        told.append({marked, left});
    });
    f.container.addItems({restored, a, b, c});
    f.container.markItems({a, b, restored});
    // Already marked, so the observer is not called. In the next call c is unmarked, and only b is
    // reported.
    f.container.markItems({a});
    f.container.unmarkItems({b, c});
    f.container.lockItems({a});
    // Reports b and c alone: a is locked by now and restored has been marked since it was added.
    f.container.markAllItems();
    f.container.removeItems({b});
    f.container.unmarkAllItems();
    f.container.markItems({c});
    f.container.removeAllItems();
    using Told = QList<std::pair<KTImageList, KTImageList>>;
    // Eight entries for nine calls after the add, as marking a again told nothing. Items that
    // leave together are listed in marked order, hence restored before c.
    EXPECT_EQ(told, (Told{{{a, b}, {}},
                          {{}, {b}},
                          {{}, {a}},
                          {{b, c}, {}},
                          {{}, {b}},
                          {{}, {restored, c}},
                          {{c}, {}},
                          {{}, {c}}}));
}

TEST(KTItemContainerTest, TotalsDoNotDriftWhenSizesChangeOrListsRepeat) {
    Fixture f;
    auto a = item(1, 100), b = item(2, 40);
    f.container.addItems({a, b});
    f.container.markItems({a});
    a->setFileSize(5000);  // a reload changed the file while it is listed
    f.container.markItems({a, a});
    // The size noted when a was added still counts: neither the new 5000 nor a doubled 200 shows
    // up.
    EXPECT_EQ(f.container.markedSize(), 100u);

    // Takes off the noted sizes, 140 - 100 - 40 = 0, and a only once. Using the current 5000 would
    // take away more than was ever added.
    f.container.removeItems({a, a, b});
    EXPECT_EQ(f.container.totalSize(), 0u);
    EXPECT_EQ(f.container.markedSize(), 0u);
    EXPECT_EQ(f.container.numberOfItems(), 0);
    ASSERT_EQ(f.removedItems.size(), 1);
    EXPECT_EQ(f.removedItems[0], (KTImageList{a, b})) << "each removed item is listed once";
}

TEST(KTItemContainerTest, RemovalFollowsTheMarkedList) {
    Fixture f;
    auto a = item(1, 100);
    f.container.addItem(a);
    // The flag now says marked while the marked list does not hold a. Removal has to go by the
    // list, or it would take 100 off a marked size of 0.
    a->setMarked(true);  // marked behind the container's back
    f.container.removeItem(a);
    EXPECT_EQ(f.container.markedSize(), 0u);
    EXPECT_EQ(f.container.totalSize(), 0u);

    f.posted.clear();
    f.container.removeItem(a);
    f.container.removeItems({a});
    EXPECT_TRUE(f.posted.isEmpty()) << "strangers are ignored";
}

TEST(KTItemContainerTest, BatchesPostOnceAtTheOutermostEnd) {
    Fixture f;
    auto a = item(1, 10), b = item(2, 20), c = item(3, 30);
    f.container.addItems({a, b, c});
    f.posted.clear();

    // Batches nest by count: the inner endEditing only lowers it, and the two marks come out as
    // one change at the outer end.
    f.container.beginEditing();
    f.container.beginEditing();
    f.container.markItems({a});
    f.container.markItems({b});
    f.container.endEditing();
    EXPECT_TRUE(f.posted.isEmpty());
    f.container.endEditing();
    EXPECT_EQ(f.posted, QStringList{kChange});

    f.posted.clear();
    f.container.endEditing();  // no batch open: nothing, and the count stays at 0
    EXPECT_FALSE(f.container.isEditing());
    f.container.noteDidChangeItems();
    EXPECT_EQ(f.posted, QStringList{kChange});

    f.posted.clear();
    f.container.beginEditing();
    f.container.removeItem(a);
    f.container.addItem(item(4, 1));
    // The comparator calls any two items equal, so nothing moves, yet the order notification is
    // still posted.
    f.container.sortItems([](const KTImage &, const KTImage &) { return 0; });
    f.container.removeItem(b);
    f.container.lockItems({c});
    EXPECT_EQ(f.posted, QStringList{kOrder}) << "order changes post at once";
    f.container.endEditing();
    // The held notifications come out as append, change, remove, whatever the order of the calls:
    // here a removal came first.
    EXPECT_EQ(f.posted, (QStringList{kOrder, kAppend, kChange, kRemove}));
    ASSERT_EQ(f.removedItems.size(), 1);
    // Both removals of the batch are gathered into one list, in the order they were made.
    EXPECT_EQ(f.removedItems[0], (KTImageList{a, b}));
}

TEST(KTItemContainerTest, RemovingEverything) {
    Fixture f;
    f.container.removeAllItems();
    EXPECT_TRUE(f.posted.isEmpty());

    auto a = item(1, 10, kMarked), b = item(2, 20);
    f.container.addItems({a, b});
    f.posted.clear();
    f.container.removeAllItems();
    EXPECT_EQ(f.posted, QStringList{kRemove});
    EXPECT_EQ(f.removedItems[0], (KTImageList{a, b}));
    EXPECT_EQ(f.container.totalSize(), 0u);
    EXPECT_EQ(f.container.markedSize(), 0u);
    EXPECT_EQ(f.container.numberOfMarkedItems(), 0);
}

TEST(KTItemContainerTest, RemovalNotesWithoutItems) {
    Fixture f;
    // Called without items, it posts a removal whose user info lacks the items key, which is what
    // the recorded false stands for.
    f.container.noteDidRemoveItems();
    ASSERT_EQ(f.removalHadItems, QList<bool>{false});

    // Appends and changes carry no items.
    f.container.noteDidAppendItems();
    EXPECT_EQ(f.posted, (QStringList{kRemove, kAppend}));
}

TEST(KTItemContainerTest, SortingIsStable) {
    Fixture f;
    const QDateTime early(QDate(2014, 7, 1), QTime(12, 0));
    const QDateTime late = early.addDays(1);
    KTImageList items;
    for (const auto &[id, date] : {std::pair{1, late}, {2, early}, {3, late}, {4, early}}) {
        auto image = item(id, 1, kMarked);
        image->setFileCreationDate(date);
        items.append(image);
    }
    f.container.addItems(items);
    // A three-way comparison: negative, zero or positive, with zero for equal dates so that
    // stability decides their order.
    const auto byDate = [](const KTImage &left, const KTImage &right) {
        const QDateTime a = left.fileCreationDate(), b = right.fileCreationDate();
        return a < b ? -1 : (b < a ? 1 : 0);
    };
    f.posted.clear();
    f.container.sortItems(byDate);
    f.container.sortMarkedItems(byDate);
    EXPECT_EQ(f.posted, (QStringList{kOrder, kOrder}));
    // The early items 2 and 4 come first, then the late 1 and 3, each pair in the order it was
    // added.
    const KTImageList expected{items[1], items[3], items[0], items[2]};
    EXPECT_EQ(f.container.items(), expected);
    EXPECT_EQ(f.container.markedItems(), expected);

    // Shares the fixture's center, so a notification from this second container would show up in
    // the same log.
    KTItemContainer empty{&f.center};
    f.posted.clear();
    empty.sortItems(byDate);
    EXPECT_TRUE(f.posted.isEmpty());
}

TEST(KTItemContainerTest, ReorderingTakesOnlyTheSameItems) {
    Fixture f;
    const KTImageList items{item(1, 1, kMarked), item(2, 1), item(3, 1, kMarked)};
    f.container.addItems(items);
    f.posted.clear();

    const auto stranger = item(9, 1);
    // A list that lost, repeated, swapped in or added an item would corrupt the membership.
    const QList<KTImageList> refused{
        {items[0], items[1]},           {items[0], items[0], items[1]},
        {items[0], items[1], stranger}, {items[2], items[1], items[0], stranger},
        {items[0], nullptr, items[2]},
    };
    for (const auto &list : refused) EXPECT_FALSE(f.container.reorderItems(list));
    // An unmarked member is no marked item.
    EXPECT_FALSE(f.container.reorderMarkedItems({items[1], items[0]}));
    EXPECT_TRUE(f.posted.isEmpty());
    EXPECT_EQ(f.container.items(), items);

    EXPECT_TRUE(f.container.reorderItems({items[2], items[0], items[1]}));
    EXPECT_TRUE(f.container.reorderMarkedItems({items[2], items[0]}));
    EXPECT_EQ(f.posted, (QStringList{kOrder, kOrder}));
    EXPECT_EQ(f.container.items(), (KTImageList{items[2], items[0], items[1]}));
    EXPECT_EQ(f.container.markedItems(), (KTImageList{items[2], items[0]}));
    // Lookup by item follows the new order: the item that was at 1 is now at 2.
    EXPECT_EQ(f.container.indexOfItem(items[1].get()), 2);

    KTItemContainer empty{&f.center};
    f.posted.clear();
    // An empty list matches an empty container, so the call succeeds, but there is no order to
    // change and nothing is posted.
    EXPECT_TRUE(empty.reorderItems({}));
    EXPECT_TRUE(f.posted.isEmpty());
}
