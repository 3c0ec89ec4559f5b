/*
 * Stores a name, a sender address and a payload map, and reads payload entries through QVariant's
 * conversions. An absent key reads as 0, false or empty, so a caller that must tell absence from
 * zero uses value().
 */
#include "platform/ktnotification.h"

KTNotification::KTNotification(QString name, const void *sender, QVariantMap userInfo)
    : m_name(std::move(name)), m_sender(sender), m_userInfo(std::move(userInfo)) {}

qint64 KTNotification::integerValue(const QString &key) const {
    return m_userInfo.value(key).toLongLong();
}

double KTNotification::doubleValue(const QString &key) const {
    return m_userInfo.value(key).toDouble();
}

bool KTNotification::boolValue(const QString &key) const { return m_userInfo.value(key).toBool(); }

QString KTNotification::stringValue(const QString &key) const {
    return m_userInfo.value(key).toString();
}

QVariantList KTNotification::listValue(const QString &key) const {
    return m_userInfo.value(key).toList();
}
