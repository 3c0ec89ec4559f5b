/*
 * Checks the histogram hash of 8-bit pixel buffers, gray and four bytes a pixel, against bins
 * worked out by hand. The hash comes back as raw bytes, which are read as floats and compared with
 * an expected vector. Exact comparison works because the hand-made shares are whole or binary
 * fractions; the random picture is held only to its channel sums. The last test covers refused
 * arguments.
 */
#include "imaging/ktimagehistogram.h"

#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<float> floatsOf(const QByteArray &bytes) {
    // Copied rather than cast, because a byte array promises no float alignment. Bytes beyond the
    // last whole float are dropped by the division.
    std::vector<float> values(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    std::memcpy(values.data(), bytes.constData(), values.size() * sizeof(float));
    return values;
}

// A histogram that is 0 everywhere except 1.0 in bin `hot`.
std::vector<float> onlyBin(std::size_t bins, std::size_t hot) {
    std::vector<float> values(bins, 0.0f);
    values[hot] = 1.0f;
    return values;
}

}  // namespace

TEST(KTImageHistogram, GrayBinsHoldSharesOfPixels) {
    struct Case {
        const char *name;
        std::vector<std::uint8_t> pixels;
        std::uint32_t truncateBits;
        std::vector<float> expected;
    };
    std::vector<float> quarters(256, 0.0f);
    quarters[0] = 0.5f;
    quarters[1] = 0.25f;
    quarters[255] = 0.25f;
    // Truncating drops low bits: 37 >> 4 = 2, in 256 >> 4 = 16 bins, and 8 bits leave a single
    // bin.
    const Case cases[] = {
        {"uniform 37 folded by 16", std::vector<std::uint8_t>(16, 37), 4, onlyBin(16, 2)},
        {"shares unfolded", {0, 0, 1, 255}, 0, quarters},
        {"everything in one bin", {0, 64, 128, 255}, 8, {1.0f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray hash;
        ASSERT_TRUE(ktimaging::createHistogramHash(c.pixels.data(), true, c.truncateBits, &hash, 2,
                                                   static_cast<double>(c.pixels.size()) / 2));
        EXPECT_EQ(floatsOf(hash), c.expected);
    }
}

TEST(KTImageHistogram, ColourChannelsAreRedGreenBlueWithoutX) {
    // The X byte runs from 0 to 5, so counting it would put shares of 1/6 into bins 0 to 5 instead
    // of filling one bin.
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 6; ++i)
        pixels.insert(pixels.end(), {static_cast<std::uint8_t>(i), 200, 100, 50});

    QList<QByteArray> channels;
    ASSERT_TRUE(ktimaging::createChannelHistograms(pixels.data(), false, 0, &channels, 3, 2));
    ASSERT_EQ(channels.size(), 3);
    EXPECT_EQ(floatsOf(channels[0]), onlyBin(256, 200));
    EXPECT_EQ(floatsOf(channels[1]), onlyBin(256, 100));
    EXPECT_EQ(floatsOf(channels[2]), onlyBin(256, 50));

    QByteArray hash;
    ASSERT_TRUE(ktimaging::createHistogramHash(pixels.data(), false, 0, &hash, 3, 2));
    EXPECT_EQ(hash, channels[0] + channels[1] + channels[2]);
}

TEST(KTImageHistogram, ColourHashOfFourTruncateBitsIsThreeGroupsSummingToOne) {
    // The fixed seed gives the same pixels in each run.
    std::mt19937 random(3);
    std::vector<std::uint8_t> pixels(48 * 48 * 4);
    for (auto &byte : pixels) byte = static_cast<std::uint8_t>(random() & 0xff);

    QByteArray hash;
    ASSERT_TRUE(ktimaging::createHistogramHash(pixels.data(), false, 4, &hash, 48, 48));
    const std::vector<float> bins = floatsOf(hash);
    ASSERT_EQ(bins.size(), 48u);
    for (std::size_t group = 0; group < 3; ++group) {
        double sum = 0;
        for (std::size_t i = 0; i < 16; ++i) sum += bins[group * 16 + i];
        EXPECT_NEAR(sum, 1.0, 1e-5) << "channel " << group;
    }
}

TEST(KTImageHistogram, FailureLeavesOutputUntouched) {
    const std::vector<std::uint8_t> pixels(16, 1);
    QByteArray hash("kept");
    QList<QByteArray> channels = {QByteArray("kept")};
    // 8 bits were accepted above, 9 is out of range. The bad count, null pixels and zero width
    // must fail before an output is written.
    EXPECT_FALSE(ktimaging::createHistogramHash(pixels.data(), true, 9, &hash, 4, 4));
    EXPECT_FALSE(ktimaging::createHistogramHash(nullptr, true, 4, &hash, 4, 4));
    EXPECT_FALSE(ktimaging::createChannelHistograms(pixels.data(), true, 4, &channels, 0, 4));
    EXPECT_EQ(hash, QByteArray("kept"));
    EXPECT_EQ(channels, QList<QByteArray>{QByteArray("kept")});
    // No output asked for: the calculation still answers.
    EXPECT_TRUE(ktimaging::createHistogramHash(pixels.data(), true, 4, nullptr, 4, 4));
}
