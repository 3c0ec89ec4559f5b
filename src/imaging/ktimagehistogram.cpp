/*
 * Turns a bitmap into per-channel level shares, either as separate arrays or joined into one hash.
 * Both entry points follow the same path: one pass counts all 256 levels per channel in integers,
 * then the levels are folded into bins and divided by the pixel count. Validation sits in the
 * counting step, whose result of 0 channels means failure.
 */
#include "imaging/ktimagehistogram.h"

#include <array>

#include "imaging/ktimagemath_p.h"

namespace ktimaging {

namespace {

using LevelCounts = std::array<std::uint64_t, 256>;

// Counts the levels of each information channel (gray, or R, G, B) and returns how many
// channels were counted, or 0 for an invalid bitmap or truncation.
std::size_t countLevels(const void *bytes, bool grayscale, std::uint32_t truncateBits, double width,
                        double height, std::array<LevelCounts, 3> *counts,
                        ktimagemath::BitmapShape *shape) {
    // The limit on truncateBits has to hold before any shift by it: at 8 there is still one bin,
    // while 9 would leave none.
    if (!bytes || truncateBits > kMaximumHistogramTruncateBits) return 0;
    if (!ktimagemath::bitmapShape(grayscale, width, height, shape)) return 0;

    const auto *pixels = static_cast<const std::uint8_t *>(bytes);
    const std::size_t bpp = shape->bytesPerPixel;
    const std::size_t first = shape->firstChannel();
    const std::size_t pixelCount = shape->pixelCount();
    for (auto &channel : *counts) channel.fill(0);
    for (std::size_t i = 0; i < pixelCount; ++i) {
        // Subtracting `first` drops X from the indexes, so in colour counts[0] is red, counts[1]
        // green and counts[2] blue.
        for (std::size_t c = first; c < bpp; ++c) ++(*counts)[c - first][pixels[i * bpp + c]];
    }
    return bpp - first;
}

// Appends the bins of one channel to `out` as floats: the summed counts of each group of
// 2^truncateBits levels divided by the pixel count, in float as the hashes are stored.
void appendBins(const LevelCounts &counts, std::uint32_t truncateBits,
                const ktimagemath::BitmapShape &shape, QByteArray *out) {
    // With 5 truncate bits, 32 levels share a bin and there are 8 bins; bin 1 sums levels 32 to
    // 63.
    const std::size_t levelsPerBin = std::size_t{1} << truncateBits;
    const std::size_t bins = 256 >> truncateBits;
    const float pixelCount =
        static_cast<float>(static_cast<double>(shape.width) * static_cast<double>(shape.height));
    for (std::size_t bin = 0; bin < bins; ++bin) {
        std::uint64_t sum = 0;
        for (std::size_t level = bin * levelsPerBin; level < (bin + 1) * levelsPerBin; ++level) {
            sum += counts[level];
        }
        const float share = static_cast<float>(sum) / pixelCount;
        out->append(reinterpret_cast<const char *>(&share), sizeof share);
    }
}

}  // namespace

bool createChannelHistograms(const void *bytes, bool grayscale, std::uint32_t truncateBits,
                             QList<QByteArray> *histograms, double width, double height) {
    // Uninitialized until countLevels has passed its checks and cleared it, so it must not be read
    // when 0 comes back.
    std::array<LevelCounts, 3> counts;
    ktimagemath::BitmapShape shape;
    const std::size_t channels =
        countLevels(bytes, grayscale, truncateBits, width, height, &counts, &shape);
    if (channels == 0) return false;
    // Tested after the counting, so a call without an output still reports whether the input is
    // valid.
    if (!histograms) return true;

    QList<QByteArray> result;
    for (std::size_t c = 0; c < channels; ++c) {
        QByteArray bins;
        bins.reserve(static_cast<qsizetype>((256 >> truncateBits) * sizeof(float)));
        appendBins(counts[c], truncateBits, shape, &bins);
        result.append(bins);
    }
    *histograms = result;
    return true;
}

bool createHistogramHash(const void *bytes, bool grayscale, std::uint32_t truncateBits,
                         QByteArray *hash, double width, double height) {
    std::array<LevelCounts, 3> counts;
    ktimagemath::BitmapShape shape;
    const std::size_t channels =
        countLevels(bytes, grayscale, truncateBits, width, height, &counts, &shape);
    if (channels == 0) return false;
    if (!hash) return true;

    QByteArray result;
    // For colour with 5 truncate bits this is 3 × 8 × 4 = 96 bytes.
    result.reserve(static_cast<qsizetype>(channels * (256 >> truncateBits) * sizeof(float)));
    for (std::size_t c = 0; c < channels; ++c) appendBins(counts[c], truncateBits, shape, &result);
    *hash = result;
    return true;
}

}  // namespace ktimaging
