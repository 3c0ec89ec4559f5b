#include "foundation/ktsqldatabaselibrary.h"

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
