#include "imaging/ktimageblur.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/ktimagemath_p.h"

namespace ktimaging {

namespace {

// The kernel is separable: tent sums down the columns, then tent sums of those along the rows.
// A tent of radius r is a box of r + 1 values run over a box of r + 1 values, so each sum
// follows from the previous one with a few additions whatever the radius:
//
//   tent(i + 1) = tent(i) + step(i)
//   step(i + 1) = step(i) + p(i + r + 2) − 2 · p(i + 1) + p(i − r)
//
// where step(i) = p(i + 1) + … + p(i + r + 1) − p(i − r) − … − p(i), with p zero outside the
// bitmap. The columns are summed a whole row at a time, which keeps every access contiguous and
// lets the compiler vectorise it; each row of column sums is then summed along, all channels of
// a pixel together, and divided into the destination.
//
// Unsigned sums wrap around and the wraps cancel: each result is exact as long as it fits its
// type. A column sum is at most 255 · (r + 1)², which 32 bits hold for every accepted kernel; a
// whole sum is at most 255 · (r + 1)⁴, which needs 64 bits from r + 1 = 65 on.

// Scratch kept by each thread between calls, so hashing a photo allocates nothing. Bitmaps
// this wide are rare; their scratch is freed at the end of the call.
constexpr std::size_t kKeptScratchBytes = 256 * 1024;

template <typename Sum, typename Real>
struct Scratch {
    // One row of column sums with r pixels of zeros before it and r + 2 after it, so the row
    // pass reads its whole reach without tests.
    std::vector<std::uint32_t> paddedColumnSums;
    std::vector<std::uint32_t> columnSteps;
    std::vector<std::uint8_t> zeroRow;
    std::vector<Sum> rowSums;
    std::vector<std::uint64_t> columnWeights;
    std::vector<std::uint64_t> rowWeights;
    // 1 / the column weight, for each channel of each pixel of a row.
    std::vector<Real> channelReciprocals;

