/*
 * Builds the error values of the SQLite layer and later sorts them by SQLite's result code.
 * errorWithCode() stores that code in the user info, and the predicates read it back through
 * primaryResultCode(), so both sides must agree on the key and on a number as its value. No state
 * is kept between calls. libraryReadError() wraps an error in one of another domain, so the
 * predicates answer false for the wrapper and need the underlying error.
 */
#include "foundation/ktsqldatabaselibrary.h"

#include <sqlite3.h>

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
    // Null, not empty, means the text is unknown: an empty query string is still stored.
    if (!queryString.isNull()) userInfo.insert(kKTSQLiteQueryStringKey, queryString);
    return KTError(kKTSQLiteErrorDomain, code, userInfo);
}

namespace {

// SQLite's primary result code in an error of the SQLite layer; SQLITE_OK for other errors.
int primaryResultCode(const KTError &error) {
    if (error.domain() != kKTSQLiteErrorDomain) return SQLITE_OK;
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517, gives 517 &
    // 0xff = 5, SQLITE_BUSY. A missing entry reads as 0, SQLITE_OK, which no predicate matches.
    return error.userInfo().value(kKTSQLiteVendorCodeKey).toInt() & 0xff;
}

}  // namespace

KTError KTSQLDatabaseLibrary::damagedDatabaseError(const QString &localizedDescription,
                                                   const QString &queryString) {
    // sqlite3_errstr() needs no connection; the connection's own last message may well report
    // success, since the reader found the damage itself.
    return errorWithCode(kKTSQLiteStepError, localizedDescription, queryString, SQLITE_CORRUPT,
                         QString::fromUtf8(sqlite3_errstr(SQLITE_CORRUPT)));
}

bool KTSQLDatabaseLibrary::isDamagedDatabaseError(const KTError &error) {
    const int code = primaryResultCode(error);
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

bool KTSQLDatabaseLibrary::isStatementRefusedError(const KTError &error) {
    // SQLite answers SQLITE_ERROR to a compile that fails on the text against the schema; a
    // schema it could not read answers with the reason instead (SQLITE_BUSY, SQLITE_IOERR...).
    return error.code() == kKTSQLitePrepareError && primaryResultCode(error) == SQLITE_ERROR;
}

bool KTSQLDatabaseLibrary::isDiskFullError(const KTError &error) {
    return primaryResultCode(error) == SQLITE_FULL;
}

bool KTSQLDatabaseLibrary::isBusyError(const KTError &error) {
    const int code = primaryResultCode(error);
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

bool KTSQLDatabaseLibrary::isUnopenedFileError(const KTError &error) {
    return primaryResultCode(error) == SQLITE_CANTOPEN;
}

KTError KTSQLDatabaseLibrary::libraryReadError(const QString &libraryPath, const QUrl &libraryURL,
                                               const KTError &underlying) {
    // The path is filled in after the lookup, because translations are found by the constant
    // source text.
    QVariantMap userInfo{
        {kKTLocalizedDescriptionKey,
         QCoreApplication::translate("KTSQLDatabaseLibrary",
                                     "Couldn't read the library at path: \"%1\".")
             .arg(libraryPath)},
    };
    if (libraryURL.isValid()) userInfo.insert(kKTURLErrorKey, libraryURL);
    if (!underlying.isNull()) {
        userInfo.insert(kKTUnderlyingErrorKey, QVariant::fromValue(underlying));
        // An empty description adds no suggestion, but the underlying error stays attached.
        const QString reason = underlying.localizedDescription();
        if (!reason.isEmpty()) userInfo.insert(kKTLocalizedRecoverySuggestionKey, reason);
    }
    return KTError(kKTCocoaErrorDomain, 1024, userInfo);
}
