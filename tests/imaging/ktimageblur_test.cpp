#include "imaging/ktimageblur.h"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes randomBytes(std::size_t length, unsigned seed) {
    Bytes bytes(length);
    for (std::uint8_t &byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = std::uint8_t(seed >> 16);
    }
    return bytes;
}

Bytes blurred(const Bytes &source, bool grayscale, std::uint32_t kernel, double width,
              double height) {
    Bytes destination(source.size(), 0xaa);
    EXPECT_TRUE(ktimaging::blurImageBitmap(source.data(), destination.data(), grayscale, kernel,
                                           width, height));
    return destination;
}

// The blur as its contract states it: every weight summed one by one, exact integer sums.
Bytes reference(const Bytes &source, bool grayscale, long kernel, long w, long h) {
    const long r = (kernel - 1) / 2;
    const long bpp = grayscale ? 1 : 4;
    Bytes out(source.size());
    for (long y = 0; y < h; ++y) {
        for (long x = 0; x < w; ++x) {
            for (long c = 0; c < bpp; ++c) {
                const std::size_t at = std::size_t((y * w + x) * bpp + c);
                if (!grayscale && c == 0) {
                    out[at] = source[at];
                    continue;
                }
                std::uint64_t sum = 0, total = 0;
                for (long yy = std::max(0L, y - r); yy <= std::min(h - 1, y + r); ++yy) {
                    for (long xx = std::max(0L, x - r); xx <= std::min(w - 1, x + r); ++xx) {
                        const std::uint64_t weight = std::uint64_t((r + 1 - std::labs(xx - x)) *
                                                                   (r + 1 - std::labs(yy - y)));
                        sum += weight * source[std::size_t((yy * w + xx) * bpp + c)];
                        total += weight;
                    }
                }
                out[at] = std::uint8_t((sum + total / 2) / total);
            }
        }
    }
    return out;
}

}  // namespace

TEST(KTImageBlur, TentWeightsTruncatedAtTheEdges) {
    struct Case {
        const char *name;
        Bytes source;
        std::uint32_t kernel;
        double width;
        double height;
        Bytes expected;
    };
    const Case cases[] = {
        // Weights 1, 2, 1; the ends only see two of them: (0·2 + 90)/3, (0 + 180 + 180)/4, …
        {"row of three", {0, 90, 180}, 3, 3, 1, {30, 90, 150}},
        // An impulse of 255: the centre keeps 4/16 (63.75), an edge 2/12 (42.5, halves up), a
        // corner 1/9 (28.3).
        {"impulse", {0, 0, 0, 0, 255, 0, 0, 0, 0}, 3, 3, 3, {28, 43, 28, 43, 64, 43, 28, 43, 28}},
        // A kernel larger than the image still gives a uniform image back unchanged.
        {"uniform under a wide kernel", Bytes(20, 77), 9, 5, 4, Bytes(20, 77)},
        // Fractional sizes are truncated: the 3.9 × 1.5 bitmap is the row of three.
        {"size truncated", {0, 90, 180}, 3, 3.9, 1.5, {30, 90, 150}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(blurred(c.source, true, c.kernel, c.width, c.height), c.expected);
    }
}

TEST(KTImageBlur, ColourBlursRGBAndKeepsX) {
    const Bytes source = {7, 0, 255, 180, 11, 90, 255, 90, 13, 180, 255, 0};
    const Bytes expected = {7, 30, 255, 150, 11, 90, 255, 90, 13, 150, 255, 30};
    EXPECT_EQ(blurred(source, false, 3, 3, 1), expected);
}

TEST(KTImageBlur, KernelOfOneCopies) {
    const Bytes source = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(blurred(source, false, 1, 2, 2), source);
    EXPECT_EQ(blurred(source, true, 1, 4, 4), source);
}

TEST(KTImageBlur, RejectsBadArguments) {
    Bytes source(16, 1), destination(16);
    EXPECT_FALSE(ktimaging::blurImageBitmap(source.data(), destination.data(), true, 4, 4, 4));
    EXPECT_FALSE(ktimaging::blurImageBitmap(source.data(), destination.data(), true, 0, 4, 4));
    EXPECT_FALSE(ktimaging::blurImageBitmap(source.data(), destination.data(), true,
                                            kMaximumBlurKernelSize + 2, 4, 4));
    EXPECT_FALSE(ktimaging::blurImageBitmap(source.data(), destination.data(), true, 3, 0.5, 4));
    EXPECT_FALSE(ktimaging::blurImageBitmap(nullptr, destination.data(), true, 3, 4, 4));
}

// The running sums must give exactly what the tent weights give summed one by one, for every
// kernel, at the edges and with kernels wider than the bitmap.
TEST(KTImageBlur, MatchesTheWeightedMeanSummedPixelByPixel) {
    struct Case {
        long width, height;
        std::uint32_t kernel;
    };
    // Kernels up to 509 keep the whole weight below 2^32; from 511 the means are divided as
    // 64-bit integers. Widths that are no multiple of a vector's lanes and single rows, columns
    // and pixels leave the fast paths ragged ends.
    const Case cases[] = {{48, 48, 11}, {48, 48, 3},  {7, 5, 5},     {1, 9, 3},
                          {6, 4, 15},   {13, 2, 9},   {9, 7, 601},   {17, 1, 5},
                          {1, 1, 3},    {33, 3, 7},   {31, 29, 509}, {23, 19, 511},
                          {5, 3, 4097}, {1, 1, 4097}, {48, 48, 13},  {48, 48, 21}};
    unsigned seed = 12345;
    for (const bool grayscale : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " kernel " << c.kernel
                                            << (grayscale ? " grey" : " colour"));
            const Bytes source =
                randomBytes(std::size_t(c.width * c.height * (grayscale ? 1 : 4)), seed++);
            EXPECT_EQ(blurred(source, grayscale, c.kernel, double(c.width), double(c.height)),
                      reference(source, grayscale, c.kernel, c.width, c.height));
        }
    }
}

