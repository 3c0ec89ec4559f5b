#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "browser/ktbrowseritemcell.h"
#include "browser/ktbrowserthumbnailloader.h"
#include "browser/ktbrowserview.h"
#include "browser/ktthumbnailplaceholder.h"
#include "engine/ktimagecache.h"
#include "engine/ktimageserviceprotocol.h"
#include "engine/ktresourcemanager.h"
#include "ktfakebrowserdatasource.h"

namespace {

// Keeps every reply; the test answers when it likes.
class ScriptedService : public KTImageServiceProtocol {
public:
    explicit ScriptedService(std::shared_ptr<std::vector<ThumbnailReply>> replies)
        : m_replies(std::move(replies)) {}
    void readThumbnailWithOptions(const QVariantMap &, ThumbnailReply reply) override {
        m_replies->push_back(std::move(reply));
    }

private:
    std::shared_ptr<std::vector<ThumbnailReply>> m_replies;
};

class FixedThumbnailCell : public KTBrowserItemCell {
public:
    using KTBrowserItemCell::KTBrowserItemCell;
    QSizeF cellSizeForBounds(const QRectF &, qreal) const override { return {200, 240}; }
};

QSet<QString> visibleKeys(const KTBrowserView &view) {
    QSet<QString> keys;
    view.itemIndexesInRect(view.visibleRect()).forEachIndex([&](qint64 index) {
        keys.insert(view.itemAtIndex(index)->browserItemUUID());
    });
    return keys;
}

// The loader's requests go out on the next pass of the event loop.
void settle() { QCoreApplication::processEvents(); }

}  // namespace

// Only visible items are asked for, first things first; what scrolls away is cancelled, answers
// land in the shared cache, and an item with no source gets its placeholder at once.
TEST(KTBrowserViewThumbnails, AsksOnlyForVisibleItemsAndCancelsWhatScrolledAway) {
    auto replies = std::make_shared<std::vector<KTImageServiceProtocol::ThumbnailReply>>();
    KTResourceManager manager(std::make_unique<ScriptedService>(replies));
    KTFakeBrowserDataSource dataSource;
    dataSource.prefix = QStringLiteral("thumbnails-test-");
    dataSource.groupCounts = {200};
    dataSource.configure = [](KTFakeBrowserItem &item, qint64 index, qint64) {
        // Item 1 has nothing to make a thumbnail from.
        if (index != 1)
            item.thumbnailLocations = {{QStringLiteral("/photos/%1.jpg").arg(index), {}}};
        item.imageSize = QSizeF(640, 480);
    };
    KTBrowserView view(nullptr, &manager);
    view.setItemCell(std::make_unique<FixedThumbnailCell>(&view));
    view.setFrameShape(QFrame::NoFrame);
    view.resize(1000, 800);
    view.show();
    view.setDataSource(&dataSource);
    view.reloadData();
    settle();
    KTBrowserThumbnailLoader &loader = view.thumbnailLoader();

    const qint64 visible = view.itemIndexesInRect(view.visibleRect()).count();
    ASSERT_GT(visible, 8);
    EXPECT_EQ(loader.pendingRequestCountForTesting(), visible - 1);
    EXPECT_EQ(view.imageForItem(view.itemAtIndex(1).get()),
              ktbrowser::thumbnailPlaceholder(view.itemAtIndex(1)->browserItemMediaType()));
    EXPECT_EQ(loader.imageKeysInUse(), visibleKeys(view));

    // The service answers the first request, the top-left item's: its picture is cached.
    ASSERT_EQ(replies->size(), 1u);
    EXPECT_TRUE(loader.isRequestPendingForTesting(view.itemAtIndex(0).get()));
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(Qt::red);
    replies->at(0)(red);
    EXPECT_EQ(view.imageForItem(view.itemAtIndex(0).get()), red);
    EXPECT_EQ(loader.pendingRequestCountForTesting(), visible - 2);

    // Scrolled to the end: nothing from the top is still wanted.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    settle();
    const qint64 atEnd = view.itemIndexesInRect(view.visibleRect()).count();
    EXPECT_EQ(loader.pendingRequestCountForTesting(), atEnd);
    EXPECT_LE(manager.queuedRequestCountForTesting(), atEnd);
    EXPECT_EQ(loader.imageKeysInUse(), visibleKeys(view));

    // Back at the top only item 0 and the placeholder are cached; the rest are asked again.
    view.verticalScrollBar()->setValue(0);
    settle();
    EXPECT_EQ(loader.pendingRequestCountForTesting(), visible - 2);
    view.reloadData();
    KTImageCache::uncacheAllImages();
}

