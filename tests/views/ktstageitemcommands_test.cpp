/*
 * Runs the stage's commands on photos, from checking menu entries to marking, locking, trashing,
 * copying, moving, renaming and opening. A test sets the stage's selection or the container's
 * marks, performs a command by its name, and answers the question, panel or sheet that comes up on
 * the main window. File operations finish later than the call that starts them, so a test waits
 * for the summary alert, the completion or the file manager before it looks at the disk. Error
 * questions come up while the test is still waiting, and a timer answers those. Stored user
 * settings decide whether some questions and summaries are shown at all.
 */
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "controls/ktcommandrouter.h"
#include "controls/ktmenutag.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "engine/ktautolockmanager.h"
#include "fileops/ktbatchrenamer.h"
#include "fileops/ktcopyoperation.h"
#include "fileops/ktfilemanager.h"
#include "foundation/ktfilesize.h"
#include "items/ktitemcontainer.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktuserdefaults.h"
#include "stageitemcommandstest.h"
#include "support/notificationrecorder.h"
#include "support/testutils.h"
#include "views/dialogs/ktbatchrenamedialogcontroller.h"
#include "views/dialogs/ktfileoperationprogresswindowcontroller.h"
#include "views/ktmaincontroller.h"
#include "views/ktstagecontrollerbase.h"

namespace {

using stageitemcommandstests::answer;
using stageitemcommandstests::image;
using stageitemcommandstests::sheetOn;
using stageitemcommandstests::TestMainController;
using stageitemcommandstests::TestStage;
using stageitemcommandstests::waitForAlert;
using stageitemcommandstests::waitForPanel;

// A photo file of `bytes` bytes at `path`, and its item.
std::shared_ptr<KTImage> photo(qint64 id, const QString &path, int bytes = 100) {
    // Writes a real file, because the trash, copy and move tests check the disk afterwards. The
    // item's size is set to the same number of bytes, so files of 2000 and 3000 bytes make 5000 in
    // a summary.
    EXPECT_TRUE(testutils::writeFile(path, QByteArray(bytes, 'x')));
    auto item = image(id, path);
    item->setFileSize(quint64(bytes));
    return item;
}

QStringList buttonTitles(const QMessageBox *box) {
    QStringList titles;
    for (const QAbstractButton *button : box->buttons()) titles.append(button->text());
    // QMessageBox orders its buttons by the platform's habits; sorting lets a test compare the
    // titles with one fixed list.
    titles.sort();
    return titles;
}

// Answers the file operations' error questions (application-modal, asked by the progress sheet)
// with `title` ("Skip" unless told) while it lives, and keeps their texts.
class ErrorQuestionAnswerer {
public:
    // A test blocked in a wait cannot answer a modal question itself. The timer keeps firing
    // inside the question's own event loop, so the answer comes from there. An instance must
    // therefore exist before the operation starts.
    explicit ErrorQuestionAnswerer(const QString &title = QStringLiteral("Skip")) {
        QObject::connect(&m_timer, &QTimer::timeout, [this, title] {
            // Null when no modal widget is up or when it is not a message box; the next tick looks
            // again.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) return;
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == title) {
                    // The text is read before the click, since the click closes the box. Returning
                    // right after it keeps the loop from going on through the buttons of a closed
                    // box.
                    questions.append(box->text());
                    button->click();
                    return;
                }
            }
        });
        // Looks for a question every 10 milliseconds. A box without a button of the wanted title
        // is left open.
        m_timer.start(10);
    }

    QStringList questions;

private:
    QTimer m_timer;
};

