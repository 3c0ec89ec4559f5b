#include "app/ktmainwindow.h"

#include <gtest/gtest.h>

TEST(KTMainWindow, IsTitledDupehound) {
    KTMainWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Dupehound"));
    EXPECT_TRUE(window.isVisible());
}
