#include "engine/ktimagecache.h"

#include <gtest/gtest.h>

#include "engine/ktsharedcache.h"

namespace {

QImage tinyImage() {
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::green);
    return image;
}

}  // namespace

TEST(KTImageCache, TheTrimmingStepTrimsOnlyAboveTheMaximum) {
    // The thread would trim on its own after a minute; the test trims by hand.
    KTImageCache::stopCleaningThread();
    KTImageCache::uncacheAllImages();
    auto ticks = std::make_shared<int>(0);
    KTImageCache::cache().setClockForTesting(
        [ticks] { return KTSharedCache::TimePoint(std::chrono::seconds(++*ticks)); });
    EXPECT_EQ(KTImageCache::maxCachedImages(), 250u);

    for (int i = 0; i < 250; ++i) KTImageCache::cacheImage(tinyImage(), QString::number(i));
    EXPECT_FALSE(KTImageCache::removeOldImagesIfNeeded());
    EXPECT_EQ(KTImageCache::cache().count(), 250);

    KTImageCache::cacheImage(tinyImage(), QStringLiteral("250"));
    EXPECT_TRUE(KTImageCache::removeOldImagesIfNeeded());
    EXPECT_EQ(KTImageCache::cache().count(), 249);
    EXPECT_TRUE(KTImageCache::cachedImageForKey(QStringLiteral("0")).isNull());
    EXPECT_TRUE(KTImageCache::cachedImageForKey(QStringLiteral("1")).isNull());
    EXPECT_FALSE(KTImageCache::cachedImageForKey(QStringLiteral("2")).isNull());

    KTImageCache::uncacheImagesForKeys({QStringLiteral("2"), QStringLiteral("3")});
    KTImageCache::uncacheImageForKey(QStringLiteral("4"));
    EXPECT_EQ(KTImageCache::cache().count(), 246);
    KTImageCache::uncacheAllImages();
    EXPECT_EQ(KTImageCache::cache().count(), 0);
    KTImageCache::cache().setClockForTesting(nullptr);
}
