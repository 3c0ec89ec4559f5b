/*
 * Checks the badge of up to three coloured numbers by painting it into a transparent image 19
 * pixels high and probing single pixels. Some tests call ktcontrols::drawNumbersBadge() through
 * the local render(); the single-count test goes through the widget's own sizeHint() and render()
 * instead. Expected positions are put together from numbersBadgePartWidth(), so the tests hold
 * whatever width the font gives a number.
 */
#include "controls/ktnumbersbadgeview.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage render(const KTBadgeCounts &counts, int width) {
    QImage image(width, 19, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ktcontrols::drawNumbersBadge(painter, QRectF(0, 0, width, 19), counts);
    return image;
}

// The alpha test looks at a alone, so the drawn pixel has to come first: a half-covered edge pixel
// fails even when its hue is right. Up to five steps of difference per channel pass.
bool near(const QColor &a, const QColor &b) {
    return qAbs(a.red() - b.red()) < 6 && qAbs(a.green() - b.green()) < 6 &&
           qAbs(a.blue() - b.blue()) < 6 && a.alpha() == 255;
}

const QColor kGray = QColor::fromHsvF(0, 0, 0.45);
const QColor kGreen = QColor::fromHsvF(1.0 / 3.0, 0.5, 0.45);
const QColor kRed = QColor::fromHsvF(0, 0.5, 0.45);

}  // namespace

TEST(KTNumbersBadgeView, NoCountsDrawNothing) {
    KTNumbersBadgeView view;
    EXPECT_EQ(view.sizeHint(), QSize(8, 19));
    const QImage image = render({}, 40);
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 19; ++y) ASSERT_EQ(image.pixelColor(x, y).alpha(), 0);
}

TEST(KTNumbersBadgeView, SingleCountIsOnePillAcrossTheView) {
    KTNumbersBadgeView view;
    view.setRedCount(7);
    const QSize size = view.sizeHint();
    // The 8 is 4 pixels of extra width for each rounded end. With no counts those 8 are the whole
    // width that sizeHint() reports.
    EXPECT_EQ(size.width(), ktcontrols::numbersBadgePartWidth(7) + 8);
    view.resize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(near(image.pixelColor(4, 9), kRed));
    EXPECT_TRUE(near(image.pixelColor(size.width() - 4, 9), kRed));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);  // rounded ends
    bool hasText = false;
    for (int x = 0; x < size.width(); ++x)
        for (int y = 0; y < 19; ++y) hasText = hasText || qGray(image.pixel(x, y)) > 200;
    // The pill's red has a grey level near 77, so a level over 200 has to come from the light
    // digits.
    EXPECT_TRUE(hasText);
}

TEST(KTNumbersBadgeView, ThreeCountsSitSideBySide) {
    const KTBadgeCounts counts{3, 12, 1};
    const int width = int(ktcontrols::numbersBadgeSize(counts).width());
    const int gray = int(ktcontrols::numbersBadgePartWidth(3)) + 4;
    const int green = int(ktcontrols::numbersBadgePartWidth(12));
    EXPECT_EQ(width, gray + green + int(ktcontrols::numbersBadgePartWidth(1)) + 4);
    const QImage image = render(counts, width);
    EXPECT_TRUE(near(image.pixelColor(gray - 1, 1), kGray));
    // The middle part is a plain rectangle, as wide as its text plus 14.
    EXPECT_TRUE(near(image.pixelColor(gray, 0), kGreen));
    // This pixel and the one probed next straddle the seam between green and red, so a part that
    // is one pixel off fails here.
    EXPECT_TRUE(near(image.pixelColor(gray + green - 1, 0), kGreen));
    EXPECT_TRUE(near(image.pixelColor(gray + green, 1), kRed));
    EXPECT_TRUE(near(image.pixelColor(width - 4, 9), kRed));
}

TEST(KTNumbersBadgeView, TwoCountsTakeTheOuterShapes) {
    struct Case {
        KTBadgeCounts counts;
        QColor left, right;
    } cases[] = {
        {{3, 4, 0}, kGray, kGreen},
        {{3, 0, 4}, kGray, kRed},
        {{0, 3, 4}, kGreen, kRed},
    };
    for (const Case &c : cases) {
        const int width = int(ktcontrols::numbersBadgeSize(c.counts).width());
        const QImage image = render(c.counts, width);
        EXPECT_TRUE(near(image.pixelColor(4, 9), c.left));
        EXPECT_TRUE(near(image.pixelColor(width - 4, 9), c.right));
    }
}
