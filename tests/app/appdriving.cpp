/*
 * Lets a test run the launched application's real event loop, end it from outside and find its
 * message boxes. endRun() builds on runEventLoop(), with a poll that triggers the chosen end once
 * the test's condition holds. awaitBox() and handlePostedEvents() wait through
 * testutils::waitUntil() instead, and answer null or false when time runs out.
 */
#include "app/appdriving.h"

#include <atomic>
#include <memory>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

#include "app/ktappdelegate.h"
#include "app/ktmainwindow.h"
#include "app/ktmainwindowcontroller.h"
#include "controls/ktcommandrouter.h"
#include "platform/ktdispatch.h"
#include "platform/ktterminationsignals.h"
#include "support/testutils.h"

namespace appdriving {

std::optional<int> runEventLoop(const std::function<void()> &drive,
                                const std::function<void()> &poll, int watchdog) {
    const bool quitOnLastWindowClosed = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    bool expired = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        expired = true;
        // The 99 never reaches the caller, since expired turns the answer into nullopt.
        QCoreApplication::exit(99);
    });
    timer.start(watchdog);
    QTimer poller;
    if (poll) {
        QObject::connect(&poller, &QTimer::timeout, poll);
        poller.start(5);
    }
    // Queued rather than called here, so that a quit asked for by drive meets a running loop;
    // exit() before exec() would have no effect.
    QTimer::singleShot(0, drive);
    const int code = QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed);
    if (expired) return std::nullopt;
    return code;
}

void endRun(KTAppDelegate &delegate, End end, const std::function<bool()> &endWhen,
            const std::function<void()> &drive) {
    // Must be active before raise() below, as the default action of SIGTERM and SIGHUP would kill
    // the test process.
    KTTerminationSignals signalsToEnd;
    ASSERT_TRUE(signalsToEnd.isActive());
    QObject::connect(&signalsToEnd, &KTTerminationSignals::terminationRequested, &delegate,
                     [&delegate] { delegate.sessionWillEnd(); });
    bool ended = false;
    const std::optional<int> code = runEventLoop(
        [&] {
            if (drive) drive();
        },
        [&] {
            // The poll comes every 5 ms and the end may take several rounds; the flag keeps it
            // from being triggered twice.
            if (ended || !endWhen()) return;
            ended = true;
            if (end == End::SessionManager)
                delegate.sessionWillEnd();
            else
                ASSERT_EQ(::raise(end == End::Terminate ? SIGTERM : SIGHUP), 0);
        });
    ASSERT_TRUE(code.has_value()) << "the event loop kept running";
    EXPECT_EQ(*code, 0);
    // Catches a loop that left with 0 by itself before endWhen held.
    EXPECT_TRUE(ended);
}

QAction *quitAction(KTAppDelegate &delegate) {
    for (QAction *action :
         delegate.mainWindowController()->mainWindow()->findChildren<QAction *>()) {
        if (KTCommandRouter::command(action) == "terminate:") {
            EXPECT_EQ(action->shortcut(), QKeySequence(QKeySequence::Quit));
            return action;
        }
    }
    ADD_FAILURE() << "no quit command";
    return nullptr;
}

QList<QMessageBox *> shownBoxes() {
    QList<QMessageBox *> shown;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(window);
        if (box && box->isVisible()) shown.append(box);
    }
    return shown;
}

QMessageBox *shownBox() {
    const QList<QMessageBox *> shown = shownBoxes();
    return shown.isEmpty() ? nullptr : shown.front();
}

QMessageBox *awaitBox() {
    QMessageBox *box = nullptr;
    // The predicate stores each result in box, so a timeout leaves it null.
    testutils::waitUntil([&] { return (box = shownBox()) != nullptr; });
    return box;
}

bool handlePostedEvents() {
    // Shared with the posted function, which may still run after a timed-out wait has returned.
    auto reached = std::make_shared<std::atomic<bool>>(false);
    ktplatform::dispatchMain([reached] { *reached = true; });
    return testutils::waitUntil([&] { return reached->load(); });
}

QAbstractButton *buttonTitled(QMessageBox &box, const QString &title) {
    for (QAbstractButton *button : box.buttons()) {
        // The whole text must match, including any ampersand that marks a mnemonic.
        if (button->text() == title) return button;
    }
    return nullptr;
}

}  // namespace appdriving
