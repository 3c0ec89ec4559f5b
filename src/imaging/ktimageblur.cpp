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
// of r + 1 values run over a box of r + 1 values, so two running sums over the values padded
// with zeros give each result in a few additions, whatever the radius. Unsigned sums are exact:
// a difference that wraps around cancels, and every result fits.
template <typename Sum>
class TentSums {
public:
    template <typename Value>
    void run(const Value *in, std::size_t stride, long n, long radius, Sum *out,
             std::size_t outStride) {
        // Padded: r + 1 zeros, the n values, r + 1 zeros; value x sits at x + r + 1.
        const std::size_t r = static_cast<std::size_t>(radius);
        const std::size_t count = static_cast<std::size_t>(n);
        m_padded.assign(count + 2 * r + 2, 0);
        for (std::size_t x = 0; x < count; ++x) m_padded[x + r + 1] = in[x * stride];
        // box[j] sums padded[j … j + r]; the tent at padded index i sums box[i − r … i].
        m_box.resize(count + 2 * r + 2);
        Sum box = 0;
        for (std::size_t m = 1; m <= r + 1; ++m) box += m_padded[m];
        m_box[1] = box;
        const std::size_t lastBox = count + r;
        for (std::size_t j = 2; j <= lastBox; ++j) {
            box += m_padded[j + r] - m_padded[j - 1];
            m_box[j] = box;
        }
        Sum tent = 0;
        for (std::size_t j = 1; j <= r + 1; ++j) tent += m_box[j];
        out[0] = tent;
        for (std::size_t x = 1; x < count; ++x) {
            const std::size_t i = x + r + 1;
            tent += m_box[i] - m_box[i - r - 1];
            out[x * outStride] = tent;
        }
    }

private:
    std::vector<Sum> m_padded;
    std::vector<Sum> m_box;
};

// (sum + total / 2) / total as integers divide it, for a total below 2^32. The dividend stays
// below 2^53, so it and the divisor are exact doubles, and their quotient (below 256) is rounded
// by at most 2^-45; a quotient that is not a whole number lies at least 1 / total > 2^-32 below
// the next one, so truncating the double gives the integer quotient exactly.
std::uint8_t roundedMean(std::uint64_t sum, std::uint64_t total) {
    return static_cast<std::uint8_t>(static_cast<double>(sum + total / 2) /
                                     static_cast<double>(total));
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

    // The kernel is separable: tent sums along each row, each channel apart, then tent sums of
    // those along each column, all with running sums, so a pixel costs a constant number of
    // steps whatever the radius. Integer sums keep the result exact; the weights of the kernel
    // cut at the edges divide it. A row sum is at most 255 · (r + 1)², which 32 bits hold for
    // every kernel we accept.
    std::vector<std::uint64_t> horizontalWeights(static_cast<std::size_t>(w));
    for (long x = 0; x < w; ++x)
        horizontalWeights[static_cast<std::size_t>(x)] =
            tentWeightSum(std::max(0L, x - radius) - x, std::min(w - 1, x + radius) - x, radius);
    std::vector<std::uint64_t> verticalWeights(static_cast<std::size_t>(h));
    for (long y = 0; y < h; ++y)
        verticalWeights[static_cast<std::size_t>(y)] =
            tentWeightSum(std::max(0L, y - radius) - y, std::min(h - 1, y + radius) - y, radius);
    // Dividing in double precision is exact while every divisor stays below 2^32 (see
    // roundedMean), and much faster than dividing 64-bit integers; the largest divisor is the
    // weight of the whole kernel.
    const std::uint64_t kernelWeight = tentWeightSum(-radius, radius, radius);
    const bool divideInDoubles = kernelWeight * kernelWeight < (std::uint64_t(1) << 32);

    TentSums<std::uint32_t> rowTent;
    TentSums<std::uint64_t> columnTent;
    std::vector<std::uint32_t> rowSums(shape.length());
    for (long y = 0; y < h; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * rowBytes;
        for (std::size_t c = first; c < bpp; ++c)
            rowTent.run(src + row + c, bpp, w, radius, rowSums.data() + row + c, bpp);
    }
    std::vector<std::uint64_t> columnSums(static_cast<std::size_t>(h));
    for (long x = 0; x < w; ++x) {
        const std::uint64_t horizontalWeight = horizontalWeights[static_cast<std::size_t>(x)];
        const std::size_t pixel = static_cast<std::size_t>(x) * bpp;
        for (std::size_t c = first; c < bpp; ++c) {
            columnTent.run(rowSums.data() + pixel + c, rowBytes, h, radius, columnSums.data(), 1);
            for (long y = 0; y < h; ++y) {
                const std::uint64_t sum = columnSums[static_cast<std::size_t>(y)];
                const std::uint64_t total =
                    verticalWeights[static_cast<std::size_t>(y)] * horizontalWeight;
                dst[static_cast<std::size_t>(y) * rowBytes + pixel + c] =
                    divideInDoubles ? roundedMean(sum, total)
                                    : static_cast<std::uint8_t>((sum + total / 2) / total);
            }
        }
    }
    if (first == 1) {
        // X stays as it is.
        for (std::size_t pixel = 0; pixel < shape.length(); pixel += bpp) dst[pixel] = src[pixel];
    }
    return true;
}

}  // namespace ktimaging