TEST(KTStageItemCommandsTest, ValidationFollowsTheFirstSelectedItemAndTheMarks) {
    TestMainController main;
    TestStage stage(&main);
    auto plain = image(1, "/photos/a.jpg");
    auto locked = image(2, "/photos/b.jpg");
    auto marked = image(3, "/photos/c.jpg");
    main.itemsContainer()->addItems({plain, locked, marked});
    main.itemsContainer()->lockItems({locked});

    // One menu entry to check: the state before it, the command it carries, and the enabled state,
    // title and command expected afterwards. An empty title means that validation leaves the text
    // alone, as a new action has none. An empty `commandAfter` means that the command is not
    // compared.
    struct Case {
        const char *name;
        KTImageList selection;
        bool marks;
        QByteArray command;
        bool enabled;
        QString title;
        QByteArray commandAfter;
    };
    // The first selected item decides what a toggling entry becomes. With {plain, marked} the
    // entry asks to unmark, but `plain` comes first and has no mark, so it turns into "Mark" with
    // markSelectedItems:. With {marked, plain} it turns into "Unmark".
    const std::vector<Case> cases{
        {"nothing selected", {}, false, "moveToTrash:", false, "", "moveToTrash:"},
        {"selection", {plain}, false, "exportSelectedItemsToXML:", true, "", ""},
        {"no selection: open with", {}, false, "openWithDummyAction:", false, "", ""},
        {"locked first",
         {locked, plain},
         false,
         "markSelectedItems:",
         false,
         "Mark",
         "markSelectedItems:"},
        {"marked first",
         {marked, plain},
         true,
         "markSelectedItems:",
         true,
         "Unmark",
         "unmarkSelectedItems:"},
        {"unmarked first",
         {plain, marked},
         true,
         "unmarkSelectedItems:",
         true,
         "Mark",
         "markSelectedItems:"},
        {"locked first: lock",
         {locked, plain},
         false,
         "lockSelectedItems:",
         true,
         "Unlock",
         "unlockSelectedItems:"},
        {"unlocked first: lock",
         {plain, locked},
         false,
         "unlockSelectedItems:",
         true,
         "Lock",
         "lockSelectedItems:"},
        {"nothing selected: lock",
         {},
         false,
         "lockSelectedItems:",
         false,
         "Lock",
         "lockSelectedItems:"},
        {"items: mark all", {}, false, "markAllItems:", true, "", ""},
        {"no marks", {}, false, "moveToTrashMarkedItems:", false, "", ""},
        {"a mark", {}, true, "copyToFolderMarkedItemsAndRename:", true, "", ""},
        {"a mark: unmark all", {}, true, "unmarkAllItems:", true, "", ""},
        {"path bar", {}, false, "togglePathBar:", true, "Show Path Bar", ""},
        {"any other", {}, false, "revealInIPhoto:", true, "", ""},
        // Quick Look previews the selection: nothing to show without one.
        {"nothing selected: quick look", {}, false, "quickLook:", false, "", ""},
        {"a selection: quick look", {plain}, false, "quickLook:", true, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one container, so marks left by the case before are cleared first. The
        // lock on `locked` stays for the whole table.
        main.itemsContainer()->unmarkAllItems();
        if (c.marks) main.itemsContainer()->markItems({marked});
        stage.selection = c.selection;
        // A new action for each case, because validation may change both its title and its
        // command.
        QAction action;
        // Validation can replace the command stored on the action, so the case's own command is
        // also passed as the one being asked about.
        KTCommandRouter::setCommand(&action, c.command);
        EXPECT_EQ(stage.validateCommand(c.command, &action), c.enabled);
        EXPECT_EQ(action.text(), c.title);
        if (!c.commandAfter.isEmpty()) {
            EXPECT_EQ(KTCommandRouter::command(&action), c.commandAfter);
        }
    }

    // An empty Photo List has nothing to mark.
    TestMainController empty;
    TestStage emptyStage(&empty);
    QAction action;
    EXPECT_FALSE(emptyStage.validateCommand("markAllItems:", &action));
}

TEST(KTStageItemCommandsTest, MarkAndLockCommandsGoToTheContainer) {
    TestMainController main;
    TestStage stage(&main);
    auto a = image(1, "/photos/a.jpg");
    auto b = image(2, "/photos/b.jpg");
    main.itemsContainer()->addItems({a, b});

    stage.selection = {a};
    stage.performCommand("markSelectedItems:", nullptr);
    EXPECT_TRUE(a->isMarked());
    // Locking through the container also takes the mark off, as the second check below shows.
    stage.performCommand("lockSelectedItems:", nullptr);
    EXPECT_TRUE(a->isLocked());
    EXPECT_FALSE(a->isMarked());
    // `a` is still locked at this point, which is what keeps it out of marking everything; `b`
    // alone gets a mark.
    stage.performCommand("markAllItems:", nullptr);
    EXPECT_FALSE(a->isMarked());
    EXPECT_TRUE(b->isMarked());
    stage.performCommand("unlockAllItems:", nullptr);
    // Unlocking does not bring back the mark `a` had earlier, and clearing the rest leaves a count
    // of 0.
    stage.performCommand("unmarkAllItems:", nullptr);
    EXPECT_FALSE(a->isLocked());
    EXPECT_EQ(main.itemsContainer()->numberOfMarkedItems(), 0);
}

TEST(KTStageItemCommandsTest, AutomaticLockingLocksAndUnlocksByTheRulesInOneChange) {
    TestMainController main;
    TestStage stage(&main);
    const QString lockedFolder = main.folder("Locked");
    const QString freeFolder = main.folder("Free");
    auto inside = image(1, lockedFolder + "/a.jpg");
    auto outsideLocked = image(2, freeFolder + "/b.jpg");
    auto outside = image(3, freeFolder + "/c.jpg");
    main.itemsContainer()->addItems({inside, outsideLocked, outside});
    main.itemsContainer()->lockItems({outsideLocked});
    // The rule covers a folder. `inside` lies in it and gets locked, `outsideLocked` does not and
    // loses the lock it was given by hand, and `outside` stays as it was.
    ASSERT_TRUE(main.autoLockManager().addLockedItemAtPath(lockedFolder));

    // Created after the setup, so that adding and locking the items does not count. The one lock
    // and the one unlock must then arrive as a single change notification.
    NotificationRecorder changes(main.itemsContainer());
    stage.performCommand("autoLockAllItems:", nullptr);
    EXPECT_TRUE(inside->isLocked());
    EXPECT_FALSE(outsideLocked->isLocked());
    EXPECT_FALSE(outside->isLocked());
    EXPECT_EQ(changes.named(kKTContainerDidChangeItemsNotification).size(), 1);
}

TEST(KTStageItemCommandsTest, TrashQuestionsNameTheCountOfSelectedOrMarkedPhotos) {
    struct Case {
        const char *name;
        int selected;  // -1: the marked items' command
        int marked;
        QString message;
        QString informative;
    };
    const std::vector<Case> cases{
        {"1 selected", 1, 0, "Are you sure you want to delete the selected photo?",
         "The selected photo will be moved to Trash."},
        {"2 selected", 2, 0, "Are you sure you want to delete the 2 selected photos?",
         "All the selected photos will be moved to Trash."},
        {"0 marked", -1, 0, "No marked photos.",
         "Press Enter key to mark or unmark selected photos. Press the “Auto Mark” button on "
         "the toolbar to mark photos automatically: in each group all photos except one will be "
         "marked."},
        {"1 marked", -1, 1, "Are you sure you want to delete the marked photo?",
         "The marked photo will be moved to Trash."},
        {"2 marked", -1, 2, "Are you sure you want to delete the 2 marked photos?",
         "All the marked photos will be moved to Trash."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own controller and folder, so no marks, settings or files carry over.
        TestMainController main;
        TestStage stage(&main);
        const QString folder = main.folder("Photos");
        KTImageList items{photo(1, folder + "/a.jpg"), photo(2, folder + "/b.jpg")};
        main.itemsContainer()->addItems(items);
        // mid(0, n) takes the first n items, so a case with no marks passes an empty list here.
        main.itemsContainer()->markItems(items.mid(0, c.marked));
        if (c.selected >= 0) {
            stage.selection = items.mid(0, c.selected);
            stage.performCommand("moveToTrash:", nullptr);
        } else {
            stage.performCommand("moveToTrashMarkedItems:", nullptr);
        }
        QMessageBox *box = sheetOn(main);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), c.message);
        EXPECT_EQ(box->informativeText(), c.informative);
        // With nothing marked there is nothing to confirm, so the alert just informs and has one
        // button; the questions offer Cancel and Trash.
        if (c.message == "No marked photos.") {
            EXPECT_EQ(box->buttons().size(), 1);
            answer(box, box->buttons().first()->text());
        } else {
            EXPECT_EQ(buttonTitles(box), QStringList({"Cancel", "Trash"}));
            answer(box, "Cancel");
        }
        // Waiting first makes the next check mean something: an operation started in spite of
        // Cancel would have finished by now and taken the file with it.
        main.fileManager().waitUntilAllOperationsAreFinished();
        EXPECT_TRUE(QFile::exists(folder + "/a.jpg"));
        EXPECT_EQ(sheetOn(main), nullptr);
    }
}

