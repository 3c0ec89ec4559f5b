#include "platform/ktsleepinhibitor.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include "platform/ktlogging.h"

namespace {

// How long logind may take to answer before the work goes on without a lock.
constexpr int kInhibitTimeoutMilliseconds = 5000;

QDBusMessage inhibitCall(const QString &what, const QString &why) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << what << QStringLiteral("Dupehound") << why << QStringLiteral("block");
    return call;
}

// The lock of a reply: the reply's descriptor closes with the reply, so a duplicate of our own.
template <typename Reply>
std::optional<int> keptLock(const Reply &reply) {
    if (!reply.isValid()) {
        qCInfo(lcPlatform) << "Could not keep the computer awake:" << reply.error().message();
        return std::nullopt;
    }
    return ktplatform::duplicateLockDescriptor(reply.value().fileDescriptor());
}

class LogindInhibitor final : public KTSleepInhibitor {
public:
    bool isAvailable() override { return QDBusConnection::systemBus().isConnected(); }

    std::optional<int> inhibit(const QString &what, const QString &why) override {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) return std::nullopt;
        const QDBusReply<QDBusUnixFileDescriptor> reply =
            bus.call(inhibitCall(what, why), QDBus::Block, kInhibitTimeoutMilliseconds);
        return keptLock(reply);
    }

    void inhibitAsync(const QString &what, const QString &why, InhibitReply reply) override {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) {
            reply(std::nullopt);
            return;
        }
        // The watcher lives in the calling thread and hears the answer there; it deletes itself.
        auto *watcher = new QDBusPendingCallWatcher(
            bus.asyncCall(inhibitCall(what, why), kInhibitTimeoutMilliseconds));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [reply = std::move(reply)](QDBusPendingCallWatcher *finished) {
                             finished->deleteLater();
                             const QDBusPendingReply<QDBusUnixFileDescriptor> answer = *finished;
                             reply(keptLock(answer));
                         });
    }

    bool release(int handle) override {
        // Linux frees the descriptor even when close() reports an error, so it is never closed
        // twice: by then the number may belong to another file.
        if (::close(handle) == 0) return true;
        qCInfo(lcPlatform) << "Closing the sleep lock reported an error:" << qt_error_string(errno);
        return false;
    }
};

}  // namespace

namespace ktplatform {

std::optional<int> duplicateLockDescriptor(int descriptor) {
    // dup() would drop close-on-exec, and every program started during a comparison would keep
    // the computer awake after we let go.
    const int duplicate = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0) return std::nullopt;
    return duplicate;
}

}  // namespace ktplatform

void KTSleepInhibitor::inhibitAsync(const QString &what, const QString &why, InhibitReply reply) {
    reply(inhibit(what, why));
}

KTSleepInhibitor &KTSleepInhibitor::system() {
    static LogindInhibitor inhibitor;
    return inhibitor;
}
