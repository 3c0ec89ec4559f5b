#pragma once

#include <cstddef>
#include <cstdint>

// The plain loops behind the hash distances, for machines without SSE2 and as the reference
// the vector loops are checked and measured against. Lengths are already validated: equal,
// at least 16 bytes, and for floats a whole number of them.
namespace kthashdistance {

// Sum of |a[i] − b[i]| over `length` bytes.
std::uint64_t sumOfAbsoluteByteDifferencesScalar(const std::uint8_t *a, const std::uint8_t *b,
                                                 std::size_t length);
// The four-lane single-precision sum of squared differences over `count` floats stored at `a`
// and `b` (any alignment).
double sumOfSquaredFloatDifferencesScalar(const std::uint8_t *a, const std::uint8_t *b,
                                          std::size_t count);

}  // namespace kthashdistance
