#pragma once

#include <chrono>

#include <QImage>

// One entry of a KTSharedCache: a cached image and when it was last used.
//
// Threads: one thread at a time; the cache that holds it guards it with its own lock.
class KTSharedCacheItem {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // The entry is dated `now`, the moment it was made.
    KTSharedCacheItem(QImage object, TimePoint now)
        : m_cachedObject(std::move(object)), m_lastReferenceDate(now) {}

    // The cached image. With `refresh`, the read counts as a use: the entry is dated `now`.
    QImage cachedObject(bool refresh, TimePoint now) {
        if (refresh) m_lastReferenceDate = now;
        return m_cachedObject;
    }
    TimePoint lastReferenceDate() const { return m_lastReferenceDate; }
    void setLastReferenceDate(TimePoint date) { m_lastReferenceDate = date; }

    // Oldest first.
    static bool compareByLastReferenceDate(const KTSharedCacheItem &a, const KTSharedCacheItem &b) {
        return a.m_lastReferenceDate < b.m_lastReferenceDate;
    }

private:
    QImage m_cachedObject;
    TimePoint m_lastReferenceDate;
};
