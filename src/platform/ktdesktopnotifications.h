#pragma once

#include <memory>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include "platform/ktsessionbus.h"

// Messages to the user outside the window ("Comparison Succeeded"), through the desktop's
// notification server (org.freedesktop.Notifications). Each notification carries a default
// action, so clicking it reports the activation and closes it; the application also takes all of
// its notifications back when it becomes active. Without a notification server nothing is shown,
// and the log says why once for each reason.
//
// GUI thread.
class KTDesktopNotifications : public QObject {
    Q_OBJECT

public:
    explicit KTDesktopNotifications(std::shared_ptr<KTSessionBus> bus = KTSessionBus::session(),
                                    QObject *parent = nullptr);

    // The Notify call for a new notification.
    static QDBusMessage notifyMessage(const QString &title, const QString &informativeText);
    // The CloseNotification call for the notification `id`.
    static QDBusMessage closeMessage(uint id);

    // Shows a notification; it is remembered once the server has given it a number.
    void deliverNotification(const QString &title, const QString &informativeText);
    // Closes every notification shown and still open.
    void removeAllDeliveredNotifications();
    QList<uint> deliveredNotificationIDs() const { return m_delivered; }

Q_SIGNALS:
    // The user clicked one of our notifications; it is being closed.
    void notificationActivated(uint id);

public Q_SLOTS:
    // The server's signals; public so that a test can play the server.
    void handleActionInvoked(uint id, const QString &actionKey);
    void handleNotificationClosed(uint id, uint reason);

private:
    std::shared_ptr<KTSessionBus> m_bus;
    QList<uint> m_delivered;
    // Why notifications were not shown, as logged: a desktop without a server would have the same
    // line after every comparison.
    QSet<QString> m_failuresLogged;
};
