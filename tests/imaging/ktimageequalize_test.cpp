#include "imaging/ktimageequalize.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes equalized(const Bytes &source, bool grayscale, double width, double height) {
    Bytes destination(source.size(), 0xaa);
    EXPECT_TRUE(ktimaging::equalizeImageBitmap(source.data(), destination.data(), grayscale, width,
                                               height));
    return destination;
}

}  // namespace

TEST(KTImageEqualize, SpreadsLevelsOverTheWholeRange) {
    struct Case {
        const char *name;
        Bytes source;
        bool grayscale;
        double width;
        double height;
        Bytes expected;
    };
    const Case cases[] = {
        // cdf 2, 3, 4 with cdfMin 2: (0, 1, 2) × 255 / 2 → 0, 127.5 (halves up), 255.
        {"three levels", {10, 10, 20, 30}, true, 2, 2, {0, 0, 128, 255}},
        {"one level is kept", Bytes(6, 99), true, 3, 2, Bytes(6, 99)},
        // R and B are spread separately (B reversed), G has one level, X is kept.
        {"colour channels apart",
         {1, 5, 9, 200, 2, 6, 9, 100},
         false,
         2,
         1,
         {1, 0, 9, 255, 2, 255, 9, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(equalized(c.source, c.grayscale, c.width, c.height), c.expected);
    }
}

TEST(KTImageEqualize, RejectsBadArguments) {
    Bytes source(4, 1), destination(4);
    EXPECT_FALSE(ktimaging::equalizeImageBitmap(nullptr, destination.data(), true, 2, 2));
    EXPECT_FALSE(ktimaging::equalizeImageBitmap(source.data(), destination.data(), true, 2, 0));
}

// Each channel equalized on its own exactly as the contract states it, with integer rounding,
// over shapes from a single pixel to wide bitmaps, with all levels present or only a few.
TEST(KTImageEqualize, MatchesTheLevelMapComputedChannelByChannel) {
    const auto reference = [](const Bytes &source, bool grayscale, std::size_t pixels) {
        const std::size_t bpp = grayscale ? 1 : 4;
        Bytes out(source);
        for (std::size_t c = grayscale ? 0 : 1; c < bpp; ++c) {
            std::uint64_t counts[256] = {};
            for (std::size_t i = 0; i < pixels; ++i) ++counts[source[i * bpp + c]];
            std::uint64_t cdf[256], cdfMin = 0;
            std::uint64_t running = 0;
            for (int level = 0; level < 256; ++level) {
                running += counts[level];
                cdf[level] = running;
                if (cdfMin == 0) cdfMin = running;
            }
            if (cdfMin == pixels) continue;
            const std::uint64_t spread = pixels - cdfMin;
            for (std::size_t i = 0; i < pixels; ++i) {
                const std::uint64_t scaled = (cdf[source[i * bpp + c]] - cdfMin) * 255;
                out[i * bpp + c] = std::uint8_t((2 * scaled + spread) / (2 * spread));
            }
        }
        return out;
    };
    struct Case {
        std::size_t width, height;
        int levels;  // how many distinct levels the random bytes take
    };
    const Case cases[] = {{48, 48, 256}, {48, 48, 3}, {1, 1, 256},     {1, 37, 256},
                          {37, 1, 2},    {7, 5, 256}, {640, 480, 256}, {300, 7, 17}};
    unsigned seed = 4242;
    for (const bool grayscale : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.levels
                                            << " levels" << (grayscale ? " grey" : " colour"));
            const std::size_t pixels = c.width * c.height;
            Bytes source(pixels * (grayscale ? 1 : 4));
            for (std::uint8_t &byte : source) {
                seed = seed * 1103515245u + 12345u;
                // Few levels sit in the middle of the range, so the darkest is not 0.
                byte = std::uint8_t(100 +
                                    (seed >> 16) % unsigned(c.levels) * (c.levels < 256 ? 7 : 1));
            }
            EXPECT_EQ(equalized(source, grayscale, double(c.width), double(c.height)),
                      reference(source, grayscale, pixels));
        }
    }
}
