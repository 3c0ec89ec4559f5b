#include "imaging/ktimageequalize.h"

#include <array>
#include <cstdint>

#include "imaging/ktimagemath_p.h"

namespace ktimaging {

bool equalizeImageBitmap(const void *source, void *destination, bool grayscale, double width,
                         double height) {
    ktimagemath::BitmapShape shape;
    if (!source || !destination) return false;
    if (!ktimagemath::bitmapShape(grayscale, width, height, &shape)) return false;

    const auto *src = static_cast<const std::uint8_t *>(source);
    auto *dst = static_cast<std::uint8_t *>(destination);
    const std::size_t bpp = shape.bytesPerPixel;
    const std::size_t pixels = shape.pixelCount();

    if (shape.firstChannel() == 1) {
        for (std::size_t i = 0; i < pixels; ++i) dst[i * bpp] = src[i * bpp];
    }
    for (std::size_t c = shape.firstChannel(); c < bpp; ++c) {
        std::array<std::uint64_t, 256> counts{};
        for (std::size_t i = 0; i < pixels; ++i) ++counts[src[i * bpp + c]];

        std::array<std::uint8_t, 256> map{};
        std::uint64_t cdf = 0;
        std::uint64_t cdfMin = 0;
        for (std::size_t level = 0; level < 256; ++level) {
            cdf += counts[level];
            if (cdfMin == 0) cdfMin = cdf;
            const std::uint64_t spread = pixels - cdfMin;
            if (spread == 0) {
                map[level] = static_cast<std::uint8_t>(level);  // one level only: keep it
            } else {
                // round(x / spread) with halves up, in integers.
                const std::uint64_t scaled = (cdf - cdfMin) * 255;
                map[level] = static_cast<std::uint8_t>((2 * scaled + spread) / (2 * spread));
            }
        }
        for (std::size_t i = 0; i < pixels; ++i) dst[i * bpp + c] = map[src[i * bpp + c]];
    }
    return true;
}

}  // namespace ktimaging
