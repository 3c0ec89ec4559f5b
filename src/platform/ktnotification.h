#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// One notification: a name (one of our notification-name constants), the object that sent it
// (compared by address only, never dereferenced by the center) and a user info of payload
// values. Immutable after construction; share freely.
class KTNotification {
public:
    KTNotification() = default;
    explicit KTNotification(QString name, const void *sender = nullptr, QVariantMap userInfo = {});

    const QString &name() const { return m_name; }
    const void *sender() const { return m_sender; }
    const QVariantMap &userInfo() const { return m_userInfo; }

    // The user-info value under `key`, or a null QVariant when absent.
    QVariant value(const QString &key) const { return m_userInfo.value(key); }
    // Typed user-info reads; an absent or unconvertible value gives 0, false or empty.
    qint64 integerValue(const QString &key) const;
    double doubleValue(const QString &key) const;
    bool boolValue(const QString &key) const;
    QString stringValue(const QString &key) const;
    QVariantList listValue(const QString &key) const;

    // The sender as a `T`, for observers that know what posts the notification.
    template <typename T>
    const T *senderAs() const {
        return static_cast<const T *>(m_sender);
    }

private:
    QString m_name;
    const void *m_sender = nullptr;
    QVariantMap m_userInfo;
};
