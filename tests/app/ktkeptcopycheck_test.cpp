// Trash Marked's check of the kept copies through the whole application, as a user meets it: a
// list restored at launch, comparisons one after the other, another program moving files.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>

#include <gtest/gtest.h>

#include "app/appdriving.h"
#include "app/ktappdelegate.h"
#include "app/ktapprun.h"
#include "app/ktmainwindowcontroller.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "engine/ktcompareresults.h"
#include "engine/ktcomparesettings.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "support/hometrash.h"
#include "support/testutils.h"
#include "views/dialogs/ktcomparesettingsdialog.h"
#include "views/ktnavigationcontroller.h"
#include "views/photolist/ktstagesetupcontroller.h"
#include "views/results/ktstageresultscontroller.h"

namespace {

using testutils::waitUntil;

QMessageBox *sheetOn(KTMainWindowController &controller) {
    return qobject_cast<QMessageBox *>(ktcontrols::attachedSheet(controller.window()));
}

// The alert on the main window once there is one other than `previous`; null when none came.
QMessageBox *nextAlert(KTMainWindowController &controller, QMessageBox *previous = nullptr) {
    QMessageBox *box = nullptr;
    const bool up = waitUntil([&] {
        box = sheetOn(controller);
        return box && box != previous && box->isVisible();
    });
    return up ? box : nullptr;
}

void answer(QMessageBox *box, const QString &title) {
    ASSERT_NE(box, nullptr);
    QAbstractButton *button = appdriving::buttonTitled(*box, title);
    ASSERT_NE(button, nullptr) << title.toStdString();
    button->click();
}

// "a.jpg", a photo of its own, and "a copy.jpg", its exact copy, in `folder`.
void writePhotoAndCopy(const QDir &folder) {
    QImage image(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x, y * 2, 90));
    ASSERT_TRUE(image.save(folder.filePath("a.jpg"), "JPEG", 90));
    ASSERT_TRUE(QFile::copy(folder.filePath("a.jpg"), folder.filePath("a copy.jpg")));
}

// Compares the Photo List for duplicates from the Photo List stage, as the Compare button does,
// and waits for the Results stage with the new results, marked as the settings say.
std::shared_ptr<KTCompareResults> compareDuplicates(KTMainWindowController &controller) {
    const std::shared_ptr<KTCompareResults> before = controller.compareResults();
    if (controller.topStage() != controller.setupViewController()) {
        EXPECT_TRUE(controller.sendCommand("showSetupMode:", nullptr));
        controller.navigationController()->finishTransition();
    }
    EXPECT_TRUE(controller.sendCommand("startComparing:", nullptr));
    auto *settings =
        qobject_cast<KTCompareSettingsDialog *>(ktcontrols::attachedSheet(controller.window()));
    if (!settings) {
        ADD_FAILURE() << "no compare settings";
        return nullptr;
    }
    settings->compareSettings()->setCompareToFindKind(KTCompareSettings::CompareKind::Duplicates);
    settings->defaultButtonClick();
    EXPECT_TRUE(waitUntil(
        [&] {
            return controller.compareResults() != before &&
                   controller.topStage() == controller.resultsViewController();
        },
        60000));
    controller.navigationController()->finishTransition();
    return controller.compareResults();
}

// Trash Marked, its question answered Trash: the alert that comes next.
QMessageBox *trashMarked(KTMainWindowController &controller) {
    EXPECT_TRUE(controller.sendCommand("moveToTrashMarkedItems:", nullptr));
    QMessageBox *question = nextAlert(controller);
    answer(question, "Trash");
    return nextAlert(controller, question);
}

class KTKeptCopyCheckTest : public KTAppRunTest {
protected:
    void SetUp() override {
        KTAppRunTest::SetUp();
        if (HasFatalFailure()) return;
        setQuietLaunch();
        // The list is saved at quit without a question, and Auto Mark runs after a comparison.
        m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
        m_defaults->setInteger(kKTAutoMarkFirstActionKey, 1);
        m_photos = QDir(m_folder.filePath("Photos"));
        writePhotoAndCopy(m_photos);
    }

