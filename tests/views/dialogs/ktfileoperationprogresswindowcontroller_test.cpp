/*
 * Checks the sheet that follows a file operation, from its start to its deletion. Some tests call
 * the delegate methods directly on an operation that is never queued; others let a file manager
 * copy real files in a temporary directory. Beginning a sheet makes it the operation's delegate,
 * and stopping or finishing detaches it, closes it and schedules its deletion, which is why
 * QPointers watch it. Alerts block their caller, so a polling helper answers them from a timer.
 * Queued events have to be processed before the end of a copy can be checked.
 */
#include "views/dialogs/ktfileoperationprogresswindowcontroller.h"

#include <functional>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "controls/ktsheetrecord.h"
#include "fileops/ktcopyoperation.h"
#include "fileops/ktfilemanager.h"
#include "support/ktfileopsfakes.h"
#include "support/testutils.h"

namespace {

// Lets deleteLater() take effect.
void flushDeletes() {
    // `processEvents()` alone leaves deletions that were deferred outside an event loop in the
    // queue. Asking for this event type by name delivers them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// An operation that is set up but never queued.
std::shared_ptr<KTCopyOperation> operationWithItems(int count) {
    auto operation = std::make_shared<KTCopyOperation>();
    KTOperationItemList items;
    QStringList destinations;
    for (int index = 0; index < count; ++index) {
        items.push_back(fileItem(QStringLiteral("/p/%1.jpg").arg(index)));
        destinations.append(QStringLiteral("/q/%1.jpg").arg(index));
    }
    // The two lists run in parallel: /p/0.jpg goes to /q/0.jpg, and so on. A count of 0 passes two
    // empty lists.
    operation->setAllItems(items, destinations);
    return operation;
}

// Answers the next message box that comes up with the button titled `button`, after ticking its
// check box when `applyToAll`; records the texts it saw.
class AlertAnswerer : public QObject {
public:
    AlertAnswerer(QString button, bool applyToAll)
        : m_button(std::move(button)), m_applyToAll(applyToAll) {
        // A message box blocks the code that opened it, so the answer has to come from a timer.
        // The timer fires only while events are handled on this object's thread, which the box's
        // own event loop does.
        connect(&m_timer, &QTimer::timeout, this, &AlertAnswerer::poll);
        m_timer.start(10);
    }
    QStringList seen;
    // Called when the box is found, before it is answered.
    std::function<void()> onAlert;

private:
    void poll() {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible()) continue;
            // The text is noted before any click, so a box is counted even when no button matches.
            seen.append(box->text());
            if (onAlert) onAlert();
            if (m_applyToAll && box->checkBox()) box->checkBox()->setChecked(true);
            // Titles are compared exactly. The method returns after the first match, so one tick
            // answers one box.
            for (QAbstractButton *button : box->buttons())
                if (button->text() == m_button) return button->click();
            // No button has the title, so the box is dismissed as if by Escape; otherwise it would
            // block the test for good.
            box->reject();
            return;
        }
    }
    QString m_button;
    bool m_applyToAll;
    QTimer m_timer;
};

TEST(KTFileOperationProgressWindowControllerTest, AnOperationWithoutItemsShowsNoSheet) {
    QWidget window;
    window.show();
    // A QPointer turns null when the sheet is deleted, so the last check can see that the sheet
    // disposed of itself although it was never shown.
    QPointer<KTFileOperationProgressWindowController> sheet =
        new KTFileOperationProgressWindowController(&window);
    const auto operation = operationWithItems(0);
    sheet->beginSheetForHostWindow(&window, operation);
    EXPECT_FALSE(sheet->isUp());
    EXPECT_FALSE(ktcontrols::hasAttachedSheet(&window));
    // The operation must not keep a pointer to a sheet that is about to be deleted.
    EXPECT_EQ(operation->delegate(), nullptr);
    flushDeletes();
    EXPECT_TRUE(sheet.isNull());
}

