#pragma once

#include <memory>

#include <QPointer>

#include "fileops/ktfileoperationdelegate.h"
#include "views/dialogs/ktdialogcontroller.h"

class KTFileOperation;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPropertyAnimation;
class QPushButton;

// The sheet that shows the progress of one copy, move or move to the Trash over the window that
// asked for it: a bar that counts the items, a stage label (what is being done, set by the
// caller), the title of the item being worked on, and a Stop button. It is the operation's
// delegate: it follows the reports, asks the operation's error questions, and closes itself when
// the operation finishes (code 1). Stop ends it at once (code 0), cancels the operation and no
// longer listens to it; the operation stops after its current item and still runs its
// completion.
//
// Both labels start empty; the caller sets the stage label (and the Stop button's tool tip)
// before it begins the sheet.
//
// Ending happens once: when the caller's completion has already ended the sheet, the finish
// that follows does nothing.
//
// Ownership: made with new, one per operation. It deletes itself (deleteLater) once its sheet
// has ended, or at once when beginSheetForHostWindow() shows no sheet; the caller keeps no
// pointer beyond that call (a QPointer if it must). Going away clears it as the operation's
// delegate and cancels the operation, which does nothing once it has finished.
// Threads: GUI thread only; the operation's reports arrive there.
class KTFileOperationProgressWindowController : public KTDialogController,
                                                public KTFileOperationDelegate {
    Q_OBJECT
public:
    explicit KTFileOperationProgressWindowController(QWidget *parent = nullptr);
    ~KTFileOperationProgressWindowController() override;

    QProgressBar *progressIndicator() const { return m_progressIndicator; }
    QLabel *stageLabel() const { return m_stageLabel; }
    QLabel *fileLabel() const { return m_fileLabel; }
    QPushButton *stopButton() const { return m_stopButton; }
    // The operation shown; null before the sheet begins and once stopped.
    const std::shared_ptr<KTFileOperation> &fileOperation() const { return m_fileOperation; }

    // Shows the sheet for `operation` on the window of `host` and becomes its delegate, with the
    // bar at 0 of maxProgress(). An operation without items shows nothing: the controller then
    // goes away on the next pass of the event loop.
    // REQUIRES: the sheet is not up; `operation` has not started yet.
    void beginSheetForHostWindow(QWidget *host, std::shared_ptr<KTFileOperation> operation);

    // Names the item in the file label and moves the bar smoothly to `progress`.
    void setFileOperationProgress(double progress, const QString &path);

    // KTFileOperationDelegate.
    void fileOperationDidStart(KTFileOperation &operation) override;
    void fileOperationIsProcessingItem(KTFileOperation &operation,
                                       const std::shared_ptr<KTOperationItem> &item) override;
    void fileOperationDidFinish(KTFileOperation &operation) override;
    // Asks the question in an application-modal critical alert with its buttons and its "Apply
    // to All" box; closing the alert without a button answers no button (-1), which the
    // operation takes as giving up that step.
    KTFileOperationAlertAnswer fileOperationAnswerAlert(KTFileOperation &operation,
                                                        const KTFileOperationAlert &alert) override;
    // Closes the question that is up, if any.
    void fileOperationStopsAsking(KTFileOperation &operation) override;

protected:
    void handleAlternateButtonClick() override;
    void prepareToClose() override;

private:
    // Stops listening to the operation, asks it to stop and forgets it.
    void stopFileOperation();

    QProgressBar *m_progressIndicator;
    QLabel *m_stageLabel;
    QLabel *m_fileLabel;
    QPushButton *m_stopButton;
    QPropertyAnimation *m_progressAnimation;
    std::shared_ptr<KTFileOperation> m_fileOperation;
    // The question up, while fileOperationAnswerAlert() waits for its answer.
    QPointer<QMessageBox> m_question;
};
