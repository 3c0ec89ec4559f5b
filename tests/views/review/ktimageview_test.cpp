/*
 * Checks how KTImageView places and paints a picture: the rectangle it computes, the extras drawn
 * around or under the picture, and the hand-over of pictures from another thread. The drawing
 * tests render the view onto a transparent canvas and read single pixels, so an alpha of 0 means
 * that nothing was painted there. The expected coordinates follow from the view size, the scaling
 * value and the shadow margins, so a change to any of these moves the pixels to look at.
 */
#include "views/review/ktimageview.h"

#include <atomic>
#include <cmath>

#include <QColor>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include "support/testutils.h"

namespace {

// Pass a format with an alpha channel for a transparent colour; the default RGB32 has none and
// would make the picture opaque.
QImage filledImage(int width, int height, QColor colour,
                   QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

// Whether the pixel is the grey `level`, give or take the rounding of colour components.
bool isGrey(QRgb pixel, int level) {
    // Only red is compared with the level, within 1; green and blue must equal red exactly, so a
    // slight tint fails.
    return qAlpha(pixel) == 255 && std::abs(qRed(pixel) - level) <= 1 &&
           qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel);
}

// The view drawn on a transparent canvas, without any window background.
QImage rendered(KTImageView &view) {
    // The canvas takes the view's size, so callers resize the view first. Leaving
    // DrawWindowBackground out of the flags keeps unpainted pixels transparent.
    QImage canvas(view.size(), QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    view.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    return canvas;
}

}  // namespace

// Later tests build on these starting values: the one for hard pixel edges never sets the scaling
// and counts on 3 to enlarge its picture.
TEST(KTImageView, StartsWithTheDocumentedOptions) {
    KTImageView view;
    EXPECT_EQ(view.imageScaling(), 3u);
    EXPECT_TRUE(view.shouldAntialias());
    EXPECT_EQ(view.interpolationQuality(), 0);
    EXPECT_FALSE(view.shouldDrawBackground());
    EXPECT_FALSE(view.shouldDrawBorder());
    EXPECT_FALSE(view.shouldDrawShadow());
    EXPECT_FALSE(view.shouldFrameImage());
    EXPECT_TRUE(view.image().isNull());
}

TEST(KTImageView, ImageRectFitsCentresAndLandsOnPixels) {
    struct Case {
        const char *name;
        QSize view;
        QSize image;
        unsigned scaling;
        bool shadow;
        QRectF expected;
    };
    // Scaling 0 only shrinks, 3 also enlarges, and both keep the proportions. For 100 × 50 in 400
    // × 400 with 3 the factor is min(4, 8) = 4, giving 400 × 200 with (400 - 200) / 2 = 100 above.
    // For 101 × 51 with 0 the corner would be at 149.5, 174.5 and moves to 150, 175 without a
    // change of size.
    const Case cases[] = {
        {"small, down only: own size", {400, 400}, {100, 50}, 0, false, {150, 175, 100, 50}},
        {"small, up or down: fills the width", {400, 400}, {100, 50}, 3, false, {0, 100, 400, 200}},
        {"tall, up or down: fills the height", {400, 200}, {50, 100}, 3, false, {150, 0, 100, 200}},
        {"large, down only: fitted", {200, 200}, {800, 400}, 0, false, {0, 50, 200, 100}},
        {"any other scaling fills the area", {400, 300}, {100, 50}, 1, false, {0, 0, 400, 300}},
        {"no picture: the area", {120, 80}, {0, 0}, 3, false, {0, 0, 120, 80}},
        // The centre falls on half pixels; every edge moves to the nearest whole one.
        {"odd sizes", {400, 400}, {101, 51}, 0, false, {150, 175, 101, 51}},
        // The shadow leaves 3 points at the sides, 1 above and 5 below.
        {"shadow area", {200, 200}, {10, 10}, 1, true, {3, 1, 194, 194}},
        {"shadow, fitted", {206, 106}, {400, 100}, 3, true, {3, 1 + 25, 200, 50}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KTImageView view;
        view.resize(c.view);
        view.setImageScaling(c.scaling);
        view.setShouldDrawShadow(c.shadow);
        if (!c.image.isEmpty())
            view.setImage(filledImage(c.image.width(), c.image.height(), Qt::red));
        EXPECT_EQ(view.imageRect(), c.expected);
    }
}

TEST(KTImageView, ImageFitSizeMakesRoomForTheShadow) {
    KTImageView view;
    view.resize(200, 200);
    EXPECT_EQ(view.imageFitSize(), QSizeF(200, 200));
    view.setShouldDrawShadow(true);
    // Three points at each side make 200 - 6 = 194 across, and 1 above with 5 below give the same
    // 194 down.
    EXPECT_EQ(view.imageFitSize(), QSizeF(194, 194));
}

TEST(KTImageView, TransparentPicturesShowTheCheckerboardOnlyUnderThePicture) {
    KTImageView view;
    view.resize(100, 100);
    view.setImageScaling(0);
    view.setImage(filledImage(20, 10, Qt::transparent, QImage::Format_ARGB32));
    // An assertion, because the pixel loops below are only meaningful if the picture covers
    // exactly columns 40 to 59 and rows 45 to 54.
    ASSERT_EQ(view.imageRect(), QRectF(40, 45, 20, 10));

    QImage canvas = rendered(view);
    EXPECT_EQ(qAlpha(canvas.pixel(10, 10)), 0) << "outside the picture nothing is drawn";
    QSet<QRgb> underPicture;
    for (int y = 45; y < 55; ++y)
        for (int x = 40; x < 60; ++x) underPicture.insert(canvas.pixel(x, y));
    EXPECT_EQ(underPicture.size(), 2) << "two shades of the board";
    for (QRgb pixel : underPicture) EXPECT_EQ(qAlpha(pixel), 255);

    // With the background the board gives way to grey 0.14 all over.
    view.setShouldDrawBackground(true);
    // 0.14 × 255 is 35.7, rounded to 36. The transparent picture lets the same grey through at its
    // centre, so no board is left there.
    canvas = rendered(view);
    EXPECT_EQ(QColor(canvas.pixel(10, 10)), QColor(36, 36, 36));
    EXPECT_EQ(QColor(canvas.pixel(50, 50)), QColor(36, 36, 36));

    // An opaque picture gets no board.
    view.setShouldDrawBackground(false);
    view.setImage(filledImage(20, 10, QColor(10, 200, 30)));
    canvas = rendered(view);
    EXPECT_EQ(QColor(canvas.pixel(50, 50)), QColor(10, 200, 30));
}

TEST(KTImageView, WithoutInterpolationTinyPicturesKeepHardPixelEdges) {
    QImage twoPixels(2, 1, QImage::Format_RGB32);
    twoPixels.setPixel(0, 0, qRgb(255, 0, 0));
    twoPixels.setPixel(1, 0, qRgb(0, 0, 255));
    KTImageView view;
    // Two pixels fitted into 64 × 32 become 32 × 32 blocks, so the colour edge runs between
    // columns 31 and 32, the two that are read.
    view.resize(64, 32);
    view.setImage(twoPixels);

    view.setShouldAntialias(false);
    view.setInterpolationQuality(KTImageView::InterpolationNone);
    QImage canvas = rendered(view);
    EXPECT_EQ(QColor(canvas.pixel(31, 16)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(canvas.pixel(32, 16)), QColor(0, 0, 255));

    // The default interpolation blends across the edge: the test above would notice its loss.
    view.setInterpolationQuality(KTImageView::InterpolationDefault);
    canvas = rendered(view);
    EXPECT_NE(QColor(canvas.pixel(31, 16)), QColor(255, 0, 0));
}

TEST(KTImageView, BorderFrameAndShadowDrawWhereTheyBelong) {
    KTImageView view;
    view.resize(100, 100);
    view.setImageScaling(0);
    view.setImage(filledImage(50, 50, Qt::black));

    view.setShouldDrawBorder(true);
    QImage canvas = rendered(view);
    // RGB 0.15 along every edge.
    EXPECT_TRUE(isGrey(canvas.pixel(50, 0), 38));
    EXPECT_TRUE(isGrey(canvas.pixel(99, 50), 38));
    EXPECT_EQ(qAlpha(canvas.pixel(1, 1)), 0);

    view.setShouldDrawBorder(false);
    view.setShouldFrameImage(true);
    canvas = rendered(view);
    // White at 0.17 over black along the picture's edge, the picture itself inside.
    EXPECT_TRUE(isGrey(canvas.pixel(50, 25), 43));
    EXPECT_TRUE(isGrey(canvas.pixel(74, 50), 43));
    EXPECT_EQ(QColor(canvas.pixel(26, 26)), QColor(Qt::black));

    view.setShouldFrameImage(false);
    view.setShouldDrawShadow(true);
    const QRectF picture = view.imageRect();
    // The shadow margins leave an area of 94 × 94 at 3, 1. Its centre is 50, 48, so the picture
    // moves up two points and covers rows 23 to 72.
    ASSERT_EQ(picture, QRectF(25, 23, 50, 50));
    canvas = rendered(view);
    // Row 74 is the second row under the picture and row 22 the first above it, yet the lower one
    // must still be darker.
    const int below = qAlpha(canvas.pixel(50, 74));
    const int above = qAlpha(canvas.pixel(50, 22));
    EXPECT_GT(below, 0);
    EXPECT_GT(below, above) << "the shadow falls downwards";
    EXPECT_LT(below, 128) << "a light shadow, not a black band";
    EXPECT_EQ(qAlpha(canvas.pixel(50, 90)), 0);
    EXPECT_EQ(qAlpha(canvas.pixel(10, 10)), 0);
}

TEST(KTImageView, PicturesHandedOverByAWorkerAreShownWhole) {
    KTImageView view;
    view.resize(40, 40);
    view.show();
    // More than 256, so the red and blue values wrap round once; the last index, 299, gives 299 %
    // 256 = 43 and thus the colour 43, 0, 212.
    constexpr int kPictures = 300;
    std::atomic<bool> done = false;
    QThread *worker = QThread::create([&view, &done] {
        for (int index = 0; index < kPictures; ++index) {
            // Each picture is one colour throughout, so a torn one would show two.
            view.setImage(filledImage(16, 16, QColor(index % 256, 0, 255 - index % 256)));
        }
        done = true;
    });
    worker->start();
    while (!done) {
        const QImage seen = view.image();
        if (!seen.isNull()) {
            const QRgb first = seen.pixel(0, 0);
            ASSERT_EQ(seen.pixel(15, 15), first);
        }
        const QImage canvas = rendered(view);
        // The enlarged square picture fills the view, so opposite corners must agree if one paint
        // uses a single picture throughout. Before the first picture both are transparent and
        // agree as well.
        ASSERT_EQ(canvas.pixel(2, 2), canvas.pixel(37, 37));
    }
    worker->wait();
    delete worker;
    const QColor last((kPictures - 1) % 256, 0, 255 - (kPictures - 1) % 256);
    // The stored picture can be read as soon as the worker has ended, without waiting for a
    // repaint.
    EXPECT_EQ(QColor(view.image().pixel(0, 0)), last);
    // The repaint asked from the worker arrives through the event loop.
    EXPECT_TRUE(
        testutils::waitUntil([&] { return QColor(view.grab().toImage().pixel(20, 20)) == last; }));
}
