#include "controls/ktmessageboxalertpresenter.h"

#include <QMessageBox>

#include "controls/ktalert.h"
#include "platform/ktdispatch.h"
#include "platform/kterror.h"

void KTMessageBoxAlertPresenter::presentError(const KTError &error) {
    if (error.isUserCancelled()) return;
    ktplatform::dispatchMainSync([this, &error] {
        const std::unique_ptr<KTAlert> alert = KTAlert::alertWithError(error);
        m_boxesUp.append(alert->messageBox());
        alert->runModal();
        m_boxesUp.removeAll(alert->messageBox());
    });
}

void KTMessageBoxAlertPresenter::closePresentedErrors() {
    // Each box ends its own modal loop; its caller goes on once the loops inside it have ended.
    for (const QPointer<QMessageBox> &box : std::as_const(m_boxesUp)) {
        if (box) box->done(QDialog::Accepted);
    }
}
