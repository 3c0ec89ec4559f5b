/*
 * Checks that an overlay covers a chosen view exactly, follows it when the layout moves or resizes
 * it, and lets go once detached. A test creates the overlay above the view, attaches it to the
 * window, and then changes the layout or clicks through the window to see the effect. Detaching
 * hides the overlay at once but leaves its deletion to the event loop. The last test covers the
 * other way to build one, where the overlay becomes the parent of the view instead of lying above
 * it.
 */
#include "views/ktoverlaywindow.h"

#include <cstdlib>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "controls/ktwhitespinningprogress.h"
#include "views/ktprogresswindow.h"

namespace {

// Auto-fill paints with the widget's palette, so a fixed colour here gives the pixel checks a
// known value to compare with.
QWidget *filled(QWidget *widget, const QColor &colour) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Button, colour);
    widget->setPalette(palette);
    return widget;
}

// A window with a header of its own height above a panel that holds the covered view under a
// bar: the view moves inside the window when the header grows and when the window is resized.
struct Window {
    Window() {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        header = filled(new QWidget, Qt::darkGray);
        header->setFixedHeight(40);
        layout->addWidget(header);
        auto *panel = new QWidget;
        auto *panelLayout = new QVBoxLayout(panel);
        // With the window at 400 by 300 and the header at 40, the panel is 400 by 260, and these
        // margins leave the view 380 by 240 at (10, 50) in the window.
        panelLayout->setContentsMargins(10, 10, 10, 10);
        view = filled(new QWidget, Qt::white);
        view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The button is in no layout, so it keeps its place inside the view when the view is
        // resized.
        button = new QPushButton(QStringLiteral("Covered"), view);
        button->setGeometry(20, 20, 100, 30);
        panelLayout->addWidget(view);
        layout->addWidget(panel);
        window.resize(400, 300);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The view's own geometry is relative to the panel, where it starts at (10, 10). Mapping it to
    // the window gives (10, 50), the coordinates the overlay uses.
    QRect viewRectInWindow() const { return QRect(view->mapTo(&window, QPoint()), view->size()); }

    QWidget window;
    QWidget *header;
    QWidget *view;
    QPushButton *button;
};

TEST(KTOverlayWindowTest, StaysOverItsViewThroughResizesAndMovesWithTheWheelCentred) {
    Window w;
    // The overlay already has its place when it is created, but it stays hidden until it is
    // attached and started.
    QPointer<KTProgressWindow> overlay = KTProgressWindow::overlayWindowPositionedAboveView(w.view);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->geometry(), w.viewRectInWindow());
    EXPECT_FALSE(overlay->isVisible());

    overlay->attachToWindow(&w.window, w.view);
    overlay->startAnimation();
    ASSERT_TRUE(overlay->progressIndicator());
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(overlay->progressIndicator()->isTurning());

    auto expectOverView = [&] {
        EXPECT_EQ(overlay->geometry(), w.viewRectInWindow());
        const QRect wheel = overlay->progressIndicator()->geometry();
        EXPECT_EQ(wheel.size(), QSize(64, 64));
        // QRect::center() rounds down, and a wheel of 64 pixels cannot sit exactly in the middle
        // of an odd width, so one pixel of difference is allowed.
        EXPECT_LE(std::abs(wheel.center().x() - overlay->rect().center().x()), 1);
        EXPECT_LE(std::abs(wheel.center().y() - overlay->rect().center().y()), 1);
    };
    {
        SCOPED_TRACE("attached");
        expectOverView();
    }
    {
        SCOPED_TRACE("window resized");
        w.window.resize(640, 520);
        QApplication::processEvents();
        // 640 less two margins of 10. Asserting it first proves that the layout has run; otherwise
        // the overlay might be compared with a view that had not moved yet.
        ASSERT_EQ(w.view->width(), 620);
        expectOverView();
    }
    {
        SCOPED_TRACE("the view moved down and shrank as the header grew");
        w.header->setFixedHeight(120);
        QApplication::processEvents();
        // The header's 120 plus the panel's top margin of 10.
        ASSERT_EQ(w.view->mapTo(&w.window, QPoint()).y(), 130);
        expectOverView();
    }
}

TEST(KTOverlayWindowTest, ProgressOverlayDimsTheViewAndTakesItsClicks) {
    Window w;
    QSignalSpy clicks(w.button, &QPushButton::clicked);
    auto *overlay = KTProgressWindow::overlayWindowPositionedAboveView(w.view);
    overlay->attachToWindow(&w.window, w.view);

    const QImage picture = w.window.grab().toImage();
    // The view's white under white 0.1 at 0.75: 0.25 + 0.075 of full white.
    const QColor covered = picture.pixelColor(w.viewRectInWindow().topLeft() + QPoint(3, 3));
    EXPECT_NEAR(covered.redF(), 0.325, 0.01);
    // This point is in the header, outside the view, and must keep its colour undimmed.
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(Qt::darkGray));

    const QPoint middle = w.button->mapTo(&w.window, w.button->rect().center());
    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, middle);
    EXPECT_EQ(clicks.count(), 0);

    // The overlay object still exists after this call, yet the same click must reach the button
    // straight away.
    overlay->detach();
    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, middle);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(KTOverlayWindowTest, DetachDuringAnEventDeletesTheOverlayOnlyAfterIt) {
    Window w;
    // QPointer turns null when the overlay is destroyed, so the test can watch for the deletion
    // without touching freed memory.
    QPointer<KTOverlayWindow> overlay = KTOverlayWindow::overlayWindowPositionedAboveView(w.view);
    overlay->attachToWindow(&w.window, w.view);

    overlay->detach();
    ASSERT_TRUE(overlay);
    EXPECT_FALSE(overlay->isVisible());
    // No longer following: a resize of the view leaves the overlay where it was.
    const QRect before = overlay->geometry();
    w.window.resize(500, 400);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->geometry(), before);

    // The processEvents() call above left the deferred deletion pending; asking for that event
    // type by name carries it out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(overlay);
}

TEST(KTOverlayWindowTest, ContentViewOverlayTakesTheViewsPlaceAndFillsIt) {
    EXPECT_EQ(KTOverlayWindow::overlayWindowPositionedAboveView(nullptr), nullptr);
    EXPECT_EQ(KTProgressWindow::overlayWindowPositionedAboveView(nullptr), nullptr);
    EXPECT_EQ(KTOverlayWindow::overlayWindowWithContentView(nullptr), nullptr);

    QWidget window;
    auto *view = new QWidget(&window);
    view->setGeometry(30, 40, 200, 100);
    KTOverlayWindow *overlay = KTOverlayWindow::overlayWindowWithContentView(view);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->parentWidget(), &window);
    EXPECT_EQ(overlay->geometry(), QRect(30, 40, 200, 100));
    EXPECT_EQ(overlay->contentView(), view);
    // The overlay has slipped in between the window and the view: it takes over (30, 40), and the
    // view starts at (0, 0) inside it.
    EXPECT_EQ(view->parentWidget(), overlay);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 200, 100));

    // A hidden widget gets its resize event when it is next shown, so both are shown before the
    // resize that the view has to follow at once.
    window.show();
    overlay->show();
    overlay->resize(260, 90);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 260, 90));
}

}  // namespace
