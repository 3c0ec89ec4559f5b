/*
 * Sends notifications through the session bus and keeps the ids the server hands out. An id enters
 * the list only with the server's answer to Notify, and leaves it when the notification is
 * clicked, reported closed or taken back. The list decides what the two signal handlers react to,
 * so a signal about another program's notification changes nothing here.
 */
#include "platform/ktdesktopnotifications.h"

#include <QPointer>
#include <QVariantMap>

#include "platform/ktlogging.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action a click on the notification's body invokes.
const QString kDefaultAction = QStringLiteral("default");

QDBusMessage notificationsCall(const QString &method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

}  // namespace

KTDesktopNotifications::KTDesktopNotifications(std::shared_ptr<KTSessionBus> bus, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)) {
    // D-Bus signals can only be connected by their signature strings.
    m_bus->connectSignal(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                         SLOT(handleActionInvoked(uint, QString)));
    m_bus->connectSignal(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                         SLOT(handleNotificationClosed(uint, uint)));
}

QDBusMessage KTDesktopNotifications::notifyMessage(const QString &title,
                                                   const QString &informativeText) {
    QDBusMessage call = notificationsCall(QStringLiteral("Notify"));
    // The argument types form the D-Bus signature of Notify, susssasa{sv}i, so the explicit uint
    // and int must stay: a server can reject a call whose signature differs.
    call << QStringLiteral("Dupehound")  // app_name
         << uint(0)                      // replaces_id: a new notification
         << QString()                    // app_icon: the desktop entry's
         << title << informativeText
         << QStringList{kDefaultAction, QString()}  // actions: key, label
         << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("dupehound")}}
         << int(-1);  // expire_timeout: as the server likes
    return call;
}

QDBusMessage KTDesktopNotifications::closeMessage(uint id) {
    QDBusMessage call = notificationsCall(QStringLiteral("CloseNotification"));
    call << id;
    return call;
}

void KTDesktopNotifications::deliverNotification(const QString &title,
                                                 const QString &informativeText) {
    // The answer may come after this object is gone, hence the QPointer instead of a bare this.
    m_bus->call(notifyMessage(title, informativeText), [self = QPointer<KTDesktopNotifications>(
                                                            this)](const QDBusMessage &answer) {
        if (!self) return;
        // A reply without arguments carries no id to remember, so it takes the failure path too.
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
            if (const QString why = answer.errorMessage(); !self->m_failuresLogged.contains(why)) {
                self->m_failuresLogged.insert(why);
                qCInfo(lcPlatform) << "No notification shown:" << why;
            }
            return;
        }
        self->m_delivered.append(answer.arguments().constFirst().toUInt());
    });
}

void KTDesktopNotifications::removeAllDeliveredNotifications() {
    // The exchange empties the list before the first call goes out, so the loop walks its own copy
    // and nothing that changes m_delivered meanwhile can disturb it.
    for (uint id : std::exchange(m_delivered, {})) m_bus->call(closeMessage(id), {});
}

void KTDesktopNotifications::handleActionInvoked(uint id, const QString &actionKey) {
    // The signal reaches every client of the server; only our own notifications count.
    if (!m_delivered.contains(id) || actionKey != kDefaultAction) return;
    // Forgotten before the signal goes out: a connected slot sees the list without this id, and a
    // repeated ActionInvoked for it is ignored.
    m_delivered.removeAll(id);
    m_bus->call(closeMessage(id), {});
    Q_EMIT notificationActivated(id);
}

// The reason does not matter, as the id is spent either way. After our own close call it is
// already off the list, and removing it again does nothing.
void KTDesktopNotifications::handleNotificationClosed(uint id, uint) { m_delivered.removeAll(id); }
