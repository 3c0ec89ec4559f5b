#include "controls/ktwindowplacement.h"

#include <functional>

#include <QRect>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/testutils.h"

namespace {

using testutils::waitUntil;

// A palette's place kept past the screen's edge, brought back inside at every launch from where
// the last one left it, stays where the first launch put it, whatever the frame of the window it
// opens beside (a maximized main window shows other borders than a palette, or none): placing
// a window placed already changes nothing, and it keeps its place along the edges its frame did
// not cross. The platform frames a window only once it is shown, as a window manager does.
TEST(KTWindowPlacement, APlaceBroughtInsideOnceStaysLaunchAfterLaunch) {
    // Screens right of another (the test platform pushes a window at its origin in by its frame).
    const struct {
        const char *name;
        QRect area;
    } screens[] = {
        {"1366x768 below a panel", QRect(1280, 27, 1366, 741)},
        {"1920x1080 below a panel", QRect(1920, 27, 1920, 1053)},
        {"1280x800 with a dock at its left", QRect(1984, 24, 1216, 776)},
    };
    const struct {
        const char *name;
        std::function<QRect(const QRect &)> frameIn;  // the kept frame, in an area
        bool crossesTopOrBottom;
    } frames[] = {
        {"past the right edge",
         [](const QRect &area) { return QRect(area.right() - 300, area.top() + 31, 420, 500); },
         false},
        {"past the bottom edge",
         [](const QRect &area) { return QRect(area.right() - 700, area.bottom() - 200, 420, 500); },
         true},
        {"past the right and bottom edges",
         [](const QRect &area) { return QRect(area.right() - 200, area.bottom() - 100, 420, 500); },
         true},
        {"larger than the area", [](const QRect &area) { return area.adjusted(-50, 10, 80, 300); },
         true},
        {"inside",
         [](const QRect &area) { return QRect(area.right() - 600, area.top() + 40, 420, 500); },
         false},
    };
    for (const bool framelessAnchor : {true, false}) {
        SCOPED_TRACE(framelessAnchor ? "beside a window without borders" : "beside a framed one");
        QWidget anchor(nullptr, framelessAnchor ? Qt::FramelessWindowHint : Qt::WindowFlags());
        anchor.setGeometry(QRect(40, 60, 500, 400));
        anchor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&anchor));
        for (const auto &screen : screens) {
            SCOPED_TRACE(screen.name);
            for (const auto &frame : frames) {
                SCOPED_TRACE(frame.name);
                QRect kept = frame.frameIn(screen.area);
                QRect first;
                for (int launch = 1; launch <= 3; ++launch) {
                    SCOPED_TRACE(launch);
                    QWidget window(&anchor, Qt::Tool);
                    window.setGeometry(kept);
                    ktcontrols::keepInsideArea(window, screen.area, &anchor);
                    window.show();
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
                    const QRect placed = window.geometry();
                    if (launch == 1) {
                        first = placed;
                        EXPECT_TRUE(screen.area.contains(placed));
                        if (!frame.crossesTopOrBottom) {
                            EXPECT_EQ(placed.top(), kept.top());
                        }
                    } else {
                        EXPECT_EQ(placed, first);
                    }
                    // The frame the window got, known now, is inside.
                    ktcontrols::keepInsideArea(window, screen.area, &anchor);
                    ASSERT_TRUE(
                        waitUntil([&] { return screen.area.contains(window.frameGeometry()); }));
                    kept = placed;
                }
            }
        }
    }
}

}  // namespace