TEST(KTStageItemCommandsTest, DontShowAgainSilencesTheRemovalQuestionAlsoAfterCancel) {
    TestMainController main;
    TestStage stage(&main);
    auto a = image(1, "/photos/a.jpg");
    main.itemsContainer()->addItems({a});
    stage.selection = {a};
    // Records what the library manager announces, which tells whether a removal really reached the
    // catalog.
    NotificationRecorder catalog(&main.libraryManager());

    stage.performCommand("removePhotosFromList:", nullptr);
    QMessageBox *box = sheetOn(main);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Would you like to remove the selected photos from Photo List?");
    EXPECT_EQ(box->checkBox()->text(), "Don't show again");
    // The last argument ticks the box before the button is clicked. The setting is stored even
    // though the answer is Cancel, and nothing is removed.
    answer(box, "Cancel", true);
    EXPECT_FALSE(main.userDefaults().boolForKey(kKTShowMessageOnRemovingPhotosFromListKey));
    // Gives a removal that was queued by mistake the chance to show up before the list is checked
    // to be empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(catalog.named(kKTLibraryManagerDidRemoveFiles).isEmpty());

    // Silenced: the next removal asks nothing and goes to the catalog.
    stage.performCommand("removePhotosFromList:", nullptr);
    EXPECT_EQ(sheetOn(main), nullptr);
    // The catalog reports the removal later than the command returns, so the test waits for it.
    ASSERT_TRUE(catalog.waitFor(kKTLibraryManagerDidRemoveFiles));
    const auto removed = catalog.named(kKTLibraryManagerDidRemoveFiles).first();
    EXPECT_EQ(removed.value(kKTLibraryManagerFilesKey).value<KTImageList>(), KTImageList{a});
}

