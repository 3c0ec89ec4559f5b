#pragma once

// Pixel-format conversion of the colour bitmaps the similarity hashes are computed from.
// Re-entrant: any thread; no shared state.

namespace ktimaging {

// Converts a colour bitmap of X, R, G, B pixels (4 bytes a pixel, rows packed) into R, G, B
// pixels (3 bytes a pixel, rows packed) by dropping X. Width and height are truncated to whole
// pixels.
//
// Returns false, leaving `destination` unspecified, when a buffer is null or the size is below
// one pixel.
// REQUIRES: `source` holds width × height × 4 bytes, `destination` width × height × 3 bytes, and
// the two do not overlap.
[[nodiscard]] bool convertXRGBToRGBBitmap(const void *source, void *destination, double width,
                                          double height);

}  // namespace ktimaging
