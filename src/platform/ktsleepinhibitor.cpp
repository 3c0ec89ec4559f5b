#include "platform/ktsleepinhibitor.h"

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
        const int fd = ::dup(reply.value().fileDescriptor());
        if (fd < 0) return std::nullopt;
        return fd;
    }

    bool release(int handle) override { return ::close(handle) == 0; }
};

}  // namespace

KTSleepInhibitor &KTSleepInhibitor::system() {
    static LogindInhibitor inhibitor;
    return inhibitor;
}