TEST(KTFileOperationProgressWindowControllerTest, StopClosesTheSheetAndCancelsTheOperation) {
    QWidget window;
    window.show();
    QPointer<KTFileOperationProgressWindowController> sheet =
        new KTFileOperationProgressWindowController(&window);
    const auto operation = operationWithItems(3);
    sheet->stageLabel()->setText(QStringLiteral("Copying 3 photos"));
    sheet->beginSheetForHostWindow(&window, operation);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(operation->delegate(), sheet.data());
    // The bar's range is the number of items, 3 here, so one item is one step.
    EXPECT_EQ(sheet->progressIndicator()->maximum(), 3);
    EXPECT_EQ(sheet->progressIndicator()->value(), 0);
    // Beginning keeps what the caller set.
    EXPECT_EQ(sheet->stageLabel()->text(), "Copying 3 photos");
    EXPECT_TRUE(sheet->fileLabel()->text().isEmpty());

    // A report names the item and moves the bar; a report of another operation does not.
    const auto item = fileItem(QStringLiteral("/p/IMG_0042.JPG"));
    sheet->fileOperationIsProcessingItem(*operation, item);
    EXPECT_EQ(sheet->fileLabel()->text(), "IMG_0042.JPG");
    // The label keeps its name for a different operation and also for a null item.
    sheet->fileOperationIsProcessingItem(*operationWithItems(1), fileItem("/p/other.jpg"));
    sheet->fileOperationIsProcessingItem(*operation, nullptr);
    EXPECT_EQ(sheet->fileLabel()->text(), "IMG_0042.JPG");

    // Created before the click so that it records the signal, whose first argument is the dialog's
    // code.
    QSignalSpy finished(sheet.data(), &QDialog::finished);
    sheet->stopButton()->click();
    EXPECT_FALSE(sheet->isVisible());
    // The count matters for the next check: `value(0)` on an empty list gives a default value,
    // which would also read as 0.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.value(0).value(0).toInt(), 0);
    EXPECT_TRUE(operation->isCancelled());
    // Both sides let go of each other, so a late report from the operation cannot reach the sheet.
    EXPECT_EQ(operation->delegate(), nullptr);
    EXPECT_EQ(sheet->fileOperation(), nullptr);
    // A finish that still arrives ends nothing more.
    sheet->fileOperationDidFinish(*operation);
    EXPECT_EQ(finished.count(), 1);
    flushDeletes();
    EXPECT_TRUE(sheet.isNull());
}

TEST(KTFileOperationProgressWindowControllerTest, TheBarMovesSmoothlyToTheReportedProgress) {
    KTFileOperationProgressWindowController sheet;
    sheet.progressIndicator()->setRange(0, 10);
    sheet.setFileOperationProgress(4, QStringLiteral("a.jpg"));
    // Arrives before the bar has moved to 4, so the bar must head for the newer target. The label
    // changes at once.
    sheet.setFileOperationProgress(7, QStringLiteral("b.jpg"));
    EXPECT_EQ(sheet.fileLabel()->text(), "b.jpg");
    // Still below 7 right after the call, which shows that the bar moves over time and does not
    // jump.
    EXPECT_LT(sheet.progressIndicator()->value(), 7);
    // Keeps the test from hanging if the bar never reaches its target; the check after the loop
    // then fails.
    const QDeadlineTimer deadline(2000);
    while (sheet.progressIndicator()->value() != 7 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(sheet.progressIndicator()->value(), 7);
}

// The sheet ends once per operation, whether the caller's completion ends it first or the
// finish does.
TEST(KTFileOperationProgressWindowControllerTest, FinishingClosesTheSheetOnce) {
    // With false the operation's finish closes the sheet; with true the completion presses the
    // default button first and the finish must add nothing. Both ways give code 1 and one
    // `finished` signal.
    for (const bool completionEnds : {false, true}) {
        SCOPED_TRACE(completionEnds);
        QTemporaryDir root;
        ASSERT_TRUE(testutils::writeFile(root.filePath("a.jpg"), "a"));
        ASSERT_TRUE(testutils::writeFile(root.filePath("b.jpg"), "b"));
        ASSERT_TRUE(QDir().mkpath(root.filePath("target")));
        QWidget window;
        window.show();
        QPointer<KTFileOperationProgressWindowController> sheet =
            new KTFileOperationProgressWindowController(&window);
        QSignalSpy finished(sheet.data(), &QDialog::finished);
        // Declared before the manager, which is given its address, so it is destroyed after it.
        KTCountingSleepInhibitor inhibitor;
        KTFileManager manager(&inhibitor);
        const auto operation = manager.asyncCopyItems(
            {fileItem(root.filePath("a.jpg")), fileItem(root.filePath("b.jpg"))},
            QUrl::fromLocalFile(root.filePath("target")), [&](const KTOperationItemList &) {
                // The QPointer is tested because the sheet may already be deleted.
                if (completionEnds && sheet) sheet->defaultButtonClick();
            });
        sheet->beginSheetForHostWindow(&window, operation);
        ASSERT_TRUE(sheet->isUp());
        manager.waitUntilAllOperationsAreFinished();
        // Runs what the operation's end queued for this thread, so that the signal count below is
        // final.
        QCoreApplication::processEvents();
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.value(0).value(0).toInt(), 1);
        EXPECT_FALSE(ktcontrols::hasAttachedSheet(&window));
        flushDeletes();
        EXPECT_TRUE(sheet.isNull());
        EXPECT_EQ(testutils::readAll(root.filePath("target/b.jpg")), "b");
    }
}

