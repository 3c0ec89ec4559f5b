/*
 * Builds error values and reads their texts back. The factories store each text in the user info
 * under a shared key and the accessors look it up there, so an error whose map was filled by hand
 * behaves the same.
 */
#include "platform/kterror.h"

#include <cstring>

#include <QDebug>

KTError::KTError(QString domain, qint64 code, QVariantMap userInfo)
    : m_domain(std::move(domain)), m_code(code), m_userInfo(std::move(userInfo)) {}

KTError KTError::withDescription(const QString &domain, qint64 code, const QString &description,
                                 const QString &recoverySuggestion) {
    QVariantMap info;
    info.insert(kKTLocalizedDescriptionKey, description);
    // An empty suggestion leaves the key out, which matters to operator==, as it compares the
    // whole maps.
    if (!recoverySuggestion.isEmpty())
        info.insert(kKTLocalizedRecoverySuggestionKey, recoverySuggestion);
    return KTError(domain, code, info);
}

KTError KTError::fromErrno(int errnoValue, const QString &path) {
    QVariantMap info;
    // strerror gives bytes in the locale's encoding, not necessarily UTF-8.
    info.insert(kKTLocalizedDescriptionKey, QString::fromLocal8Bit(std::strerror(errnoValue)));
    if (!path.isEmpty()) info.insert(kKTFilePathErrorKey, path);
    return KTError(kKTPOSIXErrorDomain, errnoValue, info);
}

QString KTError::localizedDescription() const {
    // A missing key reads as an empty text, so code 2 in NSPOSIXErrorDomain without a description
    // ends in "(NSPOSIXErrorDomain error 2.)".
    const QString text = m_userInfo.value(kKTLocalizedDescriptionKey).toString();
    if (!text.isEmpty()) return text;
    return QStringLiteral("The operation couldn’t be completed. (%1 error %2.)")
        .arg(m_domain)
        .arg(m_code);
}

QString KTError::localizedRecoverySuggestion() const {
    return m_userInfo.value(kKTLocalizedRecoverySuggestionKey).toString();
}

bool KTError::isUserCancelled() const {
    // The code alone is not enough, since another domain may use the same number.
    return m_domain == kKTCocoaErrorDomain && m_code == kKTUserCancelledError;
}

bool KTError::operator==(const KTError &other) const {
    return m_domain == other.m_domain && m_code == other.m_code && m_userInfo == other.m_userInfo;
}

QDebug operator<<(QDebug debug, const KTError &error) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "KTError(" << error.domain() << ", " << error.code() << ", "
                    << error.localizedDescription() << ')';
    return debug;
}
