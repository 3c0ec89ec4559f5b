#include "controls/ktwhitespinningprogress.h"

#include <cmath>
#include <numbers>

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QImage render(KTWhiteSpinningProgress &spinner) {
    spinner.resize(64, 64);
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    spinner.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The grey level in the middle of spoke `i`, counted clockwise from the top.
int spoke(const QImage &image, int i) {
    const qreal angle = i * std::numbers::pi / 6;
    const qreal radius = 0.328 * 64;
    return qGray(
        image.pixel(int(32 + radius * std::sin(angle)), int(32 - radius * std::cos(angle))));
}

}  // namespace

TEST(KTWhiteSpinningProgress, IdleSpinnerShowsEverySpokeFaintly) {
    KTWhiteSpinningProgress spinner;
    const QImage image = render(spinner);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(spoke(image, i), 51, 8);  // white at 0.2
    }
}

TEST(KTWhiteSpinningProgress, AnimatedSpokesFadeTowardsTheLeadingOne) {
    KTWhiteSpinningProgress spinner;
    spinner.startAnimation();
    const QImage image = render(spinner);
    // The first spoke stroked (the top) is invisible; each next one, counter-clockwise, is a
    // fifteenth brighter, so the brightest is just clockwise of the top.
    EXPECT_LT(spoke(image, 0), 8);
    EXPECT_NEAR(spoke(image, 11), 255 / 15, 8);
    EXPECT_NEAR(spoke(image, 1), 255 * 11 / 15, 10);
}

TEST(KTWhiteSpinningProgress, OnlyTheIndeterminateFormTurns) {
    KTWhiteSpinningProgress spinner;
    spinner.setIndeterminate(false);
    spinner.startAnimation();
    EXPECT_FALSE(spinner.isAnimating());

    spinner.setIndeterminate(true);
    spinner.startAnimation();
    EXPECT_TRUE(spinner.isAnimating());
    spinner.setIndeterminate(false);
    EXPECT_FALSE(spinner.isAnimating());
}

TEST(KTWhiteSpinningProgress, TurnsOnlyWhileShown) {
    KTWhiteSpinningProgress spinner;
    spinner.startAnimation();
    EXPECT_FALSE(spinner.isTurning());
    spinner.show();
    EXPECT_TRUE(spinner.isTurning());
    // Each tick steps the leading spoke down, from 0 round to 11.
    EXPECT_TRUE(QTest::qWaitFor([&] { return spinner.position() == 11; }, 2000));
    spinner.hide();
    EXPECT_FALSE(spinner.isTurning());
    EXPECT_TRUE(spinner.isAnimating());
    spinner.show();
    EXPECT_TRUE(spinner.isTurning());
    spinner.stopAnimation();
    EXPECT_FALSE(spinner.isTurning());
}
