#pragma once

#include "views/dialogs/ktdialogcontroller.h"

class QLabel;
class QProgressBar;
class QPushButton;

// A sheet with a label, a progress bar and a Cancel button, shown while a list is exported.
// The label is empty until the caller sets it. The caller ends it with defaultButtonClick()
// (code 1) when the work is done; Cancel and Escape end it with 0.
// Threads: GUI thread only; work elsewhere comes back to the GUI thread to update it.
class KTSimpleProgressWindowController : public KTDialogController {
    Q_OBJECT
public:
    explicit KTSimpleProgressWindowController(QWidget *parent = nullptr);

    QProgressBar *progressIndicator() const { return m_progressIndicator; }
    QLabel *progressLabel() const { return m_progressLabel; }
    QPushButton *cancelButton() const { return m_cancelButton; }

    // Moves the bar to `value` smoothly rather than in one jump.
    void animateProgressToValue(int value);

private:
    QProgressBar *m_progressIndicator;
    QLabel *m_progressLabel;
    QPushButton *m_cancelButton;
};
