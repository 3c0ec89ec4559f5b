/*
 * Checks how a comparator takes a request through its stages: cutting items into candidate groups,
 * hashing, scoring pairs, linking and regrouping. Many tests build items in memory and call a
 * single stage directly, with a scripted comparator that reads item indexes out of the hashes and
 * so shows which pairs were scored. Tests that skip the prepare stage hand over the groups with
 * setSplitRequestGroups, because the later stages work on those. Others run a whole request on
 * movie files. Where a test depends on the order of calls or on the last item shown, it sets a
 * single worker.
 */
#include "engine/ktcomparator.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "comparatorrun.h"
#include "engineitems.h"
#include "support/testutils.h"

using namespace engineitems;
using comparatorrun::ComparisonRun;

namespace {

// Items whose hashes are their indexes as text, so a comparator can tell which pair it scores.
KTRequestGroup::ItemList indexedItems(int count, KTMediaType mediaType = KTMediaType::Image) {
    KTRequestGroup::ItemList items;
    for (int i = 0; i < count; ++i) {
        // The file id is the index plus 100, so item 3 has id 103 and hash "3". linkedPairs takes
        // the 100 off again, so the two must change together.
        auto item = image(100 + i);
        item->setMediaType(mediaType);
        item->setHashData(QByteArray::number(i));
        items.append(item);
    }
    return items;
}

// Records every pair it scores (row item, partner) and answers a score from a table keyed by
// the unordered pair, 1.0 for pairs not in the table.
class ScriptedComparator : public KTComparator {
public:
    // Keys hold the smaller index first, because the lookup sorts its pair that way; an entry
    // keyed {3, 0} would not be found. Fill the table before the stage starts, since the workers
    // read it while they run.
    std::map<std::pair<int, int>, double> scores;

    // Rows may run on several threads, so the record is written under the lock. The call is noted
    // as it came, row item first, while the lookup ignores the order: hashes "3" and "0" are
    // recorded as {3, 0} and scored under {0, 3}.
    double compareImageHashes(const QByteArray &a, const QByteArray &b) const override {
        const int i = a.toInt();
        const int j = b.toInt();
        std::scoped_lock lock(m_mutex);
        m_calls.emplace_back(i, j);
        const auto it = scores.find({std::min(i, j), std::max(i, j)});
        return it == scores.end() ? 1.0 : it->second;
    }

    // Hands out a copy made under the lock, so a test can walk it without holding the mutex.
    std::vector<std::pair<int, int>> calls() const {
        std::scoped_lock lock(m_mutex);
        return m_calls;
    }

private:
    // Both members are mutable because the overridden scoring function is const and still has to
    // record its calls.
    mutable std::mutex m_mutex;
    mutable std::vector<std::pair<int, int>> m_calls;
};

// Turns the group's links back into index pairs, smaller index first: a link between ids 101 and
// 102 becomes {1, 2}. Being a set, the result says nothing about the order of the links.
std::set<std::pair<int, int>> linkedPairs(const KTRequestGroup &group) {
    std::set<std::pair<int, int>> pairs;
    for (const auto &link : group.links())
        pairs.emplace(int(*link->minImageID() - 100), int(*link->maxImageID() - 100));
    return pairs;
}

}  // namespace

