#include "foundation/ktpropertylistbudget.h"

#include <algorithm>

namespace ktfoundation {

namespace {

// By the figures of the header, an album-data file as iPhoto writes it takes about four times its
// size to read in XML, 350 MB for 100,000 photos. A list may cost ten times the bytes its file
// stores, and a gigabyte at the most, the size of the largest file the reader takes whole: room
// for well over 160,000 photos. A binary list that names one object over and over would take far
// more than ten times its size, 136 times for a million references of a byte to one `true`.
constexpr quint64 kMaxCost = quint64(1) << 30;
constexpr quint64 kCostPerStoredByte = 10;
// A list of a few bytes holds a few objects, which take more room than its bytes do.
constexpr quint64 kSmallListCost = 256 * 1024;

}  // namespace

quint64 propertyListBudget(quint64 storedBytes) {
    return std::min(kMaxCost,
                    std::max(kSmallListCost, std::min(storedBytes, kMaxCost) * kCostPerStoredByte));
}

}  // namespace ktfoundation
