#pragma once

#include <vector>

#include <QtGlobal>

#include "browser/ktindexrange.h"
#include "foundation/ktindexset.h"

// A set of item positions kept as sorted runs, the form the browser's selections take: selecting
// every item of a list of 100,000, or a band over whole rows, costs a few runs rather than one
// node per item.
//
// Invariants: the runs are sorted by location, each has a positive length, and no two touch or
// overlap (a run that would touch its neighbour is merged into it), so equal sets have equal
// runs. Negative positions and KTNotFound are never members.
//
// A plain value; copy freely. One thread at a time.
class KTIndexRangeSet {
public:
    KTIndexRangeSet() = default;
    explicit KTIndexRangeSet(qint64 index) { addIndex(index); }
    explicit KTIndexRangeSet(KTIndexRange range) { addRange(range); }
    KTIndexRangeSet(std::initializer_list<qint64> indexes);

    static KTIndexRangeSet fromIndexSet(const KTIndexSet &indexes);
    KTIndexSet toIndexSet() const;

    bool isEmpty() const { return m_ranges.empty(); }
    qint64 count() const { return m_count; }
    // KTNotFound when the set is empty.
    qint64 firstIndex() const { return isEmpty() ? KTNotFound : m_ranges.front().location; }
    qint64 lastIndex() const { return isEmpty() ? KTNotFound : m_ranges.back().end() - 1; }
    const std::vector<KTIndexRange> &ranges() const { return m_ranges; }

    bool contains(qint64 index) const;
    // Every index of `other` is in this set; true for an empty `other`.
    bool containsIndexes(const KTIndexRangeSet &other) const;
    // The run that holds `index`; {KTNotFound, 0} when none does.
    KTIndexRange rangeContainingIndex(qint64 index) const;

    // Negative positions and empty runs are ignored.
    void addIndex(qint64 index) { addRange({index, 1}); }
    void addRange(KTIndexRange range);
    void addIndexes(const KTIndexRangeSet &other);
    void removeIndex(qint64 index) { removeRange({index, 1}); }
    void removeRange(KTIndexRange range);
    void removeIndexes(const KTIndexRangeSet &other);
    void removeAllIndexes();

    // Moves every index at or above `index` up by `delta` (≥ 0), as when `delta` items are
    // inserted at `index`.
    void shiftIndexesStartingAtIndex(qint64 index, qint64 delta);

    // Calls `function(index)` for each member in increasing order.
    template <typename Function>
    void forEachIndex(Function &&function) const {
        for (const KTIndexRange &range : m_ranges)
            for (qint64 index = range.location; index < range.end(); ++index) function(index);
    }

    bool operator==(const KTIndexRangeSet &other) const { return m_ranges == other.m_ranges; }

private:
    std::vector<KTIndexRange> m_ranges;
    qint64 m_count = 0;
};
