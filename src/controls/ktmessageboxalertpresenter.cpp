#include "controls/ktmessageboxalertpresenter.h"

#include <QMessageBox>

#include "platform/ktdispatch.h"
#include "platform/kterror.h"

void KTMessageBoxAlertPresenter::presentError(const KTError &error) {
    if (error.isUserCancelled()) return;
    ktplatform::dispatchMainSync([&error] {
        QMessageBox box(QMessageBox::Critical, QString(), error.localizedDescription(),
                        QMessageBox::Ok);
        box.setInformativeText(error.localizedRecoverySuggestion());
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    });
}
