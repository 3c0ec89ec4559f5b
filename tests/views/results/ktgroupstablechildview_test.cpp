#include "views/results/ktgroupstablechildview.h"

#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include "browser/ktthumbnailplaceholder.h"
#include "engine/ktimagecache.h"
#include "engine/ktresourcemanager.h"
#include "groupsfixture.h"

namespace {

QImage filled(const QSize &size, Qt::GlobalColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

struct ShownChild {
    std::shared_ptr<std::vector<KTImageServiceProtocol::ThumbnailReply>> replies =
        std::make_shared<std::vector<KTImageServiceProtocol::ThumbnailReply>>();
    KTResourceManager manager{std::make_unique<ScriptedImageService>(replies)};
    KTGroupsTableChildView view{manager};
    std::shared_ptr<KTCompareResults> results = resultsWithGroupSizes({4});

    ShownChild() {
        KTImageCache::uncacheAllImages();
        view.resize(600, 400);
        view.show();
        QCoreApplication::processEvents();
    }
    std::shared_ptr<KTImage> item(int index) const { return results->itemAtIndex(index, 0); }
    void answer(size_t request, const QImage &image) {
        ASSERT_GT(replies->size(), request);
        (*replies)[request](image);
        QCoreApplication::processEvents();
    }
};

}  // namespace

// A picture shows the strip's thumbnail at once and then the larger one asked for; only the
// answer for the item shown now is taken, and an empty answer leaves what is there (or the
// placeholder when there is nothing).
TEST(KTGroupsTableChildView, ShowsTheAnswerForTheItemShownNow) {
    ShownChild child;
    const QImage strip = filled({48, 36}, Qt::green);
    KTImageCache::cacheImage(strip, child.item(0)->browserItemUUID());
    child.view.setItem(child.item(0));
    EXPECT_EQ(child.view.leftImageView()->image(), strip);
    EXPECT_FALSE(child.view.rightImageView()->isVisibleTo(&child.view));
    const QImage large = filled({600, 450}, Qt::red);
    child.answer(0, large);
    EXPECT_EQ(child.view.leftImageView()->image(), large);

    // Item 1 is asked for, then item 2 replaces it before its answer: item 1's answer is dropped.
    child.view.setItem(child.item(1));
    child.view.setItem(child.item(2));
    child.answer(1, filled({600, 450}, Qt::blue));
    EXPECT_EQ(child.view.leftItem(), child.item(2));
    EXPECT_TRUE(child.view.leftImageView()->image().isNull());
    child.answer(2, QImage());
    EXPECT_EQ(child.view.leftImageView()->image(),
              ktbrowser::thumbnailPlaceholder(KTMediaType::Image));

    // Nothing to show: the message instead of the pictures.
    child.view.setItem(nullptr);
    EXPECT_TRUE(child.view.messageLabel()->isVisibleTo(&child.view));
    EXPECT_FALSE(child.view.leftImageView()->isVisibleTo(&child.view));
}

// A pair shows both items, each captioned with its state, and the captions follow a change.
TEST(KTGroupsTableChildView, PairShowsBothItemsWithTheirStates) {
    ShownChild child;
    child.item(1)->setMarked(true);
    child.view.setLeftItemRightItem(child.item(0), child.item(1));
    EXPECT_TRUE(child.view.rightImageView()->isVisibleTo(&child.view));
    EXPECT_FALSE(child.view.messageLabel()->isVisibleTo(&child.view));
    const auto caption = [&](int side) {
        return (side == 0 ? child.view.leftImageView() : child.view.rightImageView())
            ->parentWidget()
            ->findChild<QLabel *>()
            ->text();
    };
    EXPECT_EQ(caption(1), "Marked");
    child.item(0)->setLocked(true);
    child.view.updateItemStates();
    EXPECT_EQ(caption(0), "Locked");

    child.view.setLeftItemRightItem(nullptr, child.item(1));
    EXPECT_EQ(child.view.rightItem(), nullptr);
    EXPECT_TRUE(child.view.messageLabel()->isVisibleTo(&child.view));
}
