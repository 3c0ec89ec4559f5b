/*
 * Checks the help commands without starting a browser or mail program: a replaced opener records
 * each URL and answers with a flag the test controls, and a recording presenter collects the
 * alerts. Each command runs twice, first with the opener failing and then with it succeeding.
 */
#include "app/ktproductmanager.h"

#include <QList>
#include <QUrl>

#include <gtest/gtest.h>

#include "platform/kterror.h"
#include "support/ktplatformfakes.h"

namespace {

// The three help commands open their addresses; when nothing on the desktop can, an alert says
// which program is missing and shows the address to copy, and one opened says nothing.
TEST(KTProductManager, HelpCommandsShowTheAddressWhenNothingCanOpenIt) {
    ScopedPlatformFake<KTRecordingAlertPresenter> alerts;
    KTProductManager &manager = KTProductManager::defaultManager();
    QList<QUrl> opened;
    bool opens = false;
    manager.setURLOpenerForTesting([&](const QUrl &url) {
        opened.append(url);
        return opens;
    });

    // Each row pairs a command with the URL it must hand to the opener and with the address and
    // program name its alert must contain.
    const struct {
        void (KTProductManager::*command)() const;
        QUrl url;
        QString address;
        QString program;
    } cases[] = {
        {&KTProductManager::showManual, KTProductManager::manualURL(),
         QStringLiteral("https://dupehound.org/support/"), QStringLiteral("web browser")},
        {&KTProductManager::showWebPage, KTProductManager::webPageURL(),
         QStringLiteral("https://dupehound.org/"), QStringLiteral("web browser")},
        {&KTProductManager::contactSupport, KTProductManager::supportMailURL(),
         QStringLiteral("support@dupehound.org"), QStringLiteral("mail program")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        opened.clear();
        opens = false;
        // Alerts pile up over the rows, one for each failed opening, so each row counts from the
        // number it started with.
        const std::size_t before = alerts->presentedErrors().size();
        (manager.*c.command)();
        EXPECT_EQ(opened, QList<QUrl>{c.url});
        const std::vector<KTError> errors = alerts->presentedErrors();
        // Fatal on a mismatch, because back() on an empty vector is undefined.
        ASSERT_EQ(errors.size(), before + 1);
        const KTError &error = errors.back();
        EXPECT_FALSE(error.isUserCancelled());
        EXPECT_TRUE(error.localizedDescription().contains(c.program))
            << error.localizedDescription().toStdString();
        EXPECT_TRUE(error.localizedRecoverySuggestion().contains(c.address))
            << error.localizedRecoverySuggestion().toStdString();

        // The second run succeeds, so the count has to stay at before + 1.
        opens = true;
        (manager.*c.command)();
        EXPECT_EQ(alerts->presentedErrors().size(), before + 1);
    }
    // The opener refers to this test's local variables, and the default manager outlives them, so
    // it must be dropped before the test returns.
    manager.setURLOpenerForTesting(nullptr);
}

}  // namespace
