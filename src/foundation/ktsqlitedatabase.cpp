#include "foundation/ktsqlitedatabase.h"

#include <sqlite3.h>

#include <QFileInfo>

#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitepreparedstatement.h"
#include "platform/ktbookmark.h"
#include "platform/ktlogging.h"

namespace {

constexpr int kBusyTimeoutMilliseconds = 5000;

// SQLite takes a name that begins with "file:" as a URI when URI names are on, so the name it
// gets is always absolute.
QString absolutePathForURL(const QUrl &url) {
    if (!url.isLocalFile()) return QString();
    const QString path = url.toLocalFile();
    if (path.isEmpty()) return QString();
    return QFileInfo(path).absoluteFilePath();
}

KTError fileError(int code, const QUrl &url) {
    return KTError(
        kKTCocoaErrorDomain, code,
        {{kKTURLErrorKey, url},
         {kKTLocalizedDescriptionKey,
          code == kKTFileReadNoSuchFileError ? QStringLiteral("The file could not be found.")
          : code == kKTFileReadNoPermissionError
              ? QStringLiteral("You don't have permission to read the file.")
              : QStringLiteral("You don't have permission to save the file.")}});
}

}  // namespace

std::shared_ptr<KTSQLiteDatabase> KTSQLiteDatabase::databaseWithURL(const QUrl &url) {
    return std::make_shared<KTSQLiteDatabase>(PrivateTag{}, url);
}

KTSQLiteDatabase::KTSQLiteDatabase(PrivateTag, const QUrl &url)
    : m_url(url), m_path(absolutePathForURL(url)) {}

KTSQLiteDatabase::~KTSQLiteDatabase() { close(); }

bool KTSQLiteDatabase::openReadOnly(bool readOnly, KTError *error) {
    return open(readOnly, /*untrusted=*/false, error);
}

bool KTSQLiteDatabase::openUntrusted(KTError *error) {
    return open(/*readOnly=*/true, /*untrusted=*/true, error);
}

bool KTSQLiteDatabase::open(bool readOnly, bool untrusted, KTError *error) {
    if (m_sqlite) {
        qCWarning(lcFoundation).noquote()
            << QStringLiteral(
                   "Attempted to open already-open SQLite database instance at '%1'. Called "
                   "-[KTSQLiteDatabase open] twice?")
                   .arg(m_path);
        closeAfterFailedOpen();
        return false;
    }
    if (!m_path.isEmpty())
        m_securityScoped = ktplatform::startAccessingSecurityScopedResource(m_path);

    const QFileInfo info(m_path);
    if (m_path.isEmpty() || !info.exists()) {
        if (error) {
            *error = fileError(kKTFileReadNoSuchFileError, m_url);
        } else {
            qCWarning(lcFoundation).noquote()
                << QStringLiteral("Couldn't read from database at path: %1").arg(m_url.toString());
        }
        closeAfterFailedOpen();
        return false;
    }
    if (!info.isReadable()) {
        if (error) {
            *error = fileError(kKTFileReadNoPermissionError, m_url);
        } else {
            qCWarning(lcFoundation).noquote()
                << QStringLiteral("Couldn't read from database at path: %1").arg(m_path);
        }
        closeAfterFailedOpen();
        return false;
    }
    if (!readOnly && !info.isWritable()) {
        if (error) {
            *error = fileError(kKTFileWriteNoPermissionError, m_url);
        } else {
            qCWarning(lcFoundation).noquote()
                << QStringLiteral("Couldn't write to database at path: %1").arg(m_path);
        }
        closeAfterFailedOpen();
        return false;
    }

    const auto fail = [&](const QString &description) {
        const KTError failure = errorWithCode(kKTSQLiteOpenError, description);
        if (error) {
            *error = failure;
        } else {
            qCWarning(lcFoundation) << failure;
        }
        closeAfterFailedOpen();
        return false;
    };

    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(m_path.toUtf8().constData(), &m_sqlite, flags, nullptr) != SQLITE_OK) {
        return fail(
            QStringLiteral("The SQLite database could not be opened to an internal error."));
    }
    if (sqlite3_busy_timeout(m_sqlite, kBusyTimeoutMilliseconds) != SQLITE_OK) {
        return fail(QStringLiteral(
            "The SQLite database busy timeout could not be set due to an internal error."));
    }
    if (untrusted && !hardenForUntrustedFile()) {
        return fail(
            QStringLiteral("The SQLite database could not be opened to an internal error."));
    }
    // SQLite reads nothing until the first statement, so a file that is no database (or one cut
    // short inside its header) would only fail later, in the middle of a caller's work. Reading
    // the schema now makes the open itself fail.
    if (sqlite3_exec(m_sqlite, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        return fail(
            QStringLiteral("The SQLite database could not be opened to an internal error."));
    }
    return true;
}

