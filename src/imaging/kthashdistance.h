#pragma once

#include <QByteArray>
#include <QtGlobal>

// The distances with which the bitmap and histogram comparators score a pair of photos.
// Called once for every compared pair: they allocate nothing and run vector loops over
// 16-byte blocks (SSE2 where the compiler targets it, plain loops elsewhere). Buffers of any
// alignment are accepted; 16-byte aligned ones are the fast path. Re-entrant: any thread.
//
// Both return the largest double (std::numeric_limits<double>::max()) when the two lengths
// differ, a length is below 16 bytes or a buffer is null: such hashes cannot be compared, and
// the largest score keeps them from ever being linked.

namespace ktimaging {

// The mean absolute difference of the bytes of two bitmap hashes, on a scale of 0 (identical)
// to 1 (every byte 0 against 255): the sum of |a[i] − b[i]| over all `length` bytes, divided by
// 255 and by the length. Bytes past the last whole 16-byte block are counted too.
double meanAbsoluteByteDifference(const void *a, qsizetype lengthA, const void *b,
                                  qsizetype lengthB);
inline double meanAbsoluteByteDifference(const QByteArray &a, const QByteArray &b) {
    return meanAbsoluteByteDifference(a.constData(), a.size(), b.constData(), b.size());
}

// The sum of the squared differences of two histogram hashes read as 32-bit floats (the
// squared Euclidean distance). The sum runs in single precision over four lanes, lane k holding
// the floats k, k + 4, k + 8, …, and the lanes are added as (lane 0 + lane 1) + (lane 2 +
// lane 3); the vector and the plain loop give the same bits. Floats past the last whole 16-byte
// block are counted in their lanes. A length that is not a whole number of floats also gives
// the largest double.
double sumOfSquaredFloatDifferences(const void *a, qsizetype lengthA, const void *b,
                                    qsizetype lengthB);
inline double sumOfSquaredFloatDifferences(const QByteArray &a, const QByteArray &b) {
    return sumOfSquaredFloatDifferences(a.constData(), a.size(), b.constData(), b.size());
}

}  // namespace ktimaging
