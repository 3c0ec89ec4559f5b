#include "controls/ktquestionturn.h"

#include <memory>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "controls/ktalert.h"

namespace {

// A turn waits for the sheet up on the window, and for the sheet that the answer to it puts
// up in its place; it runs once the last has gone, and never once its context is gone.
TEST(KTQuestionTurn, ATurnWaitsForEveryQuestionUpOnTheWindow) {
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int turns = 0;
    ktcontrols::whenNoQuestionIsUp(&window, &window, [&] { ++turns; });
    EXPECT_EQ(turns, 1);

    KTAlert first;
    KTAlert second;
    first.beginSheetModalForWindow(&window,
                                   [&](int) { second.beginSheetModalForWindow(&window, {}); });
    ktcontrols::whenNoQuestionIsUp(&window, &window, [&] { ++turns; });
    auto context = std::make_unique<QObject>();
    int droppedTurns = 0;
    ktcontrols::whenNoQuestionIsUp(&window, context.get(), [&] { ++droppedTurns; });
    context.reset();
    EXPECT_EQ(turns, 1);

    first.messageBox()->buttons().front()->click();
    ASSERT_TRUE(second.isUp());
    QCoreApplication::processEvents();
    EXPECT_EQ(turns, 1);
    second.messageBox()->buttons().front()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return turns == 2; }));
    EXPECT_EQ(droppedTurns, 0);
}

}  // namespace
