#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

// The error domains of our code and of the libraries it wraps.
inline const QString kKTErrorDomain = QStringLiteral("DHErrorDomain");
inline const QString kKTSQLiteErrorDomain = QStringLiteral("com.quillary.Dupehound");
// Errors translated from errno by the platform layer.
inline const QString kKTPOSIXErrorDomain = QStringLiteral("NSPOSIXErrorDomain");
// Errors of the file layer (a user's cancel is code kKTUserCancelledError here).
inline const QString kKTCocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");
// Status codes of the operating system's application services (launching, scripting).
inline const QString kKTOSStatusErrorDomain = QStringLiteral("NSOSStatusErrorDomain");
// The code of an application that is not installed.
inline constexpr int kKTApplicationNotFoundError = -10814;
inline constexpr int kKTUserCancelledError = 3072;
// Codes of the file layer for a missing file and for data of the wrong format.
inline constexpr int kKTFileNoSuchFileError = 4;
inline constexpr int kKTFileReadCorruptFileError = 259;
// Codes of the file layer for a file that cannot be read, is missing, or cannot be written.
inline constexpr int kKTFileReadNoPermissionError = 257;
inline constexpr int kKTFileReadNoSuchFileError = 260;
inline constexpr int kKTFileWriteNoPermissionError = 513;

// User-info keys.
inline const QString kKTLocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
inline const QString kKTLocalizedRecoverySuggestionKey =
    QStringLiteral("NSLocalizedRecoverySuggestion");
inline const QString kKTLocalizedFailureReasonKey = QStringLiteral("NSLocalizedFailureReason");
inline const QString kKTFilePathErrorKey = QStringLiteral("NSFilePath");
inline const QString kKTURLErrorKey = QStringLiteral("NSURL");
inline const QString kKTUnderlyingErrorKey = QStringLiteral("NSUnderlyingError");

// An error value: a domain, an integer code and a user info that carries the localized
// description and, where we have one, a recovery suggestion. A default-constructed
// KTError is "no error". Immutable after construction; share freely.
class KTError {
public:
    KTError() = default;
    KTError(QString domain, qint64 code, QVariantMap userInfo = {});

    // An error whose user info holds the description and, when not empty, the suggestion.
    static KTError withDescription(const QString &domain, qint64 code, const QString &description,
                                   const QString &recoverySuggestion = {});
    // An error in the POSIX domain for errno value `errnoValue`, with strerror's text.
    static KTError fromErrno(int errnoValue, const QString &path = {});

    bool isNull() const { return m_domain.isEmpty(); }
    explicit operator bool() const { return !isNull(); }

    const QString &domain() const { return m_domain; }
    qint64 code() const { return m_code; }
    const QVariantMap &userInfo() const { return m_userInfo; }

    // The description in the user info, or a generic text naming the domain and code.
    QString localizedDescription() const;
    // The recovery suggestion in the user info, or an empty string.
    QString localizedRecoverySuggestion() const;
    // True for the user's own cancel, which is never shown.
    bool isUserCancelled() const;

    bool operator==(const KTError &other) const;

private:
    QString m_domain;
    qint64 m_code = 0;
    QVariantMap m_userInfo;
};

namespace ktplatform {

// Writes `value` to `*out` when `out` is not null. The helper behind the
// `bool verb(…, KTError *error = nullptr)` shape.
inline void setError(KTError *out, const KTError &value) {
    if (out) *out = value;
}

}  // namespace ktplatform

QDebug operator<<(QDebug debug, const KTError &error);

Q_DECLARE_METATYPE(KTError)
