#include "imaging/ktimageblur.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/ktimagemath_p.h"

namespace ktimaging {

namespace {

// Sum of the tent weights r + 1 − |d| for the offsets d in [from, to].
std::uint64_t tentWeightSum(long from, long to, long radius) {
    std::uint64_t sum = 0;
    for (long d = from; d <= to; ++d) sum += static_cast<std::uint64_t>(radius + 1 - std::labs(d));
    return sum;
}

}  // namespace

bool blurImageBitmap(const void *source, void *destination, bool grayscale,
                     std::uint32_t kernelSize, double width, double height) {
    ktimagemath::BitmapShape shape;
    if (!source || !destination || kernelSize % 2 == 0) return false;
    if (kernelSize > kMaximumBlurKernelSize) return false;
    if (!ktimagemath::bitmapShape(grayscale, width, height, &shape)) return false;

    const auto *src = static_cast<const std::uint8_t *>(source);
    auto *dst = static_cast<std::uint8_t *>(destination);
    if (kernelSize == 1) {
        std::memcpy(dst, src, shape.length());
        return true;
    }

    const long radius = static_cast<long>((kernelSize - 1) / 2);
    const long w = static_cast<long>(shape.width);
    const long h = static_cast<long>(shape.height);
    const std::size_t bpp = shape.bytesPerPixel;
    const std::size_t first = shape.firstChannel();
    const std::size_t rowBytes = shape.bytesPerRow();

    // The kernel is separable: for each output row, sum the weighted source rows column by
    // column, then run the horizontal tent over those column sums. Integer sums keep the result
    // exact whatever the order.
    std::vector<std::uint64_t> columnSums(rowBytes);
    for (long y = 0; y < h; ++y) {
        const long y0 = std::max(0L, y - radius);
        const long y1 = std::min(h - 1, y + radius);
        const std::uint64_t verticalWeight = tentWeightSum(y0 - y, y1 - y, radius);

        std::fill(columnSums.begin(), columnSums.end(), 0);
        for (long yy = y0; yy <= y1; ++yy) {
            const std::uint64_t weight = static_cast<std::uint64_t>(radius + 1 - std::labs(yy - y));
            const std::uint8_t *row = src + static_cast<std::size_t>(yy) * rowBytes;
            for (std::size_t i = 0; i < rowBytes; ++i) columnSums[i] += weight * row[i];
        }

        std::uint8_t *out = dst + static_cast<std::size_t>(y) * rowBytes;
        const std::uint8_t *in = src + static_cast<std::size_t>(y) * rowBytes;
        for (long x = 0; x < w; ++x) {
            const long x0 = std::max(0L, x - radius);
            const long x1 = std::min(w - 1, x + radius);
            const std::uint64_t total = verticalWeight * tentWeightSum(x0 - x, x1 - x, radius);
            const std::size_t pixel = static_cast<std::size_t>(x) * bpp;
            if (first == 1) out[pixel] = in[pixel];  // X stays as it is
            for (std::size_t c = first; c < bpp; ++c) {
                std::uint64_t sum = 0;
                for (long xx = x0; xx <= x1; ++xx) {
                    const std::uint64_t weight =
                        static_cast<std::uint64_t>(radius + 1 - std::labs(xx - x));
                    sum += weight * columnSums[static_cast<std::size_t>(xx) * bpp + c];
                }
                out[pixel + c] = static_cast<std::uint8_t>((sum + total / 2) / total);
            }
        }
    }
    return true;
}

}  // namespace ktimaging
