#pragma once

#include <QCoreApplication>
#include <QList>
#include <QStringList>
#include <QTest>

#include "platform/ktnotificationcenter.h"

// Records the notifications of one sender on the default center while it lives, in order.
class NotificationRecorder {
public:
    explicit NotificationRecorder(const void *sender) {
        m_token = KTNotificationCenter::defaultCenter().addObserver(
            QString(), sender, [this](const KTNotification &n) { notifications.append(n); });
    }
    ~NotificationRecorder() { KTNotificationCenter::defaultCenter().removeObserver(m_token); }
    NotificationRecorder(const NotificationRecorder &) = delete;
    NotificationRecorder &operator=(const NotificationRecorder &) = delete;

    QStringList names() const {
        QStringList list;
        for (const auto &n : notifications) list.append(n.name());
        return list;
    }
    QList<KTNotification> named(const QString &name) const {
        QList<KTNotification> found;
        for (const auto &n : notifications)
            if (n.name() == name) found.append(n);
        return found;
    }
    // Turns the GUI thread's event loop until a notification of that name has come; false
    // after a few seconds without one.
    bool waitFor(const QString &name) {
        return QTest::qWaitFor([&] { return !named(name).isEmpty(); }, 10000);
    }

    QList<KTNotification> notifications;

private:
    KTNotificationCenter::ObserverToken m_token = 0;
};
