/*
 * Sends mouse and key events to a KTSlider and records how its delegate hears of a drag. A drag is
 * bracketed by one start and one finish call; releasing the button, or losing the mouse through
 * hiding, disabling or deactivation, leads to the same single finish. RecordingDelegate logs the
 * calls in order and can run an action inside the finish, while SliderWindow supplies a shown
 * window with fixed geometry, so that positions can be given in pixels.
 */
#include "controls/ktslider.h"

#include <functional>

#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "controls/ktsliderdelegate.h"

namespace {

// Logs each call with the slider's value at that moment; an action may run inside the finish.
class RecordingDelegate : public KTSliderDelegate {
public:
    void sliderWillStartTracking(KTSlider *slider) override {
        calls.append(QStringLiteral("start %1").arg(slider->value()));
    }
    void sliderDidFinishTracking(KTSlider *slider) override {
        calls.append(QStringLiteral("finish %1").arg(slider->value()));
        // Runs after the call is logged, so a nested finish would add a further entry behind this
        // one.
        if (onFinish) onFinish();
    }

    QStringList calls;
    std::function<void()> onFinish;
};

// A 0–100 slider 200 pixels wide inside a shown window.
struct SliderWindow {
    SliderWindow() : slider(new KTSlider(Qt::Horizontal, &window)) {
        slider->setRange(0, 100);
        // The knob sits in the middle, under at(100).
        slider->setValue(50);
        slider->setGeometry(0, 0, 200, 30);
        window.resize(220, 40);
        window.show();
    }
    QPoint at(int x) const { return QPoint(x, 15); }

    // Declared before slider: members are built in this order, and the slider's constructor takes
    // this window as its parent, which then owns the slider.
    QWidget window;
    KTSlider *slider;
    // Shown only to take the focus away.
    QWidget otherWindow;
};

TEST(KTSliderTest, AMouseDragIsBracketedOnceAndTheFinishSeesTheLastValue) {
    SliderWindow w;
    RecordingDelegate delegate;
    w.slider->setDelegate(&delegate);

    QTest::mousePress(w.slider, Qt::LeftButton, {}, w.at(100));
    EXPECT_TRUE(w.slider->isTracking());
    QTest::mouseMove(w.slider, w.at(150));
    // A second button during the drag belongs to the same drag.
    QTest::mousePress(w.slider, Qt::MiddleButton, Qt::NoModifier, w.at(150));
    QTest::mouseRelease(w.slider, Qt::MiddleButton, Qt::NoModifier, w.at(150));
    QTest::mouseRelease(w.slider, Qt::LeftButton, {}, w.at(190));

    // Stops on a wrong count, since the lines below index into calls. The log is printed with the
    // failure.
    ASSERT_EQ(delegate.calls.size(), 2) << delegate.calls.join(", ").toStdString();
    EXPECT_TRUE(delegate.calls[0].startsWith(QStringLiteral("start ")));
    EXPECT_EQ(delegate.calls[1], QStringLiteral("finish %1").arg(w.slider->value()));
    // The pointer went three quarters of the way along the 0 to 100 range; 70 leaves room for the
    // knob's width.
    EXPECT_GT(w.slider->value(), 70);
    EXPECT_FALSE(w.slider->isTracking());
}

TEST(KTSliderTest, LosingTheMouseBeforeTheButtonGoesUpFinishesExactlyOnce) {
    struct Case {
        const char *name;
        std::function<void(SliderWindow &)> loseMouse;
    };
    const Case cases[] = {
        {"hidden", [](SliderWindow &w) { w.slider->hide(); }},
        {"window hidden", [](SliderWindow &w) { w.window.hide(); }},
        {"disabled", [](SliderWindow &w) { w.slider->setEnabled(false); }},
        {"window disabled", [](SliderWindow &w) { w.window.setEnabled(false); }},
        {"window deactivated",
         [](SliderWindow &w) {
             // Another window takes the focus, as a dialog opened in the middle of a drag does.
             w.otherWindow.show();
             w.otherWindow.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&w.otherWindow));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SliderWindow w;
        // The deactivation case needs a window that is active beforehand.
        w.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
        RecordingDelegate delegate;
        w.slider->setDelegate(&delegate);

        QTest::mousePress(w.slider, Qt::LeftButton, {}, w.at(100));
        c.loseMouse(w);
        EXPECT_FALSE(w.slider->isTracking());
        EXPECT_FALSE(w.slider->isSliderDown());
        // A release that still arrives, and another loss, end nothing more.
        QTest::mouseRelease(w.slider, Qt::LeftButton, {}, w.at(100));
        w.slider->hide();
        w.slider->setEnabled(false);
        ASSERT_EQ(delegate.calls.size(), 2) << delegate.calls.join(", ").toStdString();
        EXPECT_TRUE(delegate.calls[1].startsWith(QStringLiteral("finish")));
    }
}

TEST(KTSliderTest, ADelegateThatHidesTheSliderOnFinishIsToldOnce) {
    SliderWindow w;
    RecordingDelegate delegate;
    // Hiding is itself one of the ways to lose the mouse, so this leads back into the slider while
    // its finish call is still on the stack.
    delegate.onFinish = [&] { w.slider->hide(); };
    w.slider->setDelegate(&delegate);

    QTest::mousePress(w.slider, Qt::LeftButton, {}, w.at(100));
    QTest::mouseRelease(w.slider, Qt::LeftButton, {}, w.at(100));

    EXPECT_EQ(delegate.calls.size(), 2) << delegate.calls.join(", ").toStdString();
}

TEST(KTSliderTest, KeysMoveTheValueWithoutTracking) {
    SliderWindow w;
    RecordingDelegate delegate;
    w.slider->setDelegate(&delegate);

    QTest::keyClick(w.slider, Qt::Key_Right);
    QTest::keyClick(w.slider, Qt::Key_End);

    // End takes the value to the maximum whatever the first key did, so the keys are known to have
    // worked while the log stays empty.
    EXPECT_EQ(w.slider->value(), 100);
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST(KTSliderTest, WithoutADelegateItDragsLikeAPlainSlider) {
    SliderWindow w;
    QTest::mousePress(w.slider, Qt::LeftButton, {}, w.at(100));
    QTest::mouseMove(w.slider, w.at(190));
    QTest::mouseRelease(w.slider, Qt::LeftButton, {}, w.at(190));
    // A loss with no drag going on and no delegate set must pass without a call.
    w.slider->hide();

    EXPECT_GT(w.slider->value(), 70);
    EXPECT_FALSE(w.slider->isTracking());
}

}  // namespace