// Once a page is drawn, the pages above and below have their pictures scaled while the view is
// idle: a Page Down draws them without scaling, the same as scaled on demand. A new thumbnail is
// scaled for the paint that shows it.
TEST(KTBrowserViewThumbnails, APageDownFindsItsPicturesScaledAhead) {
    auto replies = std::make_shared<std::vector<KTImageServiceProtocol::ThumbnailReply>>();
    KTResourceManager manager(std::make_unique<ScriptedService>(replies));
    KTFakeBrowserDataSource dataSource;
    dataSource.prefix = QStringLiteral("prefetch-test-");
    dataSource.groupCounts = {120};  // all of them within the image cache's size
    dataSource.configure = [](KTFakeBrowserItem &item, qint64 index, qint64) {
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(QColor(int(index % 256), 80, 160));
        KTImageCache::cacheImage(picture, item.uuid);
    };
    KTBrowserView view(nullptr, &manager);
    view.setItemCell(std::make_unique<FixedThumbnailCell>(&view));
    view.setFrameShape(QFrame::NoFrame);
    view.resize(1000, 800);
    view.show();
    view.setDataSource(&dataSource);
    view.reloadData();
    KTBrowserThumbnailLoader &loader = view.thumbnailLoader();
    QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] {
        QPainter painter(&target);
        const QRectF visible = view.visibleRect();
        painter.translate(-visible.topLeft());
        view.drawRect(painter, visible, QRegion(visible.toAlignedRect()));
    };
    const auto idle = [&] {
        for (int pass = 0; pass < 2000; ++pass) {
            QCoreApplication::processEvents();
            if (!loader.isPrefetchingForTesting()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        QCoreApplication::processEvents();
    };
    paint();
    idle();

    const qint64 onDemand = loader.picturesScaledOnDemandForTesting();
    view.scrollPageDown();
    paint();
    EXPECT_EQ(loader.picturesScaledOnDemandForTesting(), onDemand);
    // The rows the two pages share were drawn already; the others were scaled ahead.
    EXPECT_GT(loader.picturesScaledAheadForTesting(), 0);
    // What was scaled ahead is what the item's picture scales to on demand.
    const qint64 first = view.itemIndexesInRect(view.visibleRect()).firstIndex();
    const auto item = view.itemAtIndex(first);
    KTBrowserItemCell &cell = view.itemCell();
    cell.prepareToShowBrowserItem(*item);
    cell.setImage(view.imageForItem(item.get()));
    const QSizeF box = cell.imageRectForBounds(view.cellFrameAtIndex(first)).size();
    KTBrowserThumbnailLoader fresh(manager);
    EXPECT_EQ(loader.pixmapForItem(*item, box, 1).toImage(),
              fresh.pixmapForItem(*item, box, 1).toImage());
    EXPECT_EQ(loader.picturesScaledOnDemandForTesting(), onDemand);

    // A new thumbnail is scaled for the paint that shows it.
    idle();
    QImage green(400, 300, QImage::Format_RGB32);
    green.fill(Qt::green);
    KTImageCache::cacheImage(green, item->browserItemUUID());
    paint();
    EXPECT_EQ(loader.picturesScaledOnDemandForTesting(), onDemand + 1);
    EXPECT_EQ(loader.pixmapForItem(*item, box, 1).toImage().pixelColor(5, 5), QColor(Qt::green));
    view.reloadData();
    KTImageCache::uncacheAllImages();
}
