/*
 * Drives launches, quits and relaunches of iPhoto through a fake workspace and checks the answer,
 * the error and the log. The calls under test block until a notification, a cancel or a time-out
 * ends them, so a waiting call runs on a worker thread while the test body posts what a real
 * workspace would report. The order matters: a test waits until the fake has counted the request,
 * and only then posts or cancels. The wait time-out and the quit request are static settings,
 * which the fixture clears after each of its tests.
 */
#include "libraries/ktiphotoapplication.h"

#include <atomic>
#include <future>
#include <thread>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "foundation/ktlogger.h"
#include "platform/kterror.h"
#include "platform/ktnotificationcenter.h"
#include "support/ktfileopsfakes.h"
#include "support/ktplatformfakes.h"

using namespace std::chrono_literals;

namespace {

const QString kIPhoto = QStringLiteral("com.apple.iPhoto");
const QUrl kLibraryURL = QUrl::fromLocalFile(QStringLiteral("/Pictures/Trip.photolibrary"));

// A workspace that accepts every request and lets the test see, from the GUI thread, that one
// came.
struct SignallingWorkspace : KTFakeWorkspace {
    // The base fake is called for its record in `launched`, and its own answer is dropped. The
    // count goes up last, so a test that sees the new count can also read the record.
    bool launchApplicationWithBundleIdentifier(const QString &identifier, KTError *e) override {
        KTFakeWorkspace::launchApplicationWithBundleIdentifier(identifier, e);
        ++requests;
        return true;
    }
    bool openURLWithApplication(const QUrl &url, const QString &identifier, KTError *e) override {
        KTFakeWorkspace::openURLWithApplication(url, identifier, e);
        ++requests;
        return true;
    }
    // Atomic because the worker adds to it while the test thread polls it.
    std::atomic<int> requests{0};
};

KTRunningApplication iPhotoProcess(qint64 pid = 42) {
    return {kIPhoto, QStringLiteral("iPhoto"), pid};
}

void postLaunch(const KTRunningApplication &application) {
    KTNotificationCenter::defaultCenter().post(
        kKTWorkspaceDidLaunchApplicationNotification, nullptr,
        {{kKTWorkspaceApplicationKey, QVariant::fromValue(application)}});
}

// An invalid `status` leaves the exit status key out of the notification. That changes the error
// text of a failed launch: with 5 it names the status code, without one it says only that iPhoto
// failed to start.
void postTermination(const KTRunningApplication &application, const QVariant &status = {}) {
    QVariantMap info{{kKTWorkspaceApplicationKey, QVariant::fromValue(application)}};
    if (status.isValid()) info.insert(kKTWorkspaceExitStatusKey, status);
    KTNotificationCenter::defaultCenter().post(kKTWorkspaceDidTerminateApplicationNotification,
                                               nullptr, info);
}

// A log file that cannot be opened reads as empty text, so a check that a line is there fails on
// it.
QString logFileText() {
    QFile file(KTLogger::sharedLogger().filePath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// The outcome of one waiting operation run on a thread of its own.
struct Outcome {
    bool answer = false;
    KTError error;
};

class KTIPhotoApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { KTIPhotoApplication::setWaitTimeoutForTesting(3s); }
    void TearDown() override {
        // Both settings outlive the fixture object, so without this the next test would run with
        // them.
        KTIPhotoApplication::setWaitTimeoutForTesting(0ms);
        KTIPhotoApplication::setQuitRequestForTesting({});
    }

    // Starts `call` on a worker and waits until the workspace got `requests` requests.
    std::future<Outcome> start(std::function<bool(KTError *)> call, int requests = 1) {
        // The worker gets its own copy of `call`, but whatever `call` captured by reference must
        // outlive the future. The application is declared before the future in these tests, and a
        // future from std::async waits for its worker when destroyed, so an early return is
        // covered too.
        auto future = std::async(std::launch::async, [call] {
            Outcome outcome;
            outcome.answer = call(&outcome.error);
            return outcome;
        });
        // Events are processed during the wait, so work queued for this thread still runs. When
        // the requests do not come, the failure is recorded and the future is returned all the
        // same.
        EXPECT_TRUE(processEventsUntil([&] { return workspace->requests.load() >= requests; }));
        return future;
    }

    // As members, the fakes are in place before SetUp and stay until after TearDown.
    ScopedPlatformFake<SignallingWorkspace> workspace;
    ScopedPlatformFake<KTFakeApplicationPreferences> preferences;
};

}  // namespace

// Runs without the fixture and so without its fakes: the workspace already in place refuses, and
// both calls return on this thread with no notification posted.
TEST(KTIPhotoApplication, TheStandInWorkspaceRefusesEveryLaunchAtOnce) {
    KTIPhotoApplication application;
    EXPECT_FALSE(application.isLaunched());
    KTError launchError, relaunchError;
    EXPECT_FALSE(application.launchReturningError(&launchError));
    EXPECT_FALSE(application.relaunchWithLibraryAtURL(kLibraryURL, &relaunchError));
    // With no iPhoto running, a relaunch has nothing to quit and fails at the same step as a
    // launch, hence the same code and text for both.
    for (const KTError &error : {launchError, relaunchError}) {
        EXPECT_EQ(error.domain(), kKTCocoaErrorDomain);
        EXPECT_EQ(error.code(), 3584);
        EXPECT_EQ(error.localizedDescription(), "Could not launch iPhoto application.");
        EXPECT_EQ(error.localizedRecoverySuggestion(),
                  "Make sure iPhoto is properly installed and you could run the application "
                  "manually.");
    }
    // No wait is left behind: a new launch is not refused as one in progress.
    KTError again;
    EXPECT_FALSE(application.launchReturningError(&again));
    EXPECT_EQ(again.code(), 3584);
}

TEST_F(KTIPhotoApplicationTest, ARunningIPhotoIsUsedWithoutALaunch) {
    workspace->running = {kIPhoto};
    KTIPhotoApplication application;
    EXPECT_TRUE(application.isLaunched());
    EXPECT_TRUE(application.launchReturningError());
    EXPECT_EQ(workspace->requests.load(), 0);

    // Nothing on this platform can ask it to quit, so a relaunch finds it still running.
    KTError error;
    EXPECT_FALSE(application.relaunchWithLibraryAtURL(kLibraryURL, &error));
    EXPECT_EQ(error.code(), 3587);
    EXPECT_EQ(error.localizedDescription(), "Could not quit iPhoto application.");
    EXPECT_EQ(error.localizedRecoverySuggestion(),
              "Please quit iPhoto manually, and then try again.");
    // The library is opened only once the quit has succeeded, so no open request was made.
    EXPECT_TRUE(workspace->opened.isEmpty());
}

TEST_F(KTIPhotoApplicationTest, ALaunchEndsOnTheLaunchNotificationAndIsLogged) {
    KTIPhotoApplication application;
    auto outcome = start([&](KTError *error) { return application.launchReturningError(error); });
    // Another application's launch changes nothing.
    postLaunch({QStringLiteral("org.gnome.eog"), QStringLiteral("Image Viewer"), 7});
    // The 50 ms are far below the fixture's 3 s, so a time-out here means that the launch is still
    // waiting for iPhoto's own notification.
    EXPECT_EQ(outcome.wait_for(50ms), std::future_status::timeout);
    postLaunch(iPhotoProcess());
    const Outcome result = outcome.get();
    EXPECT_TRUE(result.answer) << result.error;
    EXPECT_TRUE(application.isLaunched());
    EXPECT_EQ(workspace->launched, QStringList{kIPhoto});
    EXPECT_TRUE(logFileText().contains(": Launched: iPhoto (com.apple.iPhoto, 42)\n"));
    EXPECT_FALSE(logFileText().contains("Image Viewer"));

    // With no wait under way, a termination clears the launched state and is logged together with
    // its exit status.
    postTermination(iPhotoProcess(), 0);
    EXPECT_FALSE(application.isLaunched());
    EXPECT_TRUE(logFileText().contains(
        ": Terminated: {NSWorkspaceApplicationKey = iPhoto (com.apple.iPhoto, 42); "
        "NSWorkspaceExitStatusKey = 0}\n"));
}

TEST_F(KTIPhotoApplicationTest, ALaunchThatDoesNotComeUpFails) {
    struct Case {
        const char *name;
        std::function<void(KTIPhotoApplication &)> meanwhile;
        qint64 code;
        QString description;
    };
    const Case cases[] = {
        {"quits with a status", [](auto &) { postTermination(iPhotoProcess(), 5); }, 3587,
         "iPhoto failed to start with status code 5."},
        {"quits without one", [](auto &) { postTermination(iPhotoProcess()); }, 3587,
         "iPhoto failed to start."},
        {"cancelled", [](KTIPhotoApplication &application) { application.cancel(); }, 3072, ""},
        {"no answer before the time-out", [](auto &) {}, 3587, "iPhoto failed to start."},
    };
    // The last case has to sit out the whole wait, so it is cut from 3 s to 300 ms. The other
    // cases must act within that time as well.
    KTIPhotoApplication::setWaitTimeoutForTesting(300ms);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // start() waits for a count of at least 1, so the count left by the case before would let
        // it return before this launch has asked for anything.
        workspace->requests = 0;
        KTIPhotoApplication application;
        auto outcome =
            start([&](KTError *error) { return application.launchReturningError(error); });
        c.meanwhile(application);
        const Outcome result = outcome.get();
        EXPECT_FALSE(result.answer);
        EXPECT_EQ(result.error.domain(), kKTCocoaErrorDomain);
        EXPECT_EQ(result.error.code(), c.code);
        // For the cancelled launch, code 3072, only domain and code are compared.
        if (c.code != 3072) {
            EXPECT_EQ(result.error.localizedDescription(), c.description);
            EXPECT_EQ(result.error.localizedRecoverySuggestion(),
                      "Please check if you could run iPhoto manually, and then try again.");
        }
    }
}

