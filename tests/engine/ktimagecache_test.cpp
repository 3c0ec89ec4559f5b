/*
 * Checks how the image cache bounds its size, first through an explicit trim and then through
 * insertions alone. The cache is reached by static calls, so its contents, clock and listeners
 * carry over from one test to the next. Each test therefore stops the cleaning thread, empties the
 * cache and installs a counting clock before it starts, and clears the cache and the clock at the
 * end.
 */
#include "engine/ktimagecache.h"

#include <gtest/gtest.h>

#include "engine/ktsharedcache.h"
#include "items/ktcachelistener.h"

namespace {

QImage tinyImage() {
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::green);
    return image;
}

// Gives the same keys each time it is asked, so these images count as in use for as long as the
// listener is registered.
class FixedKeysListener : public KTCacheListener {
public:
    explicit FixedKeysListener(QSet<QString> keys) : m_keys(std::move(keys)) {}
    QSet<QString> imageKeysInUse() const override { return m_keys; }

private:
    QSet<QString> m_keys;
};

}  // namespace

TEST(KTImageCache, TheTrimmingStepTrimsOnlyAboveTheMaximum) {
    // The thread would trim on its own after a minute; the test trims by hand.
    KTImageCache::stopCleaningThread();
    KTImageCache::uncacheAllImages();
    auto ticks = std::make_shared<int>(0);
    // Each reading is one second later than the last, so images cached in a quick loop still have
    // distinct, ordered times. The lambda co-owns the counter, which lives as long as the clock
    // does.
    KTImageCache::cache().setClockForTesting(
        [ticks] { return KTSharedCache::TimePoint(std::chrono::seconds(++*ticks)); });
    EXPECT_EQ(KTImageCache::maxCachedImages(), 250u);

    for (int i = 0; i < 250; ++i) KTImageCache::cacheImage(tinyImage(), QString::number(i));
    EXPECT_FALSE(KTImageCache::removeOldImagesIfNeeded());
    EXPECT_EQ(KTImageCache::cache().count(), 250);

    KTImageCache::cacheImage(tinyImage(), QStringLiteral("250"));
    // The 251st image passes the maximum of 250. The trim goes below the maximum, dropping the two
    // oldest, 0 and 1, to leave 249.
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

TEST(KTImageCache, InsertionsStayNearTheMaximumBetweenPeriodicTrimsAndSpareKeysInUse) {
    // A fast scroll caches far more thumbnails than the maximum before the periodic trim comes;
    // with the thread stopped, only the insertions themselves can keep the group bounded.
    KTImageCache::stopCleaningThread();
    KTImageCache::uncacheAllImages();
    auto ticks = std::make_shared<int>(0);
    KTImageCache::cache().setClockForTesting(
        [ticks] { return KTSharedCache::TimePoint(std::chrono::seconds(++*ticks)); });
    const quint64 maximum = KTImageCache::maxCachedImages();
    // The first images cached are the oldest, and the ones a trim would drop first.
    QSet<QString> onScreen;
    for (int i = 0; i < 10; ++i) onScreen.insert(QString::number(i));
    FixedKeysListener listener(onScreen);
    KTImageCache::addCacheListener(&listener);

    qsizetype largest = 0;
    for (int i = 0; i < 2500; ++i) {
        KTImageCache::cacheImage(tinyImage(), QString::number(i));
        largest = std::max(largest, KTImageCache::cache().count());
    }
    // The count may overshoot by an eighth between trims: 250 + 250 / 8 is 281 in integer
    // division.
    EXPECT_LE(quint64(largest), maximum + maximum / 8);
    EXPECT_GE(quint64(largest), maximum);
    for (const QString &key : onScreen)
        EXPECT_FALSE(KTImageCache::cachedImageForKey(key).isNull()) << key.toStdString();
    EXPECT_FALSE(KTImageCache::cachedImageForKey(QStringLiteral("2499")).isNull());
    EXPECT_TRUE(KTImageCache::cachedImageForKey(QStringLiteral("100")).isNull());

    // The listener is a local registered by address, so it must be removed before the test
    // returns.
    KTImageCache::removeCacheListener(&listener);
    KTImageCache::uncacheAllImages();
    KTImageCache::cache().setClockForTesting(nullptr);
}