TEST(KTStageItemCommandsTest, CopySummaryCountsTheProcessedItemsAndRevealsTheFolder) {
    TestMainController main;
    TestStage stage(&main);
    const QString source = main.folder("Source");
    const QString destination = main.folder("Chosen");
    // The item without a file is left out of the copy: 2 of 3 are processed.
    KTImageList items{photo(1, source + "/a.jpg"), photo(2, source + "/b.jpg"), image(3, "")};
    KTOperationItemList processed;
    bool completed = false;
    // The lambda writes to locals of this test, so the test must not end before the operation
    // does; waiting for the alert takes care of that.
    stage.copyItems(items, QUrl::fromLocalFile(destination), [&](const KTOperationItemList &done) {
        processed = done;
        completed = true;
    });
    QMessageBox *box = waitForAlert(main);
    ASSERT_NE(box, nullptr);
    // The caller's completion does not wait for the summary.
    EXPECT_TRUE(completed);
    EXPECT_EQ(processed.size(), 2u);
    EXPECT_EQ(box->text(), "2 photos were copied to the “Chosen” folder.");
    EXPECT_EQ(box->informativeText(),
              "Press the “Show in File Manager” button to select this folder in the file "
              "manager.");
    EXPECT_TRUE(QFile::exists(destination + "/b.jpg"));
    answer(box, "Show in File Manager");
    // One request to reveal, holding one path: the destination folder itself, not the two copied
    // files.
    EXPECT_EQ(main.revealed, QList<QStringList>{{destination}});
    // The box was not ticked this time, so later copies keep showing their summary.
    EXPECT_TRUE(main.userDefaults().boolForKey(kKTShowMessageAfterCopyOrMoveKey));
}

TEST(KTStageItemCommandsTest, MoveOfNothingProcessedSaysSoAndDontShowAgainIsStored) {
    TestMainController main;
    TestStage stage(&main);
    const QString destination = main.folder("Chosen");
    // The missing file raises one error question during the move, and this answers it with "Skip".
    // The move then ends with nothing processed.
    ErrorQuestionAnswerer answerer;
    // A file that vanished before its turn.
    stage.moveItems({image(1, main.folder("Source") + "/gone.jpg")},
                    QUrl::fromLocalFile(destination));
    QMessageBox *box = waitForAlert(main);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "No photos were moved.");
    EXPECT_EQ(answerer.questions.size(), 1);
    // Nothing arrived in the folder, so the summary offers no button to show it, just OK.
    EXPECT_EQ(box->buttons().size(), 1);
    answer(box, "OK", true);
    EXPECT_TRUE(main.revealed.isEmpty());
    EXPECT_FALSE(main.userDefaults().boolForKey(kKTShowMessageAfterCopyOrMoveKey));
}

TEST(KTStageItemCommandsTest, TrashSummaryHasOneParagraphPerPlaceInOrder) {
    TestMainController main;
    TestStage stage(&main);
    auto file = photo(1, main.folder("Photos") + "/a.jpg", 2000);
    // The summary takes its numbers from this outcome and not from the one file of 2000 bytes that
    // is trashed: 3 photos removed, 1 to the system trash and 2 to the iPhoto trash. The counts of
    // zero get no paragraph.
    main.outcome = KTTrashOutcome{3'000'000, 3, 1, 2, 0, 0};
    stage.moveToTrashItems({file});
    QMessageBox *box = waitForAlert(main);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(main.trashedItems, KTImageList{file});
    // The prepared outcome affects the summary alone; the file itself is really gone from its
    // folder.
    EXPECT_FALSE(QFile::exists(file->filePath()));
    EXPECT_EQ(box->text(), QStringLiteral("3 photos were removed, saving %1 on your disk.")
                               .arg(ktfoundation::fileSizeString(3'000'000)));
    EXPECT_EQ(box->informativeText(),
              "1 photo was moved to the system trash. Open your file manager and empty the trash "
              "to free space on your disk.\n\n"
              "2 photos were moved to the iPhoto trash. Open iPhoto and empty the trash to free "
              "space on your disk.");
    answer(box, "OK", true);
    EXPECT_FALSE(main.userDefaults().boolForKey(kKTShowMessageAfterMovingToTrashKey));
}

