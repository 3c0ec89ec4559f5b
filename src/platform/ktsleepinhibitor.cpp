#include "platform/ktsleepinhibitor.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include "platform/ktlogging.h"

namespace {

class LogindInhibitor final : public KTSleepInhibitor {
public:
    bool isAvailable() override { return QDBusConnection::systemBus().isConnected(); }

    std::optional<int> inhibit(const QString &what, const QString &why) override {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) return std::nullopt;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        call << what << QStringLiteral("Dupehound") << why << QStringLiteral("block");
        const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, 5000);
        if (!reply.isValid()) {
            qCInfo(lcPlatform) << "Could not keep the computer awake:" << reply.error().message();
            return std::nullopt;
        }
        // The reply's descriptor closes with the reply; keep a duplicate of our own.
        return ktplatform::duplicateLockDescriptor(reply.value().fileDescriptor());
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

KTSleepInhibitor &KTSleepInhibitor::system() {
    static LogindInhibitor inhibitor;
    return inhibitor;
}
