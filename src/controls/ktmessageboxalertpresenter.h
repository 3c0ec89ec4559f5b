#pragma once

#include <QList>
#include <QPointer>

#include "platform/ktalertpresenter.h"

class QMessageBox;

// Shows errors of the core in an application-modal critical alert (a KTAlert): the error's
// localized description as the text, its recovery suggestion as the informative text, one OK
// button. A user's cancel is not shown. Called off the GUI thread it shows the alert there and
// waits for it. The alerts up can be closed for the end of the program.
class KTMessageBoxAlertPresenter final : public KTAlertPresenter {
public:
    void presentError(const KTError &error) override;
    void closePresentedErrors() override;

private:
    // The alerts up, innermost last. GUI thread only.
    QList<QPointer<QMessageBox>> m_boxesUp;
};