// Means that fall exactly on a half go up, and those just below or above one stay on their
// side: tiny bitmaps cut the kernel to many different weights, and random levels land on
// every remainder of them.
TEST(KTImageBlur, RoundsMeansOnAndNearHalvesLikeIntegers) {
    unsigned seed = 777;
    for (const long kernel : {3, 5, 7, 9, 11, 13, 15, 21}) {
        for (const long width : {2, 3, 4, 6}) {
            SCOPED_TRACE(testing::Message() << "kernel " << kernel << " width " << width);
            int mismatches = 0;
            for (int round = 0; round < 400; ++round) {
                const Bytes source = randomBytes(std::size_t(width * 3), seed++);
                if (blurred(source, true, std::uint32_t(kernel), double(width), 3) !=
                    reference(source, true, kernel, width, 3))
                    ++mismatches;
            }
            EXPECT_EQ(mismatches, 0);
        }
    }
}

// A white bitmap at least as large as the kernel puts the largest possible sum under the
// centre pixels: 255 · (r + 1)^4. Any sum that wraps shows as a level other than 255.
TEST(KTImageBlur, WhiteStaysWhiteUnderTheLargestSums) {
    struct Case {
        bool grayscale;
        std::uint32_t kernel;
        long side;
    };
    // 255 · 53^4 stays below 2^31, 255 · 54^4 does not; 255 · 64^4 still fits 32 bits, 255 ·
    // 65^4 no longer does; 256^4 passes 2^32 on its own. A whole weight of 7^4 = 2401 still
    // leaves single-precision reciprocals exact, 8^4 no longer.
    const Case cases[] = {{false, 13, 13},  {true, 15, 16},    {false, 105, 105}, {true, 107, 108},
                          {true, 127, 127}, {false, 129, 131}, {true, 509, 509},  {true, 511, 512}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "kernel " << c.kernel << (c.grayscale ? " grey" : " colour"));
        const Bytes white(std::size_t(c.side * c.side * (c.grayscale ? 1 : 4)), 255);
        EXPECT_EQ(blurred(white, c.grayscale, c.kernel, double(c.side), double(c.side)), white);
    }
}

// The hash generator blurs on many threads at once; each call must see only its own pixels,
// whatever shapes and kernels the other threads use meanwhile.
TEST(KTImageBlur, ConcurrentCallsGiveTheSameResults) {
    struct Job {
        bool grayscale;
        std::uint32_t kernel;
        long width, height;
        Bytes source, expected;
    };
    std::vector<Job> jobs = {{false, 5, 48, 48, {}, {}},
                             {true, 11, 64, 40, {}, {}},
                             {false, 31, 9, 70, {}, {}},
                             {true, 3, 200, 3, {}, {}}};
    unsigned seed = 99;
    for (Job &job : jobs) {
        job.source =
            randomBytes(std::size_t(job.width * job.height * (job.grayscale ? 1 : 4)), seed++);
        job.expected =
            blurred(job.source, job.grayscale, job.kernel, double(job.width), double(job.height));
    }
    std::vector<int> mismatches(jobs.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        threads.emplace_back([&jobs, &mismatches, j] {
            const Job &job = jobs[j];
            Bytes destination(job.source.size());
            for (int round = 0; round < 200; ++round) {
                if (!ktimaging::blurImageBitmap(job.source.data(), destination.data(),
                                                job.grayscale, job.kernel, double(job.width),
                                                double(job.height)) ||
                    destination != job.expected)
                    ++mismatches[j];
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(jobs.size(), 0));
}
