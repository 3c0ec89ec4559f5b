#pragma once

// Histogram equalization of the small bitmaps the similarity hashes are computed from (packed
// 8-bit gray, or colour with X, R, G, B pixels; see imaging/ktimageblur.h). Re-entrant: any
// thread; no shared state.

namespace ktimaging {

// Equalizes each channel of `source` into `destination` so that its levels spread over 0-255.
//
// Per channel, with cdf(v) the number of pixels whose level is at most v and cdfMin the cdf of
// the darkest level present, level v becomes round((cdf(v) − cdfMin) × 255 / (N − cdfMin)),
// N being the pixel count: the darkest level present goes to 0 and the brightest to 255. A
// channel with a single level has nothing to spread and is copied. Colour pixels equalize R, G
// and B separately and keep X unchanged.
//
// Returns false, leaving `destination` unspecified, when a buffer is null or the size is below
// one pixel.
// REQUIRES: source and destination are distinct buffers of at least width × height × (1 for
// gray, 4 for colour) bytes.
[[nodiscard]] bool equalizeImageBitmap(const void *source, void *destination, bool grayscale,
                                       double width, double height);

}  // namespace ktimaging