TEST_F(KTIPhotoApplicationTest, CancelOutsideAWaitDoesNothing) {
    KTIPhotoApplication application;
    application.cancel();
    EXPECT_FALSE(application.isCancelled());
}

TEST_F(KTIPhotoApplicationTest, AnOperationDuringAnotherIsRefused) {
    KTIPhotoApplication application;
    // This launch stays pending until the notification at the end. The two further calls run on
    // the test thread and must return without waiting.
    auto outcome = start([&](KTError *error) { return application.launchReturningError(error); });
    KTError launchError, relaunchError;
    EXPECT_FALSE(application.launchReturningError(&launchError));
    EXPECT_FALSE(application.relaunchWithLibraryAtURL(kLibraryURL, &relaunchError));
    EXPECT_EQ(launchError.localizedDescription(), "Could not launch iPhoto application.");
    EXPECT_EQ(relaunchError.localizedDescription(), "Could not relaunch iPhoto application.");
    for (const KTError &error : {launchError, relaunchError}) {
        EXPECT_EQ(error.code(), 3587);
        EXPECT_EQ(error.localizedRecoverySuggestion(), "iPhoto is launching at the moment.");
    }
    // The refused calls must leave the first wait untouched: it still ends well on its
    // notification.
    postLaunch(iPhotoProcess());
    EXPECT_TRUE(outcome.get().answer);
}

