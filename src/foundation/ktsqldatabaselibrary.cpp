#include "foundation/ktsqldatabaselibrary.h"

#include <QCoreApplication>
#include <QVariantMap>

KTError KTSQLDatabaseLibrary::errorWithCode(int code, const QString &localizedDescription,
                                            const QString &queryString, int vendorError,
                                            const QString &vendorErrorString) {
    QVariantMap userInfo{
        {kKTLocalizedDescriptionKey, localizedDescription},
        {kKTSQLiteVendorCodeKey, vendorError},
        {kKTSQLiteVendorStringKey, vendorErrorString},
    };
    if (!queryString.isNull()) userInfo.insert(kKTSQLiteQueryStringKey, queryString);
    return KTError(kKTSQLiteErrorDomain, code, userInfo);
}

KTError KTSQLDatabaseLibrary::libraryReadError(const QString &libraryPath, const QUrl &libraryURL,
                                               const KTError &underlying) {
    QVariantMap userInfo{
        {kKTLocalizedDescriptionKey,
         QCoreApplication::translate("KTSQLDatabaseLibrary",
                                     "Couldn't read the library at path: \"%1\".")
             .arg(libraryPath)},
    };
    if (libraryURL.isValid()) userInfo.insert(kKTURLErrorKey, libraryURL);
    if (!underlying.isNull()) {
        userInfo.insert(kKTUnderlyingErrorKey, QVariant::fromValue(underlying));
        const QString reason = underlying.localizedDescription();
        if (!reason.isEmpty()) userInfo.insert(kKTLocalizedRecoverySuggestionKey, reason);
    }
    return KTError(kKTCocoaErrorDomain, 1024, userInfo);
}
