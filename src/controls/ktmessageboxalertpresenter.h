#pragma once

#include "platform/ktalertpresenter.h"

// Shows errors of the core in an application-modal critical alert (a KTAlert): the error's
// localized description as the text, its recovery suggestion as the informative text, one OK
// button. A user's cancel is not shown. Called off the GUI thread it shows the alert there and
// waits for it.
class KTMessageBoxAlertPresenter final : public KTAlertPresenter {
public:
    void presentError(const KTError &error) override;
};