bool KTSQLiteDatabase::hardenForUntrustedFile() {
    // A file written by another program may carry a schema crafted to run functions or triggers
    // of ours, or pages whose cell sizes lie: SQLite's own advice for such files.
    int applied = 0;
    if (sqlite3_db_config(m_sqlite, SQLITE_DBCONFIG_DEFENSIVE, 1, &applied) != SQLITE_OK ||
        !applied)
        return false;
    if (sqlite3_db_config(m_sqlite, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &applied) != SQLITE_OK ||
        applied)
        return false;
    return sqlite3_exec(m_sqlite, "PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr) ==
           SQLITE_OK;
}

void KTSQLiteDatabase::closeAfterFailedOpen() {
    if (m_securityScoped) {
        ktplatform::stopAccessingSecurityScopedResource(m_path);
        m_securityScoped = false;
    }
    if (m_sqlite) {
        // sqlite3_open_v2 may hand back a handle even when it fails.
        sqlite3_close_v2(m_sqlite);
        m_sqlite = nullptr;
    }
}

void KTSQLiteDatabase::close() {
    if (!m_sqlite) return;
    if (sqlite3_next_stmt(m_sqlite, nullptr)) {
        qCWarning(lcFoundation).noquote()
            << QStringLiteral(
                   "The SQLite database at '%1' can not be closed, as the implementation has "
                   "leaked prepared statements")
                   .arg(m_path);
    }
    // With statements still alive, close_v2 leaves a zombie connection that SQLite frees when the
    // last of them is finalized; those statements already refuse to run (they see the handle
    // gone).
    if (sqlite3_close_v2(m_sqlite) != SQLITE_OK) {
        qCWarning(lcFoundation).noquote()
            << QStringLiteral("Unexpected error closing SQLite database at '%1': %2")
                   .arg(m_path, QString::fromUtf8(sqlite3_errmsg(m_sqlite)));
    }
    if (m_securityScoped) {
        ktplatform::stopAccessingSecurityScopedResource(m_path);
        m_securityScoped = false;
    }
    m_sqlite = nullptr;
}

std::shared_ptr<KTSQLitePreparedStatement> KTSQLiteDatabase::prepareStatement(const QString &sql,
                                                                              KTError *error,
                                                                              bool closeAtCheckin) {
    Q_ASSERT(m_sqlite);
    const auto fail = [&](sqlite3_stmt *statement, const QString &description) {
        const KTError failure = errorWithCode(kKTSQLitePrepareError, description, sql);
        sqlite3_finalize(statement);
        if (error) {
            *error = failure;
        } else {
            qCWarning(lcFoundation) << failure;
        }
        return nullptr;
    };
    if (!m_sqlite)
        return fail(nullptr,
                    QStringLiteral("An error occured parsing the provided SQL statement."));

    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    const char *tail = nullptr;
    // The length counts the terminator, which spares SQLite a copy of the text.
    const int result =
        sqlite3_prepare_v2(m_sqlite, utf8.constData(), int(utf8.size()) + 1, &statement, &tail);
    // A text of only blanks or comments compiles to no statement at all.
    if (result != SQLITE_OK || !statement) {
        return fail(statement,
                    QStringLiteral("An error occured parsing the provided SQL statement."));
    }
    if (tail != utf8.constData() + utf8.size()) {
        return fail(statement,
                    QStringLiteral("Multiple SQL statements were provided for a single query."));
    }
    return KTSQLitePreparedStatement::create(shared_from_this(), statement, sql, closeAtCheckin);
}

bool KTSQLiteDatabase::executeUpdate(const QString &sql, const QVariantList &values,
                                     KTError *error) {
    const std::shared_ptr<KTSQLitePreparedStatement> statement = prepareStatement(sql, error);
    if (!statement) return false;
    statement->bindParameters(values);
    const bool ok = statement->executeUpdate(error);
    statement->close();
    return ok;
}

std::optional<KTSQLiteResultSet> KTSQLiteDatabase::executeQuery(const QString &sql,
                                                                const QVariantList &values,
                                                                KTError *error) {
    const std::shared_ptr<KTSQLitePreparedStatement> statement =
        prepareStatement(sql, error, /*closeAtCheckin=*/true);
    if (!statement) return std::nullopt;
    statement->bindParameters(values);
    return statement->executeQuery();
}

bool KTSQLiteDatabase::beginTransaction(KTError *error) {
    return executeUpdate(QStringLiteral("BEGIN DEFERRED"), {}, error);
}

bool KTSQLiteDatabase::commitTransaction(KTError *error) {
    return executeUpdate(QStringLiteral("COMMIT"), {}, error);
}

bool KTSQLiteDatabase::rollbackTransaction(KTError *error) {
    return executeUpdate(QStringLiteral("ROLLBACK"), {}, error);
}

bool KTSQLiteDatabase::tableExists(const QString &tableName) {
    std::optional<KTSQLiteResultSet> results = executeQuery(
        QStringLiteral("SELECT name FROM SQLITE_MASTER WHERE name = ? and type = ? LIMIT 1"),
        {tableName, QStringLiteral("table")});
    if (!results) return false;
    const bool found = results->next() == KTSQLResultSetStatus::Row;
    results->close();
    return found;
}

bool KTSQLiteDatabase::tableExists(const QString &tableName, const QString &columnName) {
    std::optional<KTSQLiteResultSet> results =
        executeQuery(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {tableName});
    if (!results) return false;
    bool found = false;
    while (!found && results->next() == KTSQLResultSetStatus::Row) {
        found = results->stringForColumnIndex(0) == columnName;
    }
    results->close();
    return found;
}

qint64 KTSQLiteDatabase::lastInsertRowId() const {
    return m_sqlite ? sqlite3_last_insert_rowid(m_sqlite) : 0;
}

int KTSQLiteDatabase::lastErrorCode() const { return sqlite3_errcode(m_sqlite); }

QString KTSQLiteDatabase::lastErrorMessage() const {
    return QString::fromUtf8(sqlite3_errmsg(m_sqlite));
}

KTError KTSQLiteDatabase::errorWithCode(int code, const QString &description,
                                        const QString &queryString) const {
    return KTSQLDatabaseLibrary::errorWithCode(code, description, queryString, lastErrorCode(),
                                               lastErrorMessage());
}
