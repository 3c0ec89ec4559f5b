/*
 * Tests the segmented control's geometry, hit testing, mouse handling and painting on a control
 * with three labelled segments. The expected geometry is worked out from the font's metrics, so
 * the tests hold for whatever font the platform supplies. Mouse and pixel positions are taken from
 * segmentRect(), which makes the layout test the base for the others.
 */
#include "controls/ktdarksegmentedcontrol.h"

#include <QFontMetricsF>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/ktcolors.h"

namespace {

// The control drawn over a transparent image, without its window's background.
QImage rendered(KTDarkSegmentedControl &control) {
    QImage image(control.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    control.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The pointer owns the control even when a parent is given. The parent must be declared before the
// returned pointer, so that the control is destroyed first and leaves its parent; in the other
// order both would delete it.
std::unique_ptr<KTDarkSegmentedControl> threeSegments(QWidget *parent = nullptr) {
    auto control = std::make_unique<KTDarkSegmentedControl>(parent);
    for (const char *label : {"All", "Marked", "Unmarked"})
        control->addSegment(QString::fromLatin1(label));
    // No layout sizes the control here, so it takes its hint itself; the hit tests use its width
    // and height as the outer limits.
    control->resize(control->sizeHint());
    return control;
}

TEST(KTDarkSegmentedControlTest, SegmentsAreAsWideAsTheirLabelsAndOnePixelApart) {
    auto control = threeSegments();
    const QFontMetricsF metrics(control->font());
    int x = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QRectF label = metrics.boundingRect(control->label(i));
        // Label sizes are fractional and are rounded up before the padding is added: a label 20.3
        // wide gives 21 + 16 = 37.
        const QSize size(int(std::ceil(label.width())) + 16, int(std::ceil(label.height())) + 7);
        EXPECT_EQ(control->segmentSize(i), size);
        EXPECT_EQ(control->segmentRect(i), QRect(x, 0, size.width(), control->height()));
        x += size.width() + 1;
    }
    // x has moved past a gap after the last segment too, and that one is not part of the control.
    // Widths of 37, 60 and 75 leave x at 175, and the hint is 174.
    EXPECT_EQ(control->sizeHint().width(), x - 1);
    EXPECT_EQ(control->sizeHint().height(), control->segmentSize(0).height());
}

TEST(KTDarkSegmentedControlTest, HitTestingFindsTheSegmentAndAnswersMinusOneElsewhere) {
    auto control = threeSegments();
    const QRect first = control->segmentRect(0), second = control->segmentRect(1);
    struct Case {
        QPoint point;
        int segment;
    };
    // QRect::right() is the last column inside the rectangle, so it still hits the segment and
    // right() + 1 is the gap. In the same way width() and height() are the first positions outside
    // the control.
    const Case cases[] = {
        {first.topLeft(), 0},
        {QPoint(first.right(), first.center().y()), 0},
        // The one-pixel gap between the first two segments.
        {QPoint(first.right() + 1, first.center().y()), -1},
        {QPoint(second.left(), second.center().y()), 1},
        {control->segmentRect(2).center(), 2},
        {QPoint(control->width(), 2), -1},
        {QPoint(-1, 2), -1},
        {QPoint(5, control->height()), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.point.x()) + "," + std::to_string(c.point.y()));
        EXPECT_EQ(control->segmentAt(c.point), c.segment);
    }
}

TEST(KTDarkSegmentedControlTest, AClickChoosesTheSegmentUnderThePressOnly) {
    auto control = threeSegments();
    control->show();
    QSignalSpy chosen(control.get(), &KTDarkSegmentedControl::selectedSegmentChanged);

    const QPoint second = control->segmentRect(1).center();
    // The press only highlights; the choice and its signal are checked after the release, when the
    // highlight is back to -1.
    QTest::mousePress(control.get(), Qt::LeftButton, {}, second);
    EXPECT_EQ(control->highlightedSegment(), 1);
    QTest::mouseRelease(control.get(), Qt::LeftButton, {}, second);
    EXPECT_EQ(control->highlightedSegment(), -1);
    EXPECT_EQ(control->selectedSegment(), 1);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 1);

    // Released in the gap: forgotten.
    const QRect third = control->segmentRect(2);
    // The column left of the third segment is the gap after the second, so the release hits no
    // segment.
    QTest::mousePress(control.get(), Qt::LeftButton, {}, third.center());
    QTest::mouseRelease(control.get(), Qt::LeftButton, {}, QPoint(third.left() - 1, 3));
    // A disabled segment cannot be chosen.
    control->setSegmentEnabled(0, false);
    QTest::mouseClick(control.get(), Qt::LeftButton, {}, control->segmentRect(0).center());
    EXPECT_EQ(control->selectedSegment(), 1);
    // Still the one signal from the first click, which covers both the abandoned press and the
    // click on the disabled segment.
    EXPECT_EQ(chosen.count(), 1);
}

TEST(KTDarkSegmentedControlTest, TheSelectedSegmentIsBlueInAnActiveWindowAndAWashOtherwise) {
    QWidget window, other;
    window.resize(300, 40);
    other.resize(40, 40);
    auto control = threeSegments(&window);
    control->setSelectedSegment(1);
    // Left of the label, inside the rounded fill.
    const QPoint fill(control->segmentRect(1).x() + 3, control->height() / 2);
    // The same spot in a segment that is not selected, where nothing may be painted.
    const QPoint unselected(control->segmentRect(0).x() + 3, control->height() / 2);

    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QImage image = rendered(*control);
    const QColor blue = QColor::fromHsvF(212.0 / 360.0, 0.8, 0.8, 0.4);
    // The premultiplied image stores colours scaled by alpha in whole steps, so reading them back
    // can be slightly off: blue 204 at alpha 102 is stored as 82 and comes back as 205. Hence the
    // tolerance of 3.
    EXPECT_NEAR(image.pixelColor(fill).blue(), blue.blue(), 3);
    EXPECT_NEAR(image.pixelColor(fill).red(), blue.red(), 3);
    EXPECT_NEAR(image.pixelColor(fill).alpha(), blue.alpha(), 3);
    EXPECT_EQ(image.pixelColor(unselected).alpha(), 0);

    // Activating a second window is what makes the control's window inactive; the selection itself
    // stays as it was.
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    image = rendered(*control);
    const QColor wash = KTColors::white(1.0, 0.2);
    EXPECT_NEAR(image.pixelColor(fill).red(), wash.red(), 3);
    EXPECT_NEAR(image.pixelColor(fill).blue(), wash.blue(), 3);
    EXPECT_NEAR(image.pixelColor(fill).alpha(), wash.alpha(), 3);
}

}  // namespace
