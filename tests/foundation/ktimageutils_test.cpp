/*
 * Checks image helpers that are given sizes in points but work on bitmaps measured in pixels:
 * cropping, cutting into nine pieces, tinting, and wrapping a bitmap. An image has one size in
 * points and a list of representations, each with its own pixel ratio, so the tests compare both
 * the point size and the pixel sizes of a result.
 */
#include "foundation/ktimageutils.h"

#include <gtest/gtest.h>

namespace {

// A picture of `points` at `ratio` pixels per point, transparent but for one opaque pixel per
// point square at point (2, 2), so that crops show where they were cut.
QImage marked(QSize points, qreal ratio) {
    QImage bitmap((QSizeF(points) * ratio).toSize(), QImage::Format_ARGB32);
    // QImage leaves the pixels of a new bitmap uninitialised, so they must be cleared before the
    // mark is set.
    bitmap.fill(Qt::transparent);
    // At ratio 2 the mark goes to pixel (4, 4), the upper left of the four pixels that make up the
    // point.
    bitmap.setPixelColor(QPoint(2, 2) * ratio, Qt::red);
    bitmap.setDevicePixelRatio(ratio);
    return bitmap;
}

QList<QSize> pixelSizes(const KTMultiResolutionImage &image) {
    QList<QSize> sizes;
    for (const QImage &bitmap : image.representations()) sizes.append(bitmap.size());
    return sizes;
}

TEST(KTImageUtilsTest, ACropKeepsEveryResolution) {
    KTMultiResolutionImage image(QSizeF(10, 10));
    image.addRepresentation(marked({10, 10}, 1));
    image.addRepresentation(marked({10, 10}, 2));

    // Four points from (2, 2) are pixels 2 to 5 of the first bitmap and 4 to 11 of the second,
    // hence 4 and 8 pixels a side.
    const KTMultiResolutionImage piece = ktfoundation::imageFromRect(image, QRectF(2, 2, 4, 4));
    EXPECT_EQ(piece.size(), QSizeF(4, 4));
    // An assertion, because the lines below index the list and need both entries.
    ASSERT_EQ(pixelSizes(piece), QList<QSize>({{4, 4}, {8, 8}}));
    // The marked pixel sits at the crop's origin at both densities.
    EXPECT_EQ(piece.representations()[0].pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(piece.representations()[1].pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(piece.representations()[1].devicePixelRatio(), 2);

    // A rectangle beside the picture crops nothing.
    EXPECT_TRUE(
        ktfoundation::imageFromRect(image, QRectF(20, 0, 4, 4)).representations().isEmpty());
}

TEST(KTImageUtilsTest, NinePiecesAreCutAlongTheInsets) {
    KTMultiResolutionImage image(QSizeF(30, 20));
    QImage bitmap(30, 20, QImage::Format_ARGB32);
    bitmap.fill(Qt::white);
    image.addRepresentation(bitmap);

    // Insets of 5 leave 30 - 5 - 5 = 20 by 20 - 5 - 5 = 10 points for the centre. Each edge piece
    // has one of these lengths and is 5 thick.
    const KTStretchableImage s =
        ktfoundation::stretchableImageWithInsets(image, QMarginsF(5, 5, 5, 5));
    EXPECT_EQ(s.size(), QSizeF(30, 20));
    const struct {
        const char *name;
        const KTMultiResolutionImage &part;
        QSize size;
    } cases[] = {
        {"top left", s.topLeftCorner(), {5, 5}},
        {"top edge", s.topEdgeFill(), {20, 5}},
        {"top right", s.topRightCorner(), {5, 5}},
        {"left edge", s.leftEdgeFill(), {5, 10}},
        {"centre", s.centerFill(), {20, 10}},
        {"right edge", s.rightEdgeFill(), {5, 10}},
        {"bottom left", s.bottomLeftCorner(), {5, 5}},
        {"bottom edge", s.bottomEdgeFill(), {20, 5}},
        {"bottom right", s.bottomRightCorner(), {5, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.part.size(), QSizeF(c.size));
        // The bitmap has ratio 1, so the size in pixels equals the size in points.
        EXPECT_EQ(pixelSizes(c.part), QList<QSize>({c.size}));
    }
}

TEST(KTImageUtilsTest, TintingColoursDrawnPixelsAndKeepsTheirOpacity) {
    QImage bitmap(3, 1, QImage::Format_ARGB32);
    bitmap.setPixelColor(0, 0, Qt::transparent);
    bitmap.setPixelColor(1, 0, QColor(255, 255, 255, 255));
    bitmap.setPixelColor(2, 0, QColor(255, 255, 255, 128));
    KTMultiResolutionImage image(QSizeF(3, 1));
    image.addRepresentation(bitmap);

    // The conversion lets the pixels be compared whatever format the tint returns, and value(0)
    // gives a null image if there is no representation.
    const QImage tinted = ktfoundation::tintedImageWithColor(image, QColor(0, 0, 255))
                              .representations()
                              .value(0)
                              .convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(tinted.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(tinted.pixelColor(1, 0), QColor(0, 0, 255));
    // The half-opaque pixel keeps its alpha of 128 but takes the tint in full: blue is 255, and
    // red, 255 before, is 0.
    EXPECT_EQ(tinted.pixelColor(2, 0).alpha(), 128);
    EXPECT_EQ(tinted.pixelColor(2, 0).blue(), 255);
    EXPECT_EQ(tinted.pixelColor(2, 0).red(), 0);

    // Without a colour: the plain copy.
    EXPECT_EQ(ktfoundation::tintedImageWithColor(image, QColor()).representations().value(0),
              bitmap);
}

TEST(KTImageUtilsTest, AnImageWrapsARepresentationOfPositiveSize) {
    // Qt makes a null image of a width of 0, so this has no more to wrap than the default QImage
    // below.
    EXPECT_FALSE(ktfoundation::imageWithRepresentation(QImage(0, 10, QImage::Format_ARGB32)));
    EXPECT_FALSE(ktfoundation::imageWithRepresentation(QImage()));
    const auto image = ktfoundation::imageWithRepresentation(marked({4, 2}, 2));
    ASSERT_TRUE(image.has_value());
    // 8 x 4 pixels at ratio 2 are 4 x 2 points: the size follows from the ratio, not from the
    // pixels alone.
    EXPECT_EQ(image->size(), QSizeF(4, 2));
    EXPECT_EQ(pixelSizes(*image), QList<QSize>({{8, 4}}));
}

}  // namespace
