#include "imaging/ktimageequalize.h"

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
