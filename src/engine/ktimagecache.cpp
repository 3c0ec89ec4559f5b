#include "engine/ktimagecache.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/ktsharedcache.h"

namespace {

constexpr std::chrono::seconds kTrimInterval{60};

// How far an insertion may take the group past its maximum before it trims at once. Between two
// periodic trims a fast scroll through a large list caches thousands of thumbnails; the margin
// keeps those trims rare (one per margin's worth of insertions) while the group stays near its
// maximum.
quint64 overflowMargin(quint64 maximum) { return std::max<quint64>(16, maximum / 8); }

bool trimIfOverLimit(KTSharedCache &group) {
    if (quint64(group.count()) <= group.maxCachedObjects()) return false;
    group.removeOldObjects();
    return true;
}

// The trimming thread. A static object, so that it is stopped and joined when the process
// exits; it is made after the cache registry (it asks for its group first), so it goes before it.
class CacheTrimmer {
public:
    CacheTrimmer()
        : m_cache(KTSharedCache::cacheGroup(QLatin1String(KTImageCache::kCacheGroupName))) {
        m_thread = std::thread([this] { run(); });
    }
    ~CacheTrimmer() { stop(); }

    void stop() {
        {
            std::scoped_lock lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        std::scoped_lock joinLock(m_joinMutex);
        if (m_thread.joinable()) m_thread.join();
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, kTrimInterval, [this] { return m_stopping; })) {
            lock.unlock();
            trimIfOverLimit(m_cache);
            lock.lock();
        }
    }

    KTSharedCache &m_cache;  // registered, so it outlives the process's statics after us
    std::mutex m_joinMutex;  // one joiner at a time
    std::thread m_thread;    // set in the constructor, joined under m_joinMutex
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Guarded by m_mutex.
    bool m_stopping = false;
};

CacheTrimmer &trimmer() {
    static CacheTrimmer s_trimmer;
    return s_trimmer;
}

}  // namespace

KTSharedCache &KTImageCache::cache() {
    // Every use of the class passes here, which starts the trimming thread once.
    static KTSharedCache &s_cache =
        (trimmer(), KTSharedCache::cacheGroup(QLatin1String(kCacheGroupName)));
    return s_cache;
}

void KTImageCache::cacheImage(const QImage &image, const QString &key) {
    KTSharedCache &group = cache();
    group.setObject(image, key);
    const quint64 maximum = group.maxCachedObjects();
    if (quint64(group.count()) > maximum + overflowMargin(maximum)) group.removeOldObjects();
}

QImage KTImageCache::cachedImageForKey(const QString &key) { return cache().objectForKey(key); }

void KTImageCache::uncacheImageForKey(const QString &key) { cache().removeObjectForKey(key); }

void KTImageCache::uncacheImagesForKeys(const QSet<QString> &keys) {
    cache().removeObjectsForKeys(keys);
}

void KTImageCache::uncacheAllImages() { cache().removeAllObjects(); }

void KTImageCache::addCacheListener(KTCacheListener *listener) {
    if (listener) cache().addCacheListener(listener);
}

void KTImageCache::removeCacheListener(KTCacheListener *listener) {
    if (listener) cache().removeCacheListener(listener);
}

quint64 KTImageCache::maxCachedImages() { return cache().maxCachedObjects(); }

void KTImageCache::setMaxCachedImages(quint64 count) { cache().setMaxCachedObjects(count); }

void KTImageCache::removeOldImages() { cache().removeOldObjects(); }

bool KTImageCache::removeOldImagesIfNeeded() { return trimIfOverLimit(cache()); }

void KTImageCache::stopCleaningThread() {
    cache();
    trimmer().stop();
}
