/*
 * Starts and quits iPhoto by sending a request to the workspace and then blocking the caller until
 * a notification reports what happened. An operation raises isLaunching or isTerminating in the
 * shared State; the notification handlers record the outcome there, lower the flags and wake the
 * waiter, which judges success by whether a running application is recorded. Launch, terminate and
 * relaunch follow one order: refuse while another operation is in progress, clear an old cancel,
 * then run quitAndWait, startAndWait or both.
 */
#include "libraries/ktiphotoapplication.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QVariantMap>

#include "foundation/ktlogger.h"
#include "platform/ktapplicationpreferences.h"
#include "platform/kterror.h"
#include "platform/ktlogging.h"
#include "platform/ktnotification.h"
#include "platform/ktworkspace.h"

namespace {

QString trIPhotoApplication(const char *text) {
    return QCoreApplication::translate("KTIPhotoApplication", text);
}

constexpr std::chrono::milliseconds kDefaultWaitTimeout{60000};
constexpr int kRefusedCode = 3584;
constexpr int kFailedCode = 3587;

// Atomic because a wait may read it on one thread while another thread sets it; no mutex covers
// it.
std::atomic<qint64> waitTimeoutMilliseconds{kDefaultWaitTimeout.count()};

std::mutex quitRequestMutex;
// Guarded by quitRequestMutex.
KTIPhotoApplication::QuitRequest &quitRequest() {
    // Built on first use and empty until a request is installed, which quitAndWait treats as a
    // refusal.
    static KTIPhotoApplication::QuitRequest request;
    return request;
}

KTError cocoaError(int code, const QString &description, const QString &suggestion) {
    return KTError::withDescription(kKTCocoaErrorDomain, code, description, suggestion);
}

KTError cancelledError() { return KTError(kKTCocoaErrorDomain, kKTUserCancelledError); }

// The standard form of a path: "~" expanded, "." and ".." and doubled slashes removed.
QString standardizedPath(QString path) {
    // Only the "~" itself is cut off, so "~/Pictures/../Music" becomes the home path plus
    // "/Pictures/../Music" and is then cleaned to the home path plus "/Music". A form such as
    // "~name/x" is not expanded.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

// "{key = value; …}" with the keys in order, as the log file shows a user info.
QString describe(const QVariantMap &userInfo) {
    QStringList entries;
    for (auto it = userInfo.cbegin(); it != userInfo.cend(); ++it) {
        // QVariant::toString() gives an empty string for a custom type without a registered
        // converter, so an application is turned into text by its own description().
        const QString value = it.value().canConvert<KTRunningApplication>()
                                  ? it.value().value<KTRunningApplication>().description()
                                  : it.value().toString();
        entries.append(it.key() + QStringLiteral(" = ") + value);
    }
    return QLatin1Char('{') + entries.join(QStringLiteral("; ")) + QLatin1Char('}');
}

// A missing key or a value of another type gives a default-constructed application rather than a
// failure; the callers then compare its bundle identifier.
KTRunningApplication applicationOf(const KTNotification &notification) {
    return notification.value(kKTWorkspaceApplicationKey).value<KTRunningApplication>();
}

}  // namespace

// Everything the waiting thread and the notification handlers share. It lives apart from
// KTIPhotoApplication so that a handler can keep it alive through its own shared pointer. Take the
// mutex for any access to the guarded fields, and notify after changing a flag.
struct KTIPhotoApplication::State {
    mutable std::mutex mutex;
    // Signalled whenever a flag below changes.
    std::condition_variable changed;
    // Guarded by mutex.
    std::optional<KTRunningApplication> runningApplication;
    QString libraryPath;
    QVariantMap lastLaunchInfo;
    QVariantMap lastTerminationInfo;
    bool isLaunching = false;
    bool isTerminating = false;
    bool isCancelled = false;

    // Records a launch of iPhoto and ends the wait in progress, if there is one. Launches by the
    // user arrive here too, so the recorded application stays current without any request from
    // this class.
    void didLaunch(const KTNotification &notification) {
        const KTRunningApplication application = applicationOf(notification);
        if (application.bundleIdentifier != KTIPhotoApplication::bundleIdentifier()) return;
        ktfoundation::logToFile(QStringLiteral("Launched: %1").arg(application.description()));
        {
            std::scoped_lock lock(mutex);
            lastLaunchInfo = notification.userInfo();
            // The first known instance is kept; a second iPhoto starting does not replace it.
            if (!runningApplication) runningApplication = application;
            isLaunching = isTerminating = isCancelled = false;
        }
        // Notified after the lock is released, so the woken thread can take the mutex at once.
        changed.notify_all();
    }