TEST(KTComparatorPairLoop, ComparesEveryPairOnceInRowOrder) {
    struct Case {
        int n;
        std::vector<std::pair<int, int>> calls;  // In single-worker order.
    };
    // Each row pairs its item with the ones after it and wraps round at the end. With an odd n
    // every row has (n - 1) / 2 partners: for n = 5 that is two, so row 3 takes 4 and 0. With an
    // even n the first half of the rows have n / 2 - 1 partners and the second half n / 2: for n =
    // 4 that gives 1 + 1 + 2 + 2 = 6 pairs.
    const Case cases[] = {
        {2, {{1, 0}}},
        {3, {{0, 1}, {1, 2}, {2, 0}}},
        {4, {{0, 1}, {1, 2}, {2, 3}, {2, 0}, {3, 0}, {3, 1}}},
        {5, {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}, {3, 0}, {4, 0}, {4, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        ComparisonRun run(indexedItems(c.n));
        ScriptedComparator comparator;
        // The calls are compared as a sequence, which is only predictable while one worker goes
        // through the rows.
        comparator.setMaxConcurrencyForTesting(1);
        comparator.compareItemsInGroup(*run.request->compareGroup(), *run.request);
        EXPECT_EQ(comparator.calls(), c.calls);
    }

    // Larger groups, rows in parallel: every unordered pair exactly once.
    for (const int n : {6, 9, 64, 65}) {
        SCOPED_TRACE(n);
        ComparisonRun run(indexedItems(n));
        ScriptedComparator comparator;
        comparator.setMaxConcurrencyForTesting(4);
        comparator.compareItemsInGroup(*run.request->compareGroup(), *run.request);
        // With four workers the order of calls is open, so pairs are normalised and collected in a
        // set. A pair scored twice, in either direction, makes emplace report false.
        std::set<std::pair<int, int>> seen;
        for (const auto &[a, b] : comparator.calls())
            EXPECT_TRUE(seen.emplace(std::min(a, b), std::max(a, b)).second) << a << ", " << b;
        // No repeats together with the full count means that no pair was left out: 15 pairs for 6
        // items, 2,080 for 65.
        EXPECT_EQ(seen.size(), std::size_t(n * (n - 1) / 2));
    }
}

TEST(KTComparatorPairLoop, LinksOnlyBelowTheCutoff) {
    ComparisonRun run(indexedItems(4));
    ScriptedComparator comparator;
    comparator.setMaxConcurrencyForTesting(1);
    // The scores sit around the cutoff: 0.1 gives no link and 0.0999 does, so a score equal to the
    // cutoff is already too far. The pairs {0, 2} and {1, 3} are not in the table and score 1.0.
    comparator.scores = {{{0, 1}, 0.1}, {{1, 2}, 0.0999}, {{2, 3}, 0.0}, {{0, 3}, 0.5}};
    KTRequestGroup &group = *run.request->compareGroup();
    comparator.compareItemsInGroup(group, *run.request);

    EXPECT_EQ(linkedPairs(group), (std::set<std::pair<int, int>>{{1, 2}, {2, 3}}));
    const auto items = group.items();
    EXPECT_EQ(items[0]->numberOfLinks(), 0);
    // Item 2 belongs to both linked pairs. Its link to item 3, with the better score of 0.0, comes
    // at index 0 although {1, 2} is scored first, so the link it shares with item 1 is found at
    // index 1.
    EXPECT_EQ(items[2]->numberOfLinks(), 2);
    // The same link object is shared by both items.
    EXPECT_EQ(items[1]->linkAtIndex(0), items[2]->linkAtIndex(1));
}

TEST(KTComparatorPairLoop, MediaTypesPickTheScore) {
    // Base scores: equal hashes of two images or two movies score 0, anything else 1.
    KTComparator comparator;
    // The same digest is used for the mixed and the undetermined pairs below, so their score of
    // 1.0 can come only from the media types.
    const QByteArray digest("0123456789abcdef");
    EXPECT_EQ(comparator.compareItemHashes(KTMediaType::Image, digest, KTMediaType::Image, digest),
              0.0);
    EXPECT_EQ(comparator.compareItemHashes(KTMediaType::Movie, digest, KTMediaType::Movie, digest),
              0.0);
    EXPECT_EQ(comparator.compareItemHashes(KTMediaType::Image, digest, KTMediaType::Movie, digest),
              1.0);
    EXPECT_EQ(comparator.compareItemHashes(KTMediaType::NotDetermined, digest,
                                           KTMediaType::NotDetermined, digest),
              1.0);
    EXPECT_EQ(comparator.compareItemHashes(KTMediaType::Image, digest, KTMediaType::Image,
                                           "0123456789abcdeF"),
              1.0);
    // Two empty hashes are equal but must still score 1.0; otherwise items without a hash would be
    // linked to one another as duplicates.
    EXPECT_EQ(comparator.compareItemHashes(KTMediaType::Image, {}, KTMediaType::Image, {}), 1.0);
}

TEST(KTComparatorProgress, CompareStageCountsEveryPairAndShowsItems) {
    auto items = indexedItems(7);
    ComparisonRun run(items);
    ScriptedComparator comparator;
    comparator.setMaxConcurrencyForTesting(1);
    // The seven items are split by hand into indexes 0 to 2 and 3 to 6, which stands in for the
    // prepare stage.
    comparator.setSplitRequestGroups({KTRequestGroup::groupWithItems(items.mid(0, 3)),
                                      KTRequestGroup::groupWithItems(items.mid(3, 4))});
    // Clearing the flag first means that finding it set after the comparison is the work of
    // compareResults and not of the setup.
    comparator.progress().resetProgressChangedFlag();
    comparator.compareResults(*run.results, *run.request);

    // Three items make 3 pairs and four items make 6; the total covers both groups from one stage,
    // so progress does not start again with the second group.
    EXPECT_EQ(comparator.progress().totalIterationsCount(), 3u + 6u);
    EXPECT_EQ(comparator.progress().completedIterationsCount(), 9u);
    EXPECT_DOUBLE_EQ(comparator.progress().currentProgress(), 1.0);
    EXPECT_TRUE(comparator.progress().isProgressChanged());
    // With one worker every row shows its items: the last row of the last group.
    EXPECT_EQ(comparator.progress().currentItem1(), items[6]);
    // The last row of the second group is items[6], whose partners are items[3] and items[4]. The
    // partner shown is the first of them, so a row's current items stay as they were set at its
    // first comparison.
    EXPECT_EQ(comparator.progress().currentItem2(), items[3]);
    comparator.progress().resetProgressChangedFlag();
    EXPECT_FALSE(comparator.progress().isProgressChanged());

    // A new stage clears the current items.
    comparator.progress().setTotalIterationsCount(0, 0);
    EXPECT_EQ(comparator.progress().currentItem1(), nullptr);
    // With a total of 0 the progress has to be 0.0 and not the result of dividing by zero.
    EXPECT_EQ(comparator.progress().currentProgress(), 0.0);
}

TEST(KTComparatorProgress, LargeRowsReportInSteps) {
    // 301 items: 150 partners a row, so every row reports after its first comparison, after
    // 101 more, and the rest at its end; the counts still add up.
    auto items = indexedItems(301);
    ComparisonRun run(items);
    ScriptedComparator comparator;
    comparator.setMaxConcurrencyForTesting(3);
    comparator.setSplitRequestGroups({KTRequestGroup::groupWithItems(items)});
    comparator.compareResults(*run.results, *run.request);
    // 301 × 300 / 2 = 45,150. The rows add their steps to one shared counter from up to three
    // workers, so a lost or doubled step would show up here.
    EXPECT_EQ(comparator.progress().completedIterationsCount(), 301u * 300u / 2u);
    EXPECT_DOUBLE_EQ(comparator.progress().currentProgress(), 1.0);
}

TEST(KTComparatorCancel, CancelledRequestStopsPreloadAndCompare) {
    auto items = indexedItems(20);
    ComparisonRun run(items);
    ScriptedComparator comparator;
    comparator.setSplitRequestGroups({KTRequestGroup::groupWithItems(items)});
    // The request is cancelled before any stage runs, so whatever is counted below happened in
    // spite of the cancel.
    run.request->setCancelled(true);
    comparator.compareResults(*run.results, *run.request);
    EXPECT_TRUE(comparator.calls().empty());
    EXPECT_EQ(comparator.progress().completedIterationsCount(), 0u);
    // The total of 20 × 19 / 2 = 190 is set even so: the stage announces its size first and then
    // finds that there is nothing to do.
    EXPECT_EQ(comparator.progress().totalIterationsCount(), 190u);

    comparator.preloadResults(*run.results, *run.request);
    EXPECT_EQ(comparator.progress().completedIterationsCount(), 0u);
    // Hashes were left alone.
    EXPECT_EQ(items[5]->hashData(), QByteArray("5"));
}

TEST(KTComparatorPrepare, CutsTheRequestIntoCandidateGroups) {
    // Builds new items for each case, so that nothing a previous prepare did to an item reaches
    // the next one.
    const auto makeItems = [] {
        KTRequestGroup::ItemList items;
        // Images 1-4: two of 300 × 200, one of 600 × 400 (same ratio), one of 200 × 200.
        items << sized(image(1), 300, 200) << sized(image(2), 300, 200) << sized(image(3), 600, 400)
              << sized(image(4), 200, 200);
        // Movies 5-7: two of one size, one of another.
        for (qint64 id = 5; id <= 7; ++id) {
            auto movie = image(id);
            movie->setMediaType(KTMediaType::Movie);
            movie->setFileSize(id == 7 ? 20 : 10);
            items << movie;
        }
        // Undetermined media type: never compared.
        for (qint64 id = 8; id <= 9; ++id) {
            auto unknown = image(id);
            unknown->setMediaType(KTMediaType::NotDetermined);
            items << unknown;
        }
        return items;
    };
    struct Case {
        KTImageSizeCondition sizeCondition;
        QList<QList<qint64>> groups;
    };
    // Images 1 to 3 share the ratio 1.5 and image 4 has 1.0. Movies are split by file size
    // whatever the image condition is. Movie 7 is alone in its size and image 4 alone in two of
    // the cases, and a group of one is dropped. The unknown condition 3 leaves no image group,
    // while the movies are kept.
    const Case cases[] = {
        {KTImageSizeCondition::AnySize, {{1, 2, 3, 4}, {5, 6}}},
        {KTImageSizeCondition::EqualSize, {{1, 2}, {5, 6}}},
        {KTImageSizeCondition::EqualAspectRatio, {{1, 2, 3}, {5, 6}}},
        {KTImageSizeCondition(3), {{5, 6}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.sizeCondition));
        ComparisonRun run(makeItems());
        KTComparator comparator;
        KTComparatorSetup setup;
        setup.imageSizeCondition = c.sizeCondition;
        // applySetup takes the unknown condition as it is; the factory is what refuses it, as its
        // own test shows.
        comparator.applySetup(setup);
        comparator.prepareResults(*run.results, *run.request);
        auto groups = ids(comparator.splitRequestGroups());
        // Only the members are compared here. The order of the groups still counts: images come
        // before movies.
        for (auto &group : groups) std::sort(group.begin(), group.end());
        EXPECT_EQ(groups, c.groups);
    }
}

TEST(KTComparatorPrepare, SortsByDateAndDropsEarlierLinks) {
    auto a = dated(image(1), 50);
    auto b = image(2);  // Undated: first.
    auto c = dated(image(3), 10);
    auto stale = image(99);
    // The other end of this link is not part of the run, so prepare can reach it only through item
    // a.
    link(a, stale, 0.01);
    ComparisonRun run({a, b, c});
    KTComparator comparator;
    comparator.prepareResults(*run.results, *run.request);
    // Undated item 2 comes first, then item 3 at 10 and item 1 at 50.
    EXPECT_EQ(ids(comparator.splitRequestGroups()), (QList<QList<qint64>>{{2, 3, 1}}));
    EXPECT_EQ(a->numberOfLinks(), 0);
    // The outside item still lists the link, but the link itself is marked invalid. Code that
    // walks an item's links has to check for that.
    EXPECT_TRUE(stale->linkAtIndex(0)->isInvalid());
}

TEST(KTComparatorPrepare, FormatAndNameConditions) {
    const auto named = [](qint64 id, const QString &name, const QString &type) {
        auto item = image(id);
        item->setFileName(name);
        item->setFileType(type);
        return item;
    };
    struct Case {
        bool sameFormat;
        bool sameName;
        QList<QList<qint64>> groups;
    };
    // The format is the file type and not the extension, so a.jpg and a.jpeg match. Names are
    // compared without extension and without regard to case, so A.png matches both. With both
    // conditions set only items 1 and 3 agree on name and type.
    const Case cases[] = {
        {false, false, {{1, 2, 3, 4}}},
        {true, false, {{1, 3, 4}}},
        {false, true, {{1, 2, 3}}},
        {true, true, {{1, 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sameFormat << c.sameName);
        ComparisonRun run({named(1, QStringLiteral("a.jpg"), QStringLiteral("public.jpeg")),
                           named(2, QStringLiteral("A.png"), QStringLiteral("public.png")),
                           named(3, QStringLiteral("a.jpeg"), QStringLiteral("public.jpeg")),
                           named(4, QStringLiteral("b.jpg"), QStringLiteral("public.jpeg"))});
        KTComparator comparator;
        KTComparatorSetup setup;
        setup.compareSameFormatOnly = c.sameFormat;
        setup.compareSameNameOnly = c.sameName;
        comparator.applySetup(setup);
        comparator.prepareResults(*run.results, *run.request);
        auto groups = ids(comparator.splitRequestGroups());
        for (auto &group : groups) std::sort(group.begin(), group.end());
        EXPECT_EQ(groups, c.groups);
    }
}

TEST(KTComparatorRegroup, SortsLinksByScoreThenFileIDAndDropsUnlinkedItems) {
    // Items whose file ids run against their places in memory and in the group.
    auto items = KTRequestGroup::ItemList{image(40), image(30), image(20), image(10), image(50)};
    auto group = KTRequestGroup::groupWithItems(items);
    group->setLinks({link(items[0], items[1], 0.02), link(items[1], items[2], 0.01),
                     link(items[2], items[3], 0.02), link(items[0], items[3], 0.02)});
    ComparisonRun run(items);
    // At this matching level links that score 0.02 still form groups, which the pair {10, 40}
    // depends on.
    run.setUpResults(KTComparatorType::SimilarBitmap, 0.975, -1);
    KTComparator comparator;
    comparator.setSplitRequestGroups({group});
    comparator.regroupResults(*run.results, *run.request);

    QList<std::pair<qint64, qint64>> order;
    // The link scored 0.01 leads. The three that score 0.02 follow by smaller id and then by
    // larger id, so {10, 20} stands before {10, 40} although it was added before it only by chance
    // of the setup, and {30, 40}, added first of all, comes last.
    for (const auto &l : group->links()) order.append({*l->minImageID(), *l->maxImageID()});
    EXPECT_EQ(order, (QList<std::pair<qint64, qint64>>{{20, 30}, {10, 20}, {10, 40}, {30, 40}}));
    // Item 50 holds no link and leaves the group; the results are grouped: {20, 30} from the
    // best link, then {10, 40} (10 and 30 are not linked, so neither joins the other pair).
    EXPECT_EQ(group->numberOfItems(), 4);
    EXPECT_EQ(run.results->splitGroups(), KTRequestGroup::GroupList{group});
    EXPECT_FALSE(run.results->needsRegroup());
    auto groups = ids(run.results->sortedGroups());
    for (auto &members : groups) std::sort(members.begin(), members.end());
    // Neither the order of the groups nor that of their members is under test, so both are sorted
    // before comparing.
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (QList<QList<qint64>>{{10, 40}, {20, 30}}));
}

// Base comparator over movie files: a digest per file in parallel, equal digests linked.
TEST(KTComparatorStages, MovieDigestsLinkEqualFiles) {
    QTemporaryDir folder;
    KTRequestGroup::ItemList items;
    for (int i = 0; i < 12; ++i) {
        const QString path = folder.filePath(QStringLiteral("clip%1.mov").arg(i));
        // Files 0, 5 and 9 are equal; all are 4,000 bytes.
        const char fill = (i == 5 || i == 9) ? 'a' + 0 : char('a' + i);
        // Movies are split by file size in the prepare stage, so one common size keeps all twelve
        // in the same candidate group and leaves it to the digests to tell them apart.
        ASSERT_TRUE(testutils::writeFile(path, QByteArray(4000, fill)));
        // Ids are the index plus one, so the equal files 0, 5 and 9 are items 1, 6 and 10 in the
        // result.
        auto item = comparatorrun::itemForFile(i + 1, path);
        item->setMediaType(KTMediaType::Movie);
        items.append(item);
    }
    // Run as a duplicates comparison (results of comparator type 0, matching level 1.0, time
    // interval 0.0), with the base comparator in place of the duplicates kind.
    ComparisonRun run(items);
    run.settings().setCompareToFindKind(KTCompareSettings::CompareKind::Duplicates);
    auto comparator = std::make_shared<KTComparator>();
    comparator->setMaxConcurrencyForTesting(4);
    ASSERT_TRUE(run.perform(comparator));
    ASSERT_EQ(run.request->comparator(), comparator);

    EXPECT_DOUBLE_EQ(comparator->progress().currentProgress(), 1.0);
    ASSERT_EQ(run.results->numberOfGroups(), 1);
    auto members = ids(run.results->sortedGroups()).first();
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (QList<qint64>{1, 6, 10}));
}

TEST(KTComparatorStages, AllHashesFailingLeavesProgressZeroAndEmptyGroups) {
    QTemporaryDir folder;
    KTRequestGroup::ItemList items;
    for (int i = 0; i < 4; ++i) {
        auto item = image(i + 1);
        item->setMediaType(KTMediaType::Movie);
        // One size for the four items keeps them together as a candidate group, so that preload
        // really gets to try each missing file.
        item->setFileSize(10);
        item->setFilePath(folder.filePath(QStringLiteral("missing%1.mov").arg(i)));
        items.append(item);
    }
    // The base comparator in a duplicates run; it notes the progress the preload ended with.
    struct PreloadRecorder : KTComparator {
        // The starting values differ from the expected 4 and 0.0, so the checks fail if preload is
        // never reached. The reading has to be taken here because later stages use the same
        // progress object.
        quint64 total = 0;
        double progressAfterPreload = -1;
        void preloadResults(KTCompareResults &results, KTCompareRequest &request) override {
            KTComparator::preloadResults(results, request);
            total = progress().totalIterationsCount();
            progressAfterPreload = progress().currentProgress();
        }
    };
    ComparisonRun run(items);
    run.settings().setCompareToFindKind(KTCompareSettings::CompareKind::Duplicates);
    auto comparator = std::make_shared<PreloadRecorder>();
    ASSERT_TRUE(run.perform(comparator));
    EXPECT_EQ(comparator->total, 4u);
    // Failed items do not count as completed, so the stage ends at 0 of 4.
    EXPECT_EQ(comparator->progressAfterPreload, 0.0);
    // The group stays in the list after losing all its items, so code after preload must cope with
    // an empty group.
    ASSERT_EQ(comparator->splitRequestGroups().size(), 1);
    EXPECT_EQ(comparator->splitRequestGroups().first()->numberOfItems(), 0);
    EXPECT_EQ(run.results->numberOfGroups(), 0);
}

// The factory has to pass the whole setup on for each type, even values that a given kind may have
// no use for.
TEST(KTComparatorFactory, MakesEveryKindWithItsSetup) {
    for (const KTComparatorType type :
         {KTComparatorType::Duplicates, KTComparatorType::SimilarBitmap,
          KTComparatorType::SimilarHistogram, KTComparatorType::SeriesByCaptureDate}) {
        SCOPED_TRACE(int(type));
        KTComparatorSetup setup;
        setup.comparatorType = type;
        setup.bitmapSize = 32;
        setup.blurSize = 3;
        setup.imageSizeCondition = KTImageSizeCondition::EqualAspectRatio;
        setup.timeInterval = 60;
        setup.shouldCreateFastThumbnails = true;
        setup.thumbnailCacheDirectoryPath = QStringLiteral("/C/Thumbnails");
        const auto comparator = KTComparatorFactory::makeComparator(setup);
        ASSERT_NE(comparator, nullptr);
        EXPECT_EQ(comparator->bitmapSize(), 32u);
        EXPECT_EQ(comparator->blurSize(), 3u);
        EXPECT_EQ(comparator->imageSizeCondition(), KTImageSizeCondition::EqualAspectRatio);
        EXPECT_EQ(comparator->timeInterval(), 60.0);
        EXPECT_TRUE(comparator->shouldCreateFastThumbnails());
        EXPECT_EQ(comparator->thumbnailCache().directoryPath(), QStringLiteral("/C/Thumbnails"));
    }
    KTComparatorSetup unknown;
    unknown.comparatorType = KTComparatorType(7);
    EXPECT_EQ(KTComparatorFactory::makeComparator(unknown), nullptr);
    // One value below and one above the three known conditions; a bad condition gives no
    // comparator at all rather than one that finds nothing.
    for (const int condition : {-1, 3}) {
        KTComparatorSetup unknownSizeCondition;
        unknownSizeCondition.comparatorType = KTComparatorType::SimilarBitmap;
        unknownSizeCondition.imageSizeCondition = KTImageSizeCondition(condition);
        EXPECT_EQ(KTComparatorFactory::makeComparator(unknownSizeCondition), nullptr) << condition;
    }
}
