#pragma once

#include <memory>

#include <QString>
#include <QStringList>
#include <QUrl>

class KTError;

// The desktop's view of other applications, as far as the photo-library parts need it: which
// applications run, and asking one to start or to open a document. The photo applications the
// libraries belong to (iPhoto, Aperture, Lightroom) do not exist on this platform, so the
// process's workspace is a stand-in that knows of no running photo application and refuses to
// launch or open anything; the callers' own failure paths then run. Tests install a fake.
//
// Threads: any thread.
class KTWorkspace {
public:
    virtual ~KTWorkspace() = default;

    // Bundle identifiers ("com.apple.iPhoto"…) of the applications that run now.
    virtual QStringList runningApplicationBundleIdentifiers() const = 0;
    // Whether the application could be started at all.
    virtual bool isApplicationInstalled(const QString &bundleIdentifier) const = 0;
    // Starts the application; false with `*error` set when it cannot be started.
    virtual bool launchApplicationWithBundleIdentifier(const QString &bundleIdentifier,
                                                       KTError *error = nullptr) = 0;
    // Asks the application to open `url`; false with `*error` set when it cannot.
    virtual bool openURLWithApplication(const QUrl &url, const QString &bundleIdentifier,
                                        KTError *error = nullptr) = 0;
};

namespace ktplatform {

// Installs the process's workspace; null goes back to the stand-in. Any thread.
void setWorkspace(std::shared_ptr<KTWorkspace> workspace);
// The installed workspace, else the stand-in: no application is installed or runs, and launching
// or opening fails with kKTApplicationNotFoundError in kKTOSStatusErrorDomain. Never null.
std::shared_ptr<KTWorkspace> workspace();

}  // namespace ktplatform
