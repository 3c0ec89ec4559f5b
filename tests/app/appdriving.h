#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>

class KTAppDelegate;
class QAbstractButton;
class QAction;
class QMessageBox;

// What the tests that launch the whole application do with it as the user or the session would:
// turn its event loop as main() does, reach the quit command, and find the questions and notices
// it puts up.
namespace appdriving {

// Runs the application's event loop as main() does (closing the last window does not end it),
// with `drive` called once it turns and `poll`, when given, every few milliseconds. Answers what
// exec() returned, or nothing when the loop was still running after `watchdog` ms (a bound for a
// hung run only).
std::optional<int> runEventLoop(const std::function<void()> &drive,
                                const std::function<void()> &poll = {}, int watchdog = 20000);

// How a run is asked to end from outside: SIGTERM or SIGHUP (a logout, a closed terminal), or the
// session manager's end.
enum class End { Terminate, HangUp, SessionManager };
// Runs the application's event loop (runEventLoop) with `drive` called once it turns, and ends the
// run as the process's signals or the session manager end it once `endWhen` holds; a test failure
// when the loop did not end, or not with 0.
void endRun(KTAppDelegate &delegate, End end, const std::function<bool()> &endWhen,
            const std::function<void()> &drive = {});

// The menu command the user reaches with Ctrl+Q; null (and a failure) when there is none.
QAction *quitAction(KTAppDelegate &delegate);

// The message boxes on screen: sheets on the main window and application-modal ones.
QList<QMessageBox *> shownBoxes();
// The first message box on screen, if any.
QMessageBox *shownBox();
// The first message box on screen once there is one; null when none came up in time.
QMessageBox *awaitBox();

// Handles the events posted to the GUI thread so far: whatever was queued there before (a
// notice to put up, the end of a quit) has run when it answers true.
bool handlePostedEvents();

// The button of `box` titled `title`, if any.
QAbstractButton *buttonTitled(QMessageBox &box, const QString &title);

}  // namespace appdriving
