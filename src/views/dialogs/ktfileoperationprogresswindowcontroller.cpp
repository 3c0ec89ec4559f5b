/*
 * Binds a sheet to one KTFileOperation. beginSheetForHostWindow() keeps the operation, becomes its
 * delegate and sets the bar's range; item reports then pass through setFileOperationProgress() to
 * the file label and the animated bar. m_fileOperation ties this together: reports are matched
 * against it, and stopFileOperation() empties it, so reports that follow a stop are ignored. Stop
 * and the finish report both leave through the base class's ending, whose prepareToClose() hook
 * schedules the deletion.
 */
#include "views/dialogs/ktfileoperationprogresswindowcontroller.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/ktalert.h"
#include "controls/ktstyle.h"
#include "fileops/ktfileoperation.h"

namespace {

// The platform's default length of an animated change.
constexpr int kProgressAnimationMilliseconds = 250;

// The bar counts in ints; no operation comes near their end.
int barValue(double value) {
    // Clamped while still a double, because converting a double outside the range of int is
    // undefined: 3e9 gives 2147483647, -2.0 gives 0, and 7.9 is cut to 7.
    return int(std::clamp(value, 0.0, double(std::numeric_limits<int>::max())));
}

}  // namespace

// The animation takes m_progressIndicator in the initializer list, which works because that member
// is declared before m_progressAnimation.
KTFileOperationProgressWindowController::KTFileOperationProgressWindowController(QWidget *parent)
    : KTDialogController(parent),
      m_progressIndicator(new QProgressBar),
      m_stageLabel(new QLabel),
      m_fileLabel(new QLabel),
      m_stopButton(new QPushButton(tr("Stop"))),
      m_progressAnimation(new QPropertyAnimation(m_progressIndicator, "value", this)) {
    m_progressIndicator->setTextVisible(false);
    m_progressAnimation->setDuration(kProgressAnimationMilliseconds);
    m_stageLabel->setMinimumWidth(400);
    // A long file name must not widen the sheet while it runs.
    m_fileLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // With QLabel's automatic format, a file name that looks like markup would be drawn as rich
    // text.
    m_fileLabel->setTextFormat(Qt::PlainText);
    m_stageLabel->setTextFormat(Qt::PlainText);
    // Otherwise Return could press Stop, as QDialog gives that key to an auto-default button.
    m_stopButton->setAutoDefault(false);
    m_stopButton->setProperty(KTStyle::kVariantProperty, QStringLiteral("dark"));
    connect(m_stopButton, &QPushButton::clicked, this,
            &KTFileOperationProgressWindowController::alternateButtonClick);

    auto *barRow = new QHBoxLayout;
    barRow->addWidget(m_progressIndicator, 1);
    barRow->addWidget(m_stopButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_stageLabel);
    layout->addLayout(barRow);
    layout->addWidget(m_fileLabel);
}

KTFileOperationProgressWindowController::~KTFileOperationProgressWindowController() {
    stopFileOperation();
}

void KTFileOperationProgressWindowController::beginSheetForHostWindow(
    QWidget *host, std::shared_ptr<KTFileOperation> operation) {
    Q_ASSERT(!isUp());
    if (isUp()) return;
    if (!operation || operation->maxProgress() == 0) {
        // Nothing to show: the controller was made for this one operation.
        deleteLater();
        return;
    }
    m_fileOperation = std::move(operation);
    m_fileOperation->setDelegate(this);
    // A change still being animated would write its old values over the reset below.
    m_progressAnimation->stop();
    m_progressIndicator->setMinimum(0);
    m_progressIndicator->setMaximum(barValue(double(m_fileOperation->maxProgress())));
    // A new QProgressBar stands at -1, one below its minimum; the first animation reads its start
    // from here.
    m_progressIndicator->setValue(0);
    // Qualified because the overload in this class hides the base's. No callback is passed: the
    // end is handled in the hooks.
    KTDialogController::beginSheetForHostWindow(host);
}

void KTFileOperationProgressWindowController::setFileOperationProgress(double progress,
                                                                       const QString &path) {
    m_fileLabel->setText(path);
    // One animation, restarted from where the bar stands, so reports that come faster than it
    // runs never pull the bar back.
    m_progressAnimation->stop();
    // With the bar at 4 on its way to 6, a report of 7 restarts the animation from 4 to 7.
    m_progressAnimation->setStartValue(m_progressIndicator->value());
    m_progressAnimation->setEndValue(barValue(progress));
    m_progressAnimation->start();
}

// The base runs this hook for code 0, so Escape and closing the window cancel the operation just
// as Stop does.
void KTFileOperationProgressWindowController::handleAlternateButtonClick() { stopFileOperation(); }

// Not a plain delete: the base is still ending the sheet and uses the object after this hook
// returns.
void KTFileOperationProgressWindowController::prepareToClose() { deleteLater(); }

void KTFileOperationProgressWindowController::fileOperationDidStart(KTFileOperation &) {}

void KTFileOperationProgressWindowController::fileOperationIsProcessingItem(
    KTFileOperation &operation, const std::shared_ptr<KTOperationItem> &item) {
    if (!item || &operation != m_fileOperation.get()) return;
    // The count at the moment the report runs, not when it was queued.
    setFileOperationProgress(double(operation.currentProgress()), item->operationItemTitle());
}

void KTFileOperationProgressWindowController::fileOperationDidFinish(KTFileOperation &operation) {
    if (&operation != m_fileOperation.get()) return;
    // Does nothing when the caller's completion, which runs just before, already ended the sheet.
    defaultButtonClick();
}

KTFileOperationAlertAnswer KTFileOperationProgressWindowController::fileOperationAnswerAlert(
    KTFileOperation &, const KTFileOperationAlert &question) {
    KTAlert alert;
    alert.setAlertStyle(KTAlertStyle::Critical);
    alert.setMessageText(question.messageText);
    alert.setInformativeText(question.informativeText);
    for (const QString &title : question.buttonTitles) alert.addButtonWithTitle(title);
    if (!question.suppressionButtonTitle.isEmpty()) {
        alert.setShowsSuppressionButton(true);
        alert.suppressionButton()->setText(question.suppressionButtonTitle);
        alert.suppressionButton()->setChecked(question.suppressionState);
    }
    // Set before runModal(), which blocks here; fileOperationStopsAsking() needs it to close the
    // box from inside that wait.
    m_question = alert.messageBox();
    alert.runModal();
    m_question = nullptr;
    // Titles were added in order, so a click on the second one answers 1. Without a clicked button
    // the cast gives null, which indexOf() does not find: -1.
    const auto clicked = qobject_cast<QPushButton *>(alert.messageBox()->clickedButton());
    return {int(alert.buttons().indexOf(clicked)), alert.isSuppressed()};
}

void KTFileOperationProgressWindowController::fileOperationStopsAsking(KTFileOperation &) {
    // No button: the operation, stopped, takes it as Stop.
    if (m_question) m_question->done(QDialog::Rejected);
}

void KTFileOperationProgressWindowController::stopFileOperation() {
    // Emptied first, so a second call, such as the destructor's after Stop, returns at once. The
    // local pointer keeps the operation alive through cancel().
    const std::shared_ptr<KTFileOperation> operation = std::exchange(m_fileOperation, nullptr);
    if (!operation) return;
    // Detached before cancel(), so nothing that cancel() sets off is reported here. A delegate set
    // by someone else is left in place.
    if (operation->delegate() == this) operation->setDelegate(nullptr);
    operation->cancel();
}
