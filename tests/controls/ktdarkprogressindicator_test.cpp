/*
 * Checks the progress bar by rendering it into an image and sampling pixels of row 3, and checks
 * its signals with QSignalSpy. The picture tests cover the split between filled and empty parts
 * and the slanted stripes of the indeterminate state. The remaining tests cover change
 * announcements, the timer that moves the stripes, and the fixed height of 6.
 */
#include "controls/ktdarkprogressindicator.h"

#include <cmath>
#include <functional>
#include <limits>

#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The image has the widget's size, so image columns are bar columns. Leaving out
// DrawWindowBackground keeps unpainted pixels transparent, which the alpha check on the empty part
// depends on.
QImage render(KTDarkProgressIndicator &bar) {
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The fill picture is blue; the empty part is a neutral grey.
bool isFilled(const QImage &image, int x) {
    // Row 3 lies in the middle of a bar 6 pixels high. The margin of 30 keeps a grey with a slight
    // tint from counting as blue.
    const QColor c = image.pixelColor(x, 3);
    return c.blue() > c.red() + 30;
}

}  // namespace

TEST(KTDarkProgressIndicator, SplitsAtTheFilledShare) {
    // The bar is 100 pixels wide, so the share in percent is also the first empty column: for
    // 50..150 at 80, (80 - 50) / 100 = 0.3, which gives column 30.
    struct Case {
        double min, max, value;
        int firstEmptyColumn;  // 100 for a full bar, 0 for an empty one
    } cases[] = {
        {0, 100, 30, 30},
        {50, 150, 80, 30},
        {0, 100, 150, 100},                                      // above the range
        {0, 100, -20, 0},                                        // below it
        {40, 40, 40, 0},                                         // an empty range
        {0, std::numeric_limits<double>::infinity(), 1e300, 0},  // NaN share
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " at " << c.value);
        KTDarkProgressIndicator bar;
        bar.resize(100, 6);
        bar.setMinValue(c.min);
        bar.setMaxValue(c.max);
        bar.setDoubleValue(c.value);
        const QImage image = render(bar);
        // An empty bar has no filled column, and 0 - 1 would lie outside the image; the check
        // below skips column 100 of a full bar for the same reason.
        if (c.firstEmptyColumn > 0) {
            EXPECT_TRUE(isFilled(image, c.firstEmptyColumn - 1));
        }
        if (c.firstEmptyColumn < 100) {
            EXPECT_FALSE(isFilled(image, c.firstEmptyColumn));
            // A transparent pixel would pass the test for not being blue too, so this shows that
            // the empty part is really painted.
            EXPECT_GT(image.pixelColor(c.firstEmptyColumn, 3).alpha(), 0);
        }
    }
}

TEST(KTDarkProgressIndicator, StripesLeanRightAndFollowTheOffset) {
    KTDarkProgressIndicator bar;
    bar.resize(100, 6);
    bar.setIndeterminate(true);
    const auto brightness = [](const QImage &image, int x) { return qGray(image.pixel(x, 3)); };
    // With no offset the second stripe crosses row 3 at about x 4..14 and the third at 24..34.
    QImage image = render(bar);
    EXPECT_GT(brightness(image, 9), brightness(image, 19) + 40);
    // Stripes repeat every 20 pixels, so an offset of 10 swaps light and dark: the stripe at 4..14
    // moves to 14..24, leaving column 9 and covering column 19.
    bar.setProgressOffset(10);
    image = render(bar);
    EXPECT_GT(brightness(image, 19), brightness(image, 9) + 40);
}

TEST(KTDarkProgressIndicator, OffsetAnnouncesOnlyChanges) {
    KTDarkProgressIndicator bar;
    QSignalSpy spy(&bar, &KTDarkProgressIndicator::progressOffsetChanged);
    bar.setProgressOffset(0);
    EXPECT_EQ(spy.count(), 0);
    bar.setProgressOffset(4);
    bar.setProgressOffset(4);
    EXPECT_EQ(spy.count(), 1);
}

TEST(KTDarkProgressIndicator, RangeValueAndStateAnnounceOnlyChanges) {
    KTDarkProgressIndicator bar;
    QSignalSpy spy(&bar, &KTDarkProgressIndicator::progressChanged);
    struct Step {
        const char *name;
        std::function<void()> change;
        int announced;
    };
    // The steps share one bar and run in order. The first four repeat the starting values 0, 100,
    // 0 and false, so they must come before the steps that change them.
    const Step steps[] = {
        {"same minimum", [&] { bar.setMinValue(0); }, 0},
        {"same maximum", [&] { bar.setMaxValue(100); }, 0},
        {"same value", [&] { bar.setDoubleValue(0); }, 0},
        {"same state", [&] { bar.setIndeterminate(false); }, 0},
        {"minimum", [&] { bar.setMinValue(5); }, 1},
        {"maximum", [&] { bar.setMaxValue(1); }, 1},
        {"value", [&] { bar.setDoubleValue(0.5); }, 1},
        {"state", [&] { bar.setIndeterminate(true); }, 1},
        // Mirrors follow the share shown, not the stripes.
        {"stripes", [&] { bar.setProgressOffset(3); }, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        spy.clear();
        step.change();
        EXPECT_EQ(spy.count(), step.announced);
    }
}

TEST(KTDarkProgressIndicator, AnimationStepsLeftAndWraps) {
    KTDarkProgressIndicator bar;
    bar.setIndeterminate(true);
    QSignalSpy spy(&bar, &KTDarkProgressIndicator::progressOffsetChanged);
    bar.startAnimation();
    bar.startAnimation();
    ASSERT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy.first().first().toReal(), 19);  // from 0 it wraps to two stripes less one
    // wait() counts only signals that arrive after it is called, so it is skipped if the second
    // step has already come in.
    if (spy.count() < 2) {
        ASSERT_TRUE(spy.wait(2000));
    }
    EXPECT_EQ(spy.at(1).first().toReal(), 18);
    // Two starts made one timer: one stop ends the animation.
    bar.stopAnimation();
    EXPECT_FALSE(bar.isAnimating());
}

TEST(KTDarkProgressIndicator, SizeToFitKeepsTheWidth) {
    KTDarkProgressIndicator bar;
    bar.resize(200, 30);
    bar.sizeToFit();
    EXPECT_EQ(bar.size(), QSize(200, 6));
    EXPECT_EQ(bar.sizeHint().height(), 6);
}