// See #89: a photo the Trash refused and the user deleted for good was counted as moved to the
// system trash, sending the user to look for it there.
TEST(KTStageItemCommandsTest, TheSummaryTellsAPhotoDeletedForGoodApartFromTheTrashedOnes) {
    TestMainController main;
    TestStage stage(&main);
    const QString folder = main.folder("Photos");
    auto trashed = photo(1, folder + "/a.jpg", 2000);
    // A name too long for its "<name>.trashinfo": the Trash refuses it as a volume without one.
    auto deleted = photo(2, folder + "/" + QString(246, 'n') + ".jpg", 3000);
    // The long name has 246 + 4 = 250 characters and fits the usual limit of 255 bytes for a file
    // name, but with the 10 characters of ".trashinfo" it comes to 260. Its question is answered
    // with permanent deletion, while a.jpg goes to the trash without one.
    ErrorQuestionAnswerer answerer(QStringLiteral("Delete File Permanently"));
    stage.moveToTrashItems({trashed, deleted});
    QMessageBox *box = waitForAlert(main);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(answerer.questions.size(), 1);
    // A photo deleted for good is among the processed items too, so the total is 2 photos and 2000
    // + 3000 = 5000 bytes. The paragraphs below then tell the two apart.
    EXPECT_EQ(main.trashedItems, (KTImageList{trashed, deleted}));
    EXPECT_FALSE(QFile::exists(trashed->filePath()));
    EXPECT_FALSE(QFile::exists(deleted->filePath()));
    EXPECT_EQ(box->text(), QStringLiteral("2 photos were removed, saving %1 on your disk.")
                               .arg(ktfoundation::fileSizeString(5000)));
    EXPECT_EQ(box->informativeText(),
              "1 photo was moved to the system trash. Open your file manager and empty the trash "
              "to free space on your disk.\n\n"
              "1 photo was deleted permanently, so it is not in the trash.");
    answer(box, "OK");
}

TEST(KTStageItemCommandsTest, TrashingAVanishedFileRemovesNothing) {
    TestMainController main;
    TestStage stage(&main);
    ErrorQuestionAnswerer answerer;
    KTImageList trashed{image(1, main.folder("Photos") + "/gone.jpg")};
    bool completed = false;
    // The completion runs even when no item could be processed; it must not be read as a sign of
    // success.
    stage.moveToTrashItems(trashed, [&](const KTOperationItemList &) { completed = true; });
    QMessageBox *box = waitForAlert(main);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(completed);
    EXPECT_TRUE(main.trashedItems.isEmpty());
    EXPECT_EQ(
        answerer.questions,
        QStringList{"“gone.jpg” couldn’t be moved to the trash because it no longer exists."});
    EXPECT_EQ(box->text(), "No photos were removed.");
    EXPECT_EQ(box->informativeText(), "");
    answer(box, "OK");
}

TEST(KTStageItemCommandsTest, NoSummaryWhenSilencedAndNothingForAnEmptyRequest) {
    TestMainController main;
    TestStage stage(&main);
    // Turned off before the operation starts, as if the summary's "Don't show again" had been
    // ticked earlier.
    main.userDefaults().setBool(kKTShowMessageAfterMovingToTrashKey, false);
    auto file = photo(1, main.folder("Photos") + "/a.jpg");
    bool completed = false;
    stage.moveToTrashItems({file}, [&](const KTOperationItemList &) { completed = true; });
    // No alert will come to wait for, so the completion itself marks the end, with at most ten
    // seconds allowed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed; }, 10000));
    EXPECT_EQ(main.trashedItems, KTImageList{file});
    EXPECT_EQ(sheetOn(main), nullptr);

    completed = false;
    // A request without items ends at once and does not even call the completion, so a caller
    // cannot count on being called back for an empty list.
    stage.moveToTrashItems({}, [&](const KTOperationItemList &) { completed = true; });
    stage.copyItems({}, QUrl::fromLocalFile(main.folder("Chosen")));
    // Time for anything started by the two empty requests to appear before the test concludes that
    // nothing did.
    QTest::qWait(50);
    EXPECT_FALSE(completed);
    EXPECT_EQ(ktcontrols::attachedSheet(main.window()), nullptr);
}

// Chooses `folder` in the folder panel that comes up on the main window: the alert that follows.
QMessageBox *chooseFolderInPanel(const TestMainController &main, const QString &folder) {
    QFileDialog *panel = waitForPanel(main);
    // Null tells the caller that no panel came up; the callers assert on the result.
    if (!panel) return nullptr;
    panel->setDirectory(folder);
    // accept() is protected in QFileDialog but public in QDialog, so the call goes through the
    // base class. The override still runs, because the function is virtual.
    static_cast<QDialog *>(panel)->accept();
    return waitForAlert(main);
}

