#include "imaging/ktimageequalize.h"

#include <array>
#include <cstdint>

#include "imaging/ktimagemath_p.h"

namespace ktimaging {

namespace {

// The level map of one channel from its histogram. Levels no pixel has are left unset: nothing
// looks them up.
void equalizingMap(const std::array<std::uint64_t, 256> &counts, std::uint64_t pixels,
                   std::array<std::uint8_t, 256> &map) {
    std::size_t darkest = 0;
    while (counts[darkest] == 0) ++darkest;
    const std::uint64_t cdfMin = counts[darkest];
    const std::uint64_t spread = pixels - cdfMin;
    if (spread == 0) {
        map[darkest] = static_cast<std::uint8_t>(darkest);  // one level only: keep it
        return;
    }
    // round((cdf − cdfMin) · 255 / spread) with halves up is ⌊a / d⌋ with a = 510 · (cdf −
    // cdfMin) + spread and d = 2 · spread, and so the truncation of (a + ½) · (1 / d) in doubles.
    // With spread below 2^32, a + ½ (below 2^41) is exact; the reciprocal and the product each
    // round by at most 2^-53 of a value below 256, less than 2^-44 in all. (a + ½) / d lies at
    // least ½ / d > 2^-34 from any whole number, so that error never carries it across one.
    const double reciprocal = 1.0 / static_cast<double>(2 * spread);
    std::uint64_t cdf = 0;
    for (std::size_t level = darkest; level < 256; ++level) {
        cdf += counts[level];
        const std::uint64_t dividend = 510 * (cdf - cdfMin) + spread;
        map[level] = static_cast<std::uint8_t>((static_cast<double>(dividend) + 0.5) * reciprocal);
    }
}

template <std::size_t BytesPerPixel>
void equalize(const std::uint8_t *src, std::uint8_t *dst, std::size_t pixels) {
    constexpr std::size_t first = BytesPerPixel == 1 ? 0 : 1;
    std::array<std::array<std::uint64_t, 256>, BytesPerPixel> counts{};
    for (std::size_t i = 0; i < pixels; ++i)
        for (std::size_t c = first; c < BytesPerPixel; ++c) ++counts[c][src[i * BytesPerPixel + c]];
    std::array<std::array<std::uint8_t, 256>, BytesPerPixel> maps;
    for (std::size_t c = first; c < BytesPerPixel; ++c) equalizingMap(counts[c], pixels, maps[c]);
    for (std::size_t i = 0; i < pixels; ++i) {
        if constexpr (first == 1) dst[i * BytesPerPixel] = src[i * BytesPerPixel];
        for (std::size_t c = first; c < BytesPerPixel; ++c)
            dst[i * BytesPerPixel + c] = maps[c][src[i * BytesPerPixel + c]];
    }
}

}  // namespace

bool equalizeImageBitmap(const void *source, void *destination, bool grayscale, double width,
                         double height) {
    ktimagemath::BitmapShape shape;
    if (!source || !destination) return false;
    if (!ktimagemath::bitmapShape(grayscale, width, height, &shape)) return false;

    const auto *src = static_cast<const std::uint8_t *>(source);
    auto *dst = static_cast<std::uint8_t *>(destination);
    if (grayscale)
        equalize<1>(src, dst, shape.pixelCount());
    else
        equalize<4>(src, dst, shape.pixelCount());
    return true;
}

}  // namespace ktimaging