// An error question comes up as an alert with the operation's buttons and "Apply to All"; the
// label already names its item.
TEST(KTFileOperationProgressWindowControllerTest, ErrorQuestionsAreAskedInAnAlert) {
    // The sheet holds the operation, which ends its sleep lock as it goes: the inhibitor
    // outlives the window.
    KTCountingSleepInhibitor inhibitor;
    QTemporaryDir root;
    ASSERT_TRUE(testutils::writeFile(root.filePath("a.jpg"), "new"));
    // A file of the same name already in the target is what raises the question.
    ASSERT_TRUE(testutils::writeFile(root.filePath("target/a.jpg"), "old"));
    QWidget window;
    window.show();
    auto *sheet = new KTFileOperationProgressWindowController(&window);
    // The label goes away with its sheet, so the callback below checks this pointer before reading
    // it.
    QPointer<QLabel> fileLabel = sheet->fileLabel();
    KTFileManager manager(&inhibitor);
    const auto operation = manager.asyncCopyItems({fileItem(root.filePath("a.jpg"))},
                                                  QUrl::fromLocalFile(root.filePath("target")));
    sheet->beginSheetForHostWindow(&window, operation);
    QString labelDuringAlert;
    AlertAnswerer answerer(QStringLiteral("Replace"), true);
    // Called before the box is answered, so it reads the label while the question is still open.
    answerer.onAlert = [&] {
        if (fileLabel) labelDuringAlert = fileLabel->text();
    };
    manager.waitUntilAllOperationsAreFinished();
    // The operation's end reaches the GUI thread as queued work, which must run while the test's
    // objects live, not when the program's exit drops it.
    QCoreApplication::processEvents();
    ASSERT_EQ(answerer.seen.size(), 1);
    EXPECT_EQ(labelDuringAlert, "a.jpg");
    // "new" shows that the answer reached the copy: "Replace" overwrote the "old" file.
    EXPECT_EQ(testutils::readAll(root.filePath("target/a.jpg")), "new");
}

TEST(KTFileOperationProgressWindowControllerTest, AnAlertAnswersItsButtonAndCheckBox) {
    KTFileOperationProgressWindowController sheet;
    KTFileOperationAlert question;
    question.messageText = QStringLiteral("“a.jpg” already exists.");
    // The answer is an index into this list, so "Replace" gives 2 and "Stop" gives 3.
    question.buttonTitles = {"Skip", "Keep Both Files", "Replace", "Stop"};
    question.suppressionButtonTitle = QStringLiteral("Apply to All");
    struct Case {
        QString button;
        bool applyToAll;
        int index;
    };
    // A question closed without a button answers none.
    for (const Case &test : {Case{"Replace", true, 2}, Case{"Skip", false, 0},
                             Case{"Stop", false, 3}, Case{"(none)", true, -1}}) {
        SCOPED_TRACE(test.button.toStdString());
        AlertAnswerer answerer(test.button, test.applyToAll);
        // Blocks until the helper has answered the box, so the helper must exist before this call.
        const KTFileOperationAlertAnswer answer =
            sheet.fileOperationAnswerAlert(*operationWithItems(1), question);
        EXPECT_EQ(answer.buttonIndex, test.index);
        EXPECT_EQ(answer.suppressionChecked, test.applyToAll);
        EXPECT_EQ(answerer.seen, QStringList({question.messageText}));
    }
}

}  // namespace
