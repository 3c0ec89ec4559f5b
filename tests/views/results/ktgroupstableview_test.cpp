#include "views/results/ktgroupstableview.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "browser/ktthumbnailplaceholder.h"
#include "controls/ktcolors.h"
#include "engine/ktimagecache.h"
#include "engine/ktresourcemanager.h"
#include "groupsfixture.h"

namespace {

// A list view over `results`, shown at `height` points so that it lays out and paints.
struct ShownTable {
    std::shared_ptr<std::vector<KTImageServiceProtocol::ThumbnailReply>> replies =
        std::make_shared<std::vector<KTImageServiceProtocol::ThumbnailReply>>();
    KTResourceManager manager{std::make_unique<ScriptedImageService>(replies)};
    KTGroupsTableView view{manager};

    ShownTable(std::shared_ptr<KTCompareResults> results, int height) {
        KTImageCache::uncacheAllImages();
        view.resize(300, height);
        view.groupsModel().setCompareResults(std::move(results));
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        paint();
    }
    void paint() {
        view.viewport()->repaint();
        QCoreApplication::processEvents();
    }
    int visibleRowCount() const {
        const auto [first, last] = view.visibleRows();
        return last - first + 1;
    }
    KTGroupThumbnails &thumbnails() { return view.thumbnails(); }
};

}  // namespace

// Rows, titles, subtitles and badge counts follow the displayed groups and the items' marks.
TEST(KTGroupsTableModel, RowsAndCountsFollowTheGroups) {
    auto results = resultsWithGroupSizes({2, 3, 4});
    KTGroupsTableModel model;
    EXPECT_EQ(model.rowCount(), 0);
    model.setCompareResults(results);
    ASSERT_EQ(model.rowCount(), 3);

    results->itemAtIndex(0, 1)->setMarked(true);
    results->itemAtIndex(2, 1)->setLocked(true);
    // A locked item that is also flagged marked counts once, as locked.
    results->itemAtIndex(3, 2)->setLocked(true);
    results->itemAtIndex(3, 2)->setMarked(true);
    struct Expected {
        QString title, subtitle;
        KTBadgeCounts counts;
    };
    const QList<Expected> expected = {
        {"Group 1", "2 photos", {.gray = 0, .green = 2, .red = 0}},
        {"Group 2", "3 photos", {.gray = 1, .green = 1, .red = 1}},
        {"Group 3", "4 photos", {.gray = 1, .green = 3, .red = 0}},
    };
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const KTGroupsTableRow shown = model.rowAt(row);
        EXPECT_EQ(shown.group, results->groupAtIndex(row));
        EXPECT_EQ(shown.title, expected[row].title);
        EXPECT_EQ(shown.subtitle, expected[row].subtitle);
        EXPECT_EQ(shown.counts, expected[row].counts);
        EXPECT_FALSE(shown.subtitle2.isEmpty());
        EXPECT_EQ(model.data(model.index(row)).toString(), expected[row].title);
    }
    EXPECT_EQ(model.rowAt(3).group, nullptr);
    EXPECT_EQ(model.rowAt(-1).group, nullptr);

    model.setCompareResults(resultsWithGroupSizes({}));
    EXPECT_EQ(model.rowCount(), 0);
}

// Painting asks only for the rows on screen, once each; what scrolls away is cancelled, and
// scrolling back asks again.
TEST(KTGroupsTableView, AsksOnlyForVisibleRowsAndCancelsWhatScrolledAway) {
    ShownTable table(resultsWithGroupSizes(QList<int>(200, 2)), 400);
    const int visible = table.visibleRowCount();
    ASSERT_GT(visible, 3);
    ASSERT_LT(visible, 10);
    EXPECT_EQ(table.thumbnails().pendingRequestCount(), visible);
    EXPECT_EQ(table.thumbnails().requestsMadeForTesting(), visible);
    const KTRequestGroup *firstGroup = table.view.groupsModel().groupAtRow(0).get();
    EXPECT_TRUE(table.thumbnails().isRequestPending(firstGroup));

    // Painting again asks nothing new.
    table.paint();
    EXPECT_EQ(table.thumbnails().requestsMadeForTesting(), visible);

    table.view.verticalScrollBar()->setValue(table.view.verticalScrollBar()->maximum());
    table.paint();
    EXPECT_FALSE(table.thumbnails().isRequestPending(firstGroup));
    EXPECT_EQ(table.thumbnails().requestsCancelledForTesting(), visible);
    EXPECT_EQ(table.thumbnails().pendingRequestCount(), table.visibleRowCount());
    const auto [first, last] = table.view.visibleRows();
    EXPECT_EQ(last, 199);
    for (int row = first; row <= last; ++row)
        EXPECT_TRUE(
            table.thumbnails().isRequestPending(table.view.groupsModel().groupAtRow(row).get()));

    table.view.verticalScrollBar()->setValue(0);
    table.paint();
    EXPECT_TRUE(table.thumbnails().isRequestPending(firstGroup));
    EXPECT_LE(table.thumbnails().pendingRequestCount(), table.visibleRowCount() + 1);

    // A reload drops every request: its groups are gone.
    table.view.groupsModel().reload();
    EXPECT_EQ(table.thumbnails().pendingRequestCount(), 0);
}

