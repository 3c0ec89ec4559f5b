#include <memory>
#include <vector>

#include <QCoreApplication>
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

class FixedCell : public KTBrowserItemCell {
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
    view.setItemCell(std::make_unique<FixedCell>(&view));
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