TEST(KTStageItemCommandsTest, FolderPanelChoosesWhereTheSelectionIsCopied) {
    TestMainController main;
    TestStage stage(&main);
    const QString destination = main.folder("Chosen");
    // Marks play no part here: the command takes its photos from the stage's selection.
    stage.selection = {photo(1, main.folder("Source") + "/a.jpg")};
    stage.performCommand("copyToFolderSelectedItems:", nullptr);
    QFileDialog *panel = waitForPanel(main);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(panel->windowTitle(), "Choose a folder where the photos will be copied to.");
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), "Choose");
    // Never in the program's working folder: in Pictures the first time.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Pictures is used when that folder exists; on a machine without one the panel opens in the
    // home folder.
    EXPECT_EQ(panel->directory().absolutePath(),
              QFileInfo(pictures).isDir() ? pictures : QDir::homePath());
    panel->setDirectory(destination);
    static_cast<QDialog *>(panel)->accept();
    QMessageBox *box = waitForAlert(main);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "1 photo was copied to the “Chosen” folder.");
    EXPECT_TRUE(QFile::exists(destination + "/a.jpg"));
    answer(box, "OK");

    // The next panel opens where the last choice was made, and a cancelled one starts nothing.
    stage.performCommand("moveToFolderSelectedItems:", nullptr);
    panel = waitForPanel(main);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->directory().absolutePath(), destination);
    panel->reject();
    // A move started in spite of the cancelled panel would be finished after this, so the two
    // checks below would notice its summary or the missing file.
    main.fileManager().waitUntilAllOperationsAreFinished();
    QTest::qWait(20);
    EXPECT_EQ(sheetOn(main), nullptr);
    EXPECT_TRUE(QFile::exists(stage.selection.first()->filePath()));
}

// Trash, Move and Copy Marked never act on a locked photo: not on one whose record was read
// locked and marked, nor on a marked one locked since, behind the Photo List's back (by a merge
// of two records of it), before the command or while its question is up. The unlocked marked
// photo goes alone.
TEST(KTStageItemCommandsTest, MarkedCommandsNeverActOnALockedPhoto) {
    const struct {
        const char *name;
        const char *command;
        // The summary of a move or copy; none for the Trash.
        const char *summary;
        // When true, the second photo is locked between the question and its answer, otherwise
        // before the command is performed.
        bool lockedWhileAsked;
    } cases[] = {
        {"Trash Marked", "moveToTrashMarkedItems:", nullptr, false},
        {"Trash Marked, locked while asked", "moveToTrashMarkedItems:", nullptr, true},
        {"Move Marked", "moveToFolderMarkedItems:", "1 photo was moved to the “Chosen” folder.",
         false},
        {"Copy Marked", "copyToFolderMarkedItems:", "1 photo was copied to the “Chosen” folder.",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestMainController main;
        TestStage stage(&main);
        const QString source = main.folder("Source");
        const QString destination = main.folder("Chosen");
        auto read = photo(1, source + "/read.jpg");
        // The flags are set on the record before it is added, so the photo is locked and marked at
        // once, a state that locking through the container does not leave behind.
        read->setFileFlags(KTFile::kLockedFlag | KTFile::kMarkedFlag);
        auto merged = photo(2, source + "/merged.jpg");
        auto marked = photo(3, source + "/marked.jpg");
        KTItemContainer &container = *main.itemsContainer();
        container.addItems({read, merged, marked});
        container.markItems({merged, marked});
        // Set on the item itself and not through the container, which therefore has no occasion to
        // take the mark off.
        if (!c.lockedWhileAsked) merged->setLocked(true);

        stage.performCommand(c.command, nullptr);
        if (!c.summary) {
            QMessageBox *question = waitForAlert(main);
            ASSERT_NE(question, nullptr);
            // `read` is never counted. If `merged` is locked while the question is up, the
            // question still counts it and says 2; if it was locked before, `marked` is the one
            // photo left.
            EXPECT_EQ(question->text(), c.lockedWhileAsked
                                            ? "Are you sure you want to delete the 2 marked photos?"
                                            : "Are you sure you want to delete the marked photo?");
            // The question has already named 2 photos, yet the answer must act on `marked` alone,
            // so the locks have to be looked at again after the answer.
            if (c.lockedWhileAsked) merged->setLocked(true);
            answer(question, "Trash");
            // The Trash cases have no summary text to compare, so the items handed over show that
            // the operation is done.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !main.trashedItems.isEmpty(); }, 10000));
            EXPECT_EQ(main.trashedItems, KTImageList{marked});
            EXPECT_FALSE(QFile::exists(marked->filePath()));
        } else {
            QMessageBox *box = chooseFolderInPanel(main, destination);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), QString::fromUtf8(c.summary));
            answer(box, "OK");
            // The folder's whole content is compared, so a copy of a locked photo would show up
            // here as an extra name.
            EXPECT_EQ(QDir(destination).entryList(QDir::Files), QStringList{"marked.jpg"});
        }
        main.fileManager().waitUntilAllOperationsAreFinished();
        EXPECT_TRUE(QFile::exists(read->filePath()));
        EXPECT_TRUE(QFile::exists(merged->filePath()));
        EXPECT_FALSE(container.markedItems().contains(read));
        if (!c.lockedWhileAsked) {
            EXPECT_FALSE(container.markedItems().contains(merged));
        }
    }
}

