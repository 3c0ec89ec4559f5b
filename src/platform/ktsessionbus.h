#pragma once

#include <functional>
#include <memory>

#include <QDBusMessage>
#include <QString>

class QObject;

// The desktop services we call on the user's session D-Bus (notifications, the file manager),
// behind one seam so that tests read the messages we build without a bus. Without a session bus
// every call is answered with an error and no signal arrives: the callers go on without the
// service.
//
// Threads: the thread that makes a call must run an event loop; its answer arrives there.
class KTSessionBus {
public:
    // Receives the answer to a call: a reply, or an error message (QDBusMessage::ErrorMessage).
    using Reply = std::function<void(const QDBusMessage &answer)>;

    virtual ~KTSessionBus() = default;

    // Sends `call` without waiting; `reply`, when set, is called once with the answer.
    virtual void call(const QDBusMessage &call, Reply reply) = 0;
    // Delivers the bus signal `name` of `interface` sent by `service` at `path` to the slot
    // `slot` (in SLOT() form: D-Bus signals are matched by signature) of `receiver`; false when
    // there is no bus.
    virtual bool connectSignal(const QString &service, const QString &path,
                               const QString &interface, const QString &name, QObject *receiver,
                               const char *slot) = 0;

    // The user's session bus; shared for the life of the process.
    static std::shared_ptr<KTSessionBus> session();
};
