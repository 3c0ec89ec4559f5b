/*
 * Turns the wheel over input controls in a scroll area while the wheel guard is on the
 * application. Each row of kControls makes one kind of control and reads its value; the first two
 * tests put that control in a ScrollingForm and see whether the value or the vertical scroll bar
 * moved. Without focus the area must scroll and the value stay; with focus it is the reverse. The
 * last test covers an opt-out property and the area's own scroll bar.
 */
#include "controls/ktwheelguard.h"

#include <functional>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// A scroll area whose tall content starts with `control`; the wheel guard is on the application.
struct ScrollingForm {
    // Takes a control without a parent. The layout hands it to the content widget and the area
    // owns the content, so the control is deleted with the form.
    explicit ScrollingForm(QWidget *control) : control(control) {
        ktcontrols::installWheelGuard(*qApp);
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->addWidget(control);
        // The space makes the content far taller than the 200 pixel area, so the vertical scroll
        // bar has a range to move in.
        layout->addSpacing(2000);
        area.setWidget(content);
        area.resize(300, 200);
        area.show();
        control->ensurePolished();
    }
    // One notch away from the user, over the middle of the control.
    void turnWheelOverControl(int notches = -1) {
        const QPointF at = QRectF(control->rect()).center();
        // A notch is 120 units and a negative delta scrolls down, so -1 gives -120. The scroll bar
        // and the pop-up both start at 0, where an upward turn could move neither.
        QWheelEvent wheel(at, control->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(control, &wheel);
    }
    QScrollArea area;
    QWidget *control;
};

struct Control {
    const char *name;
    std::function<QWidget *()> make;
    std::function<int(QWidget *)> value;
};

const Control kControls[] = {
    {"pop-up",
     [] {
         auto *combo = new QComboBox;
         combo->addItems({"mark without keywords", "mark with keywords", "ignore"});
         return combo;
     },
     [](QWidget *w) { return static_cast<QComboBox *>(w)->currentIndex(); }},
    {"number field",
     [] {
         auto *spin = new QSpinBox;
         spin->setRange(0, 100);
         spin->setValue(50);
         return spin;
     },
     [](QWidget *w) { return static_cast<QSpinBox *>(w)->value(); }},
    {"decimal field",
     [] {
         auto *spin = new QDoubleSpinBox;
         spin->setRange(0, 100);
         spin->setValue(50);
         return spin;
     },
     [](QWidget *w) { return int(static_cast<QDoubleSpinBox *>(w)->value()); }},
    {"slider",
     [] {
         auto *slider = new QSlider(Qt::Horizontal);
         slider->setRange(0, 100);
         slider->setValue(50);
         return slider;
     },
     [](QWidget *w) { return static_cast<QSlider *>(w)->value(); }},
};

TEST(KTWheelGuard, WheelOverUnfocusedControlScrollsTheAreaAndKeepsTheValue) {
    for (const Control &kind : kControls) {
        SCOPED_TRACE(kind.name);
        ScrollingForm form(kind.make());
        const int before = kind.value(form.control);
        form.turnWheelOverControl();
        EXPECT_EQ(kind.value(form.control), before);
        EXPECT_GT(form.area.verticalScrollBar()->value(), 0);
        // The wheel did not hand the control the focus for the next turn either.
        EXPECT_EQ(form.control->focusPolicy(), Qt::StrongFocus);
    }
}

TEST(KTWheelGuard, FocusedControlStillStepsWithTheWheel) {
    for (const Control &kind : kControls) {
        SCOPED_TRACE(kind.name);
        ScrollingForm form(kind.make());
        // A widget has the focus only in the active window, so without this the assertion on
        // hasFocus would end the test.
        QApplication::setActiveWindow(&form.area);
        form.control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(form.control->hasFocus());
        const int before = kind.value(form.control);
        form.turnWheelOverControl(-1);
        form.turnWheelOverControl(-1);
        EXPECT_NE(kind.value(form.control), before);
        EXPECT_EQ(form.area.verticalScrollBar()->value(), 0);
    }
}

TEST(KTWheelGuard, ScrollBarsAndOptedOutControlsTakeTheWheel) {
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setValue(50);
    slider->setProperty(kKTAcceptsWheelWithoutFocusProperty, true);
    ScrollingForm form(slider);
    form.turnWheelOverControl();
    EXPECT_NE(slider->value(), 50);
    // QScrollBar shares the base class QAbstractSlider with QSlider, so a guard that went by that
    // class would also stop the bar from scrolling.
    EXPECT_FALSE(KTWheelGuard::guardsWidget(*form.area.verticalScrollBar()));
}

}  // namespace
