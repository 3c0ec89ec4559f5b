/*
 * Keeps the process's alert presenter in one shared slot; while none is installed, callers get one
 * that writes errors to the platform log as warnings.
 */
#include "platform/ktalertpresenter.h"

#include "platform/kterror.h"
#include "platform/ktinstalledservice.h"
#include "platform/ktlogging.h"

namespace {

class KTLoggingAlertPresenter final : public KTAlertPresenter {
public:
    void presentError(const KTError &error) override {
        qCWarning(lcPlatform).noquote()
            << "Alert:" << error.localizedDescription() << error.localizedRecoverySuggestion();
    }
};

// Initialised at compile time, so static initialisers in other files can already use it.
constinit KTInstalledService<KTAlertPresenter, KTLoggingAlertPresenter> presenters;

}  // namespace

namespace ktplatform {

void setAlertPresenter(std::shared_ptr<KTAlertPresenter> presenter) {
    presenters.install(std::move(presenter));
}

std::shared_ptr<KTAlertPresenter> alertPresenter() { return presenters.current(); }

}  // namespace ktplatform
