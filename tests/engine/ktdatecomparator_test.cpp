#include "engine/ktdatecomparator.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "comparatorrun.h"
#include "engineitems.h"
#include "support/metadatafixtures.h"

using comparatorrun::ComparisonRun;
using namespace engineitems;

namespace {

QList<QList<qint64>> sortedIDs(const KTRequestGroup::GroupList &groups) {
    auto result = ids(groups);
    for (auto &group : result) std::sort(group.begin(), group.end());
    return result;
}

}  // namespace

// Photos written with capture dates, compared as series with the default gap of 60 s.
TEST(KTDateComparator, GroupsShotsWithinTheGapAndSplitsAtALargerOne) {
    QTemporaryDir folder;
    const QDateTime start(QDate(2014, 7, 1), QTime(12, 0), Qt::UTC);
    // Seconds after the start; -1: no date.
    const int offsets[] = {0, 30, 85, 400, 440, 3 * 86400, -1, -1};
    KTRequestGroup::ItemList items;
    for (int offset : offsets) {
        const QString path = folder.filePath(QStringLiteral("shot%1.jpg").arg(items.size() + 1));
        metadatafixtures::FixtureImage fixture;
        if (offset >= 0)
            fixture.exif = {
                {QStringLiteral("Exif.Photo.DateTimeOriginal"),
                 start.addSecs(offset).toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"))}};
        ASSERT_TRUE(metadatafixtures::writeJPEG(path, fixture));
        items.append(comparatorrun::itemForFile(items.size() + 1, path));
    }
    ASSERT_TRUE(items[0]->imageDate().isValid());
    ASSERT_FALSE(items[6]->imageDate().isValid());

    // Series with the default gap of 60 s: results of comparator type 3, matching level 0.0, time
    // interval 60.0.
    ComparisonRun run(items);
    run.settings().setCompareToFindKind(KTCompareSettings::CompareKind::SeriesOfShots);
    ASSERT_EQ(run.settings().captureDateTimeInterval(), 60);
    ASSERT_TRUE(run.perform());
    const auto comparator = run.request->comparator();
    ASSERT_NE(comparator, nullptr);
    EXPECT_EQ(comparator->timeInterval(), 60.0);

    // Candidates: the shots of one day; the shot three days later and the undated ones are out.
    EXPECT_EQ(sortedIDs(comparator->splitRequestGroups()), (QList<QList<qint64>>{{1, 2, 3, 4, 5}}));
    EXPECT_EQ(sortedIDs(run.results->sortedGroups()), (QList<QList<qint64>>{{1, 2, 3}, {4, 5}}));
    // The gap can still be changed in the results.
    run.results->setTimeInterval(400);
    run.results->regroupIfNeeded();
    EXPECT_EQ(sortedIDs(run.results->sortedGroups()), (QList<QList<qint64>>{{1, 2, 3, 4, 5}}));
}

TEST(KTDateComparator, CandidateGroupsSpanGapsOfAtMostOneDay) {
    struct Case {
        double secondGap;
        QList<QList<qint64>> groups;
    };
    const Case cases[] = {
        {23 * 3600 + 59 * 60, {{1, 2, 3}}},
        {24 * 3600 + 60, {{1, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.secondGap);
        ComparisonRun run(
            {dated(image(1), 0), dated(image(2), 10), dated(image(3), 10 + c.secondGap)});
        KTDateComparator comparator;
        EXPECT_TRUE(comparator.needsToPerformStage(KTComparator::Stage::Prepare));
        EXPECT_FALSE(comparator.needsToPerformStage(KTComparator::Stage::Preload));
        EXPECT_FALSE(comparator.needsToPerformStage(KTComparator::Stage::Compare));
        EXPECT_FALSE(comparator.needsToPerformStage(KTComparator::Stage::Unload));
        comparator.prepareResults(*run.results, *run.request);
        EXPECT_EQ(sortedIDs(comparator.splitRequestGroups()), c.groups);
    }
}
