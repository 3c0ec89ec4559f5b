/*
 * Sends messages over the session bus and passes answers to callbacks. A call ends in an immediate
 * error, a plain send, or an asynchronous call whose watcher keeps the callback until an answer or
 * timeout. The connection is looked up at each use, so the shared object holds no state.
 */
#include "platform/ktsessionbus.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>

namespace {

// How long a desktop service may take to answer before the call counts as failed.
constexpr int kCallTimeoutMilliseconds = 10000;

class SessionBus final : public KTSessionBus {
public:
    void call(const QDBusMessage &call, Reply reply) override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            // Here the callback runs before call() returns, so the caller must be ready for it
            // beforehand.
            if (reply)
                reply(call.createErrorReply(QDBusError::Disconnected,
                                            QStringLiteral("There is no session bus.")));
            return;
        }
        if (!reply) {
            bus.send(call);
            return;
        }
        // The watcher lives in the calling thread and hears the answer there; it deletes itself.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMilliseconds));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [reply = std::move(reply)](QDBusPendingCallWatcher *finished) {
                             // Deletion is deferred because the watcher is still emitting the
                             // signal that runs this lambda, and the lambda goes with it.
                             finished->deleteLater();
                             reply(finished->reply());
                         });
    }

    bool connectSignal(const QString &service, const QString &path, const QString &interface,
                       const QString &name, QObject *receiver, const char *slot) override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.isConnected() && bus.connect(service, path, interface, name, receiver, slot);
    }
};

}  // namespace

std::shared_ptr<KTSessionBus> KTSessionBus::session() {
    static const auto bus = std::make_shared<SessionBus>();
    return bus;
}
