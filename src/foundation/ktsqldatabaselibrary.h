#pragma once

#include <QString>
#include <QUrl>

#include "platform/kterror.h"

// Codes of kKTSQLiteErrorDomain. Code 1 is not used.
inline constexpr int kKTSQLiteOpenError = 0;
inline constexpr int kKTSQLiteStepError = 2;
inline constexpr int kKTSQLitePrepareError = 3;

// User-info keys of the SQLite layer's errors: SQLite's own result code (a number) and message,
// and the SQL text when the failing operation knows it.
inline const QString kKTSQLiteVendorCodeKey =
    QStringLiteral("com.quillary.Dupehound.error.vendor.code");
inline const QString kKTSQLiteVendorStringKey =
    QStringLiteral("com.quillary.Dupehound.error.vendor.string");
inline const QString kKTSQLiteQueryStringKey =
    QStringLiteral("com.quillary.Dupehound.error.query.string");

// Makes the error values of the SQLite layer. No instances; any thread.
class KTSQLDatabaseLibrary {
public:
    KTSQLDatabaseLibrary() = delete;

    // An error of kKTSQLiteErrorDomain with `code`, the description, SQLite's code and message,
    // and the SQL text under kKTSQLiteQueryStringKey when `queryString` is not null.
    static KTError errorWithCode(int code, const QString &localizedDescription,
                                 const QString &queryString, int vendorError,
                                 const QString &vendorErrorString);

    // The error SQLite answers for a damaged database, for damage that a reader finds itself in
    // what SQLite gave it (rows out of order); isDamagedDatabaseError() takes it as SQLite's own.
    static KTError damagedDatabaseError(const QString &localizedDescription,
                                        const QString &queryString);

    // What SQLite's answer carried by an error of kKTSQLiteErrorDomain says; each is false for
    // an error of another domain. The file is no SQLite database, or a damaged one.
    static bool isDamagedDatabaseError(const KTError &error);
    // A statement was refused for its text: it names a table or column that the database does
    // not have (or is no valid SQL). Not for a refusal caused by the file's state (busy, locked,
    // unreadable).
    static bool isStatementRefusedError(const KTError &error);
    // The disk that holds the database or its journal is full.
    static bool isDiskFullError(const KTError &error);
    // Another connection (another program) holds the database locked.
    static bool isBusyError(const KTError &error);
    // SQLite could not open a file of the database when it needed it: the journal or log it
    // opens beside the database on its own (something that is no regular file in its place, a
    // folder that can't be written, no descriptors left), or the database itself. Says nothing
    // about the database's content.
    static bool isUnopenedFileError(const KTError &error);

    // What the readers and writers of photo libraries answer when the library's database fails
    // them: error 1024 of kKTCocoaErrorDomain, "Couldn't read the library at path: "<path>".",
    // with the database's error under kKTUnderlyingErrorKey and its description (a database in
    // use by another program, a damaged one…) as the recovery suggestion. `libraryURL`, when
    // valid, goes under kKTURLErrorKey.
    static KTError libraryReadError(const QString &libraryPath, const QUrl &libraryURL,
                                    const KTError &underlying);
};