// Null when no sheet is attached and also when the attached one is of another kind, such as a
// summary alert, so it serves to check both presence and absence.
KTFileOperationProgressWindowController *progressSheet(const TestMainController &main) {
    return qobject_cast<KTFileOperationProgressWindowController *>(
        ktcontrols::attachedSheet(main.window()));
}

TEST(KTStageItemCommandsTest, ProgressSheetFollowsTheOperationAndStopCancelsIt) {
    TestMainController main;
    TestStage stage(&main);
    const QString source = main.folder("Source");
    KTImageList items;
    for (int index = 0; index < 20; ++index)
        items.append(photo(index + 1, source + QStringLiteral("/%1.jpg").arg(index)));
    stage.copyItems(items, QUrl::fromLocalFile(main.folder("Chosen")));
    // Read right after copyItems() returns, without waiting: the sheet is already attached by
    // then.
    KTFileOperationProgressWindowController *sheet = progressSheet(main);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->stageLabel()->text(), "Copying photos…");
    EXPECT_EQ(sheet->stopButton()->toolTip(), "Stop copying");
    // A shared pointer of the test's own keeps the operation alive, so its state can still be read
    // after Stop has closed the sheet.
    const std::shared_ptr<KTFileOperation> operation = sheet->fileOperation();
    ASSERT_NE(operation, nullptr);
    // Cancelling and closing the sheet both take effect within the click, before any event is
    // processed.
    sheet->stopButton()->click();
    EXPECT_TRUE(operation->isCancelled());
    EXPECT_EQ(progressSheet(main), nullptr);
    // Stopped before its turn, the operation never runs; stopped while running, it ends with
    // its summary after the sheet has gone.
    main.fileManager().waitUntilAllOperationsAreFinished();
    QTest::qWait(20);
    EXPECT_EQ(progressSheet(main), nullptr);
    // Whether a summary appears depends on how far the copying got, so both outcomes are accepted.
    // One that is there is answered, so that no sheet is left open when the window goes.
    if (QMessageBox *box = sheetOn(main)) answer(box, "OK");
}

TEST(KTStageItemCommandsTest, NoProgressSheetForAnOperationWithoutItems) {
    TestMainController main;
    TestStage stage(&main);
    // Nothing to copy: the items have no file.
    stage.copyItems({image(1, ""), image(2, "")}, QUrl::fromLocalFile(main.folder("Chosen")));
    // With no item left to copy there is no progress to show, but the summary still appears and
    // says so.
    EXPECT_EQ(progressSheet(main), nullptr);
    QMessageBox *box = waitForAlert(main);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "No photos were copied.");
    answer(box, "OK");
}

TEST(KTStageItemCommandsTest, RenameSheetNamesTheCopiesInTheChosenFolder) {
    TestMainController main;
    TestStage stage(&main);
    // The rename sheet starts from the stored settings, so a.jpg becomes New-a.jpg without any
    // typing.
    main.userDefaults().setBool(kKTRenameShouldAddPrefixKey, true);
    main.userDefaults().setString(kKTRenameFilePrefixKey, QStringLiteral("New-"));
    const QString destination = main.folder("Chosen");
    auto a = photo(1, main.folder("Source") + "/a.jpg");
    main.itemsContainer()->addItems({a});
    main.itemsContainer()->markItems({a});
    stage.performCommand("copyToFolderMarkedItemsAndRename:", nullptr);
    auto *rename =
        qobject_cast<KTBatchRenameDialogController *>(ktcontrols::attachedSheet(main.window()));
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->convertedNames(), QStringList{"New-a.jpg"});
    // Confirming the names leads on to the folder panel; the copy starts once a folder is chosen
    // there.
    rename->defaultButtonClick();
    QMessageBox *box = chooseFolderInPanel(main, destination);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(QFile::exists(destination + "/New-a.jpg"));
    answer(box, "OK");

    // Cancelling the sheet asks for no folder.
    stage.performCommand("moveToFolderMarkedItemsAndRename:", nullptr);
    rename =
        qobject_cast<KTBatchRenameDialogController *>(ktcontrols::attachedSheet(main.window()));
    ASSERT_NE(rename, nullptr);
    rename->alternateButtonClick();
    QTest::qWait(50);
    // The folder panel would be a child of the main window. None may be left, neither from the
    // copy before nor from the cancelled sheet.
    EXPECT_EQ(main.window()->findChild<QFileDialog *>(), nullptr);
    EXPECT_TRUE(QFile::exists(a->filePath()));
}

