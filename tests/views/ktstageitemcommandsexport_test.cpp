/*
 * Runs the stage's property list export against a test main controller, first from the menu
 * command and its save panel, then by calling beginExport directly with a builder that makes the
 * list's root. The builder runs off the main thread, so the tests keep the event loop turning and
 * poll main.revealedExports, where the path of a finished export appears. An atomic flag shared by
 * test and stage carries a cancel to the builder. Two tests add a flag of their own that holds the
 * builder back while they look at the export sheet.
 */
#include <atomic>
#include <memory>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <QVariant>

#include <gtest/gtest.h>

#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "foundation/ktpropertylist.h"
#include "stageitemcommandstest.h"
#include "support/testutils.h"
#include "views/dialogs/ktsimpleprogresswindowcontroller.h"
#include "views/ktstagecontrollerbase.h"

namespace {

using stageitemcommandstests::answer;
using stageitemcommandstests::image;
using stageitemcommandstests::sheetOn;
using stageitemcommandstests::TestMainController;
using stageitemcommandstests::TestStage;
using stageitemcommandstests::waitForAlert;
using stageitemcommandstests::waitForPanel;

TEST(KTStageItemCommandsTest, SavePanelExportsTheSelection) {
    TestMainController main;
    TestStage stage(&main);
    stage.setExportSheetDelayForTesting(10);
    stage.selection = {image(1, "/photos/a.jpg")};
    stage.performCommand("exportSelectedItemsToXML:", nullptr);
    QFileDialog *panel = waitForPanel(main);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), "Export");
    // Never in the program's working folder: in Pictures the first time.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    EXPECT_EQ(panel->directory().absolutePath(),
              QFileInfo(pictures).isDir() ? pictures : QDir::homePath());
    const QString path = main.folder("Export") + "/Selected.plist";
    panel->selectFile(path);
    // QFileDialog declares accept() protected while QDialog has it public. The call through the
    // base is still virtual, so the file dialog's own handling of the chosen path runs.
    static_cast<QDialog *>(panel)->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.revealedExports.isEmpty(); }, 10000));
    EXPECT_EQ(main.revealedExports, QStringList{path});
    EXPECT_FALSE(stage.isExportSelectedCancelled());
    EXPECT_TRUE(ktfoundation::readPropertyList(path).isValid());

    // The next export's panel opens in the folder of the last one, kept in the settings for
    // the runs to come.
    EXPECT_EQ(main.userDefaults().stringForKey(kKTLastExportFolderKey), main.folder("Export"));
    // Another folder than the one just used, so that a panel merely remembering its last directory
    // fails the check below.
    main.userDefaults().setString(kKTLastExportFolderKey, main.folder("Earlier"));
    stage.performCommand("exportSelectedItemsToXML:", nullptr);
    panel = waitForPanel(main);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->directory().absolutePath(), main.folder("Earlier"));
    panel->reject();
}

// The export sheet on the main window, if any.
KTSimpleProgressWindowController *exportSheet(const TestMainController &main) {
    // Null both when nothing is attached and when the sheet is of another class, such as an alert.
    return qobject_cast<KTSimpleProgressWindowController *>(
        ktcontrols::attachedSheet(main.window()));
}

TEST(KTStageItemCommandsTest, ExportWritesTheFilesListThenRevealsIt) {
    TestMainController main;
    TestStage stage(&main);
    stage.setExportSheetDelayForTesting(20);
    auto a = image(1, "/photos/a.jpg");
    auto b = image(2, "/photos/b.jpg");
    main.itemsContainer()->addItems({a, b});
    // Only b is marked, so only its entry below has isMarked; a's entry leaves the key out instead
    // of writing false.
    main.itemsContainer()->markItems({b});
    const QString path = main.folder("Export") + "/Selected.plist";

    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // The third image has no path and is not in the container. It still takes its place in the
    // list, as an empty entry.
    const KTImageList items{a, b, image(3, "")};
    stage.beginExport(QUrl::fromLocalFile(path), cancelled, [items](const std::atomic<bool> &flag) {
        return KTStageControllerBase::exportRootForItems(items, flag);
    });
    // Checked before any event is processed: the sheet is already attached when beginExport
    // returns.
    ASSERT_NE(exportSheet(main), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.revealedExports.isEmpty(); }, 10000));
    EXPECT_EQ(main.revealedExports, QStringList{path});
    EXPECT_EQ(exportSheet(main), nullptr);

    const QVariantMap expected{
        {"Files",
         QVariantList{QVariantMap{{"path", "/photos/a.jpg"}},
                      QVariantMap{{"path", "/photos/b.jpg"}, {"isMarked", true}}, QVariantMap()}}};
    EXPECT_EQ(ktfoundation::readPropertyList(path), QVariant(expected));
    // Reading the list back would not tell XML from the binary property list format, so the first
    // bytes are checked too.
    EXPECT_TRUE(testutils::readAll(path).startsWith("<?xml"));
}

