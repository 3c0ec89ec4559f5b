/*
 * Checks that four bytes a pixel become three, the first dropped, and that bad arguments are
 * refused.
 */
#include "imaging/ktimageconvert.h"

#include <vector>

#include <gtest/gtest.h>

TEST(KTImageConvert, DropsTheFirstByteOfEachPixel) {
    const std::vector<std::uint8_t> source = {9, 200, 100, 50, 8, 1, 2, 3};
    // Two pixels of three bytes each.
    std::vector<std::uint8_t> destination(6);
    ASSERT_TRUE(ktimaging::convertXRGBToRGBBitmap(source.data(), destination.data(), 2, 1));
    EXPECT_EQ(destination, (std::vector<std::uint8_t>{200, 100, 50, 1, 2, 3}));

    // A null source and a zero width each return false.
    EXPECT_FALSE(ktimaging::convertXRGBToRGBBitmap(nullptr, destination.data(), 2, 1));
    EXPECT_FALSE(ktimaging::convertXRGBToRGBBitmap(source.data(), destination.data(), 0, 1));
}
