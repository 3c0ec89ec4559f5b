/*
 * Keeps a set of positions as sorted runs in one vector, with a running total of members beside
 * it. addRange merges the runs that a new one meets and removeRange cuts them; both find the
 * affected stretch by binary search and correct the total by the difference. The lookups rely on
 * the runs being sorted and apart, so code that writes the vector directly must keep both
 * properties and the total.
 */
#include "browser/ktindexrangeset.h"

#include <algorithm>

KTIndexRangeSet::KTIndexRangeSet(std::initializer_list<qint64> indexes) {
    for (qint64 index : indexes) addIndex(index);
}

// Negative positions are dropped on the way, since addIndex goes through addRange.
KTIndexRangeSet KTIndexRangeSet::fromIndexSet(const KTIndexSet &indexes) {
    KTIndexRangeSet set;
    // The set is sorted, so each index either extends the last run or starts a new one.
    for (qint64 index : indexes) set.addIndex(index);
    return set;
}

KTIndexSet KTIndexRangeSet::toIndexSet() const {
    KTIndexSet indexes;
    // Members arrive in increasing order, so the end is the right hint for each insertion.
    forEachIndex([&indexes](qint64 index) { indexes.insert(indexes.end(), index); });
    return indexes;
}

KTIndexRange KTIndexRangeSet::rangeContainingIndex(qint64 index) const {
    // The last run that begins at or before the index.
    auto it =
        std::upper_bound(m_ranges.begin(), m_ranges.end(), index,
                         [](qint64 value, const KTIndexRange &r) { return value < r.location; });
    // No run begins at or before the index, and stepping back from the first run would leave the
    // vector.
    if (it == m_ranges.begin()) return {KTNotFound, 0};
    --it;
    return it->contains(index) ? *it : KTIndexRange{KTNotFound, 0};
}

bool KTIndexRangeSet::contains(qint64 index) const {
    return rangeContainingIndex(index).location != KTNotFound;
}

bool KTIndexRangeSet::containsIndexes(const KTIndexRangeSet &other) const {
    for (const KTIndexRange &range : other.m_ranges) {
        // Runs never touch, so a range is covered only when a single run holds all of it; the run
        // that holds its start is the one candidate.
        const KTIndexRange holder = rangeContainingIndex(range.location);
        if (holder.location == KTNotFound || holder.end() < range.end()) return false;
    }
    return true;
}

// With runs 0–2 and 5–7, adding 3–4 gives start 3 and end 5. The first run ends at 3 and the
// second begins at 5, so both are taken in and become 0–7, and the count goes 6 − 3 − 3 + 8 = 8.
void KTIndexRangeSet::addRange(KTIndexRange range) {
    if (range.length <= 0 || range.location < 0 || range.location == KTNotFound) return;
    qint64 start = range.location;
    // Cutting the length first stops the end at KTNotFound without overflowing the sum.
    qint64 end = range.location + std::min(range.length, KTNotFound - range.location);
    // Runs that overlap or touch the new one, [first, last), are merged into it.
    auto first =
        std::lower_bound(m_ranges.begin(), m_ranges.end(), start,
                         [](const KTIndexRange &r, qint64 value) { return r.end() < value; });
    auto last =
        std::upper_bound(first, m_ranges.end(), end,
                         [](qint64 value, const KTIndexRange &r) { return value < r.location; });
    for (auto it = first; it != last; ++it) {
        start = std::min(start, it->location);
        end = std::max(end, it->end());
        m_count -= it->length;
    }
    const KTIndexRange merged{start, end - start};
    m_count += merged.length;
    if (first == last) {
        m_ranges.insert(first, merged);
    } else {
        *first = merged;
        m_ranges.erase(first + 1, last);
    }
}

void KTIndexRangeSet::addIndexes(const KTIndexRangeSet &other) {
    if (isEmpty()) {
        *this = other;
        return;
    }
    for (const KTIndexRange &range : other.m_ranges) addRange(range);
}

void KTIndexRangeSet::removeRange(KTIndexRange range) {
    if (range.length <= 0 || isEmpty()) return;
    const qint64 start = range.location;
    const qint64 end = range.location + std::min(range.length, KTNotFound - range.location);
    // Runs that overlap the removed one, [first, last); what sticks out on either side stays.
    auto first =
        std::lower_bound(m_ranges.begin(), m_ranges.end(), start,
                         [](const KTIndexRange &r, qint64 value) { return r.end() <= value; });
    // A run that merely touches the removed one stays outside the stretch, unlike in addRange.
    auto last =
        std::lower_bound(first, m_ranges.end(), end,
                         [](const KTIndexRange &r, qint64 value) { return r.location < value; });
    if (first == last) return;
    std::vector<KTIndexRange> pieces;
    // Taking 2–5 out of 0–7 leaves the pieces 0–1 and 6–7. They are worked out before the erase,
    // which invalidates both iterators.
    if (first->location < start) pieces.push_back({first->location, start - first->location});
    const KTIndexRange tail = *(last - 1);
    if (tail.end() > end) pieces.push_back({end, tail.end() - end});
    for (auto it = first; it != last; ++it) m_count -= it->length;
    for (const KTIndexRange &piece : pieces) m_count += piece.length;
    const auto position = m_ranges.erase(first, last);
    m_ranges.insert(position, pieces.begin(), pieces.end());
}

void KTIndexRangeSet::removeIndexes(const KTIndexRangeSet &other) {
    for (const KTIndexRange &range : other.m_ranges) {
        if (isEmpty()) return;
        removeRange(range);
    }
}

void KTIndexRangeSet::removeAllIndexes() {
    m_ranges.clear();
    m_count = 0;
}

void KTIndexRangeSet::shiftIndexesStartingAtIndex(qint64 index, qint64 delta) {
    if (delta <= 0) return;
    std::vector<KTIndexRange> shifted;
    // At most one run can straddle the index, so one extra place is enough.
    shifted.reserve(m_ranges.size() + 1);
    for (const KTIndexRange &range : m_ranges) {
        if (range.end() <= index) {
            shifted.push_back(range);
        } else if (range.location >= index) {
            shifted.push_back({range.location + delta, range.length});
        } else {
            // The insertion point splits this run.
            shifted.push_back({range.location, index - range.location});
            // Runs 2–5 shifted by 3 from index 4 become 2–3 and 7–8; the members only move, so
            // m_count stays right.
            shifted.push_back({index + delta, range.end() - index});
        }
    }
    m_ranges = std::move(shifted);
}
