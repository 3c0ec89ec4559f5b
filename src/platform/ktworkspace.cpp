#include "platform/ktworkspace.h"

#include <mutex>

#include "platform/kterror.h"

namespace {

KTError applicationNotFound(const QString &bundleIdentifier) {
    return KTError::withDescription(
        kKTOSStatusErrorDomain, kKTApplicationNotFoundError,
        QStringLiteral("The application “%1” is not installed.").arg(bundleIdentifier));
}

class KTPhotoApplicationsAbsentWorkspace final : public KTWorkspace {
public:
    QStringList runningApplicationBundleIdentifiers() const override { return {}; }
    bool launchApplicationWithBundleIdentifier(const QString &bundleIdentifier,
                                               KTError *error) override {
        ktplatform::setError(error, applicationNotFound(bundleIdentifier));
        return false;
    }
    bool openURLWithApplication(const QUrl &, const QString &bundleIdentifier,
                                KTError *error) override {
        ktplatform::setError(error, applicationNotFound(bundleIdentifier));
        return false;
    }
};

std::mutex workspaceMutex;
std::shared_ptr<KTWorkspace> installedWorkspace;

}  // namespace

namespace ktplatform {

void setWorkspace(std::shared_ptr<KTWorkspace> workspace) {
    std::scoped_lock lock(workspaceMutex);
    installedWorkspace = std::move(workspace);
}

std::shared_ptr<KTWorkspace> workspace() {
    {
        std::scoped_lock lock(workspaceMutex);
        if (installedWorkspace) return installedWorkspace;
    }
    static const auto standIn = std::make_shared<KTPhotoApplicationsAbsentWorkspace>();
    return standIn;
}

}  // namespace ktplatform
