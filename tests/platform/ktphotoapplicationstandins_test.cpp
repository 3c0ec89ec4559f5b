// The stand-ins for the photo applications that do not exist on this platform, and the
// installation of test doubles in their place.
#include <gtest/gtest.h>

#include "platform/ktalertpresenter.h"
#include "platform/ktapplicationpreferences.h"
#include "platform/kterror.h"
#include "platform/ktscriptrunner.h"
#include "platform/ktworkspace.h"
#include "support/ktplatformfakes.h"

namespace {

// Compiling and running must both fail with the same number and with a message naming the
// application the script addresses, so the name has to be taken from the script's text: "iPhoto"
// in one case, "Aperture" in the other.
TEST(PhotoApplicationStandInsTest, ScriptsFailAsIfTheAddressedApplicationWereNotInstalled) {
    struct Case {
        QString script, message;
    };
    const Case cases[] = {
        {QStringLiteral(" tell application \"iPhoto\" \n   activate \n end tell \n"),
         QStringLiteral("iPhoto is not installed.")},
        {QStringLiteral(" tell application \"Aperture\" \n   open \"/x\" \n end tell \n"),
         QStringLiteral("Aperture is not installed.")},
    };
    const auto runner = ktplatform::scriptRunner();
    for (const Case &c : cases) {
        // Separate maps for the two calls, so that details left by compileScript() cannot pass for
        // those of runScript().
        QVariantMap compiled, ran;
        EXPECT_FALSE(runner->compileScript(c.script, &compiled));
        EXPECT_FALSE(runner->runScript(c.script, &ran));
        for (const QVariantMap &info : {compiled, ran}) {
            EXPECT_EQ(info.value(kKTScriptErrorNumberKey).toInt(), -10814);
            EXPECT_EQ(info.value(kKTScriptErrorMessageKey).toString(), c.message);
        }
    }
    // The caller may pass no map for the error details; the script still fails.
    EXPECT_FALSE(runner->runScript(QStringLiteral("tell application \"iPhoto\""), nullptr));
}

TEST(PhotoApplicationStandInsTest, WorkspaceKnowsNoRunningApplicationAndRefusesRequests) {
    const auto workspace = ktplatform::workspace();
    EXPECT_TRUE(workspace->runningApplicationBundleIdentifiers().isEmpty());
    EXPECT_FALSE(workspace->isApplicationInstalled(QStringLiteral("com.apple.iPhoto")));
    // Each request gets its own error object, and the loop below expects the same domain and code
    // from both.
    KTError launchError, openError;
    EXPECT_FALSE(workspace->launchApplicationWithBundleIdentifier(
        QStringLiteral("com.apple.iPhoto"), &launchError));
    EXPECT_FALSE(workspace->openURLWithApplication(QUrl::fromLocalFile(QStringLiteral("/L")),
                                                   QStringLiteral("com.apple.iPhoto"), &openError));
    for (const KTError &error : {launchError, openError}) {
        EXPECT_EQ(error.domain(), kKTOSStatusErrorDomain);
        EXPECT_EQ(error.code(), kKTApplicationNotFoundError);
    }
}

TEST(PhotoApplicationStandInsTest, IPhotoPreferencesHoldNoLibraryLocation) {
    // An invalid QVariant is the answer for a preference that is not there, as distinct from a
    // valid but empty value.
    EXPECT_FALSE(
        ktplatform::applicationPreferences()
            ->valueForKey(QStringLiteral("RootDirectory"), QStringLiteral("com.apple.iPhoto"))
            .isValid());
}

TEST(PhotoApplicationStandInsTest, InstalledDoublesReplaceTheStandInsUntilUninstalled) {
    {
        // Both doubles are in place for the length of this block. The code under test keeps asking
        // ktplatform for its runner and presenter, and reaches the doubles through the same calls.
        ScopedPlatformFake<KTRecordingScriptRunner> runner;
        ScopedPlatformFake<KTRecordingAlertPresenter> presenter;
        // The same script fails below, after the block, so success here shows that the double
        // answered.
        EXPECT_TRUE(ktplatform::scriptRunner()->runScript(QStringLiteral("x")));
        ktplatform::alertPresenter()->presentError(KTError(kKTErrorDomain, 1));
        EXPECT_EQ(runner->recordedScripts(), QStringList{QStringLiteral("x")});
        EXPECT_EQ(presenter->presentedErrors().size(), 1U);
    }
    EXPECT_FALSE(ktplatform::scriptRunner()->runScript(QStringLiteral("x")));
    // Once the double is gone there must still be a presenter to ask, not a null pointer.
    EXPECT_NE(ktplatform::alertPresenter(), nullptr);
}

}  // namespace
