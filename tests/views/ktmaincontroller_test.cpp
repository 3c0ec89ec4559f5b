#include "views/ktmaincontroller.h"

#include <gtest/gtest.h>

#include "platform/kterror.h"
#include "support/ktplatformfakes.h"

namespace {

// When nothing on the desktop can show revealed items, an alert says that no file manager
// could, and gives the folders to open by hand.
TEST(KTMainController, ARevealNothingCouldShowIsToldWithItsFolders) {
    ScopedPlatformFake<KTRecordingAlertPresenter> alerts;
    const struct {
        QStringList folders;
        QString suggestion;
    } cases[] = {
        {{QStringLiteral("/photos/2009")}, QStringLiteral("The folder is /photos/2009")},
        {{QStringLiteral("/photos"), QStringLiteral("/other")},
         QStringLiteral("The folders are /photos, /other")},
    };
    for (const auto &c : cases) {
        KTMainController::presentRevealFailure(c.folders);
        const std::vector<KTError> errors = alerts->presentedErrors();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().localizedDescription(),
                  QStringLiteral("No file manager could show the items."));
        EXPECT_EQ(errors.back().localizedRecoverySuggestion(), c.suggestion);
        EXPECT_FALSE(errors.back().isUserCancelled());
    }
    EXPECT_EQ(alerts->presentedErrors().size(), 2u);
}

}  // namespace
