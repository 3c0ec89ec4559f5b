#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>

#include "engine/ktsharedcacheitem.h"

class KTCacheListener;

// A named group of cached images, shared by every view of the process: a map from keys to
// images, each dated when it was last used, with a maximum number of entries and a set of
// listeners that a trim asks which keys they still show. Groups live in a process-wide registry
// by name and are never removed from it.
//
// Listeners are not owned: one removes itself before it is destroyed, and removeCacheListener()
// waits while a trim on another thread is asking it, so that no listener is called after it has
// gone.
//
// Threads: any thread; locks internally. Lock order: the registry's lock, then a group's lock.
class KTSharedCache {
public:
    using TimePoint = KTSharedCacheItem::TimePoint;

    static constexpr quint64 kDefaultMaxCachedObjects = 250;

    // A group of its own, outside the registry, empty, with the default maximum.
    explicit KTSharedCache(const QString &name);
    KTSharedCache(const KTSharedCache &) = delete;
    KTSharedCache &operator=(const KTSharedCache &) = delete;

    // The registered group of that name, made on first request; it lives until the process ends.
    static KTSharedCache &cacheGroup(const QString &name);
    // Empties every registered group; their listeners and maxima stay.
    static void resetAllCaches();

    QString name() const { return m_name; }
    qsizetype count() const;

    // The image under `key`, the read counting as a use; null for an unknown or empty key.
    QImage objectForKey(const QString &key);
    // Stores `object` under `key`, dated now, in place of any entry of that key. A null image or
    // an empty key is ignored.
    void setObject(const QImage &object, const QString &key);
    void removeObjectForKey(const QString &key);
    void removeObjectsForKeys(const QSet<QString> &keys);
    void removeAllObjects();
    // Dates the entry of `key` now; an unknown key is ignored.
    void updateObjectForKey(const QString &key);

    // When the group holds at least its maximum, the count − maximum + 1 least recently used keys,
    // oldest first; otherwise none.
    QList<QString> keysForOldObjects() const;

    // The listeners registered now.
    std::vector<KTCacheListener *> cacheListeners() const;
    // A null listener, or one already registered, is ignored.
    void addCacheListener(KTCacheListener *listener);
    // Unregisters `listener` and returns once no trim is asking it any more. REQUIRES: the
    // listener's imageKeysInUse() does not wait for the thread calling this.
    void removeCacheListener(KTCacheListener *listener);

    // One trim: the keys of keysForOldObjects() that no listener reports in use are removed, and
    // the keys in use are dated now, so that images on screen move to the young end. Listeners
    // are asked outside the lock.
    void removeOldObjects();

    quint64 maxCachedObjects() const { return m_maxCachedObjects.load(); }
    void setMaxCachedObjects(quint64 count) { m_maxCachedObjects.store(count); }

    // Test hooks.
    // Replaces the clock that dates entries (a steady clock by default).
    void setClockForTesting(std::function<TimePoint()> clock);

private:
    // REQUIRES: m_mutex held.
    TimePoint now() const;
    // Asks `listener` for its keys unless it was removed meanwhile.
    QSet<QString> keysInUseBy(KTCacheListener *listener);

    const QString m_name;
    std::atomic<quint64> m_maxCachedObjects{kDefaultMaxCachedObjects};

    mutable std::mutex m_mutex;
    std::condition_variable m_askingEnded;
    // Guarded by m_mutex.
    std::function<TimePoint()> m_clock;
    QHash<QString, KTSharedCacheItem> m_cachedItems;
    // A std::vector: copies handed to a trimming thread are deep, which ThreadSanitizer can
    // follow (it does not see inside the uninstrumented Qt's implicit sharing).
    std::vector<KTCacheListener *> m_cacheListeners;
    // The listeners being asked now, and by which thread (one entry per running question).
    std::vector<std::pair<KTCacheListener *, std::thread::id>> m_askedListeners;
};