TEST(KTStageItemCommandsTest, ExportSheetStaysUpUntilTheWritingEnds) {
    TestMainController main;
    TestStage stage(&main);
    stage.setExportSheetDelayForTesting(10);
    const QString path = main.folder("Export") + "/List.plist";
    // Shared ownership, because the builder reads the flag on another thread and must not depend
    // on this function's locals.
    auto release = std::make_shared<std::atomic<bool>>(false);
    stage.beginExport(QUrl::fromLocalFile(path), std::make_shared<std::atomic<bool>>(false),
                      [release](const std::atomic<bool> &) {
                          while (!release->load()) QThread::msleep(2);
                          return QVariant(QVariantMap{{"Files", QVariantList()}});
                      });
    // Time enough for an export that did not wait for its builder to take down the sheet or reveal
    // the file.
    QTest::qWait(100);
    EXPECT_NE(exportSheet(main), nullptr);
    EXPECT_TRUE(main.revealedExports.isEmpty());
    release->store(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.revealedExports.isEmpty(); }, 10000));
    EXPECT_EQ(exportSheet(main), nullptr);
    EXPECT_TRUE(QFile::exists(path));
}

TEST(KTStageItemCommandsTest, FailedExportShowsItsErrorAndRevealsNothing) {
    TestMainController main;
    TestStage stage(&main);
    stage.setExportSheetDelayForTesting(10);
    // A file where the folder should be: no writing there, whoever runs the test.
    const QString blocker = main.folder("Export") + "/NotAFolder";
    ASSERT_TRUE(testutils::writeFile(blocker, "x"));
    const KTImageList items{image(1, "/photos/a.jpg")};
    // The builder succeeds here with an ordinary item, so the error shown comes from writing under
    // a path whose parent is a file.
    stage.beginExport(QUrl::fromLocalFile(blocker + "/Selected.plist"),
                      std::make_shared<std::atomic<bool>>(false),
                      [items](const std::atomic<bool> &flag) {
                          return KTStageControllerBase::exportRootForItems(items, flag);
                      });
    QMessageBox *box = waitForAlert(main);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->text().isEmpty());
    answer(box, "OK");
    // Lets events pending after the alert run, so that a late reveal would be seen.
    QTest::qWait(20);
    EXPECT_TRUE(main.revealedExports.isEmpty());
}

TEST(KTStageItemCommandsTest, CancelledExportWritesAndRevealsNothing) {
    TestMainController main;
    TestStage stage(&main);
    stage.setExportSheetDelayForTesting(10);
    const QString path = main.folder("Export") + "/Selected.plist";
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto built = std::make_shared<std::atomic<bool>>(false);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    const KTImageList items{image(1, "/photos/a.jpg")};
    stage.beginExport(QUrl::fromLocalFile(path), cancelled,
                      [release, built, items](const std::atomic<bool> &flag) {
                          while (!release->load()) QThread::msleep(2);
                          built->store(true);
                          return KTStageControllerBase::exportRootForItems(items, flag);
                      });
    KTSimpleProgressWindowController *sheet = exportSheet(main);
    ASSERT_NE(sheet, nullptr);
    // The builder is still held at this point, so the flag must be set and the sheet gone without
    // waiting for it.
    sheet->cancelButton()->click();
    EXPECT_TRUE(cancelled->load());
    EXPECT_EQ(exportSheet(main), nullptr);
    release->store(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return built->load(); }, 10000));
    // The built flag is set just before the root is made, so it only shows that the builder got
    // past its hold. This wait leaves time for the rest, where a file written by mistake would
    // appear.
    QTest::qWait(50);
    EXPECT_TRUE(main.revealedExports.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(sheetOn(main), nullptr);
}

TEST(KTStageItemCommandsTest, ExportRootStopsAtTheCancelFlag) {
    const KTImageList items{image(1, "/photos/a.jpg")};
    std::atomic<bool> cancelled{true};
    EXPECT_FALSE(KTStageControllerBase::exportRootForItems(items, cancelled).isValid());
    cancelled = false;
    // No items with the flag clear still give a valid root, so an invalid one stands for a cancel
    // and not for an empty selection.
    EXPECT_TRUE(KTStageControllerBase::exportRootForItems({}, cancelled).isValid());
}

}  // namespace