    // The marked photo and the kept one of the only group, once Auto Mark has marked one.
    std::pair<std::shared_ptr<KTImage>, std::shared_ptr<KTImage>> markedAndKept(
        KTMainWindowController &controller) {
        const KTItemContainer &container = *controller.itemsContainer();
        EXPECT_TRUE(waitUntil([&] { return container.numberOfMarkedItems() == 1; }));
        const std::shared_ptr<KTImage> marked = container.markedItems().value(0);
        std::shared_ptr<KTImage> kept;
        for (const auto &item : container.items())
            if (item != marked) kept = item;
        return {marked, kept};
    }

    QDir m_photos;
};

}  // namespace

// See #89: the check held the kept copy to its record, and a list restored at launch is never
// read again: a backup or sync tool that touched both files while the program was closed made
// every marked photo stay, and comparing again held it again.
TEST_F(KTKeptCopyCheckTest, FilesTouchedBetweenLaunchesPassWhenTheKeptCopyIsFine) {
    {
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch());
        ASSERT_TRUE(run.importFolder(m_photos.path(), 2));
        run.delegate().requestQuit();
        ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
    }
    const QDateTime touched = QDateTime::currentDateTimeUtc().addSecs(3600);
    for (const char *name : {"a.jpg", "a copy.jpg"})
        ASSERT_TRUE(testutils::setModificationTime(m_photos.filePath(name), touched));

    KTAppRun run(m_folder.path(), *m_defaults);
    ASSERT_TRUE(run.launch());
    ASSERT_EQ(run.listCount(), 2);
    KTMainWindowController &controller = run.controller();
    controller.navigationController()->setTransitionDurationForTesting(1);
    ASSERT_EQ(compareDuplicates(controller)->numberOfGroups(), 1);
    const auto [marked, kept] = markedAndKept(controller);
    ASSERT_TRUE(marked && kept);

    QMessageBox *summary = trashMarked(controller);
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->text().startsWith("1 photo was removed")) << summary->text().toStdString();
    answer(summary, "OK");
    EXPECT_FALSE(QFile::exists(marked->filePath()));
    EXPECT_TRUE(testutils::originalPathsInHomeTrash().contains(marked->filePath()));
    EXPECT_TRUE(QFile::exists(kept->filePath()));
}

// See #89: the held alert says "compare again to check it"; with the kept copy gone that
// comparison groups nothing, the mark stays, and the next Trash Marked sent the photo.
TEST_F(KTKeptCopyCheckTest, ComparingAgainAfterTheKeptCopyWentKeepsThePhotoHeld) {
    KTAppRun run(m_folder.path(), *m_defaults);
    ASSERT_TRUE(run.launch());
    ASSERT_TRUE(run.importFolder(m_photos.path(), 2));
    KTMainWindowController &controller = run.controller();
    controller.navigationController()->setTransitionDurationForTesting(1);
    ASSERT_EQ(compareDuplicates(controller)->numberOfGroups(), 1);
    const auto [marked, kept] = markedAndKept(controller);
    ASSERT_TRUE(marked && kept);
    // Another program moves the kept copy away.
    ASSERT_TRUE(QFile::rename(kept->filePath(), m_folder.filePath("moved away.jpg")));

    for (const char *step : {"after the comparison", "after comparing again"}) {
        SCOPED_TRACE(step);
        QMessageBox *held = trashMarked(controller);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->text(), "1 marked photo was not moved to the Trash.");
        EXPECT_TRUE(held->informativeText().contains(kept->fileName()))
            << held->informativeText().toStdString();
        answer(held, "OK");
        QMessageBox *summary = nextAlert(controller, held);
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(summary->text(), "No photos were removed.");
        answer(summary, "OK");
        EXPECT_TRUE(QFile::exists(marked->filePath()));
        EXPECT_TRUE(marked->isMarked());
        if (QByteArray(step) == "after the comparison") {
            EXPECT_EQ(compareDuplicates(controller)->numberOfGroups(), 0);
        }
    }
    EXPECT_FALSE(testutils::originalPathsInHomeTrash().contains(marked->filePath()));
}
