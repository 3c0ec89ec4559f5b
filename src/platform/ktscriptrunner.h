#pragma once

#include <memory>

#include <QString>
#include <QVariantMap>

// Keys of the error information a failed script gives: its error number (an integer) and,
// when there is one, its message (a string).
inline const QString kKTScriptErrorNumberKey = QStringLiteral("NSAppleScriptErrorNumber");
inline const QString kKTScriptErrorMessageKey = QStringLiteral("NSAppleScriptErrorMessage");

// Runs the small AppleScript programs through which iPhoto and Aperture are driven. Neither
// application exists on this platform, so the process's runner is a stand-in: every compile and
// every run fails with the error number kKTApplicationNotFoundError and the message "<name> is
// not installed.", the name being the application the script addresses ("tell application
// \"iPhoto\""). The callers' failure paths, with their alerts, then run. Tests install a
// recording runner.
//
// Threads: any thread; a call returns when the script has ended.
class KTScriptRunner {
public:
    virtual ~KTScriptRunner() = default;

    // Compiles the script; false with `*errorInfo` (when given) filled on failure.
    virtual bool compileScript(const QString &source, QVariantMap *errorInfo = nullptr) = 0;
    // Compiles and runs the script; false with `*errorInfo` filled on failure.
    virtual bool runScript(const QString &source, QVariantMap *errorInfo = nullptr) = 0;
};

namespace ktplatform {

// Installs the process's runner; null goes back to the stand-in. Any thread.
void setScriptRunner(std::shared_ptr<KTScriptRunner> runner);
// The installed runner, else the stand-in. Never null.
std::shared_ptr<KTScriptRunner> scriptRunner();

}  // namespace ktplatform