// An answer lands under the group's own key, not the browsers' key of the same file id; an empty
// answer becomes the placeholder; a late answer to a cancelled request is dropped.
TEST(KTGroupsTableView, AnswersAreCachedUnderTheGroupsOwnKeys) {
    ShownTable table(resultsWithGroupSizes({2, 2, 2}), 400);
    ASSERT_EQ(table.replies->size(), 1u);  // the manager sends one request at a time
    const auto group0 = table.view.groupsModel().groupAtRow(0);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    (*table.replies)[0](picture);
    QCoreApplication::processEvents();

    const QString fileKey = QString::number(group0->firstItem()->fileID());
    EXPECT_EQ(KTGroupThumbnails::cacheKeyForGroup(group0.get()), "group:" + fileKey);
    EXPECT_EQ(KTGroupThumbnails::imageForGroup(group0.get()), picture);
    EXPECT_TRUE(KTImageCache::cachedImageForKey(fileKey).isNull());
    EXPECT_FALSE(table.thumbnails().isRequestPending(group0.get()));

    ASSERT_EQ(table.replies->size(), 2u);
    const auto group1 = table.view.groupsModel().groupAtRow(1);
    (*table.replies)[1](QImage());
    QCoreApplication::processEvents();
    EXPECT_EQ(KTGroupThumbnails::imageForGroup(group1.get()),
              ktbrowser::thumbnailPlaceholder(KTMediaType::Image));

    ASSERT_EQ(table.replies->size(), 3u);
    const auto group2 = table.view.groupsModel().groupAtRow(2);
    table.thumbnails().cancelAllRequests();
    (*table.replies)[2](picture);
    QCoreApplication::processEvents();
    EXPECT_TRUE(KTGroupThumbnails::imageForGroup(group2.get()).isNull());
}

// Groups whose first item has nothing to make a thumbnail from get the placeholder of their media
// type at once, without a request; empty groups show nothing and ask nothing.
TEST(KTGroupsTableView, ItemsWithoutThumbnailSourcesGetPlaceholders) {
    auto movie = std::make_shared<KTImage>(900001);
    movie->setMediaType(KTMediaType::Movie);
    auto still = std::make_shared<KTImage>(900002);
    still->setMediaType(KTMediaType::Image);
    auto replies = std::make_shared<std::vector<KTImageServiceProtocol::ThumbnailReply>>();
    KTResourceManager manager(std::make_unique<ScriptedImageService>(replies));
    KTGroupThumbnails thumbnails(manager);
    KTImageCache::uncacheAllImages();

    const auto movieGroup = KTRequestGroup::groupWithItems({movie, still});
    const auto stillGroup = KTRequestGroup::groupWithItems({still, movie});
    const auto emptyGroup = KTRequestGroup::groupWithItems({});
    thumbnails.requestImageForGroup(movieGroup);
    thumbnails.requestImageForGroup(stillGroup);
    thumbnails.requestImageForGroup(emptyGroup);
    thumbnails.requestImageForGroup(nullptr);
    EXPECT_EQ(thumbnails.requestsMadeForTesting(), 0);
    EXPECT_EQ(KTGroupThumbnails::imageForGroup(movieGroup.get()),
              ktbrowser::thumbnailPlaceholder(KTMediaType::Movie));
    EXPECT_EQ(KTGroupThumbnails::imageForGroup(stillGroup.get()),
              ktbrowser::thumbnailPlaceholder(KTMediaType::Image));
    EXPECT_FALSE(KTGroupThumbnails::hasImageForGroup(emptyGroup.get()));
    EXPECT_TRUE(KTGroupThumbnails::imageForGroup(emptyGroup.get()).isNull());
}

// A picture in the item's thumbnail cache file is read once, fitted into 64 points, and kept: it
// still shows after the file is gone.
TEST(KTGroupsTableView, ACacheFilePictureIsReadOnceAndKept) {
    KTImageCache::uncacheAllImages();
    auto item = std::make_shared<KTImage>(900010);
    item->setMediaType(KTMediaType::Image);
    item->setFilePath(QDir::home().filePath(QStringLiteral("photos/wide.jpg")));
    const QString path = item->cachedThumbnailPath();
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QImage wide(300, 100, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    ASSERT_TRUE(wide.save(path, "JPG"));
    const auto group = KTRequestGroup::groupWithItems({item});

    EXPECT_TRUE(KTGroupThumbnails::hasImageForGroup(group.get()));
    const QImage first = KTGroupThumbnails::imageForGroup(group.get());
    EXPECT_EQ(first.size(), QSize(64, 21));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(KTGroupThumbnails::imageForGroup(group.get()), first);
}

// The selected row is filled; the separators under it and above it run across the whole row in
// the selected colour, the others are inset by 4 points; the last row of a list that does not
// scroll keeps its separator.
TEST(KTGroupsTableView, PaintsSelectionAndSeparators) {
    ShownTable table(resultsWithGroupSizes({2, 2, 2}), 400);
    table.view.selectRow(1);
    const int height = KTGroupsTableDelegate::kRowHeight;
    QImage image(table.view.viewport()->size(), QImage::Format_RGB32);
    table.view.viewport()->render(&image);
    const bool focus = table.view.hasFocus();
    const QColor background = KTColors::sidePanelBackgroundColor();
    const QColor selectedLine = KTGroupsTableDelegate::separatorColorSelected(focus);
    const QColor line = KTGroupsTableDelegate::separatorColor();
    struct Sample {
        QPoint point;
        QColor expected;
    };
    const QList<Sample> samples = {
        {{76, height + 10}, KTGroupsTableDelegate::backgroundColorSelected(focus)},
        {{76, 10}, background},
        {{1, height - 1}, selectedLine},      // above the selected row
        {{1, 2 * height - 1}, selectedLine},  // under it
        {{1, 3 * height - 1}, background},    // the last row's line is inset…
        {{10, 3 * height - 1}, line},         // …and drawn
    };
    for (const Sample &sample : samples)
        EXPECT_EQ(image.pixelColor(sample.point).rgb(), sample.expected.toRgb().rgb())
            << sample.point.x() << "," << sample.point.y();
}
