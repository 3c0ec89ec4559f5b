#pragma once

#include <cstdint>

#include <QByteArray>
#include <QList>

// Per-channel histograms of the small bitmaps the similarity hashes are computed from (packed
// 8-bit gray, or colour with X, R, G, B pixels; see imaging/ktimageblur.h). Re-entrant: any
// thread; no shared state.
//
// A histogram is an array of 32-bit floats in the machine's byte order. With t truncate bits,
// each of its 256 >> t bins folds 2^t adjacent levels, and bin i holds the share of the pixels
// (count ÷ (width × height)) whose level lies in [i × 2^t, (i + 1) × 2^t). The bins of a
// channel add up to 1 (up to float rounding). X is never counted.

// The largest truncate bits: 8 folds all 256 levels into one bin.
inline constexpr std::uint32_t kMaximumHistogramTruncateBits = 8;

namespace ktimaging {

// Hands out in `*histograms` (when given) one histogram (gray) or three (red, green, blue),
// each a QByteArray of (256 >> truncateBits) floats.
//
// Returns false, leaving `*histograms` untouched, when `bytes` is null, the size is below one
// pixel or truncateBits is above kMaximumHistogramTruncateBits.
// REQUIRES: `bytes` holds width × height × (1 for gray, 4 for colour) bytes.
[[nodiscard]] bool createChannelHistograms(const void *bytes, bool grayscale,
                                           std::uint32_t truncateBits,
                                           QList<QByteArray> *histograms, double width,
                                           double height);

// Hands out in `*hash` (when given) the histogram hash: the gray bins, or the red bins followed
// by the green and then the blue bins (3 × (256 >> truncateBits) floats).
//
// Fails as createChannelHistograms does, leaving `*hash` untouched.
[[nodiscard]] bool createHistogramHash(const void *bytes, bool grayscale,
                                       std::uint32_t truncateBits, QByteArray *hash, double width,
                                       double height);

}  // namespace ktimaging
