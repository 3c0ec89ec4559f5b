#include "app/ktmainwindow.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

// The window a user sees at launch is the application's one top-level window, and closing it
// ends the application's event loop.
TEST(KTMainWindow, IsTheOneWindowAndClosingItEndsTheApplication) {
    KTMainWindow window;
    window.show();
    ASSERT_EQ(QApplication::topLevelWidgets().count(&window), 1);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Dupehound"));
    EXPECT_TRUE(window.isVisible());

    QTimer::singleShot(0, &window, [&window] { window.close(); });
    // Fails the test instead of hanging it when closing the window leaves the loop running.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    watchdog.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window.isVisible());
}
