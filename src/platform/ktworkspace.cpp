/*
 * Holds the one workspace that the process shares and answers for it when none has been installed.
 * In that case nothing counts as running or installed, and a request to launch or open fails with
 * an error naming the application.
 */
#include "platform/ktworkspace.h"

#include "platform/kterror.h"
#include "platform/ktinstalledservice.h"

namespace {

// The message quotes the bundle identifier as it was passed in, such as “com.apple.iPhoto”; no
// display name is looked up.
KTError applicationNotFound(const QString &bundleIdentifier) {
    return KTError::withDescription(
        kKTOSStatusErrorDomain, kKTApplicationNotFoundError,
        QStringLiteral("The application “%1” is not installed.").arg(bundleIdentifier));
}

class KTPhotoApplicationsAbsentWorkspace final : public KTWorkspace {
public:
    QStringList runningApplicationBundleIdentifiers() const override { return {}; }
    bool isApplicationInstalled(const QString &) const override { return false; }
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

// constinit makes the compiler refuse an initializer that would have to run at startup, so
// constructors of other statics may already use this object.
constinit KTInstalledService<KTWorkspace, KTPhotoApplicationsAbsentWorkspace> workspaces;

}  // namespace

namespace ktplatform {

void setWorkspace(std::shared_ptr<KTWorkspace> workspace) {
    workspaces.install(std::move(workspace));
}

std::shared_ptr<KTWorkspace> workspace() { return workspaces.current(); }

}  // namespace ktplatform
