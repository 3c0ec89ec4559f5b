#include "imaging/ktimageconvert.h"

#include <cstdint>

#include "imaging/ktimagemath_p.h"

namespace ktimaging {

bool convertXRGBToRGBBitmap(const void *source, void *destination, double width, double height) {
    ktimagemath::BitmapShape shape;
    if (!source || !destination) return false;
    if (!ktimagemath::bitmapShape(false, width, height, &shape)) return false;

    const auto *src = static_cast<const std::uint8_t *>(source);
    auto *dst = static_cast<std::uint8_t *>(destination);
    const std::size_t pixels = shape.pixelCount();
    for (std::size_t i = 0; i < pixels; ++i) {
        dst[3 * i] = src[4 * i + 1];
        dst[3 * i + 1] = src[4 * i + 2];
        dst[3 * i + 2] = src[4 * i + 3];
    }
    return true;
}

}  // namespace ktimaging