    std::size_t bytes() const {
        return (paddedColumnSums.capacity() + columnSteps.capacity()) * sizeof(std::uint32_t) +
               zeroRow.capacity() + rowSums.capacity() * sizeof(Sum) +
               (columnWeights.capacity() + rowWeights.capacity()) * sizeof(std::uint64_t) +
               channelReciprocals.capacity() * sizeof(Real);
    }
};

// The weight of the tent of radius r cut to the n positions of a row or column, seen from
// position i: the sum of r + 1 − |d| over the d with 0 ≤ i + d < n.
std::uint64_t cutTentWeight(std::uint64_t i, std::uint64_t n, std::uint64_t radius) {
    // Σ (r + 1 − d) for d in [0, m].
    const auto halfTent = [radius](std::uint64_t m) {
        return (m + 1) * (radius + 1) - m * (m + 1) / 2;
    };
    return halfTent(std::min(radius, i)) + halfTent(std::min(radius, n - 1 - i)) - (radius + 1);
}

// Moves a row of column sums, and the steps that move them, down by one row.
void moveColumnSumsDown(std::size_t length, std::uint32_t *__restrict sums,
                        std::uint32_t *__restrict steps, const std::uint8_t *__restrict ahead,
                        const std::uint8_t *__restrict next,
                        const std::uint8_t *__restrict behind) {
    for (std::size_t i = 0; i < length; ++i) {
        sums[i] += steps[i];
        steps[i] += static_cast<std::uint32_t>(ahead[i]) + behind[i] -
                    2 * static_cast<std::uint32_t>(next[i]);
    }
}

// The rounded means of a row: ⌊(s + ⌊t / 2⌋) / t⌋ for each sum s and its whole weight t =
// rowWeight · columnWeight, which is ⌊s / t + ½⌋ (2s + t over 2t has the same whole part).
//
// That is the truncation of v = s · (1 / columnWeight) · (1 / rowWeight) + ½ + m, m a small
// power of two, while the rounding error e of v stays below m and below 1 / (2t) − m: s / t + ½
// is a multiple of 1 / (2t), so it is either a whole k, which v exceeds by m ± e, or lies at
// least 1 / (2t) from any whole number. s converts exactly; the two reciprocals and the two
// products each round by at most u of a value below 256, the last sum by half an ulp of one.
// - doubles (u = 2^-53), t below 2^32, s below 2^41: e < 2^-42; m = 2^-35; 1 / (2t) > 2^-33.
// - floats (u = 2^-24), t at most 2401, s below 2^24: e < 2^-14 + 2^-17 = 9 · 2^-17;
//   m = 2^-13 = 16 · 2^-17; 1 / (2t) > 27 · 2^-17.
template <typename Real, typename Sum>
void divideByReciprocals(std::size_t length, const Sum *__restrict sums,
                         const Real *__restrict channelReciprocals, Real rowReciprocal,
                         std::uint8_t *__restrict out) {
    constexpr Real halfAndMargin = sizeof(Real) == 4 ? Real(0.5 + 0x1p-13) : Real(0.5 + 0x1p-35);
    for (std::size_t i = 0; i < length; ++i) {
        // The sums of 32-bit rows stay below 2^31 and convert faster as signed values.
        const Real sum = sizeof(Sum) == 4 ? static_cast<Real>(static_cast<std::int32_t>(sums[i]))
                                          : static_cast<Real>(sums[i]);
        out[i] = static_cast<std::uint8_t>(
            static_cast<std::int32_t>(sum * channelReciprocals[i] * rowReciprocal + halfAndMargin));
    }
}

template <std::size_t BytesPerPixel>
void divideAsIntegers(std::size_t width, const std::uint64_t *sums,
                      const std::uint64_t *columnWeights, std::uint64_t rowWeight,
                      std::uint8_t *out) {
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint64_t total = rowWeight * columnWeights[x];
        for (std::size_t c = 0; c < BytesPerPixel; ++c) {
            const std::size_t i = x * BytesPerPixel + c;
            out[i] = static_cast<std::uint8_t>((sums[i] + total / 2) / total);
        }
    }
}

// The tent sums along a row of column sums padded as in Scratch, all channels of a pixel
// together (X too: its means are overwritten by the source's X bytes).
template <std::size_t BytesPerPixel, typename Sum>
void sumAlongRow(const std::uint32_t *paddedColumnSums, std::size_t w, std::size_t r,
                 Sum *rowSums) {
    const std::uint32_t *columnSums = paddedColumnSums + r * BytesPerPixel;
    const std::size_t lastPixelReached = std::min(r + 1, w - 1);
    Sum tent[BytesPerPixel];
    Sum step[BytesPerPixel];
    for (std::size_t c = 0; c < BytesPerPixel; ++c) {
        tent[c] = static_cast<Sum>(r + 1) * columnSums[c];
        step[c] = -static_cast<Sum>(columnSums[c]);
    }
    for (std::size_t x = 1; x <= lastPixelReached; ++x) {
        for (std::size_t c = 0; c < BytesPerPixel; ++c) {
            const Sum value = columnSums[x * BytesPerPixel + c];
            if (x <= r) tent[c] += static_cast<Sum>(r + 1 - x) * value;
            step[c] += value;
        }
    }
    for (std::size_t x = 0; x < w; ++x) {
        // Pixel x of the row sits at x + r of the padded row.
        const std::uint32_t *behind = paddedColumnSums + x * BytesPerPixel;
        const std::uint32_t *next = paddedColumnSums + (x + r + 1) * BytesPerPixel;
        const std::uint32_t *ahead = paddedColumnSums + (x + 2 * r + 2) * BytesPerPixel;
        for (std::size_t c = 0; c < BytesPerPixel; ++c) {
            rowSums[x * BytesPerPixel + c] = tent[c];
            tent[c] += step[c];
            step[c] += static_cast<Sum>(ahead[c]) + static_cast<Sum>(behind[c]) -
                       2 * static_cast<Sum>(next[c]);
        }
    }
}

// sumAlongRow for colour rows of 32-bit sums, the hash bitmaps' case, with the four channels
// of a pixel in one vector: the compiler does not vectorise a sum carried from pixel to pixel
// across the channels on its own.
void sumAlongColourRow(const std::uint32_t *paddedColumnSums, std::size_t w, std::size_t r,
                       std::uint32_t *rowSums) {
    typedef std::uint32_t Pixel __attribute__((vector_size(16)));
    const auto pixelAt = [paddedColumnSums](std::size_t index) {
        Pixel pixel;
        std::memcpy(&pixel, paddedColumnSums + index * 4, sizeof pixel);
        return pixel;
    };
    const std::size_t lastPixelReached = std::min(r + 1, w - 1);
    Pixel tent = static_cast<std::uint32_t>(r + 1) * pixelAt(r);
    Pixel step = -pixelAt(r);
    for (std::size_t x = 1; x <= lastPixelReached; ++x) {
        const Pixel value = pixelAt(x + r);
        if (x <= r) tent += static_cast<std::uint32_t>(r + 1 - x) * value;
        step += value;
    }
    for (std::size_t x = 0; x < w; ++x) {
        std::memcpy(rowSums + x * 4, &tent, sizeof tent);
        tent += step;
        step += pixelAt(x + 2 * r + 2) + pixelAt(x) - 2 * pixelAt(x + r + 1);
    }
}

enum class Division { Reciprocal, Integer };

struct Blur {
    const std::uint8_t *source;
    std::uint8_t *destination;
    std::size_t width;
    std::size_t height;
    std::size_t radius;
};

template <std::size_t BytesPerPixel, typename Sum, typename Real, Division Divide>
void blur(const Blur &b, Scratch<Sum, Real> &scratch) {
    const std::size_t r = b.radius;
    const std::size_t w = b.width;
    const std::size_t h = b.height;
    const std::size_t rowLength = w * BytesPerPixel;

    scratch.paddedColumnSums.assign((r + w + r + 2) * BytesPerPixel, 0);
    scratch.columnSteps.resize(rowLength);
    scratch.zeroRow.assign(rowLength, 0);
    scratch.rowSums.resize(rowLength);
    scratch.columnWeights.resize(w);
    scratch.rowWeights.resize(h);
    scratch.channelReciprocals.resize(rowLength);
    // Stores through byte pointers may alias anything, so the loops work on local copies.
    const std::uint8_t *source = b.source;
    std::uint8_t *destination = b.destination;
    const std::uint8_t *zeroRow = scratch.zeroRow.data();
    std::uint64_t *columnWeights = scratch.columnWeights.data();
    std::uint64_t *rowWeights = scratch.rowWeights.data();
    Real *channelReciprocals = scratch.channelReciprocals.data();
    const std::uint32_t *paddedColumnSums = scratch.paddedColumnSums.data();
    std::uint32_t *columnSums = scratch.paddedColumnSums.data() + r * BytesPerPixel;
    std::uint32_t *steps = scratch.columnSteps.data();
    Sum *rowSums = scratch.rowSums.data();
    for (std::size_t x = 0; x < w; ++x) {
        columnWeights[x] = cutTentWeight(x, w, r);
        for (std::size_t c = 0; c < BytesPerPixel; ++c)
            channelReciprocals[x * BytesPerPixel + c] =
                Real(1) / static_cast<Real>(columnWeights[x]);
    }
    for (std::size_t y = 0; y < h; ++y) rowWeights[y] = cutTentWeight(y, h, r);

    // The column sums of row 0, and the steps that move them down: p(1) + … + p(r + 1) − p(0).
    const std::size_t lastRowReached = std::min(r + 1, h - 1);
    for (std::size_t i = 0; i < rowLength; ++i) {
        columnSums[i] = static_cast<std::uint32_t>(r + 1) * source[i];
        steps[i] = -static_cast<std::uint32_t>(source[i]);
    }
    for (std::size_t y = 1; y <= lastRowReached; ++y) {
        const std::uint8_t *row = source + y * rowLength;
        const auto weight = static_cast<std::uint32_t>(r + 1 - y);
        if (y <= r)
            for (std::size_t i = 0; i < rowLength; ++i) columnSums[i] += weight * row[i];
        for (std::size_t i = 0; i < rowLength; ++i) steps[i] += row[i];
    }

    for (std::size_t y = 0; y < h; ++y) {
        // Along the row, then divided into the destination.
        if constexpr (BytesPerPixel == 4 && sizeof(Sum) == 4)
            sumAlongColourRow(paddedColumnSums, w, r, rowSums);
        else
            sumAlongRow<BytesPerPixel>(paddedColumnSums, w, r, rowSums);

        std::uint8_t *out = destination + y * rowLength;
        if constexpr (Divide == Division::Reciprocal)
            divideByReciprocals(rowLength, rowSums, channelReciprocals,
                                Real(1) / static_cast<Real>(rowWeights[y]), out);
        else
            divideAsIntegers<BytesPerPixel>(w, rowSums, columnWeights, rowWeights[y], out);
        if constexpr (BytesPerPixel == 4) {
            // X stays as it is.
            const std::uint8_t *sourceRow = source + y * rowLength;
            for (std::size_t i = 0; i < rowLength; i += 4) out[i] = sourceRow[i];
        }

        // Down to the next row, whole rows at a time.
        if (y + 1 == h) break;
        const auto sourceRow = [&](std::size_t row) {
            return row < h ? source + row * rowLength : zeroRow;
        };
        moveColumnSumsDown(rowLength, columnSums, steps, sourceRow(y + r + 2), sourceRow(y + 1),
                           y >= r ? sourceRow(y - r) : zeroRow);
    }
}

template <std::size_t BytesPerPixel, typename Sum, typename Real, Division Divide>
void blurWithScratch(const Blur &b) {
    thread_local Scratch<Sum, Real> scratch;
    blur<BytesPerPixel, Sum, Real, Divide>(b, scratch);
    if (scratch.bytes() > kKeptScratchBytes) scratch = {};
}

// The narrowest sums and divisions that stay exact for the kernel (see divideByReciprocals):
// single precision up to a whole weight of 7^4 (kernels up to 13), 32-bit sums while 255 times
// the whole weight stays below 2^31, so they convert as signed values, which vectorises.
template <std::size_t BytesPerPixel>
void blurWithFittingTypes(const Blur &b) {
    const std::uint64_t kernelWeight = (b.radius + 1) * (b.radius + 1);
    const std::uint64_t wholeWeight = kernelWeight * kernelWeight;
    if (wholeWeight <= 2401)
        blurWithScratch<BytesPerPixel, std::uint32_t, float, Division::Reciprocal>(b);
    else if (255 * wholeWeight < (std::uint64_t(1) << 31))
        blurWithScratch<BytesPerPixel, std::uint32_t, double, Division::Reciprocal>(b);
    else if (wholeWeight < (std::uint64_t(1) << 32))
        blurWithScratch<BytesPerPixel, std::uint64_t, double, Division::Reciprocal>(b);
    else
        blurWithScratch<BytesPerPixel, std::uint64_t, double, Division::Integer>(b);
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

    const Blur b{src, dst, shape.width, shape.height, (kernelSize - 1) / 2};
    if (grayscale)
        blurWithFittingTypes<1>(b);
    else
        blurWithFittingTypes<4>(b);
    return true;
}

}  // namespace ktimaging
