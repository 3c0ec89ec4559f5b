/*
 * Drives a dialog through its sheet and modal runs and compares what its hooks log with the
 * expected order. Two helpers write into one QStringList: a dialog that logs its overridden hooks,
 * and a delegate that logs the end call it gets, so a single list shows how hooks, callbacks and
 * closing interleave. A run is begun, ended through a button method, `reject()` or
 * `endWithCode()`, and then checked for its code, its visibility and its host window. Later tests
 * follow the window's record of its attached sheet through overlapping sheets and through
 * deletion.
 */
#include "views/dialogs/ktdialogcontroller.h"

#include <memory>

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include "controls/ktsheetrecord.h"
#include "views/dialogs/ktsimpleprogresswindowcontroller.h"
#include "views/dialogs/ktverysimpleprogresswindowcontroller.h"

namespace {

// Logs its hooks; its line edit stores its text when it loses the focus.
class RecordingDialog : public KTDialogController {
public:
    // The log is held by reference, so the caller's list must outlive the dialog. The edit is a
    // child of the dialog, which deletes it.
    explicit RecordingDialog(QStringList &log) : m_log(log), m_edit(new QLineEdit(this)) {
        connect(m_edit, &QLineEdit::editingFinished, this, [this] { storedText = m_edit->text(); });
    }
    QLineEdit *edit() const { return m_edit; }
    QString storedText;

protected:
    void initializeWindow() override { m_log.append("initializeWindow"); }
    void prepareToShow() override { m_log.append("prepareToShow"); }
    // The stored text goes into the entry so that a test can tell whether the edit was committed
    // before this hook ran: "default:" means nothing was stored yet.
    void handleDefaultButtonClick() override { m_log.append("default:" + storedText); }
    void handleAlternateButtonClick() override { m_log.append("alternate"); }
    void handleOtherButtonClick() override { m_log.append("other"); }
    void prepareToClose() override { m_log.append("prepareToClose"); }

private:
    QStringList &m_log;
    QLineEdit *m_edit;
};

// The caller of the delegate form.
class Delegate : public QObject {
    Q_OBJECT
public:
    explicit Delegate(QStringList &log) : m_log(log) {}

public Q_SLOTS:
    // The dialog is given this slot by its name as a string, so renaming it here means changing
    // the strings in the tests too. `context` must point to an int that is still alive when the
    // sheet ends. Logging `isUp()` shows at which stage of the ending the call comes.
    void sheetDidEnd(KTDialogController *dialog, int code, void *context) {
        m_log.append(QStringLiteral("delegate %1 %2").arg(code).arg(*static_cast<int *>(context)));
        m_log.append(dialog->isUp() ? "up" : "down");
    }

private:
    QStringList &m_log;
};

TEST(KTDialogControllerTest, ASheetEndsWithItsCodeThroughHookCallbacksAndClose) {
    struct Case {
        // A pointer to member lets one loop press a different button in each case.
        void (KTDialogController::*button)();
        int code;
        const char *hook;
    };
    const Case cases[] = {
        {&KTDialogController::defaultButtonClick, 1, "default:"},
        {&KTDialogController::alternateButtonClick, 0, "alternate"},
        {&KTDialogController::otherButtonClick, -1, "other"},
    };
    QWidget window;
    window.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        QStringList log;
        RecordingDialog dialog(log);
        Delegate delegate(log);
        int context = 7;
        dialog.beginSheetForHostWindow(&window, &delegate, "sheetDidEnd", &context);
        EXPECT_EQ(dialog.hostWindow(), &window);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
        (dialog.*c.button)();
        // The delegate hears of the end while the dialog still counts as up, and `prepareToClose`
        // comes after it. For the default button the log has "default:", then "delegate 1 7", "up"
        // and "prepareToClose".
        EXPECT_EQ(log, QStringList({"initializeWindow", "prepareToShow", c.hook,
                                    QStringLiteral("delegate %1 7").arg(c.code), "up",
                                    "prepareToClose"}));
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(dialog.isUp());
        EXPECT_EQ(dialog.hostWindow(), nullptr);
    }
}

