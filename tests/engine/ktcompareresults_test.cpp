/*
 * Feeds candidate groups and parameters to a KTCompareResults, runs a regroup that turns them into
 * sorted groups, and checks how later changes act on those groups. Sort settings call for a
 * resort, grouping settings for a regroup, and unlinking edits the groups in place. A regroup has
 * to run before groups are read, since setting the candidates alone yields none. Expected values
 * are nested lists of file ids, so the order of groups and of items inside them both count. The
 * Similar fixture supplies scored links that several tests cut at different levels.
 */
#include "engine/ktcompareresults.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include "engine/engineitems.h"
#include "engine/ktcomparatorfactory.h"

using namespace engineitems;
using GroupList = KTRequestGroup::GroupList;
using IdGroups = QList<QList<qint64>>;

namespace {

// Results set up the way the compare manager sets them, with `candidates` as candidate groups.
std::shared_ptr<KTCompareResults> resultsOf(
    KTComparatorType comparatorType, GroupList candidates, double matchingLevel = 0.95,
    double timeInterval = 60, KTSortKind sortKind = KTSortKind::DateAdded,
    KTSortDirection sortDirection = KTSortDirection::Ascending, bool merge = true) {
    // A new object has its regroup pending and no sorted groups yet. The default level of 0.95
    // admits links scoring up to 0.05, and links take no part for duplicates and series.
    auto results = std::make_shared<KTCompareResults>();
    results->setComparatorType(comparatorType);
    results->setTimeInterval(timeInterval);
    results->setMatchingLevel(matchingLevel);
    results->setSortKind(sortKind);
    results->setSortDirection(sortDirection);
    results->setShouldMergeSimilarGroups(merge);
    results->setSplitGroups(std::move(candidates));
    return results;
}

// One candidate group over `items` with the given links (already in ascending order of score).
std::shared_ptr<KTRequestGroup> candidate(const KTRequestGroup::ItemList &items,
                                          const KTRequestGroup::LinkList &links = {}) {
    auto group = KTRequestGroup::groupWithItems(items);
    group->setLinks(links);
    return group;
}

ItemPtr digested(qint64 id, quint64 size, const QByteArray &digest) {
    ItemPtr item = image(id);
    item->setFileSize(size);
    item->setHashData(digest);
    return item;
}

// Waits, running the GUI thread's events, until `done` is true; false after 10 s.
template <typename Predicate>
bool waitUntil(Predicate done) {
    // Completions arrive on the GUI thread, which this loop occupies, so events must be pumped
    // here or the callback would not run. Short passes of about 10 ms let the predicate and the
    // timeout be checked again soon.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A similar-photos fixture: items 1…6 in one candidate group. 1–2–3 form a tight triangle;
// 4–5 are close; 6 is near 5 and, at a looser level, near 4 too.
struct Similar {
    QList<ItemPtr> items{image(1), image(2), image(3), image(4), image(5), image(6)};
    KTRequestGroup::LinkList links;

    Similar() {
        const auto add = [this](int a, int b, double score) {
            links.append(link(items[a - 1], items[b - 1], score));
        };
        // Scores rise from call to call because candidate() expects them sorted, so a new link
        // belongs at its place in that order. A level of 0.992 admits 1–2 and 2–3, 0.99 adds 4–5
        // and 1–3, 0.97 adds 5–6, and 0.95 adds 4–6.
        add(1, 2, 0.005);
        add(2, 3, 0.008);
        add(4, 5, 0.009);
        add(1, 3, 0.010);
        add(5, 6, 0.030);
        add(4, 6, 0.040);
    }
    GroupList candidates() const { return {candidate(items, links)}; }
};

}  // namespace

TEST(KTCompareResults, RegroupFormsTheGroupsOfEachComparatorType) {
    // Series: chains of 60 s inside each candidate group; undated items are left out.
    {
        // Items 1 and 2 are 50 s apart and chain, while 4 comes 150 s after 2, stands alone and is
        // dropped. Items 1 and 5 share a date but sit in different candidates, so they stay apart.
        auto results = resultsOf(
            KTComparatorType::SeriesByCaptureDate,
            {candidate({dated(image(1), 0), dated(image(2), 50), image(3), dated(image(4), 200)}),
             candidate({dated(image(5), 0), dated(image(6), 30), image(7), image(8)})});
        EXPECT_TRUE(results->regroupIfNeeded());
        EXPECT_EQ(ids(results->sortedGroups()), (IdGroups{{1, 2}, {5, 6}}));
        EXPECT_EQ(results->numberOfItems(), 4u);
        EXPECT_EQ(results->numberOfGroups(), 2);
    }
    // Duplicates: runs of equal size and digest.
    {
        // Items 1 and 3 group although 2 lies between them. Item 4 has their digest but another
        // size, and 2 their size but another digest, so neither joins.
        auto results = resultsOf(KTComparatorType::Duplicates,
                                 {candidate({digested(1, 10, "a"), digested(2, 10, "b"),
                                             digested(3, 10, "a"), digested(4, 20, "a")}),
                                  candidate({digested(5, 30, "c"), digested(6, 30, "c")})},
                                 1.0, 0.0);
        EXPECT_TRUE(results->regroupIfNeeded());
        EXPECT_EQ(ids(results->sortedGroups()), (IdGroups{{1, 3}, {5, 6}}));
        EXPECT_EQ(results->numberOfItems(), 4u);
    }
    // Similar photos: at 0.99 (scores up to 0.01) the triangle and the pair; at 0.97 item 6
    // is within reach of 5 but not of 4, and joins no group.
    for (const KTComparatorType type :
         {KTComparatorType::SimilarBitmap, KTComparatorType::SimilarHistogram}) {
        // The flag must make no difference for this data: at 0.97 item 5 is linked to both 4 and
        // 6, yet 6 stays out under either setting because the 4–6 score of 0.040 is above the
        // limit of 0.030.
        for (const bool merge : {true, false}) {
            SCOPED_TRACE(testing::Message() << "type " << int(type) << " merge " << merge);
            Similar fixture;
            auto results = resultsOf(type, fixture.candidates(), 0.99, 60, KTSortKind::DateAdded,
                                     KTSortDirection::Ascending, merge);
            EXPECT_TRUE(results->regroupIfNeeded());
            EXPECT_EQ(ids(results->sortedGroups()), (IdGroups{{1, 2, 3}, {4, 5}}));
            EXPECT_EQ(results->numberOfItems(), 5u);
            results->setMatchingLevel(0.97);
            EXPECT_TRUE(results->regroupIfNeeded());
            EXPECT_EQ(ids(results->sortedGroups()), (IdGroups{{1, 2, 3}, {4, 5}}));
        }
    }
}

TEST(KTCompareResults, MatchingLevelSelectsLinksUpToOneMinusTheLevel) {
    // Subtracted rather than written as 0.025, because the two doubles differ in their last bits
    // and the test needs the exact boundary.
    const double edge = 1.0 - 0.975;
    struct Case {
        double level;
        double score;
        bool grouped;
    };
    // The limit is inclusive, with no tolerance as wide as 1e-12: a score on the edge groups and
    // one 1e-12 above it does not. Level 1.0 still accepts a score of exactly 0 but turns down
    // 1e-9.
    const Case cases[] = {
        {0.975, edge, true}, {0.975, edge + 1e-12, false}, {1.0, 0.0, true},
        {1.0, 1e-9, false},  {0.9, 0.0999, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " score " << c.score);
        ItemPtr a = image(1);
        ItemPtr b = image(2);
        auto results = resultsOf(KTComparatorType::SimilarBitmap,
                                 {candidate({a, b}, {link(a, b, c.score)})}, c.level);
        results->regroupIfNeeded();
        EXPECT_EQ(results->numberOfGroups(), c.grouped ? 1 : 0);
    }
}

// Tightening the level must leave candidates and links intact, because a looser level needs them
// again. Item 6 is out of reach at 0.99 and has to rejoin 4 and 5 at 0.95.
TEST(KTCompareResults, MovingTheMatchingLevelBackGivesTheSameGroups) {
    Similar fixture;
    auto results = resultsOf(KTComparatorType::SimilarBitmap, fixture.candidates(), 0.95);
    ASSERT_TRUE(results->regroupIfNeeded());
    const IdGroups at95 = ids(results->sortedGroups());
    EXPECT_EQ(at95, (IdGroups{{1, 2, 3}, {4, 5, 6}}));

    results->setMatchingLevel(0.99);
    ASSERT_TRUE(results->regroupIfNeeded());
    EXPECT_EQ(ids(results->sortedGroups()), (IdGroups{{1, 2, 3}, {4, 5}}));
    // The limit of 0.008 keeps 1–2 and 2–3 but drops 1–3 at 0.010. Item 3 is then linked to 2 and
    // not to 1, so it stays out, and 4–5 at 0.009 goes as well.
    results->setMatchingLevel(0.992);
    ASSERT_TRUE(results->regroupIfNeeded());
    EXPECT_EQ(ids(results->sortedGroups()), (IdGroups{{1, 2}}));

    results->setMatchingLevel(0.95);
    ASSERT_TRUE(results->regroupIfNeeded());
    EXPECT_EQ(ids(results->sortedGroups()), at95);
}

// A setter raises a flag when the value differs from the current one. Each IfNeeded call returns
// whether it had work to do and clears the flag it has served, so an unchanged level leads to two
// calls that return false.
TEST(KTCompareResults, FlagsFollowRealChangesOnly) {
    auto results = resultsOf(KTComparatorType::SimilarBitmap, {}, 0.95);
    EXPECT_TRUE(results->needsRegroup());
    // True means that the regroup ran, not that it found groups, as there are no candidates here.
    // It also leaves the groups sorted, so no resort stays pending.
    EXPECT_TRUE(results->regroupIfNeeded());
    EXPECT_FALSE(results->needsRegroup());
    EXPECT_FALSE(results->needsResort());

    results->setMatchingLevel(0.95);
    EXPECT_FALSE(results->needsRegroup());
    EXPECT_FALSE(results->regroupIfNeeded());
    EXPECT_FALSE(results->resortIfNeeded());

    results->setShouldMergeSimilarGroups(false);
    EXPECT_TRUE(results->needsRegroup());
    results->regroupIfNeeded();

    results->setSortKind(KTSortKind::Title);
    EXPECT_TRUE(results->needsResort());
    EXPECT_FALSE(results->needsRegroup());
    EXPECT_TRUE(results->resortIfNeeded());
    EXPECT_FALSE(results->needsResort());

    // NaN is unequal to itself, so an inequality test sees a change each time. The second call
    // therefore asks for another regroup although the value is NaN already.
    results->setMatchingLevel(std::nan(""));
    EXPECT_TRUE(results->needsRegroup());
    results->regroupIfNeeded();
    results->setMatchingLevel(std::nan(""));
    EXPECT_TRUE(results->needsRegroup());

    // The merge flag does not matter to duplicates and series.
    for (const KTComparatorType type :
         {KTComparatorType::Duplicates, KTComparatorType::SeriesByCaptureDate}) {
        // The merge flag starts as true here, so setting it to false is a real change and the
        // comparator type alone keeps the regroup from being requested.
        auto other = resultsOf(type, {});
        other->regroupIfNeeded();
        other->setShouldMergeSimilarGroups(false);
        EXPECT_FALSE(other->needsRegroup());
    }
}

TEST(KTCompareResults, SortsItemsAndGroupsByTheSortSettings) {
    // Series candidates with pairs of items a minute apart or closer; each item has a title,
    // a size and dimensions.
    const auto item = [](qint64 id, double seconds, const QString &title, quint64 size,
                         qint64 width) {
        ItemPtr made = sized(titled(dated(image(id), seconds), title), width, 100);
        made->setFileSize(size);
        return made;
    };
    // Items and groups are built anew for every case, so an order left by an earlier sort can't
    // help a later case pass.
    const auto build = [&] {
        return GroupList{
            candidate({item(1, 0, "IMG_10", 500, 300), item(2, 30, "img_2", 900, 200)}),
            candidate({item(3, 1000, "IMG_2", 900, 100), item(4, 1000, "IMG_1", 900, 400)}),
            candidate({item(5, 2000, "b", 300, 300), item(6, 2030, "a", 300, 300)}),
        };
    };
    struct Case {
        const char *name;
        KTComparatorType comparatorType;
        KTSortKind kind;
        KTSortDirection direction;
        IdGroups expected;
    };
    // Items are ordered inside their group first, and groups are then ordered by their first item.
    // With Title ascending, 5 stays before 6 by date although its title b follows a, while 3 and 4
    // share a date and swap because IMG_1 precedes IMG_2. The groups then go by b, IMG_1 and
    // IMG_10. With FileSize descending, first items 4 and 2 tie at 900, so the higher id leads,
    // and 6 with 300 comes last.
    const Case cases[] = {
        // Series items always sort by date first; groups by the first item's file id.
        {"series, kind 0",
         KTComparatorType::SeriesByCaptureDate,
         KTSortKind::DateAdded,
         KTSortDirection::Ascending,
         {{1, 2}, {3, 4}, {5, 6}}},
        {"series, kind 0 descending",
         KTComparatorType::SeriesByCaptureDate,
         KTSortKind::DateAdded,
         KTSortDirection::Descending,
         {{6, 5}, {4, 3}, {2, 1}}},
        {"series, kind 2: date, then title",
         KTComparatorType::SeriesByCaptureDate,
         KTSortKind::Title,
         KTSortDirection::Ascending,
         {{5, 6}, {4, 3}, {1, 2}}},
        {"series, kind 1",
         KTComparatorType::SeriesByCaptureDate,
         KTSortKind::Date,
         KTSortDirection::Descending,
         {{6, 5}, {4, 3}, {2, 1}}},
        {"series, kind 3: groups by first item's size, ties by id",
         KTComparatorType::SeriesByCaptureDate,
         KTSortKind::FileSize,
         KTSortDirection::Descending,
         {{4, 3}, {2, 1}, {6, 5}}},
        {"series, kind 4: groups by first item's dimensions",
         KTComparatorType::SeriesByCaptureDate,
         KTSortKind::Dimensions,
         KTSortDirection::Ascending,
         {{3, 4}, {1, 2}, {5, 6}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto results = resultsOf(c.comparatorType, build(), 0, 60, c.kind, c.direction);
        results->regroupIfNeeded();
        EXPECT_EQ(ids(results->sortedGroups()), c.expected);
    }
}

TEST(KTCompareResults, TitlesSortCaseInsensitivelyWithNumbersByValue) {
    // One similar-photos group; item order by title, ties by file id. "IMG_2" and "img_2" tie.
    ItemPtr a = titled(image(1), QStringLiteral("IMG_10"));
    ItemPtr b = titled(image(2), QStringLiteral("img_2"));
    ItemPtr c = titled(image(3), QStringLiteral("IMG_2"));
    ItemPtr d = titled(image(4), QStringLiteral("IMG_1"));
    // All six pairs are linked, so the four items form one group and the test looks at order
    // alone.
    const KTRequestGroup::LinkList links{link(a, b, 0.01), link(a, c, 0.01), link(a, d, 0.01),
                                         link(b, c, 0.01), link(b, d, 0.01), link(c, d, 0.01)};
    auto results = resultsOf(KTComparatorType::SimilarBitmap, {candidate({a, b, c, d}, links)},
                             0.95, 60, KTSortKind::Title, KTSortDirection::Ascending);
    results->regroupIfNeeded();
    // Digits count as numbers, so IMG_10 comes last, where plain text order would put it ahead of
    // IMG_2. Descending order below reverses the tie too, so 3 then precedes 2.
    EXPECT_EQ(ids(results->sortedGroups()), (IdGroups{{4, 2, 3, 1}}));

    results->setSortDirection(KTSortDirection::Descending);
    EXPECT_TRUE(results->resortIfNeeded());
    EXPECT_EQ(ids(results->sortedGroups()), (IdGroups{{1, 3, 2, 4}}));

    // For similar photos an item sort of kind 0 is by file id alone.
    results->setSortKind(KTSortKind::DateAdded);
    results->setSortDirection(KTSortDirection::Ascending);
    EXPECT_TRUE(results->resortIfNeeded());
    EXPECT_EQ(ids(results->sortedGroups()), (IdGroups{{1, 2, 3, 4}}));
}

TEST(KTCompareResults, ReadingGroupsAndCounts) {
    ItemPtr a = digested(1, 10, "a");
    ItemPtr b = digested(2, 10, "a");
    ItemPtr c = digested(3, 10, "a");
    b->setMarked(true);
    c->setLocked(true);
    auto results = resultsOf(KTComparatorType::Duplicates, {candidate({a, b, c})}, 1.0, 0.0);
    EXPECT_EQ(results->numberOfGroups(), 0);
    EXPECT_THROW(results->groupAtIndex(0), std::out_of_range);
    results->regroupIfNeeded();

    EXPECT_EQ(results->numberOfItemsInGroup(0), 3);
    EXPECT_EQ(results->numberOfMarkedItemsInGroup(0), 1);
    EXPECT_EQ(results->numberOfLockedItemsInGroup(0), 1);
    EXPECT_EQ(results->numberOfMarkedItems(), 1u);
    EXPECT_EQ(results->numberOfLockedItems(), 1u);
    // The item index comes first and the group index second. Pointers are compared, so the results
    // must hand out the same object that went in.
    EXPECT_EQ(results->itemAtIndex(2, 0), c);
    EXPECT_THROW(results->groupAtIndex(1), std::out_of_range);
    EXPECT_THROW(results->groupAtIndex(-1), std::out_of_range);
    EXPECT_THROW(results->itemAtIndex(3, 0), std::out_of_range);
    EXPECT_THROW(results->numberOfItemsInGroup(5), std::out_of_range);
}

TEST(KTCompareResults, UnlinkKeepsTheGroupingAndDropsGroupsOfOne) {
    // Duplicates and series: the given items leave every group; nothing is regrouped.
    for (const KTComparatorType type :
         {KTComparatorType::Duplicates, KTComparatorType::SeriesByCaptureDate}) {
        SCOPED_TRACE(int(type));
        QList<ItemPtr> items;
        // Equal digests suit duplicates and dates one second apart suit series, so one set of
        // items serves both types. All five match, yet the two candidates keep them in two groups.
        for (qint64 id = 1; id <= 5; ++id) items.append(dated(digested(id, 10, "x"), id));
        auto results =
            resultsOf(type, {candidate(items.mid(0, 2)), candidate(items.mid(2, 3))}, 1.0, 60);
        results->regroupIfNeeded();
        ASSERT_EQ(ids(results->sortedGroups()), (IdGroups{{1, 2}, {3, 4, 5}}));

        // Items 1 and 4 leave, so {1, 2} is down to one item and is dropped, while {3, 4, 5} keeps
        // 3 and 5. The split groups must shrink too, or a later regroup would bring the removed
        // items back.
        results->unlinkItems({items[0], items[3]});
        EXPECT_EQ(ids(results->sortedGroups()), (IdGroups{{3, 5}}));
        EXPECT_EQ(ids(results->splitGroups()), (IdGroups{{3, 5}}));
        EXPECT_EQ(results->numberOfItems(), 2u);
        EXPECT_FALSE(results->needsRegroup());
        EXPECT_FALSE(results->needsResort());
    }
}

TEST(KTCompareResults, UnlinkedSimilarPhotosStillClusterAfterALevelChange) {
    Similar fixture;
    auto results = resultsOf(KTComparatorType::SimilarBitmap, fixture.candidates(), 0.99);
    results->regroupIfNeeded();
    ASSERT_EQ(ids(results->sortedGroups()), (IdGroups{{1, 2, 3}, {4, 5}}));

    // Removing 1 leaves 2–3; removing 4 leaves 5 alone, so its group goes. The grouping is
    // kept: 5 and 6 are not regrouped although they are linked.
    results->unlinkItems({fixture.items[0], fixture.items[3]});
    EXPECT_EQ(ids(results->sortedGroups()), (IdGroups{{2, 3}}));
    EXPECT_EQ(results->numberOfItems(), 2u);
    // Item 1 loses its links to 2 and 3, and its partners must drop their ends too. Item 2 keeps
    // its link to 3, and item 5 its link to 6, which the looser level below needs.
    EXPECT_EQ(fixture.items[0]->numberOfLinks(), 0);
    // The partners keep only their live links, in order.
    EXPECT_EQ(fixture.items[1]->numberOfLinks(), 1);
    EXPECT_EQ(fixture.items[4]->numberOfLinks(), 1);

    // At 0.95 the 5–6 score of 0.030 is within the limit, so the two form a group without 4. Back
    // at 0.99 the limit is 0.010 and that pair falls apart again.
    results->setMatchingLevel(0.95);
    ASSERT_TRUE(results->regroupIfNeeded());
    EXPECT_EQ(ids(results->sortedGroups()), (IdGroups{{2, 3}, {5, 6}}));
    results->setMatchingLevel(0.99);
    ASSERT_TRUE(results->regroupIfNeeded());
    EXPECT_EQ(ids(results->sortedGroups()), (IdGroups{{2, 3}}));
}

TEST(KTCompareResults, FiltersRemoveItemsAndAskForARegroup) {
    QList<ItemPtr> items;
    for (qint64 id = 1; id <= 5; ++id) items.append(digested(id, 10, "x"));
    auto results = resultsOf(KTComparatorType::Duplicates,
                             {candidate(items.mid(0, 2)), candidate(items.mid(2, 3))}, 1.0, 0);
    results->regroupIfNeeded();

    // Items for which the predicate returns true stay, so 3 goes. The sorted groups are trimmed at
    // once, but unlike unlinkItems() this also leaves a regroup pending.
    results->filterItemsUsingPredicate([](const KTImage &item) { return item.fileID() != 3; });
    EXPECT_TRUE(results->needsRegroup());
    EXPECT_EQ(ids(results->sortedGroups()), (IdGroups{{1, 2}, {4, 5}}));
    EXPECT_EQ(results->numberOfItems(), 4u);

    // Sorted and split groups are filtered separately: {4, 5} stays among the first and {1, 2}
    // among the second. The regroup starts from the split groups, so {1, 2} comes back and {4, 5}
    // is gone.
    EXPECT_EQ(results->filterSortedGroupsUsingPredicate(
                  [](const KTRequestGroup &group) { return group.firstItem()->fileID() == 4; }),
              1);
    EXPECT_EQ(results->numberOfItems(), 2u);
    EXPECT_EQ(results->filterSplitGroupsUsingPredicate(
                  [](const KTRequestGroup &group) { return group.firstItem()->fileID() == 1; }),
              1);
    EXPECT_TRUE(results->regroupIfNeeded());
    EXPECT_EQ(ids(results->sortedGroups()), (IdGroups{{1, 2}}));
}

TEST(KTCompareResults, AParameterChangedDuringARegroupLeavesTheRegroupPending) {
    // The first capture date read by the regroup moves the time gap from 60 s to 300 s, as the
    // user's slider would while a background regroup runs.
    struct HookedLibraryItem : FakeLibraryItem {
        mutable std::function<void()> onFirstRead;
        QDateTime imageDate() const override {
            // The hook is emptied before it is called, so it fires once and a date read made from
            // inside it can't recurse.
            if (onFirstRead) std::exchange(onFirstRead, {})();
            return FakeLibraryItem::imageDate();
        }
    };
    auto hooked = std::make_shared<HookedLibraryItem>();
    ItemPtr first = image(1);
    first->setRepresentedLibraryItem(hooked);
    auto results =
        resultsOf(KTComparatorType::SeriesByCaptureDate,
                  {candidate({dated(first, 0), dated(image(2), 50), dated(image(3), 200)})}, 0, 60);
    // Installed after the results are built, so date reads during set-up can't use it up. The
    // setter runs on the regroup's own thread, so a non-recursive lock held across the date read
    // and wanted by the setter would deadlock.
    hooked->onFirstRead = [&] { results->setTimeInterval(300); };

    // The running regroup keeps the 60 s it started with: 50 s joins 1 and 2, and the 150 s gap to
    // 3 breaks the chain. Its end must not clear the flag raised meanwhile, or the change to 300 s
    // would be lost. The second run uses 300 s and reaches 3.
    EXPECT_TRUE(results->regroupIfNeeded());
    EXPECT_EQ(ids(results->sortedGroups()), (IdGroups{{1, 2}}));
    EXPECT_TRUE(results->needsRegroup());
    EXPECT_TRUE(results->regroupIfNeeded());
    EXPECT_EQ(ids(results->sortedGroups()), (IdGroups{{1, 2, 3}}));
    EXPECT_FALSE(results->needsRegroup());
}

TEST(KTCompareResults, BackgroundVariantsCompleteOnTheGuiThread) {
    Similar fixture;
    auto results = resultsOf(KTComparatorType::SimilarBitmap, fixture.candidates(), 0.99);
    QThread *completedOn = nullptr;
    int completions = 0;
    // Captures locals by reference, so the waits below must see each completion before this scope
    // ends. The running count tells one completion from the next.
    const auto completion = [&] {
        completedOn = QThread::currentThread();
        ++completions;
    };

    results->regroupIfNeededWithCompletionBlock(completion);
    ASSERT_TRUE(waitUntil([&] { return completions == 1; }));
    EXPECT_EQ(completedOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(ids(results->sortedGroups()), (IdGroups{{1, 2, 3}, {4, 5}}));

    results->setSortDirection(KTSortDirection::Descending);
    results->resortIfNeededWithCompletionBlock(completion);
    ASSERT_TRUE(waitUntil([&] { return completions == 2; }));
    // Items are reversed first, so the groups start with 5 and 3 and {5, 4} leads. Unlinking 5
    // next leaves 4 alone and removes that group.
    EXPECT_EQ(ids(results->sortedGroups()), (IdGroups{{5, 4}, {3, 2, 1}}));

    results->unlinkItemsWithCompletionBlock({fixture.items[4]}, completion);
    ASSERT_TRUE(waitUntil([&] { return completions == 3; }));
    EXPECT_EQ(completedOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(ids(results->sortedGroups()), (IdGroups{{3, 2, 1}}));

    // Without a block the work still happens.
    results->setMatchingLevel(0.95);
    results->regroupIfNeededWithCompletionBlock({});
    // With no completion to count, the test polls the flag that the regroup clears.
    ASSERT_TRUE(waitUntil([&] { return !results->needsRegroup(); }));
}