TEST(KTStageItemCommandsTest, NewNamesThatAreNoPlainFileNameWriteNothing) {
    TestMainController main;
    TestStage stage(&main);
    // Each refused name raises an error question of its own; skipping both lets the operation
    // reach its summary.
    ErrorQuestionAnswerer answerer;
    const QString destination = main.folder("Chosen");
    // The new names below are matched with these photos by position: the first name is for a.jpg,
    // the second for b.jpg.
    const KTImageList items{photo(1, main.folder("Source") + "/a.jpg"),
                            photo(2, main.folder("Source") + "/b.jpg")};
    stage.copyItems(items, QUrl::fromLocalFile(destination),
                    {QStringLiteral("../escaped.jpg"), QStringLiteral("sub/b.jpg")});
    QMessageBox *box = waitForAlert(main);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "No photos were copied.");
    EXPECT_EQ(answerer.questions.size(), 2);
    // From the chosen folder, "../escaped.jpg" would lead one level up, to the folder that holds
    // it.
    EXPECT_FALSE(QFile::exists(main.folder("") + "/escaped.jpg"));
    // isEmpty() counts folders as well as files, so even an empty "sub" made for the second name
    // would fail the check.
    EXPECT_TRUE(QDir(destination).isEmpty());
    answer(box, "OK");
}

TEST(KTStageItemCommandsTest, OpenRevealAndPreviewActOnTheSelectedFiles) {
    TestMainController main;
    TestStage stage(&main);
    // Commands on an empty selection do nothing.
    stage.performCommand("openWithFinder:", nullptr);
    stage.performCommand("revealInFinder:", nullptr);
    EXPECT_TRUE(main.opened.isEmpty());
    EXPECT_TRUE(main.revealed.isEmpty());

    // The second item has no file, so it must be left out of what is opened and revealed: three
    // items give two paths, in the order of the selection.
    stage.selection = {image(1, "/photos/a.jpg"), image(2, ""), image(3, "/photos/b.jpg")};
    const QList<QUrl> urls{QUrl::fromLocalFile("/photos/a.jpg"),
                           QUrl::fromLocalFile("/photos/b.jpg")};
    QAction entry;
    // The menu entry carries the application in its data, and openWith: passes it on with the
    // files. openWithFinder: has no entry and passes an empty string.
    entry.setData(QStringLiteral("org.example.viewer.desktop"));
    stage.performCommand("openWith:", &entry);
    stage.performCommand("openWithFinder:", nullptr);
    stage.performCommand("revealInFinder:", nullptr);
    stage.performCommand("quickLook:", nullptr);
    stage.performCommand("quickLookInFullScreen:", nullptr);
    // The two entries are read by index next, so a wrong count has to end the test here.
    ASSERT_EQ(main.opened.size(), 2);
    EXPECT_EQ(main.opened[0], std::make_pair(urls, QStringLiteral("org.example.viewer.desktop")));
    EXPECT_EQ(main.opened[1], std::make_pair(urls, QString()));
    EXPECT_EQ(main.revealed, QList<QStringList>{QStringList({"/photos/a.jpg", "/photos/b.jpg"})});
    // The two preview commands differ in this flag, which is true for the full-screen one.
    EXPECT_EQ(main.previewToggles, QList<bool>({false, true}));
}

TEST(KTStageItemCommandsTest, OnlyTheOpenWithSubmenuIsRebuiltAsItOpens) {
    TestMainController main;
    TestStage stage(&main);
    stage.selection = {image(1, "/photos/a.jpg")};
    // addMenu() with an existing menu does not take ownership of it, so the three menus can live
    // on the stack.
    QMenu context;
    QMenu openWith;
    QMenu other;
    // The tag goes on the action that stands for the submenu in its parent, and it is what tells
    // the submenus apart: the one tagged 202 is filled as it opens, the one tagged 7 is left
    // empty.
    ktcontrols::setTag(*context.addMenu(&openWith), 202);
    ktcontrols::setTag(*context.addMenu(&other), 7);
    stage.menuWillOpen(&openWith);
    stage.menuWillOpen(&other);
    EXPECT_FALSE(openWith.actions().isEmpty());
    EXPECT_TRUE(other.actions().isEmpty());
}

}  // namespace
