#pragma once

#include <QMetaType>
#include <QString>

// A running application as the workspace's launch and termination notifications name it, under
// kKTWorkspaceApplicationKey. The process identifier is 0 when it is not known (an application
// found in the workspace's list of running applications), and then any process of the same
// bundle identifier is the same application.
struct KTRunningApplication {
    QString bundleIdentifier;
    QString localizedName;
    qint64 processIdentifier = 0;

    bool isSameApplication(const KTRunningApplication &other) const {
        return bundleIdentifier == other.bundleIdentifier &&
               (processIdentifier == 0 || other.processIdentifier == 0 ||
                processIdentifier == other.processIdentifier);
    }
    // "iPhoto (com.apple.iPhoto, 412)", as the log file shows it.
    QString description() const {
        return QStringLiteral("%1 (%2, %3)")
            .arg(localizedName, bundleIdentifier, QString::number(processIdentifier));
    }
};

Q_DECLARE_METATYPE(KTRunningApplication)
