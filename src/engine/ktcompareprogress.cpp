/*
 * Counts completed steps against a total and keeps the latest items and thumbnail for a poller.
 * Writers change these under one mutex and raise a changed flag; takeChangedSnapshot copies them
 * out and lowers it. The completed count is atomic, so that the plain increment can skip the
 * mutex.
 */
#include "engine/ktcompareprogress.h"

namespace {

double fraction(quint64 completed, quint64 total) {
    // A zero total gives 0 instead of dividing by zero; 3 of 4 gives 0.75. Nothing is clamped, so
    // a completed count above the total gives more than 1.
    return total == 0 ? 0.0 : double(completed) / double(total);
}

}  // namespace

void KTCompareProgress::setTotalIterationsCount(quint64 total, quint64 completed) {
    std::scoped_lock lock(m_mutex);
    // The manager's poll skips a snapshot that lacks its items, so none left from an earlier count
    // is reported. The thumbnail is kept.
    m_currentItem1.reset();
    m_currentItem2.reset();
    m_totalIterationsCount = total;
    m_completedIterationsCount.store(completed, std::memory_order_relaxed);
    m_changed = true;
}

void KTCompareProgress::incrementTotalIterationsCountBy(quint64 count) {
    std::scoped_lock lock(m_mutex);
    m_totalIterationsCount += count;
    m_changed = true;
}

void KTCompareProgress::incrementCompletedIterationsCountBy(quint64 count) {
    // Raises no flag: the new count reaches a snapshot only once another call marks a change.
    // Relaxed order is enough, as no other data is published through the count.
    m_completedIterationsCount.fetch_add(count, std::memory_order_relaxed);
}

void KTCompareProgress::incrementCompletedIterationsCountByItem1(quint64 count,
                                                                 std::shared_ptr<KTImage> item) {
    std::scoped_lock lock(m_mutex);
    m_currentItem1 = std::move(item);
    m_completedIterationsCount.fetch_add(count, std::memory_order_relaxed);
    m_changed = true;
}

void KTCompareProgress::incrementCompletedIterationsCountByItem2(quint64 count,
                                                                 std::shared_ptr<KTImage> item) {
    std::scoped_lock lock(m_mutex);
    m_currentItem2 = std::move(item);
    m_completedIterationsCount.fetch_add(count, std::memory_order_relaxed);
    m_changed = true;
}

void KTCompareProgress::didPreloadItem(std::shared_ptr<KTImage> item, const QImage &thumbnail,
                                       bool hashed) {
    std::scoped_lock lock(m_mutex);
    // Stored even when `hashed` is false, but then without raising the flag, so it waits for the
    // next marked change. A null thumbnail leaves the former one.
    if (!thumbnail.isNull()) m_currentThumbnail = thumbnail;
    if (hashed) {
        m_completedIterationsCount.fetch_add(1, std::memory_order_relaxed);
        m_currentItem1 = std::move(item);
        m_changed = true;
    }
}

double KTCompareProgress::currentProgress() const {
    std::scoped_lock lock(m_mutex);
    return fraction(m_completedIterationsCount.load(std::memory_order_relaxed),
                    m_totalIterationsCount);
}

quint64 KTCompareProgress::totalIterationsCount() const {
    std::scoped_lock lock(m_mutex);
    return m_totalIterationsCount;
}

quint64 KTCompareProgress::completedIterationsCount() const {
    return m_completedIterationsCount.load(std::memory_order_relaxed);
}

std::shared_ptr<KTImage> KTCompareProgress::currentItem1() const {
    std::scoped_lock lock(m_mutex);
    return m_currentItem1;
}

std::shared_ptr<KTImage> KTCompareProgress::currentItem2() const {
    std::scoped_lock lock(m_mutex);
    return m_currentItem2;
}

QImage KTCompareProgress::currentThumbnail() const {
    std::scoped_lock lock(m_mutex);
    return m_currentThumbnail;
}

bool KTCompareProgress::isProgressChanged() const {
    std::scoped_lock lock(m_mutex);
    return m_changed;
}

// A change made between a separate isProgressChanged and this call loses its mark;
// takeChangedSnapshot closes that gap.
void KTCompareProgress::resetProgressChangedFlag() {
    std::scoped_lock lock(m_mutex);
    m_changed = false;
}

std::optional<KTCompareProgress::Snapshot> KTCompareProgress::takeChangedSnapshot() {
    std::scoped_lock lock(m_mutex);
    if (!m_changed) return std::nullopt;
    m_changed = false;
    return Snapshot{m_currentItem1, m_currentItem2, m_currentThumbnail,
                    fraction(m_completedIterationsCount.load(std::memory_order_relaxed),
                             m_totalIterationsCount)};
}
