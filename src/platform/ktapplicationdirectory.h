#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QString>

#include "platform/ktapplicationinfo.h"

// Which installed applications open files of a MIME type. The process's directory reads the
// desktop files and "mimeapps.list" of the XDG folders through GIO, which caches them on first
// use; desktop files that GIO cannot load (broken, hidden, or naming a program that is missing)
// are not seen. Tests may install a fake, or wrap the GIO directory to watch the queries.
//
// Threads: any thread.
class KTApplicationDirectory {
public:
    virtual ~KTApplicationDirectory() = default;

    // The application that opens `mimeType` by default (the user's choice in mimeapps.list, else
    // the first one that declares the type); std::nullopt when none does.
    virtual std::optional<KTApplicationInfo> defaultApplicationForMIMEType(
        const QString &mimeType) const = 0;
    // The applications recommended for `mimeType` (those that declare it or were associated
    // with it by the user), in GIO's order; empty when none.
    virtual QList<KTApplicationInfo> recommendedApplicationsForMIMEType(
        const QString &mimeType) const = 0;
    // The application of a desktop-file id; std::nullopt when there is none that loads.
    virtual std::optional<KTApplicationInfo> applicationWithIdentifier(
        const QString &identifier) const = 0;
};

namespace ktplatform {

// Installs the process's application directory; null goes back to GIO's. Any thread.
void setApplicationDirectory(std::shared_ptr<KTApplicationDirectory> directory);
// The installed directory, else the one over GIO. Never null.
std::shared_ptr<KTApplicationDirectory> applicationDirectory();

}  // namespace ktplatform
