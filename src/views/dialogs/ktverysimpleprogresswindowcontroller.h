#pragma once

#include "views/dialogs/ktdialogcontroller.h"

class QLabel;
class QProgressBar;

// A sheet with a label and a progress bar, shown while work runs (restoring, saving or cleaning
// the Photo List). The label is empty until the caller sets it. It has no button: the caller
// ends it with defaultButtonClick() (code 1) when the work is done, and Escape does not end it.
// Threads: GUI thread only; work elsewhere comes back to the GUI thread to update it.
class KTVerySimpleProgressWindowController : public KTDialogController {
    Q_OBJECT
public:
    explicit KTVerySimpleProgressWindowController(QWidget *parent = nullptr);

    QProgressBar *progressIndicator() const { return m_progressIndicator; }
    QLabel *progressLabel() const { return m_progressLabel; }

    // Moves the bar to `value` smoothly rather than in one jump.
    void animateProgressToValue(int value);

    // Without a button to cancel with, Escape and closing the window do nothing.
    void reject() override;

private:
    QProgressBar *m_progressIndicator;
    QLabel *m_progressLabel;
};
