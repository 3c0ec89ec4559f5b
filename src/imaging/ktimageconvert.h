#pragma once

// Pixel-format conversion of the colour bitmaps the similarity hashes are computed from, and
// between those bitmaps and images. Re-entrant: any thread; no shared state.
//
// An XRGB image is a QImage whose pixels are 32-bit words 0xXXRRGGBB: Format_RGB32 (X unused)
// or Format_ARGB32 (X an alpha that is not premultiplied). An XRGB bitmap holds the same pixels
// as the bytes X, R, G, B in that order, rows packed, whatever the machine's byte order; it is
// the form the histograms and hashes read.

#include <QByteArray>
#include <QImage>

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

// The image itself when it is an XRGB image already, else the image converted to
// Format_RGB32 (alpha dropped). Null for a null image.
QImage createXRGBImage(const QImage &image);

// A Format_RGB32 image of trunc(width) × trunc(height) pixels holding the XRGB bitmap's pixels;
// X is not used. Null when the size is below one pixel or above the bitmap limits, or `bitmap`
// is shorter than width × height × 4 bytes.
QImage createImageFromXRGBBitmap(const QByteArray &bitmap, double width, double height);

// The pixels of an XRGB image as an XRGB bitmap, X carried over. Empty for a null image or one
// in another format.
QByteArray createXRGBBitmapFromImage(const QImage &image);

}  // namespace ktimaging
