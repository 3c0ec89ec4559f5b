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

// The tent sums of a strided sequence of n values, as if it were surrounded by zeros:
// out[x] = Σ (r + 1 − |d|) · in[x + d] over the d in [−r, r] that stay inside. A tent is a box
// of r + 1 values run over a box of r + 1 values, so two running sums give each result in a
// constant number of steps, whatever the radius. Unsigned sums are exact: any prefix that
// wraps around 64 bits cancels in the differences, whose true values fit.
class TentSums {
public:
    template <typename Value>
    void run(const Value *in, std::size_t stride, long n, long radius, std::uint64_t *out,
             std::size_t outStride) {
        m_prefix.resize(static_cast<std::size_t>(n) + 1);
        m_boxPrefix.resize(static_cast<std::size_t>(n + radius) + 1);
        m_prefix[0] = 0;
        for (long j = 0; j < n; ++j)
            m_prefix[static_cast<std::size_t>(j) + 1] =
                m_prefix[static_cast<std::size_t>(j)] + in[static_cast<std::size_t>(j) * stride];
        // Box k (k from −r to n − 1) sums the values k … k + r; its prefix is kept from k = −r.
        m_boxPrefix[0] = 0;
        for (long k = -radius; k < n; ++k) {
            const long low = std::max(k, 0L);
            const long high = std::min(k + radius, n - 1);
            const std::size_t at = static_cast<std::size_t>(k + radius);
            m_boxPrefix[at + 1] = m_boxPrefix[at] + m_prefix[static_cast<std::size_t>(high) + 1] -
                                  m_prefix[static_cast<std::size_t>(low)];
        }
        // The tent at x is the sum of the boxes x − r … x.
        for (long x = 0; x < n; ++x)
            out[static_cast<std::size_t>(x) * outStride] =
                m_boxPrefix[static_cast<std::size_t>(x + radius) + 1] -
                m_boxPrefix[static_cast<std::size_t>(x)];
    }

private:
    std::vector<std::uint64_t> m_prefix;
    std::vector<std::uint64_t> m_boxPrefix;
};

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
    // column (a short run over whole rows, which vectorises), then take tent sums along those
    // column sums, each channel apart, with running sums. Integer sums keep the result exact;
    // the weights of the kernel cut at the edges divide it.
    std::vector<std::uint64_t> horizontalWeights(static_cast<std::size_t>(w));
    for (long x = 0; x < w; ++x)
        horizontalWeights[static_cast<std::size_t>(x)] =
            tentWeightSum(std::max(0L, x - radius) - x, std::min(w - 1, x + radius) - x, radius);
    // A column sum is at most 255 · (r + 1)², which 32 bits hold for every kernel we accept; the
    // narrower sums are what make this loop vectorise well.
    std::vector<std::uint32_t> columnSums(rowBytes);
    std::vector<std::uint64_t> sums(rowBytes);
    TentSums tent;
    for (long y = 0; y < h; ++y) {
        const long y0 = std::max(0L, y - radius);
        const long y1 = std::min(h - 1, y + radius);
        const std::uint64_t verticalWeight = tentWeightSum(y0 - y, y1 - y, radius);

        std::fill(columnSums.begin(), columnSums.end(), 0);
        for (long yy = y0; yy <= y1; ++yy) {
            const std::uint32_t weight = static_cast<std::uint32_t>(radius + 1 - std::labs(yy - y));
            const std::uint8_t *row = src + static_cast<std::size_t>(yy) * rowBytes;
            for (std::size_t i = 0; i < rowBytes; ++i) columnSums[i] += weight * row[i];
        }
        for (std::size_t c = first; c < bpp; ++c)
            tent.run(columnSums.data() + c, bpp, w, radius, sums.data() + c, bpp);

        std::uint8_t *out = dst + static_cast<std::size_t>(y) * rowBytes;
        const std::uint8_t *in = src + static_cast<std::size_t>(y) * rowBytes;
        for (long x = 0; x < w; ++x) {
            const std::uint64_t total =
                verticalWeight * horizontalWeights[static_cast<std::size_t>(x)];
            const std::size_t pixel = static_cast<std::size_t>(x) * bpp;
            if (first == 1) out[pixel] = in[pixel];  // X stays as it is
            for (std::size_t c = first; c < bpp; ++c)
                out[pixel + c] = static_cast<std::uint8_t>((sums[pixel + c] + total / 2) / total);
        }
    }
    return true;
}

}  // namespace ktimaging
