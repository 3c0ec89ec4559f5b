/*
 * Draws a small picture onto a blue canvas and checks both the resulting pixels and the painter's
 * state afterwards. Each case gives the painter settings of its own and passes an operation and a
 * fraction to drawInRect(); the settings must read back unchanged, and the pixels show which ones
 * took effect. The picture's clear corner tells the composition modes apart, and its red part
 * shows the opacity.
 */
#include "foundation/ktmultiresolutionimage.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A 4 × 4 point picture at one pixel per point: opaque red with a clear top-left pixel.
KTMultiResolutionImage picture() {
    QImage bitmap(4, 4, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::red);
    bitmap.setPixelColor(0, 0, Qt::transparent);
    KTMultiResolutionImage image(QSizeF(4, 4));
    image.addRepresentation(bitmap);
    return image;
}

}  // namespace

// Drawing sets the operation, the opacity and smooth scaling only for the picture: the painter
// goes on as it was, whatever it was.
TEST(KTMultiResolutionImage, DrawsWithItsOwnSettingsAndLeavesThePainterAsItWas) {
    using Mode = QPainter::CompositionMode;
    struct Case {
        Mode painterMode;
        qreal painterOpacity;
        bool painterSmooth;
        Mode operation;
        qreal fraction;
        QColor clearPixel;  // what the picture's clear pixel leaves on blue
        QColor redPixel;
    } cases[] = {
        {Mode::CompositionMode_SourceOver, 1, false, Mode::CompositionMode_SourceOver, 1, Qt::blue,
         Qt::red},
        {Mode::CompositionMode_SourceOver, 1, true, Mode::CompositionMode_Source, 1,
         Qt::transparent, Qt::red},
        {Mode::CompositionMode_Source, 0.5, false, Mode::CompositionMode_SourceOver, 1, Qt::blue,
         QColor(128, 0, 127)},
        {Mode::CompositionMode_SourceOver, 1, false, Mode::CompositionMode_SourceOver, 0.5,
         Qt::blue, QColor(128, 0, 127)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "painter mode " << c.painterMode << " opacity " << c.painterOpacity
                     << " operation " << c.operation << " fraction " << c.fraction);
        // The canvas is twice as wide as the target, so pixel (6, 2) lies outside it and must stay
        // blue, even when the operation is Source.
        QImage canvas(8, 4, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::blue);
        QPainter painter(&canvas);
        painter.setCompositionMode(c.painterMode);
        painter.setOpacity(c.painterOpacity);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, c.painterSmooth);
        picture().drawInRect(painter, QRectF(0, 0, 4, 4), c.operation, c.fraction, true);
        // The state is read while the painter is still active, since end() closes it.
        EXPECT_EQ(painter.compositionMode(), c.painterMode);
        EXPECT_EQ(painter.opacity(), c.painterOpacity);
        EXPECT_EQ(painter.testRenderHint(QPainter::SmoothPixmapTransform), c.painterSmooth);
        painter.end();
        EXPECT_EQ(canvas.pixelColor(0, 0), c.clearPixel);
        const QColor red = canvas.pixelColor(2, 2);
        // A difference of one is allowed for rounding in eight-bit premultiplied blending.
        EXPECT_NEAR(red.red(), c.redPixel.red(), 1);
        EXPECT_NEAR(red.blue(), c.redPixel.blue(), 1);
        EXPECT_EQ(canvas.pixelColor(6, 2), QColor(Qt::blue));
    }
}
