/*
 * Renders a 20 by 20 KTStripeBadgeView into a transparent image and probes pixels on both sides of
 * the diagonal: the triangle below it takes the stripe colour, the one above stays clear, and
 * without a colour nothing is drawn.
 */
#include "controls/ktstripebadgeview.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

QImage render(KTStripeBadgeView &view) {
    view.resize(20, 20);
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

}  // namespace

TEST(KTStripeBadgeView, DrawsNothingWithoutAColour) {
    KTStripeBadgeView view;
    const QImage image = render(view);
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 20; ++y) ASSERT_EQ(image.pixelColor(x, y).alpha(), 0);
}

TEST(KTStripeBadgeView, FillsTheBottomLeftCorner) {
    KTStripeBadgeView view;
    view.setStripeColor(Qt::yellow);
    const QImage image = render(view);
    EXPECT_EQ(image.pixelColor(2, 17), QColor(Qt::yellow));
    EXPECT_EQ(image.pixelColor(17, 2).alpha(), 0);
    // The dark line runs along the diagonal, from near the top-left to the bottom-right corner.
    EXPECT_EQ(image.pixelColor(10, 9).alpha(), 0);
    const QColor edge = image.pixelColor(10, 11);
    EXPECT_GT(edge.alpha(), 0);
    // Plain yellow has red at 255, so a value under 200 shows the dark line here.
    EXPECT_LT(edge.red(), 200);
}