TEST(KTDialogControllerTest, TheBlockIsCalledOnceBeforeTheDelegateAndInitializeRunsOnce) {
    QWidget window;
    QStringList log;
    RecordingDialog dialog(log);
    // The QVariant passed here comes back as the block's second argument, which gives the entry
    // "block 1 ctx".
    dialog.beginSheetForHostWindow(
        &window, QVariant(QStringLiteral("ctx")), [&log](int code, const QVariant &context) {
            log.append(QStringLiteral("block %1 %2").arg(code).arg(context.toString()));
        });
    dialog.defaultButtonClick();
    dialog.defaultButtonClick();  // ending twice does nothing
    dialog.beginSheetForHostWindow(&window);
    dialog.alternateButtonClick();
    // The second run logs `prepareToShow` but not `initializeWindow`, and the block of the first
    // run is not called again.
    EXPECT_EQ(log, QStringList({"initializeWindow", "prepareToShow", "default:", "block 1 ctx",
                                "prepareToClose", "prepareToShow", "alternate", "prepareToClose"}));
}

TEST(KTDialogControllerTest, ADelegateWithoutTheMethodGetsNoCallAndIsForgotten) {
    QWidget window;
    QStringList log;
    RecordingDialog dialog(log);
    Delegate delegate(log);
    int context = 1;
    dialog.beginSheetForHostWindow(&window, &delegate, "noSuchMethod", &context);
    dialog.defaultButtonClick();
    // The method name is valid this time but the delegate is null. A delegate kept from the first
    // run would show up in the log here.
    dialog.beginSheetForHostWindow(&window, nullptr, "sheetDidEnd", &context);
    dialog.defaultButtonClick();
    EXPECT_EQ(log.filter("delegate").size(), 0);
    EXPECT_EQ(log.count("prepareToClose"), 2);
}

TEST(KTDialogControllerTest, EndingCommitsTheEditInProgressBeforeTheHooks) {
    QWidget window;
    window.show();
    QStringList log;
    RecordingDialog dialog(log);
    dialog.beginSheetForHostWindow(&window);
    // The edit can only report `hasFocus()` while its window is the active one.
    QApplication::setActiveWindow(&dialog);
    dialog.edit()->setFocus();
    // Without the focus there would be none to lose, and the check below would say nothing about
    // committing.
    ASSERT_TRUE(dialog.edit()->hasFocus());
    // `setText()` does not emit `editingFinished`, so the text reaches `storedText` only if ending
    // the dialog takes the focus away from the edit.
    dialog.edit()->setText(QStringLiteral("typed"));
    dialog.defaultButtonClick();
    EXPECT_TRUE(log.contains("default:typed")) << log.join(", ").toStdString();
}

TEST(KTDialogControllerTest, EndingADialogThatIsNotUpDoesNothing) {
    QStringList log;
    RecordingDialog idle(log);
    idle.endWithCode(1);
    idle.reject();
    EXPECT_TRUE(log.isEmpty());

    // Nor does it stop a modal loop that another dialog runs.
    QStringList modalLog;
    RecordingDialog modal(modalLog);
    // The timer is set before the blocking call below and fires once that call's event loop runs.
    QTimer::singleShot(0, &modal, [&] {
        idle.defaultButtonClick();
        EXPECT_TRUE(modal.isVisible());
        modal.otherButtonClick();
        // The second press finds the dialog already ended: "other" appears once in the log.
        modal.otherButtonClick();
    });
    EXPECT_EQ(modal.runModalForHostWindow(nullptr), -1);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(modalLog,
              QStringList({"initializeWindow", "prepareToShow", "other", "prepareToClose"}));
}

