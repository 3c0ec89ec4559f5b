#include "views/ktmaincontroller.h"

#include <functional>

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <gtest/gtest.h>

#include "platform/kterror.h"
#include "platform/ktuserdefaults.h"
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

// A main controller on a desktop where nothing can show files.
struct NoFileManagerMainController : KTMainController {
    QWidget *window() const override { return nullptr; }
    KTItemContainer *itemsContainer() const override { return nullptr; }
    std::shared_ptr<KTCompareResults> compareResults() const override { return nullptr; }
    KTUserDefaults &userDefaults() const override { return KTUserDefaults::standardUserDefaults(); }

protected:
    void revealOnDesktop(const QStringList &paths,
                         std::function<void(const QStringList &)> failed) override {
        QStringList folders;
        for (const QString &path : paths) folders.append(QFileInfo(path).absolutePath());
        failed(folders);
    }
};

// The user's own "Show in File Manager" is answered with that alert. The reveal that follows a
// successful export gets no red alert, which would seem to say the export failed, but a plain one
// that says where the file is.
TEST(KTMainController, ARevealNothingCouldShowSaysWhereTheItemsAre) {
    ScopedPlatformFake<KTRecordingAlertPresenter> alerts;
    NoFileManagerMainController main;
    main.revealExportedFile(QStringLiteral("/photos/PhotoList.plist"));
    EXPECT_TRUE(alerts->presentedErrors().empty());
    QMessageBox *shown = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) shown = box;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->icon(), QMessageBox::Information);
    EXPECT_TRUE(shown->informativeText().contains(QStringLiteral("/photos/PhotoList.plist")));
    shown->accept();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    main.revealPaths({QStringLiteral("/photos/a.jpg")});
    ASSERT_EQ(alerts->presentedErrors().size(), 1u);
    EXPECT_EQ(alerts->presentedErrors().front().localizedRecoverySuggestion(),
              QStringLiteral("The folder is /photos"));
}

}  // namespace
