#include "foundation/ktpropertylistbudget.h"

#include <algorithm>

namespace ktfoundation {

namespace {

// By the figures of the header, an album-data file as iPhoto writes it takes about eight times its
// size once read, 655 MB for 100,000 photos; the same list in the binary form, whose writers share
// every string that stands twice, about eighteen times its size. A list may take 32 times the bytes
// its file stores, and a gigabyte at the most, the size of the largest file the reader takes whole:
// room for some 160,000 photos. A binary list that names one object over and over takes far more
// than 32 times its size, 136 times for a million references of a byte to one `true`; no XML list
// does, but 70 MB of `<true/>` would take 1.3 GB.
constexpr quint64 kMaxCost = quint64(1) << 30;
constexpr quint64 kCostPerStoredByte = 32;
// A list of a few bytes holds a few objects, which take more room than its bytes do.
constexpr quint64 kSmallListCost = 256 * 1024;

}  // namespace

quint64 propertyListBudget(quint64 storedBytes) {
    return std::min(kMaxCost,
                    kSmallListCost + std::min(storedBytes, kMaxCost) * kCostPerStoredByte);
}

}  // namespace ktfoundation
