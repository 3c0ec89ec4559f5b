/*
 * Fails every script handed to the built-in runner and lets another runner take its place.
 * Compiling and running share one static helper that fills the caller's map, while the two
 * functions at the end go through one service object.
 */
#include "platform/ktscriptrunner.h"

#include <QRegularExpression>

#include "platform/kterror.h"
#include "platform/ktinstalledservice.h"

namespace {

class KTAbsentApplicationScriptRunner final : public KTScriptRunner {
public:
    bool compileScript(const QString &source, QVariantMap *errorInfo) override {
        fail(source, errorInfo);
        return false;
    }
    bool runScript(const QString &source, QVariantMap *errorInfo) override {
        fail(source, errorInfo);
        return false;
    }

private:
    static void fail(const QString &source, QVariantMap *errorInfo) {
        if (!errorInfo) return;
        // Takes the first quoted name, case-sensitively: tell application "iPhoto" gives "iPhoto
        // is not installed.", and a source without the phrase gives "The application is not
        // installed."
        static const QRegularExpression tellApplication(
            QStringLiteral("tell\\s+application\\s+\"([^\"]*)\""));
        const QRegularExpressionMatch match = tellApplication.match(source);
        const QString name =
            match.hasMatch() ? match.captured(1) : QStringLiteral("The application");
        // A reused map may still hold an earlier failure's entries.
        errorInfo->clear();
        errorInfo->insert(kKTScriptErrorNumberKey, kKTApplicationNotFoundError);
        errorInfo->insert(kKTScriptErrorMessageKey,
                          QStringLiteral("%1 is not installed.").arg(name));
    }
};

constinit KTInstalledService<KTScriptRunner, KTAbsentApplicationScriptRunner> runners;

}  // namespace

namespace ktplatform {

void setScriptRunner(std::shared_ptr<KTScriptRunner> runner) { runners.install(std::move(runner)); }

std::shared_ptr<KTScriptRunner> scriptRunner() { return runners.current(); }

}  // namespace ktplatform
