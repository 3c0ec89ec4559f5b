#pragma once

#include <QtGlobal>

#include <limits>
#include <set>

// Positions in ordered containers, and the answer for "no such position".

// The position answered when there is none: the largest signed 64-bit integer.
inline constexpr qint64 KTNotFound = std::numeric_limits<qint64>::max();

// A set of positions, kept in increasing order. A plain value; copy freely.
using KTIndexSet = std::set<qint64>;

namespace ktfoundation {

// The n-th member of `indexes` in increasing order, counting from 0; KTNotFound when the set
// has n members or fewer (or n is negative).
inline qint64 indexAtIndex(const KTIndexSet &indexes, qint64 n) {
    if (n < 0 || n >= qint64(indexes.size())) return KTNotFound;
    auto it = indexes.begin();
    std::advance(it, n);
    return *it;
}

}  // namespace ktfoundation
