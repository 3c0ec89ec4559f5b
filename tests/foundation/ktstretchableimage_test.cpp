/*
 * Checks that a picture cut by insets into four corners, four edges and a centre is put together
 * again at another size. frame() builds a picture whose parts differ in colour, drawn() paints it
 * on a yellow 60 × 40 canvas, and the tests sample single pixels to see which part landed where.
 * Yellow is not used in the frame, so a yellow pixel means that nothing was drawn there. Further
 * tests cover a missing centre, flipping, insets that leave no room, and the choice of bitmap by
 * pixel density.
 */
#include "foundation/ktstretchableimage.h"

#include <QPainter>

#include <gtest/gtest.h>

#include "foundation/ktimageutils.h"

namespace {

const QColor kTop(Qt::red), kBottom(Qt::blue), kEdge(Qt::green), kCentre(Qt::white),
    kBelow(Qt::yellow);

// A 30 × 20 frame with 5-point insets: red top corners, blue bottom corners, green edges and
// a white centre, at `ratio` pixels per point.
KTStretchableImage frame(qreal ratio = 1) {
    // The size is in pixels, 30 × 20 at ratio 1 and 60 × 40 at ratio 2. Setting the device pixel
    // ratio before the painter starts lets the same point coordinates serve both.
    QImage bitmap((QSizeF(30, 20) * ratio).toSize(), QImage::Format_ARGB32);
    bitmap.setDevicePixelRatio(ratio);
    QPainter painter(&bitmap);
    // The order matters: green covers the whole picture, white then covers the middle, and the
    // corner squares last replace the ends of the edges.
    painter.fillRect(QRectF(0, 0, 30, 20), kEdge);
    painter.fillRect(QRectF(5, 5, 20, 10), kCentre);
    for (const qreal x : {0, 25}) {
        painter.fillRect(QRectF(x, 0, 5, 5), kTop);
        painter.fillRect(QRectF(x, 15, 5, 5), kBottom);
    }
    painter.end();
    KTMultiResolutionImage image(QSizeF(30, 20));
    image.addRepresentation(bitmap);
    return ktfoundation::stretchableImageWithInsets(image, QMarginsF(5, 5, 5, 5));
}

QImage canvas() {
    QImage image(60, 40, QImage::Format_ARGB32);
    image.fill(kBelow);
    return image;
}

// Accepts a callable taking a QPainter & and returns the canvas it painted on, at one pixel per
// point.
template <typename Draw>
QImage drawn(Draw draw) {
    QImage image = canvas();
    QPainter painter(&image);
    draw(painter);
    return image;
}

TEST(KTStretchableImageTest, CornersKeepTheirSizeAndTheRestStretches) {
    const KTStretchableImage image = frame();
    const QImage out = drawn([&](QPainter &p) {
        image.drawInRect(p, QRectF(0, 0, 60, 40), QPainter::CompositionMode_SourceOver, 1, true);
    });
    // The corners stay 5 × 5 although the target is twice as large. (6, 2) lies just past the
    // corner and would be red if corners were scaled to 10 × 10; (54, 34) is the last centre pixel
    // before the right and bottom edges begin at 55 and 35.
    const struct {
        QPoint point;
        QColor colour;
    } samples[] = {
        {{2, 2}, kTop},    {{57, 2}, kTop},     {{2, 37}, kBottom},  {{57, 37}, kBottom},
        {{6, 2}, kEdge},   {{30, 2}, kEdge},    {{2, 20}, kEdge},    {{57, 20}, kEdge},
        {{30, 37}, kEdge}, {{30, 20}, kCentre}, {{54, 34}, kCentre},
    };
    for (const auto &s : samples) {
        SCOPED_TRACE(testing::Message() << s.point.x() << "," << s.point.y());
        EXPECT_EQ(out.pixelColor(s.point), s.colour);
    }
}

TEST(KTStretchableImageTest, WithoutACentreWhatLiesBelowShowsThrough) {
    KTStretchableImage image = frame();
    const KTStretchableImage original = image;
    // An image without representations draws nothing, so the centre stays open while the edges are
    // still drawn.
    image.setCenterFill(KTMultiResolutionImage());
    const QImage out = drawn([&](QPainter &p) {
        image.drawInRect(p, QRectF(0, 0, 60, 40), QPainter::CompositionMode_SourceOver, 1, true);
    });
    EXPECT_EQ(out.pixelColor(30, 20), kBelow);
    EXPECT_EQ(out.pixelColor(30, 2), kEdge);
    // The copy taken before still has its centre.
    EXPECT_FALSE(original.centerFill().representations().isEmpty());
}

TEST(KTStretchableImageTest, SourceRectanglesAreIgnoredAndOnlyRespectingFlippingIsUpright) {
    const KTStretchableImage image = frame();
    const KTMultiResolutionImage &asImage = image;
    const QRectF all(0, 0, 60, 40), corner(0, 0, 5, 5);
    const auto mode = QPainter::CompositionMode_SourceOver;
    const QImage upright =
        drawn([&](QPainter &p) { asImage.drawInRect(p, all, QRectF(), mode, 1, true); });
    // The corner rectangle covers only red pixels. If it were honoured the whole canvas would turn
    // red, so equality with `upright` shows that it is ignored.
    EXPECT_EQ(drawn([&](QPainter &p) { asImage.drawInRect(p, all, corner, mode, 1, true); }),
              upright);

    // Not respecting flipping in Qt's y-down painter turns the picture over, source rectangle
    // or not.
    const QImage unflipped =
        drawn([&](QPainter &p) { asImage.drawInRect(p, all, corner, mode, 1); });
    EXPECT_EQ(unflipped.pixelColor(2, 2), kBottom);
    EXPECT_EQ(unflipped.pixelColor(2, 37), kTop);
    EXPECT_EQ(unflipped, upright.mirrored(false, true));

    // In a painter whose y axis points up, it is upright either way.
    const QImage yUp = drawn([&](QPainter &p) {
        // Together the two calls map y to 40 - y, so y = 0 lies at the bottom of the canvas.
        p.translate(0, 40);
        p.scale(1, -1);
        asImage.drawInRect(p, all, corner, mode, 1);
    });
    EXPECT_EQ(yUp, upright);

    // At a point: the image's own size there, as if unflipped.
    const QImage atPoint =
        drawn([&](QPainter &p) { asImage.drawAtPoint(p, QPointF(10, 10), corner, mode, 1); });
    EXPECT_EQ(atPoint.pixelColor(12, 12), kBottom);
    EXPECT_EQ(atPoint.pixelColor(12, 27), kTop);
    EXPECT_EQ(atPoint.pixelColor(41, 12), kBelow);
}

TEST(KTStretchableImageTest, InsetsLargerThanThePictureLeaveEmptyParts) {
    // Insets of 15 on a 30 × 20 picture leave no room between the corners: the edges and the
    // centre have no size and no pixels, and drawing shows only the corners.
    QImage bitmap(30, 20, QImage::Format_ARGB32);
    bitmap.fill(kEdge);
    KTMultiResolutionImage picture(QSizeF(30, 20));
    picture.addRepresentation(bitmap);
    const KTStretchableImage image =
        ktfoundation::stretchableImageWithInsets(picture, QMarginsF(15, 15, 15, 15));
    const struct {
        const char *name;
        const KTMultiResolutionImage &part;
    } empty[] = {
        {"top edge", image.topEdgeFill()},       {"left edge", image.leftEdgeFill()},
        {"centre", image.centerFill()},          {"right edge", image.rightEdgeFill()},
        {"bottom edge", image.bottomEdgeFill()},
    };
    for (const auto &e : empty) {
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(e.part.size().isEmpty());
        EXPECT_TRUE(e.part.representations().isEmpty());
    }
    // Only the parts between the corners vanish; the corners keep their pixels.
    EXPECT_FALSE(image.topLeftCorner().representations().isEmpty());

    const QImage out = drawn([&](QPainter &p) {
        image.drawInRect(p, QRectF(0, 0, 60, 40), QPainter::CompositionMode_SourceOver, 1, true);
    });
    // On the wider canvas the corners reach 15 points in from each side, so (5, 5) and (55, 35)
    // are covered, while x from 15 to 45 and y from 15 to 25 stay yellow.
    EXPECT_EQ(out.pixelColor(5, 5), kEdge);
    EXPECT_EQ(out.pixelColor(55, 35), kEdge);
    EXPECT_EQ(out.pixelColor(30, 20), kBelow);
    EXPECT_EQ(out.pixelColor(30, 2), kBelow);
}

TEST(KTStretchableImageTest, DrawsTheRepresentationOfTheDevicesDensity) {
    // A 1× frame and a 2× one whose top corners differ in colour.
    KTStretchableImage image = frame(1);
    KTStretchableImage sharp = frame(2);
    // The corner is changed as a separate value and must be set again on the image to take effect.
    // Black occurs nowhere else, so it shows that the 2× bitmap was chosen.
    KTMultiResolutionImage topLeft = image.topLeftCorner();
    QImage dense = sharp.topLeftCorner().representations().value(0);
    dense.fill(Qt::black);
    topLeft.addRepresentation(dense);
    image.setTopLeftCorner(topLeft);

    QImage retina(120, 80, QImage::Format_ARGB32);
    retina.setDevicePixelRatio(2);
    retina.fill(kBelow);
    QPainter painter(&retina);
    image.drawInRect(painter, QRectF(0, 0, 60, 40), QPainter::CompositionMode_SourceOver, 1, true);
    painter.end();
    // Pixel (4, 4) at ratio 2 is the point (2, 2), the same spot that is sampled at ratio 1 below.
    EXPECT_EQ(retina.pixelColor(4, 4), QColor(Qt::black));
    EXPECT_EQ(drawn([&](QPainter &p) {
                  image.drawInRect(p, QRectF(0, 0, 60, 40), QPainter::CompositionMode_SourceOver, 1,
                                   true);
              }).pixelColor(2, 2),
              kTop);
}

}  // namespace
