#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QString>
#include <QUrl>
#include <QVariant>

#include "platform/kterror.h"

#include "libraries/ktrunningapplication.h"
#include "platform/ktnotificationcenter.h"

class KTNotification;

// The workspace's notifications of an application that started or ended, posted on the default
// notification center on the GUI thread, and their user-info keys: the application (a
// KTRunningApplication) and, on termination, its exit status (an integer).
inline const QString kKTWorkspaceDidLaunchApplicationNotification =
    QStringLiteral("NSWorkspaceDidLaunchApplicationNotification");
inline const QString kKTWorkspaceDidTerminateApplicationNotification =
    QStringLiteral("NSWorkspaceDidTerminateApplicationNotification");
inline const QString kKTWorkspaceApplicationKey = QStringLiteral("NSWorkspaceApplicationKey");
inline const QString kKTWorkspaceExitStatusKey = QStringLiteral("NSWorkspaceExitStatusKey");

// Drives the iPhoto application ("com.apple.iPhoto") through the workspace: whether it runs and
// which library it last opened, launching it, quitting it, and quitting and starting it again
// with a given library. Each of these returns only when the workspace has reported the outcome
// through its launch or termination notification, when the caller cancelled, or after the wait
// time-out (60 s), which counts as a failed start. Launches and terminations of iPhoto are
// written to the log file.
//
// iPhoto does not exist on this platform: the workspace refuses every launch or open, so the
// operations answer the refused-launch error (NSCocoaErrorDomain 3584) at once.
//
// Errors (NSCocoaErrorDomain; all but the cancel carry a recovery suggestion): 3072 the wait was
// cancelled; 3584 the workspace refused to launch or open, or to quit; 3587 iPhoto failed to
// start (also on the time-out), still runs after the quit step, or another launch or quit is
// in progress.
//
// Threads: the handlers run on the thread that posts the notifications (the GUI thread); the
// operations that wait are for another thread, since the notifications that end the waits come
// on the GUI thread. cancel() from any thread.
class KTIPhotoApplication {
public:
    // Takes the first running iPhoto of the workspace, observes the workspace's notifications
    // and reads the library path.
    KTIPhotoApplication();
    ~KTIPhotoApplication();
    KTIPhotoApplication(const KTIPhotoApplication &) = delete;
    KTIPhotoApplication &operator=(const KTIPhotoApplication &) = delete;

    static const QString &bundleIdentifier();
    // Whether the workspace could start iPhoto at all; never on this platform.
    static bool isInstalled();

    // The standardized path of the library iPhoto uses, from its "RootDirectory" preference;
    // empty until one was read.
    QString libraryPath() const;
    // A running iPhoto is known.
    bool isLaunched() const;
    bool isTerminated() const { return !isLaunched(); }
    bool isCancelled() const;

    // The failed-start error (3587) without an exit status: iPhoto was asked to start but did
    // not come up in time.
    static KTError failedStartError(const QVariant &exitStatus = {});

    // Reads the library path again; true when it changed.
    bool updateLibraryPath();

    // True when iPhoto runs and nobody cancelled; launches it when none is known to run.
    [[nodiscard]] bool launchReturningError(KTError *error = nullptr);
    // Quits a running iPhoto; true when none runs afterwards and nobody cancelled.
    [[nodiscard]] bool terminateReturningError(KTError *error = nullptr);
    // Quits a running iPhoto, then has the workspace open the library with iPhoto; true when
    // iPhoto runs and nobody cancelled.
    [[nodiscard]] bool relaunchWithLibraryAtURL(const QUrl &libraryURL, KTError *error = nullptr);
    // Ends the current wait with the cancel error; does nothing while no launch or quit is in
    // progress.
    void cancel();

    // Called on the waiting thread each time the workspace accepted a launch, open or quit
    // request and a wait for its notification begins; a refused request starts no wait.
    void setWaitStartHandler(std::function<void()> handler) {
        m_waitStartHandler = std::move(handler);
    }

    // The workspace's notifications; any application but iPhoto is passed over.
    void workspaceDidLaunchApplication(const KTNotification &notification);
    void workspaceDidTerminateApplication(const KTNotification &notification);

    // Asks a running application to quit; true when the request was accepted. This platform has
    // no way to ask an application to quit, so the request is refused; tests pretend otherwise.
    using QuitRequest = std::function<bool(const KTRunningApplication &application)>;
    static void setQuitRequestForTesting(QuitRequest request);
    // The longest a launch or quit waits for its notification (60 s); zero or less restores it.
    static void setWaitTimeoutForTesting(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds waitTimeout();

private:
    struct State;

    enum class Wait { Launching, Terminating };
    // Waits until the flag of `wait` is cleared, the wait is cancelled or the time-out passes;
    // false on the time-out.
    bool waitFor(Wait wait);
    // Step 1 of every operation: the in-progress error under `description`, or null.
    KTError inProgressError(const QString &description) const;
    // The launch or open request and its wait, with `request` the workspace call.
    bool startAndWait(const std::function<bool(KTError *)> &request, KTError *error);
    // The quit step: false when the wait was cancelled, or when iPhoto still runs afterwards,
    // with `refused` when the quit request was refused and `failed` when it was accepted.
    bool quitAndWait(const KTError &refused, const KTError &failed, KTError *error);

    // Shared with the observers, which may still be running on the GUI thread while this object
    // goes away on another.
    std::shared_ptr<State> m_state;
    std::function<void()> m_waitStartHandler;
    KTNotificationCenter::ObserverToken m_launchObserver = 0;
    KTNotificationCenter::ObserverToken m_terminateObserver = 0;
};
