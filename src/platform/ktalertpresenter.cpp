#include "platform/ktalertpresenter.h"

#include <mutex>

#include "platform/kterror.h"
#include "platform/ktlogging.h"

namespace {

class KTLoggingAlertPresenter final : public KTAlertPresenter {
public:
    void presentError(const KTError &error) override {
        qCWarning(lcPlatform).noquote()
            << "Alert:" << error.localizedDescription() << error.localizedRecoverySuggestion();
    }
};

std::mutex presenterMutex;
std::shared_ptr<KTAlertPresenter> installedPresenter;

}  // namespace

namespace ktplatform {

void setAlertPresenter(std::shared_ptr<KTAlertPresenter> presenter) {
    std::scoped_lock lock(presenterMutex);
    installedPresenter = std::move(presenter);
}

std::shared_ptr<KTAlertPresenter> alertPresenter() {
    {
        std::scoped_lock lock(presenterMutex);
        if (installedPresenter) return installedPresenter;
    }
    static const auto fallback = std::make_shared<KTLoggingAlertPresenter>();
    return fallback;
}

}  // namespace ktplatform
