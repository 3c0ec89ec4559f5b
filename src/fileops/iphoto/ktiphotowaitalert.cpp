#include "fileops/iphoto/ktiphotowaitalert.h"

#include "platform/ktinstalledservice.h"
#include "platform/ktlogging.h"

namespace {

class KTLoggedIPhotoWaitAlert final : public KTIPhotoWaitAlert {
public:
    // The cancel callback is dropped, so with this alert a wait can't be cancelled from here.
    void show(const Content &content, std::function<void()>) override {
        qCInfo(lcFileOps).noquote() << content.messageText;
    }
    void close() override {}
};

constinit KTInstalledService<KTIPhotoWaitAlert, KTLoggedIPhotoWaitAlert> waitAlert;

}  // namespace

namespace ktfileops {

void setIPhotoWaitAlert(std::shared_ptr<KTIPhotoWaitAlert> alert) {
    waitAlert.install(std::move(alert));
}

std::shared_ptr<KTIPhotoWaitAlert> iPhotoWaitAlert() { return waitAlert.current(); }

}  // namespace ktfileops