    // Counterpart of didLaunch. It also ends a launch wait: when iPhoto dies while starting,
    // isLaunching drops with no application recorded, and startAndWait reports a failed start.
    void didTerminate(const KTNotification &notification) {
        const KTRunningApplication application = applicationOf(notification);
        if (application.bundleIdentifier != KTIPhotoApplication::bundleIdentifier()) return;
        ktfoundation::logToFile(
            QStringLiteral("Terminated: %1").arg(describe(notification.userInfo())));
        {
            std::scoped_lock lock(mutex);
            lastTerminationInfo = notification.userInfo();
            // The end of some other iPhoto instance leaves the recorded one in place. The flags
            // below are lowered even so, and quitAndWait then finds an application still recorded
            // and fails.
            if (runningApplication && runningApplication->isSameApplication(application))
                runningApplication.reset();
            isLaunching = isTerminating = isCancelled = false;
        }
        changed.notify_all();
    }
};

const QString &KTIPhotoApplication::bundleIdentifier() {
    static const QString identifier = QStringLiteral("com.apple.iPhoto");
    return identifier;
}

bool KTIPhotoApplication::isInstalled() {
    return ktplatform::workspace()->isApplicationInstalled(bundleIdentifier());
}

// With an exit status of 1 the description reads "iPhoto failed to start with status code 1."; an
// invalid QVariant, the default argument, gives the text without a number.
KTError KTIPhotoApplication::failedStartError(const QVariant &exitStatus) {
    return cocoaError(
        kFailedCode,
        exitStatus.isValid() ? trIPhotoApplication("iPhoto failed to start with status code %1.")
                                   .arg(exitStatus.toString())
                             : trIPhotoApplication("iPhoto failed to start."),
        trIPhotoApplication("Please check if you could run iPhoto manually, and then try again."));
}

// Running applications are looked up first because the notifications tell only of later changes;
// an iPhoto that is already up would otherwise go unnoticed.
KTIPhotoApplication::KTIPhotoApplication() : m_state(std::make_shared<State>()) {
    if (ktplatform::workspace()->runningApplicationBundleIdentifiers().contains(
            bundleIdentifier())) {
        // The workspace names running applications by identifier only.
        m_state->runningApplication =
            KTRunningApplication{bundleIdentifier(), QStringLiteral("iPhoto"), 0};
    }
    KTNotificationCenter &center = KTNotificationCenter::defaultCenter();
    m_launchObserver = center.addObserver(
        kKTWorkspaceDidLaunchApplicationNotification, nullptr,
        [state = m_state](const KTNotification &notification) { state->didLaunch(notification); });
    m_terminateObserver =
        center.addObserver(kKTWorkspaceDidTerminateApplicationNotification, nullptr,
                           [state = m_state](const KTNotification &notification) {
                               state->didTerminate(notification);
                           });
    updateLibraryPath();
}

KTIPhotoApplication::~KTIPhotoApplication() {
    KTNotificationCenter &center = KTNotificationCenter::defaultCenter();
    center.removeObserver(m_launchObserver);
    center.removeObserver(m_terminateObserver);
}

QString KTIPhotoApplication::libraryPath() const {
    std::scoped_lock lock(m_state->mutex);
    return m_state->libraryPath;
}

bool KTIPhotoApplication::isLaunched() const {
    std::scoped_lock lock(m_state->mutex);
    return m_state->runningApplication.has_value();
}

bool KTIPhotoApplication::isCancelled() const {
    std::scoped_lock lock(m_state->mutex);
    return m_state->isCancelled;
}

// The preference is read before the mutex is taken, so the handlers are not held up by the lookup.
bool KTIPhotoApplication::updateLibraryPath() {
    const QVariant value = ktplatform::applicationPreferences()->valueForKey(
        QStringLiteral("RootDirectory"), bundleIdentifier());
    // A missing preference keeps the path read earlier and counts as no change.
    if (!value.isValid() || value.isNull()) return false;
    const QString path = standardizedPath(value.toString());
    std::scoped_lock lock(m_state->mutex);
    if (path == m_state->libraryPath) return false;
    m_state->libraryPath = path;
    return true;
}

// Only raises the flag and wakes the waiter; the waiting operation itself turns it into the cancel
// error. The request already sent to the workspace is not withdrawn.
void KTIPhotoApplication::cancel() {
    {
        std::scoped_lock lock(m_state->mutex);
        if (!m_state->isLaunching && !m_state->isTerminating) return;
        m_state->isCancelled = true;
    }
    m_state->changed.notify_all();
}

void KTIPhotoApplication::workspaceDidLaunchApplication(const KTNotification &notification) {
    m_state->didLaunch(notification);
}

void KTIPhotoApplication::workspaceDidTerminateApplication(const KTNotification &notification) {
    m_state->didTerminate(notification);
}

void KTIPhotoApplication::setQuitRequestForTesting(QuitRequest request) {
    std::scoped_lock lock(quitRequestMutex);
    quitRequest() = std::move(request);
}

// For example, 250 ms is stored as 250, while 0 or -5 ms stores the default 60000.
void KTIPhotoApplication::setWaitTimeoutForTesting(std::chrono::milliseconds timeout) {
    waitTimeoutMilliseconds.store(timeout.count() > 0 ? timeout.count()
                                                      : kDefaultWaitTimeout.count());
}

std::chrono::milliseconds KTIPhotoApplication::waitTimeout() {
    return std::chrono::milliseconds(waitTimeoutMilliseconds.load());
}

bool KTIPhotoApplication::waitFor(Wait wait) {
    // Called before the mutex is taken, so the handler may call cancel() or post a notification
    // without deadlocking. Whatever it changes is seen by the first check of the condition below.
    if (m_waitStartHandler) m_waitStartHandler();
    std::unique_lock lock(m_state->mutex);
    // A reference, not a copy: the condition has to see the handlers lower the flag during the
    // wait.
    const bool &flag = wait == Wait::Launching ? m_state->isLaunching : m_state->isTerminating;
    // The condition is tested before sleeping, so a notification that came between the request and
    // this point ends the wait at once. The result is false only if the condition still fails when
    // the time is up.
    return m_state->changed.wait_for(lock, waitTimeout(),
                                     [&] { return !flag || m_state->isCancelled; });
}

// Must run before an operation clears isCancelled; otherwise a second call, about to be turned
// away, would wipe out the cancel meant for the first.
KTError KTIPhotoApplication::inProgressError(const QString &description) const {
    std::scoped_lock lock(m_state->mutex);
    if (m_state->isLaunching)
        return cocoaError(kFailedCode, description,
                          trIPhotoApplication("iPhoto is launching at the moment."));
    if (m_state->isTerminating)
        return cocoaError(kFailedCode, description,
                          trIPhotoApplication("iPhoto is terminating at the moment."));
    return {};
}

bool KTIPhotoApplication::startAndWait(const std::function<bool(KTError *)> &request,
                                       KTError *error) {
    // The flag is up before the request, so that a launch reported while the request is still
    // being answered is not missed.
    {
        std::scoped_lock lock(m_state->mutex);
        m_state->isLaunching = true;
    }
    KTError refusal;
    const bool accepted = request(&refusal);
    if (!accepted) {
        std::scoped_lock lock(m_state->mutex);
        // No notification follows a refused request, so the flag is lowered here; left up, it
        // would make later operations answer that iPhoto is launching.
        m_state->isLaunching = false;
        // A cancel() made while the request was being answered takes precedence over the refusal.
        if (m_state->isCancelled) {
            ktplatform::setError(error, cancelledError());
        } else {
            qCWarning(lcLibraries) << "iPhoto could not be launched:" << refusal;
            ktplatform::setError(
                error,
                cocoaError(kRefusedCode,
                           trIPhotoApplication("Could not launch iPhoto application."),
                           trIPhotoApplication(
                               "Make sure iPhoto is properly installed and you could run the "
                               "application manually.")));
        }
        return false;
    }

    const bool answered = waitFor(Wait::Launching);
    std::scoped_lock lock(m_state->mutex);
    if (m_state->isCancelled) {
        // A cancelled wait fails even when iPhoto came up meanwhile, so it says so.
        ktplatform::setError(error, cancelledError());
        return false;
    }
    // Both parts are needed: a flag lowered by a termination also counts as answered, but leaves
    // no application recorded.
    if (answered && m_state->runningApplication) {
        qCInfo(lcLibraries) << "iPhoto relaunched successfully.";
        return true;
    }
    // Looking up a key that is not in the map gives an invalid QVariant, and the error then
    // carries no status code.
    ktplatform::setError(
        error, failedStartError(m_state->lastTerminationInfo.value(kKTWorkspaceExitStatusKey)));
    return false;
}

// With no iPhoto recorded this sends no request, does not wait and succeeds, so callers need not
// check first.
bool KTIPhotoApplication::quitAndWait(const KTError &refused, const KTError &failed,
                                      KTError *error) {
    std::optional<KTRunningApplication> running;
    {
        std::scoped_lock lock(m_state->mutex);
        // Copied under the lock, as a handler may reset the recorded application while the request
        // is being made.
        running = m_state->runningApplication;
        if (running) m_state->isTerminating = true;
    }
    bool accepted = false;
    if (running) {
        QuitRequest request;
        {
            std::scoped_lock lock(quitRequestMutex);
            // Copied so that the request runs without holding quitRequestMutex.
            request = quitRequest();
        }
        // The first test guards against calling an empty std::function, which would throw.
        accepted = request && request(*running);
        if (accepted) {
            // The result is not needed: on a time-out the application is still recorded, and the
            // check below turns that into the failure.
            waitFor(Wait::Terminating);
        } else {
            std::scoped_lock lock(m_state->mutex);
            // As in startAndWait, a refused request brings no notification that would lower the
            // flag.
            m_state->isTerminating = false;
        }
    }

    std::scoped_lock lock(m_state->mutex);
    if (m_state->isCancelled) {
        ktplatform::setError(error, cancelledError());
        return false;
    }
    if (m_state->runningApplication) {
        ktplatform::setError(error, accepted ? failed : refused);
        return false;
    }
    if (running) qCInfo(lcLibraries) << "iPhoto terminated successfully.";
    return true;
}

bool KTIPhotoApplication::launchReturningError(KTError *error) {
    if (const KTError busy =
            inProgressError(trIPhotoApplication("Could not launch iPhoto application."))) {
        ktplatform::setError(error, busy);
        return false;
    }
    {
        std::scoped_lock lock(m_state->mutex);
        m_state->isCancelled = false;
        // An iPhoto that already runs counts as launched, whichever library it has open.
        if (m_state->runningApplication) return true;
    }
    return startAndWait(
        [](KTError *refusal) {
            return ktplatform::workspace()->launchApplicationWithBundleIdentifier(
                bundleIdentifier(), refusal);
        },
        error);
}

bool KTIPhotoApplication::terminateReturningError(KTError *error) {
    if (const KTError busy =
            inProgressError(trIPhotoApplication("Could not quit iPhoto application."))) {
        ktplatform::setError(error, busy);
        return false;
    }
    {
        std::scoped_lock lock(m_state->mutex);
        m_state->isCancelled = false;
    }
    // Both errors share this advice but differ in code: a refused quit gives 3584, an accepted one
    // that leaves iPhoto running gives 3587.
    const QString suggestion =
        trIPhotoApplication("Please quit iPhoto manually, and then try again.");
    const bool quit = quitAndWait(
        cocoaError(kRefusedCode, trIPhotoApplication("Could not quit iPhoto application."),
                   suggestion),
        cocoaError(kFailedCode, trIPhotoApplication("iPhoto failed to quit."), suggestion), error);
    if (quit) qCInfo(lcLibraries) << "iPhoto quit successfully.";
    return quit;
}

bool KTIPhotoApplication::relaunchWithLibraryAtURL(const QUrl &libraryURL, KTError *error) {
    if (const KTError busy =
            inProgressError(trIPhotoApplication("Could not relaunch iPhoto application."))) {
        ktplatform::setError(error, busy);
        return false;
    }
    {
        // Cleared once for both steps.
        std::scoped_lock lock(m_state->mutex);
        m_state->isCancelled = false;
    }
    // A quit the workspace refuses leaves iPhoto running, which is the still-running case.
    const KTError stillRunning =
        cocoaError(kFailedCode, trIPhotoApplication("Could not quit iPhoto application."),
                   trIPhotoApplication("Please quit iPhoto manually, and then try again."));
    // The open request is sent only after the quit step succeeded; on failure the error is already
    // set and iPhoto is left as it is.
    if (!quitAndWait(stillRunning, stillRunning, error)) return false;
    return startAndWait(
        [libraryURL](KTError *refusal) {
            return ktplatform::workspace()->openURLWithApplication(libraryURL, bundleIdentifier(),
                                                                   refusal);
        },
        error);
}
