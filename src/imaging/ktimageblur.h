#pragma once

#include <cstdint>

// Tent (bilinear) blur of the small bitmaps the similarity hashes are computed from.
//
// Bitmaps are packed 8-bit pixels, rows one after another with no padding: gray bitmaps have
// one byte a pixel, colour bitmaps four (X, R, G, B; X carries nothing). Width and height are
// truncated to whole pixels. Re-entrant: any thread; no shared state.

// The largest kernel edge blurImageBitmap accepts; it keeps the weighted sums inside 64 bits.
inline constexpr std::uint32_t kMaximumBlurKernelSize = 4097;

namespace ktimaging {

// Blurs `source` into `destination` with a tent kernel of kernelSize × kernelSize pixels.
//
// Each output pixel is the weighted mean of the source pixels under the kernel, the weight of
// a pixel at offset (dx, dy) being (r + 1 − |dx|) × (r + 1 − |dy|) with r = (kernelSize − 1) / 2,
// rounded to the nearest level (halves up). At the edges the kernel is cut to the part inside
// the image and the mean taken over that part. The X byte of colour pixels is copied unchanged.
// A kernel of 1 × 1 copies the bitmap.
//
// Returns false, leaving `destination` unspecified, when kernelSize is even (the kernel needs a
// centre pixel) or above kMaximumBlurKernelSize, a buffer is null or the size is below one pixel.
// REQUIRES: source and destination are distinct buffers of at least width × height × (1 for
// gray, 4 for colour) bytes.
[[nodiscard]] bool blurImageBitmap(const void *source, void *destination, bool grayscale,
                                   std::uint32_t kernelSize, double width, double height);

}  // namespace ktimaging
