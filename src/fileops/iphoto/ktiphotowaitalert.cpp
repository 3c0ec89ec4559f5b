#include "fileops/iphoto/ktiphotowaitalert.h"

#include <mutex>

#include "platform/ktlogging.h"

namespace {

class KTLoggedIPhotoWaitAlert final : public KTIPhotoWaitAlert {
public:
    void show(const Content &content, std::function<void()>) override {
        qCInfo(lcFileOps).noquote() << content.messageText;
    }
    void close() override {}
};

std::mutex alertMutex;
std::shared_ptr<KTIPhotoWaitAlert> installedAlert;

}  // namespace

namespace ktfileops {

void setIPhotoWaitAlert(std::shared_ptr<KTIPhotoWaitAlert> alert) {
    std::scoped_lock lock(alertMutex);
    installedAlert = std::move(alert);
}

std::shared_ptr<KTIPhotoWaitAlert> iPhotoWaitAlert() {
    {
        std::scoped_lock lock(alertMutex);
        if (installedAlert) return installedAlert;
    }
    static const auto logged = std::make_shared<KTLoggedIPhotoWaitAlert>();
    return logged;
}

}  // namespace ktfileops