TEST(KTDialogControllerTest, AModalRunEndsWithTheCodeAndEscapeIsTheAlternate) {
    QWidget window;
    window.show();
    QStringList log;
    RecordingDialog dialog(log);
    QWidget *hostDuringRun = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    // Host and modality are read inside the run because `runModalForHostWindow()` returns only
    // after the dialog has ended, when the host is null again.
    QTimer::singleShot(0, &dialog, [&] {
        hostDuringRun = dialog.hostWindow();
        modality = dialog.windowModality();
        dialog.reject();
    });
    EXPECT_EQ(dialog.runModalForHostWindow(&window), 0);
    EXPECT_EQ(hostDuringRun, &window);
    EXPECT_EQ(modality, Qt::ApplicationModal);
    EXPECT_EQ(dialog.hostWindow(), nullptr);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(log.contains("alternate"));
}

TEST(KTDialogControllerTest, TheWindowRecordsItsSheetAndASecondOneRunsApplicationModal) {
    QWidget window;
    window.show();
    QStringList log;
    // On the heap, because `first` schedules its own deletion in its completion and `third` is
    // deleted by hand while it is still up.
    auto *first = new RecordingDialog(log);
    auto *second = new RecordingDialog(log);
    auto *third = new RecordingDialog(log);
    // Starts as a non-null pointer, so a null afterwards proves that the completion ran and found
    // the record free.
    QWidget *recordedInCompletion = &window;
    first->beginSheetForHostWindow(&window, {}, [&](int, const QVariant &) {
        recordedInCompletion = ktcontrols::attachedSheet(&window);
        third->beginSheetForHostWindow(&window);
        // Deletion is deferred because the completion is called from within a method of `first`.
        first->deleteLater();
    });
    EXPECT_EQ(ktcontrols::attachedSheet(&window), first);

    second->beginSheetForHostWindow(&window);
    EXPECT_EQ(second->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(ktcontrols::attachedSheet(&window), first);

    first->defaultButtonClick();
    // The record was free when the completion ran, so the completion's sheet took it.
    EXPECT_EQ(recordedInCompletion, nullptr);
    EXPECT_EQ(ktcontrols::attachedSheet(&window), third);
    // `second` never held the record, so its end must leave the entry of `third` alone.
    second->defaultButtonClick();
    EXPECT_EQ(ktcontrols::attachedSheet(&window), third);
    delete third;
    EXPECT_EQ(ktcontrols::attachedSheet(&window), nullptr);
}

TEST(KTDialogControllerTest, ACallbackMayDeleteTheDialog) {
    QWidget window;
    QStringList log;
    auto *dialog = new RecordingDialog(log);
    // The dialog is gone when the callback returns, so the ending code may not touch it
    // afterwards. That is why no `prepareToClose` is logged, yet the window's record must still be
    // cleared.
    dialog->beginSheetForHostWindow(&window, {}, [&](int, const QVariant &) { delete dialog; });
    dialog->defaultButtonClick();
    EXPECT_EQ(log.count("prepareToClose"), 0);
    EXPECT_EQ(ktcontrols::attachedSheet(&window), nullptr);
}

TEST(KTDialogControllerTest, ProgressSheetsStartEmptyAndOnlyTheSimpleOneCancels) {
    QWidget window;
    window.show();
    KTVerySimpleProgressWindowController verySimple;
    KTSimpleProgressWindowController simple;
    EXPECT_TRUE(verySimple.progressLabel()->text().isEmpty());
    EXPECT_TRUE(simple.progressLabel()->text().isEmpty());

    verySimple.beginSheetForHostWindow(&window);
    verySimple.progressLabel()->setText(QStringLiteral("Restoring Photo List…"));
    verySimple.reject();  // Escape
    EXPECT_TRUE(verySimple.isUp());
    // Escape left the sheet up, so it is ended from code, as a caller would when the work is done.
    verySimple.defaultButtonClick();
    EXPECT_FALSE(verySimple.isUp());

    // No button gives 99, so reading 0 later shows that the completion ran.
    int code = 99;
    simple.beginSheetForHostWindow(&window, {}, [&](int c, const QVariant &) { code = c; });
    simple.cancelButton()->click();
    EXPECT_EQ(code, 0);
}

}  // namespace

#include "ktdialogcontroller_test.moc"
