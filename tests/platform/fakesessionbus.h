#pragma once

#include <QDBusError>
#include <QDBusMetaType>
#include <QList>

#include "platform/ktsessionbus.h"

// A session bus that keeps every call and answers at once: with an empty reply, or with the
// reply `answer` builds, or with "no such service" while `serviceMissing` is set.
class FakeSessionBus final : public KTSessionBus {
public:
    void call(const QDBusMessage &message, Reply reply) override {
        calls.append(message);
        if (!reply) return;
        if (serviceMissing) {
            reply(message.createErrorReply(QDBusError::ServiceUnknown,
                                           QStringLiteral("The name is not activatable")));
        } else {
            reply(answer ? answer(message) : message.createReply());
        }
    }

    bool connectSignal(const QString &, const QString &, const QString &, const QString &name,
                       QObject *, const char *slot) override {
        connectedSignals.append(name + QLatin1Char(' ') + QLatin1String(slot));
        return true;
    }

    QList<QDBusMessage> calls;
    QStringList connectedSignals;
    bool serviceMissing = false;
    std::function<QDBusMessage(const QDBusMessage &)> answer;
};

// The D-Bus signature the arguments of `message` will be sent with (the message itself only
// knows it once a bus has marshalled it).
inline QString signatureOf(const QDBusMessage &message) {
    QString signature;
    for (const QVariant &argument : message.arguments())
        signature += QLatin1String(QDBusMetaType::typeToSignature(argument.metaType()));
    return signature;
}
