/*
 * Checks which images KTSharedCache drops when it trims, and that listeners can come and go while
 * another thread trims. An injected clock dates the entries, so storing, reading and trimming
 * leave a known age order without real waiting. A trim takes the oldest keys, spares and redates
 * those a registered listener reports as shown, and removes the others. Listeners are registered
 * as plain pointers, so they are taken out before they are destroyed.
 */
#include "engine/ktsharedcache.h"

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "items/ktcachelistener.h"

namespace {

using TimePoint = KTSharedCache::TimePoint;

// A clock that moves one second on at every reading, so that entries are dated in the order
// they are touched.
std::function<TimePoint()> tickingClock() {
    // The counter is shared because copying a std::function copies its lambda, and with a plain
    // int each copy would count on its own.
    auto ticks = std::make_shared<int>(0);
    return [ticks] { return TimePoint(std::chrono::seconds(++*ticks)); };
}

QImage tinyCachedImage() {
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

QString key(int index) { return QStringLiteral("k%1").arg(index, 3, 10, QLatin1Char('0')); }

// A group of `count` entries k000, k001, … made in that order (k000 oldest).
std::unique_ptr<KTSharedCache> filledCache(int count) {
    auto cache = std::make_unique<KTSharedCache>(QStringLiteral("test"));
    // The clock goes in before the first store, so k000 gets the earliest tick. Storing does not
    // trim: 251 stores leave 251 entries although the maximum is 250.
    cache->setClockForTesting(tickingClock());
    for (int i = 0; i < count; ++i) cache->setObject(tinyCachedImage(), key(i));
    return cache;
}

class FixedListener : public KTCacheListener {
public:
    explicit FixedListener(QSet<QString> keys) : m_keys(std::move(keys)) {}
    QSet<QString> imageKeysInUse() const override { return m_keys; }

private:
    const QSet<QString> m_keys;
};

}  // namespace

TEST(KTSharedCache, TrimRemovesTheOldestThatNoListenerShows) {
    struct Case {
        const char *name;
        QSet<QString> inUse;
        QList<int> readFirst;  // read before the trim, which counts as a use
        QList<int> removed;
    };
    // With 251 entries and a maximum of 250 a trim picks 251 - 250 + 1 = 2 keys. A picked key in
    // use is spared without another taking its place, so k000 in use leaves only k001 to go.
    // Reading k000 first makes k001 and k002 the oldest two.
    const Case cases[] = {
        {"nothing in use", {}, {}, {0, 1}},
        {"oldest in use", {key(0)}, {}, {1}},
        {"all oldest in use", {key(0), key(1)}, {}, {}},
        {"oldest read", {}, {0}, {1, 2}},
        {"in use but not old", {key(100)}, {}, {0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto cache = filledCache(251);
        ASSERT_EQ(cache->maxCachedObjects(), 250u);
        FixedListener listener(c.inUse);
        cache->addCacheListener(&listener);
        for (int index : c.readFirst) EXPECT_FALSE(cache->objectForKey(key(index)).isNull());

        cache->removeOldObjects();

        EXPECT_EQ(cache->count(), 251 - c.removed.size());
        for (int index : c.removed) EXPECT_TRUE(cache->objectForKey(key(index)).isNull());
        cache->removeCacheListener(&listener);
    }
}

TEST(KTSharedCache, KeysInUseMoveToTheYoungEndAtATrim) {
    auto cache = filledCache(251);
    FixedListener listener({key(0), key(1)});
    cache->addCacheListener(&listener);
    cache->removeOldObjects();
    EXPECT_EQ(cache->count(), 251);
    cache->removeCacheListener(&listener);
    // k000 and k001 were dated at the trim: the next oldest go now.
    EXPECT_EQ(cache->keysForOldObjects(), (QList<QString>{key(2), key(3)}));
}

TEST(KTSharedCache, KeysForOldObjectsFollowCountAndMaximum) {
    auto cache = filledCache(5);
    cache->setMaxCachedObjects(6);
    EXPECT_TRUE(cache->keysForOldObjects().isEmpty());
    // A maximum equal to the count already yields one key (5 - 5 + 1). With a maximum of 0 the
    // list stops at the 5 entries there are.
    cache->setMaxCachedObjects(5);
    EXPECT_EQ(cache->keysForOldObjects(), QList<QString>{key(0)});
    cache->setMaxCachedObjects(0);
    EXPECT_EQ(cache->keysForOldObjects().size(), 5);

    // Storing under a known key replaces the image and dates it now.
    QImage blue(2, 2, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    cache->setObject(blue, key(0));
    cache->setMaxCachedObjects(5);
    EXPECT_EQ(cache->count(), 5);
    EXPECT_EQ(cache->keysForOldObjects(), QList<QString>{key(1)});
    EXPECT_EQ(cache->objectForKey(key(0)).size(), QSize(2, 2));

    // Neither a null image nor an empty key is stored. Both keys would be new here, so a stored
    // one would raise the count.
    cache->setObject(QImage(), key(9));
    cache->setObject(blue, QString());
    EXPECT_EQ(cache->count(), 5);
}

TEST(KTSharedCache, ResetEmptiesEveryGroupAndKeepsListenersAndMaxima) {
    KTSharedCache &first = KTSharedCache::cacheGroup(QStringLiteral("reset-one"));
    KTSharedCache &second = KTSharedCache::cacheGroup(QStringLiteral("reset-two"));
    EXPECT_EQ(&first, &KTSharedCache::cacheGroup(QStringLiteral("reset-one")));
    FixedListener listener({});
    first.addCacheListener(&listener);
    first.setMaxCachedObjects(7);
    first.setObject(tinyCachedImage(), key(1));
    second.setObject(tinyCachedImage(), key(2));

    KTSharedCache::resetAllCaches();

    EXPECT_EQ(first.count(), 0);
    EXPECT_EQ(second.count(), 0);
    EXPECT_EQ(first.maxCachedObjects(), 7u);
    EXPECT_EQ(first.cacheListeners(), std::vector<KTCacheListener *>{&listener});
    // The group is reached by name and not owned by this test, so the local listener must leave it
    // before going out of scope.
    first.removeCacheListener(&listener);
}

// A listener that notices being asked after it was destroyed.
class CheckedListener : public KTCacheListener {
public:
    ~CheckedListener() override { m_alive = false; }
    QSet<QString> imageKeysInUse() const override {
        // Runs on the trimming thread. The yield between the two checks gives the main thread a
        // chance to end the listener's life in the middle of the call.
        EXPECT_TRUE(m_alive.load());
        m_asked.fetch_add(1);
        std::this_thread::yield();
        EXPECT_TRUE(m_alive.load());
        return {m_key};
    }

private:
    std::atomic<bool> m_alive{true};
    mutable std::atomic<int> m_asked{0};
    const QString m_key = QStringLiteral("k000");
};

TEST(KTSharedCache, RemovingListenersWhileTrimsRunNeverCallsAGoneListener) {
    auto cache = filledCache(300);
    std::atomic<bool> done{false};
    std::thread trims([&] {
        while (!done) {
            cache->removeOldObjects();
            if (cache->count() < 260)
                cache->setObject(tinyCachedImage(), QString::number(cache->count()));
        }
    });
    for (int round = 0; round < 2000; ++round) {
        auto listener = std::make_unique<CheckedListener>();
        cache->addCacheListener(listener.get());
        std::this_thread::yield();
        // The listener is destroyed at the end of the round, so the removal must not return while
        // a trim is still asking it.
        cache->removeCacheListener(listener.get());
    }
    done = true;
    trims.join();
    EXPECT_TRUE(cache->cacheListeners().empty());
}
