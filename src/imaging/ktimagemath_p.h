#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

// Internals shared by the bitmap functions of the imaging layer (blur, equalization, conversion,
// histograms). Not part of any public contract.
namespace ktimagemath {

// The largest side a bitmap may have. Hash bitmaps are a few dozen pixels a side; the bound
// keeps every byte count well inside size_t and every pixel count exact in a float's neighbour.
inline constexpr double kMaximumBitmapSide = 65536.0;

// The shape of a packed 8-bit bitmap: gray (1 byte a pixel) or colour (X, R, G, B).
struct BitmapShape {
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t bytesPerPixel = 0;

    std::size_t bytesPerRow() const { return width * bytesPerPixel; }
    std::size_t length() const { return bytesPerRow() * height; }
    std::size_t pixelCount() const { return width * height; }
    // The channels that carry information: the luminance, or R, G and B (never X).
    std::size_t firstChannel() const { return bytesPerPixel == 1 ? 0 : 1; }
};

// Truncates width and height to whole pixels. False for sizes below one pixel, above
// kMaximumBitmapSide or not finite, which no bitmap of ours has.
inline bool bitmapShape(bool grayscale, double width, double height, BitmapShape *shape) {
    if (!(width >= 1.0 && width <= kMaximumBitmapSide)) return false;
    if (!(height >= 1.0 && height <= kMaximumBitmapSide)) return false;
    shape->width = static_cast<std::size_t>(std::trunc(width));
    shape->height = static_cast<std::size_t>(std::trunc(height));
    shape->bytesPerPixel = grayscale ? 1 : 4;
    return true;
}

}  // namespace ktimagemath