TEST_F(KTIPhotoApplicationTest, ARelaunchQuitsThenOpensTheLibrary) {
    workspace->running = {kIPhoto};
    std::atomic<int> quitRequests{0};
    KTIPhotoApplication::setQuitRequestForTesting([&](const KTRunningApplication &application) {
        EXPECT_EQ(application.bundleIdentifier, kIPhoto);
        ++quitRequests;
        return true;
    });
    KTIPhotoApplication application;
    // start() does not fit here, as it waits for a workspace request and none comes before the
    // running iPhoto has ended.
    auto outcome = std::async(std::launch::async, [&] {
        Outcome o;
        o.answer = application.relaunchWithLibraryAtURL(kLibraryURL, &o.error);
        return o;
    });
    ASSERT_TRUE(processEventsUntil([&] { return quitRequests.load() == 1; }));
    // The relaunch waits twice, first for the termination and then for the launch. Nothing may be
    // opened during the first wait.
    EXPECT_EQ(workspace->requests.load(), 0);
    postTermination(iPhotoProcess(99), 0);
    ASSERT_TRUE(processEventsUntil([&] { return workspace->requests.load() == 1; }));
    postLaunch(iPhotoProcess(100));
    const Outcome result = outcome.get();
    EXPECT_TRUE(result.answer) << result.error;
    ASSERT_EQ(workspace->opened.size(), 1);
    EXPECT_EQ(workspace->opened[0], std::pair(kLibraryURL, kIPhoto));
    // The open request alone brings iPhoto up, with no separate launch request beside it.
    EXPECT_TRUE(workspace->launched.isEmpty());
}

TEST_F(KTIPhotoApplicationTest, ARelaunchWithoutIPhotoRunningOnlyOpens) {
    // Calling the hook fails the test: `running` is empty, so the quit step must be left out.
    KTIPhotoApplication::setQuitRequestForTesting([](const KTRunningApplication &) {
        ADD_FAILURE() << "Nothing to quit";
        return false;
    });
    KTIPhotoApplication application;
    auto outcome = start(
        [&](KTError *error) { return application.relaunchWithLibraryAtURL(kLibraryURL, error); });
    postLaunch(iPhotoProcess());
    EXPECT_TRUE(outcome.get().answer);
    EXPECT_EQ(workspace->opened.size(), 1);
}

TEST_F(KTIPhotoApplicationTest, TheLibraryPathComesFromIPhotosPreferences) {
    KTIPhotoApplication application;
    // The answer tells whether the path changed, so it is false here, with no preference set, and
    // again below when the same value is read a second time.
    EXPECT_FALSE(application.updateLibraryPath());
    EXPECT_TRUE(application.libraryPath().isEmpty());

    // The stored path is tidied as it is read: the tilde becomes the home folder, the double slash
    // a single one, and the "/./" at the end goes.
    preferences->values.insert(kIPhoto + "/RootDirectory", "~/Pictures//iPhoto Library/./");
    EXPECT_TRUE(application.updateLibraryPath());
    EXPECT_EQ(application.libraryPath(), QDir::homePath() + "/Pictures/iPhoto Library");
    EXPECT_FALSE(application.updateLibraryPath());

    // A new object reads the path at once.
    EXPECT_EQ(KTIPhotoApplication().libraryPath(), application.libraryPath());
}
