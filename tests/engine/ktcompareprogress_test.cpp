#include "engine/ktcompareprogress.h"

#include <gtest/gtest.h>

#include "engineitems.h"

// The poller takes each change once, with the values that belong to it; only changes that show
// something new set the flag.
TEST(KTCompareProgress, PollerTakesEachChangeOnceWithItsValues) {
    KTCompareProgress progress;
    EXPECT_FALSE(progress.takeChangedSnapshot().has_value());
    const auto a = engineitems::image(1);
    const auto b = engineitems::image(2);
    const QImage thumbnail(16, 12, QImage::Format_RGB32);

    progress.setTotalIterationsCount(4, 0);
    progress.didPreloadItem(a, thumbnail, true);
    std::optional<KTCompareProgress::Snapshot> snapshot = progress.takeChangedSnapshot();
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->item1, a);
    EXPECT_EQ(snapshot->item2, nullptr);
    EXPECT_EQ(snapshot->thumbnail.size(), QSize(16, 12));
    EXPECT_DOUBLE_EQ(snapshot->progress, 0.25);
    EXPECT_FALSE(progress.isProgressChanged());
    EXPECT_FALSE(progress.takeChangedSnapshot().has_value());

    // An item that got no hash neither counts nor shows; a missing thumbnail keeps the last one.
    progress.didPreloadItem(b, QImage(), false);
    progress.incrementCompletedIterationsCountBy(1);
    EXPECT_FALSE(progress.takeChangedSnapshot().has_value());
    EXPECT_EQ(progress.currentItem1(), a);
    EXPECT_EQ(progress.currentThumbnail().size(), QSize(16, 12));

    progress.incrementCompletedIterationsCountByItem2(1, b);
    snapshot = progress.takeChangedSnapshot();
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->item1, a);
    EXPECT_EQ(snapshot->item2, b);
    EXPECT_DOUBLE_EQ(snapshot->progress, 0.75);

    // More work learnt of while the stage runs.
    progress.incrementTotalIterationsCountBy(2);
    snapshot = progress.takeChangedSnapshot();
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_DOUBLE_EQ(snapshot->progress, 0.5);
    EXPECT_EQ(progress.totalIterationsCount(), 6u);
    EXPECT_EQ(progress.completedIterationsCount(), 3u);
}
