#include "controls/ktmessageboxalertpresenter.h"

#include "controls/ktalert.h"
#include "platform/ktdispatch.h"
#include "platform/kterror.h"

void KTMessageBoxAlertPresenter::presentError(const KTError &error) {
    if (error.isUserCancelled()) return;
    ktplatform::dispatchMainSync([&error] { KTAlert::alertWithError(error)->runModal(); });
}
