#pragma once

#include "foundation/ktindexset.h"

#include <QHashFunctions>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <vector>

// Helpers for sequence containers (QList, std::vector): sorted insertion, copies without some
// elements, and grouping of equal elements. Plain functions on the caller's values; they may be
// called from any thread on containers the caller does not share.
//
// Comparators answer the order of two elements as an int: negative for ascending, 0 for the
// same, positive for descending (the shape of the nil-safe comparisons in ktcompare.h).

namespace ktfoundation {

namespace detail {

// A hash of `value` when the type offers one (qHash first, then std::hash); none otherwise.
// Grouping only uses it to skip equality tests that cannot succeed.
template <typename T>
std::optional<size_t> hashOf(const T &value) {
    if constexpr (requires { qHash(value, size_t(0)); }) {
        return size_t(qHash(value, size_t(0)));
    } else if constexpr (requires { std::hash<T>{}(value); }) {
        return std::hash<T>{}(value);
    } else {
        return std::nullopt;
    }
}

// The order in which `count` elements stand once those that belong together are grouped:
// element i of the answer is the former position of the element that ends up at position i.
// `belong(anchor, candidate)` gets former positions and answers whether the candidate joins the
// anchor's group.
//
// Each group stands at the place of its first member, its members in their former order. For
// each anchor, every later element is tested once; a match is moved directly behind the
// anchor's group so far. The number of tests grows with the square of the count.
template <typename Belong>
std::vector<qsizetype> groupingOrder(qsizetype count, Belong belong) {
    std::vector<qsizetype> order(size_t(std::max<qsizetype>(count, 0)));
    std::iota(order.begin(), order.end(), qsizetype(0));
    qsizetype anchor = 0;
    while (anchor < count - 1) {
        qsizetype insertion = anchor;
        for (qsizetype candidate = anchor + 1; candidate < count; ++candidate) {
            if (!belong(order[size_t(anchor)], order[size_t(candidate)])) continue;
            ++insertion;
            if (insertion < candidate) {
                std::rotate(order.begin() + insertion, order.begin() + candidate,
                            order.begin() + candidate + 1);
            }
        }
        anchor = insertion + 1;
    }
    return order;
}

// The `belong` test of equal grouping over `values`: equal hashes (when the type has a hash)
// and operator==.
template <typename T>
auto equalValuesTest(const std::vector<T> &values) {
    std::vector<std::optional<size_t>> hashes;
    hashes.reserve(values.size());
    for (const T &value : values) hashes.push_back(hashOf(value));
    return [&values, hashes = std::move(hashes)](qsizetype anchor, qsizetype candidate) {
        return hashes[size_t(anchor)] == hashes[size_t(candidate)] &&
               values[size_t(anchor)] == values[size_t(candidate)];
    };
}

// Reorders `container` in place by `order` (as answered by groupingOrder).
template <typename Container>
void applyOrder(Container &container, const std::vector<qsizetype> &order) {
    Container reordered;
    reordered.reserve(container.size());
    for (qsizetype former : order) reordered.push_back(std::move(container[former]));
    container = std::move(reordered);
}

}  // namespace detail

// The position at which `value` keeps the sorted `container` sorted, found by binary search with
// `compare(element, value)`. Among elements that compare the same, the new one goes after them.
// 0 for an empty container; the size when `value` is greater than every element.
template <typename Container, typename T, typename Compare>
qsizetype insertionIndexForObject(const Container &container, const T &value, Compare compare) {
    qsizetype low = 0;
    qsizetype high = qsizetype(std::size(container));
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (compare(container[middle], value) <= 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// A copy of `container` without every element equal to `value`.
template <typename Container, typename T>
Container arrayByRemovingObject(const Container &container, const T &value) {
    Container result;
    for (const auto &element : container) {
        if (!(element == value)) result.push_back(element);
    }
    return result;
}

// A copy of `container` without the elements equal to any element of `values`.
template <typename Container, typename Values>
Container arrayByRemovingObjectsInArray(const Container &container, const Values &values) {
    Container result;
    for (const auto &element : container) {
        if (std::find(std::begin(values), std::end(values), element) == std::end(values)) {
            result.push_back(element);
        }
    }
    return result;
}

// A copy of `container` without the elements at `indexes`; positions outside the container are
// ignored.
template <typename Container>
Container arrayByRemovingObjectsAtIndexes(const Container &container, const KTIndexSet &indexes) {
    Container result;
    qint64 position = 0;
    for (const auto &element : container) {
        if (!indexes.contains(position)) result.push_back(element);
        ++position;
    }
    return result;
}

// Reorders `container` so that equal elements (equal hash, when the element type has one, and
// operator==) stand together: each group at the place of its first member, its members in their
// former order. A, B, A, C, B becomes A, A, B, B, C.
template <typename Container>
void groupEqualObjects(Container &container) {
    using T = std::decay_t<decltype(*std::begin(container))>;
    const qsizetype count = qsizetype(std::size(container));
    if (count < 2) return;
    const std::vector<T> values(std::begin(container), std::end(container));
    using namespace detail;
    applyOrder(container, groupingOrder(count, equalValuesTest(values)));
}

// The same as groupEqualObjects with `belong(anchor, candidate)`, which answers true when the
// candidate belongs to the anchor's group.
template <typename Container, typename Belong>
void groupEqualObjectsUsingComparator(Container &container, Belong belong) {
    const qsizetype count = qsizetype(std::size(container));
    if (count < 2) return;
    using namespace detail;
    const auto order = groupingOrder(count, [&](qsizetype anchor, qsizetype candidate) {
        return bool(belong(container[anchor], container[candidate]));
    });
    applyOrder(container, order);
}

}  // namespace ktfoundation
