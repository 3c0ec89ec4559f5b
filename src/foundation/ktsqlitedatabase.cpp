#include "foundation/ktsqlitedatabase.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitefileguard.h"
#include "foundation/ktsqlitepreparedstatement.h"
#include "platform/ktbookmark.h"
#include "platform/ktlogging.h"

namespace {

constexpr int kBusyTimeoutMilliseconds = 5000;
std::atomic<int> busyTimeoutForTesting{0};
std::atomic<qint64> busyWaitsRunOut{0};

qint64 monotonicMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString budgetExhaustedMessage() {
    return QStringLiteral(
        "interrupted: a statement took more steps than reading any photo library does; the "
        "database may hold a query that never ends");
}

// SQLite's steps between two calls of the progress handler of an untrusted connection.
constexpr int kStepsPerProgressCall = 1000;
// The largest statement of a 100,000-photo Lightroom catalog's read takes about a million steps;
// a thousand times that is a few seconds of SQLite's time.
constexpr qint64 kDefaultUntrustedStepBudget = 1'000'000'000;
std::atomic<qint64> untrustedStepBudgetForTesting{0};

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

bool KTSQLiteDatabase::openUntrustedForWriting(KTError *error) {
    return open(/*readOnly=*/false, /*untrusted=*/true, error);
}

qint64 KTSQLiteDatabase::untrustedStepBudget() {
    const qint64 forTesting = untrustedStepBudgetForTesting.load();
    return forTesting > 0 ? forTesting : kDefaultUntrustedStepBudget;
}

void KTSQLiteDatabase::setUntrustedStepBudgetForTesting(qint64 steps) {
    untrustedStepBudgetForTesting.store(steps);
}

void KTSQLiteDatabase::setBusyTimeoutForTesting(int milliseconds) {
    busyTimeoutForTesting.store(milliseconds);
}

qint64 KTSQLiteDatabase::busyWaitsRunOutForTesting() { return busyWaitsRunOut.load(); }

int KTSQLiteDatabase::busyTimeoutMilliseconds() {
    const int forTesting = busyTimeoutForTesting.load();
    return forTesting > 0 ? forTesting : kBusyTimeoutMilliseconds;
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

    // SQLite opens by path and waits in that open for a FIFO's writer; a library's database is
    // opened on the GUI thread, and a FIFO in its place would hold it for good. The guard does
    // the same for the journal and the log beside it, which SQLite opens on its own.
    ktfoundation::guardSQLiteFileOpens();
    // Told by its status, not by a descriptor: closing any descriptor of a file drops every lock
    // this process holds on it, those of SQLite's connections to the same database included.
    struct stat status {};
    if (::stat(QFile::encodeName(m_path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return fail(QStringLiteral(
            "The SQLite database could not be opened because it is not a regular file."));
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (m_accessSerializedByOwner) flags |= SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(m_path.toUtf8().constData(), &m_sqlite, flags, nullptr) != SQLITE_OK)
        return fail(openFailureDescription());
    m_busyTimeout = busyTimeoutMilliseconds();
    m_inTransaction = false;
    m_waitedMilliseconds = 0;
    if (sqlite3_busy_handler(m_sqlite, &KTSQLiteDatabase::waitWhileBusy, this) != SQLITE_OK) {
        return fail(QStringLiteral(
            "The SQLite database busy timeout could not be set due to an internal error."));
    }
    if (untrusted && !hardenForUntrustedFile(readOnly)) {
        return fail(
            QStringLiteral("The SQLite database could not be opened due to an internal error."));
    }
    // SQLite reads nothing until the first statement, so a file that is no database (or one cut
    // short inside its header) would only fail later, in the middle of a caller's work. Reading
    // the schema now makes the open itself fail.
    if (sqlite3_exec(m_sqlite, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) !=
        SQLITE_OK)
        return fail(openFailureDescription());
    return true;
}

QString KTSQLiteDatabase::openFailureDescription() const {
    // SQLite says only that it could not open "the database file", whichever of its files it
    // was: the user can remove a FIFO left beside the database once told its name.
    if (const QString irregular = ktfoundation::irregularSQLiteFileAt(m_path);
        !irregular.isEmpty()) {
        if (irregular == m_path)
            return QStringLiteral(
                "The SQLite database could not be opened because it is not a regular file.");
        return QStringLiteral(
                   "The SQLite database could not be opened because “%1” beside it is "
                   "not a regular file.")
            .arg(QFileInfo(irregular).fileName());
    }
    // The user can do something about a database that another program holds (quit it), and
    // nothing about a damaged one: the two must not read alike.
    switch (sqlite3_errcode(m_sqlite) & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral(
                "The SQLite database could not be opened because another program is using it.");
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return QStringLiteral("The SQLite database could not be opened because it is damaged.");
        default:
            return QStringLiteral(
                "The SQLite database could not be opened due to an internal error.");
    }
}

bool KTSQLiteDatabase::hardenForUntrustedFile(bool readOnly) {
    // A file written by another program may carry a schema crafted to run functions or triggers
    // of ours, or pages whose cell sizes lie: SQLite's own advice for such files.
    int applied = 0;
    if (sqlite3_db_config(m_sqlite, SQLITE_DBCONFIG_DEFENSIVE, 1, &applied) != SQLITE_OK ||
        !applied)
        return false;
    if (sqlite3_db_config(m_sqlite, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &applied) != SQLITE_OK ||
        applied)
        return false;
    // An edit changes exactly the rows it names: a trigger of the library's schema could change
    // any other.
    if (!readOnly &&
        (sqlite3_db_config(m_sqlite, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &applied) != SQLITE_OK ||
         applied))
        return false;
    if (sqlite3_exec(m_sqlite, "PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr) !=
        SQLITE_OK)
        return false;
    // A view may recurse for ever; the budget bounds every statement run, and starts afresh
    // with each one that does not run inside another's result set.
    m_stepBudget = untrustedStepBudget() / kStepsPerProgressCall;
    m_stepsTaken = 0;
    m_budgetExhausted = false;
    sqlite3_progress_handler(m_sqlite, kStepsPerProgressCall, &KTSQLiteDatabase::countSteps, this);
    if (sqlite3_trace_v2(m_sqlite, SQLITE_TRACE_STMT, &KTSQLiteDatabase::startStatement, this) !=
        SQLITE_OK)
        return false;
    m_untrusted = true;
    return true;
}

int KTSQLiteDatabase::startStatement(unsigned type, void *database, void *statement, void *) {
    if (type != SQLITE_TRACE_STMT) return 0;
    auto *self = static_cast<KTSQLiteDatabase *>(database);
    // A statement run while the rows of another are being read belongs to that read: the inner
    // queries of a never-ending outer one must not renew its budget.
    for (sqlite3_stmt *other = sqlite3_next_stmt(self->m_sqlite, nullptr); other;
         other = sqlite3_next_stmt(self->m_sqlite, other)) {
        if (other != statement && sqlite3_stmt_busy(other)) return 0;
    }
    self->m_stepsTaken = 0;
    return 0;
}

int KTSQLiteDatabase::waitWhileBusy(void *database, int calls) {
    // SQLite's own busy timeout, in short naps, each after asking whether the owner still waits.
    // Timed by the clock, not by counting the naps: on a loaded machine a nap of 10 ms can take
    // several times that. And SQLite counts afresh for each lock it asks for: a transaction
    // larger than the page cache asks for the lock again at each statement once it must write
    // pages out while another program reads, so the asks of one transaction share one wait. Only
    // the time spent asking counts against it: the work between two asks (a large transaction's
    // rows) is no wait, and a commit that has to wait after it may still wait its share.
    constexpr qint64 kNapMilliseconds = 10;
    auto *self = static_cast<KTSQLiteDatabase *>(database);
    const qint64 now = monotonicMilliseconds();
    if (calls == 0) {
        // (Not told by SQLite's autocommit flag, which a COMMIT sets while it asks for its lock.)
        if (!self->m_inTransaction) self->m_waitedMilliseconds = 0;
    } else {
        // The nap just taken, and SQLite's try after it.
        self->m_waitedMilliseconds += now - self->m_lastAskedAt;
    }
    self->m_lastAskedAt = now;
    const qint64 left = self->m_busyTimeout - self->m_waitedMilliseconds;
    if (left <= 0) {
        // An ask after the transaction's wait ran out gives up at once, and is no wait.
        if (calls > 0) ++busyWaitsRunOut;
        return 0;
    }
    if (self->m_busyWaitStopped && self->m_busyWaitStopped()) {
        // The owner's own clock may end the wait a moment before this one would have: a wait
        // that has lasted the whole timeout by then ran out all the same.
        if (calls > 0 &&
            self->m_waitedMilliseconds + (monotonicMilliseconds() - now) >= self->m_busyTimeout)
            ++busyWaitsRunOut;
        return 0;
    }
    sqlite3_sleep(int(std::min(left, kNapMilliseconds)));
    return 1;
}

int KTSQLiteDatabase::countSteps(void *database) {
    auto *self = static_cast<KTSQLiteDatabase *>(database);
    if (++self->m_stepsTaken <= self->m_stepBudget && !self->m_budgetExhausted) return 0;
    if (!self->m_budgetExhausted) {
        self->m_budgetExhausted = true;
        qCWarning(lcFoundation).noquote()
            << QStringLiteral("Stopped a statement on the SQLite database at '%1' after %2 steps")
                   .arg(self->m_path)
                   .arg(self->m_stepBudget * kStepsPerProgressCall);
    }
    return 1;
}

bool KTSQLiteDatabase::acceptsTextOfSize(qint64 bytes) {
    if (!m_untrusted || bytes <= kKTSQLiteUntrustedTextBudget) return true;
    if (!m_loggedLongText) {
        m_loggedLongText = true;
        qCWarning(lcFoundation).noquote()
            << QStringLiteral(
                   "Read a text of %1 bytes from the SQLite database at '%2' as NULL: longer "
                   "than any name or path")
                   .arg(bytes)
                   .arg(m_path);
    }
    return false;
}

void KTSQLiteDatabase::closeAfterFailedOpen() {
    m_untrusted = false;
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
    m_untrusted = false;
    m_budgetExhausted = false;
    m_inTransaction = false;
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
    return begin(QStringLiteral("BEGIN DEFERRED"), error);
}

bool KTSQLiteDatabase::beginExclusiveTransaction(KTError *error) {
    return begin(QStringLiteral("BEGIN EXCLUSIVE"), error);
}

bool KTSQLiteDatabase::begin(const QString &statement, KTError *error) {
    // The waits from the begin (an exclusive one asks for its locks there) to the end are one.
    m_waitedMilliseconds = 0;
    m_inTransaction = true;
    if (executeUpdate(statement, {}, error)) return true;
    m_inTransaction = false;
    return false;
}

bool KTSQLiteDatabase::commitTransaction(KTError *error) {
    // A commit that finds the database held leaves the transaction open, to be rolled back.
    if (!executeUpdate(QStringLiteral("COMMIT"), {}, error)) return false;
    m_inTransaction = false;
    return true;
}

bool KTSQLiteDatabase::rollbackTransaction(KTError *error) {
    m_inTransaction = false;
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

qint64 KTSQLiteDatabase::changes() const { return m_sqlite ? sqlite3_changes64(m_sqlite) : 0; }

int KTSQLiteDatabase::lastErrorCode() const { return sqlite3_errcode(m_sqlite); }

QString KTSQLiteDatabase::lastErrorMessage() const {
    // SQLite says only "interrupted"; the caller's user should learn why.
    if (m_budgetExhausted && sqlite3_errcode(m_sqlite) == SQLITE_INTERRUPT)
        return budgetExhaustedMessage();
    return QString::fromUtf8(sqlite3_errmsg(m_sqlite));
}

KTError KTSQLiteDatabase::stepBudgetError() const {
    return KTSQLDatabaseLibrary::errorWithCode(
        kKTSQLiteStepError, QStringLiteral("Could not retrieve the next result row"), QString(),
        SQLITE_INTERRUPT, budgetExhaustedMessage());
}

KTError KTSQLiteDatabase::errorWithCode(int code, const QString &description,
                                        const QString &queryString) const {
    const KTError error = KTSQLDatabaseLibrary::errorWithCode(code, description, queryString,
                                                              lastErrorCode(), lastErrorMessage());
    // SQLite names no file when it could not open the journal or the log beside the database;
    // the one in their place, which the user can remove, is named. (A read-only connection that
    // cannot open a journal answers that it may not roll it back.)
    const int result = sqlite3_extended_errcode(m_sqlite);
    if ((result & 0xff) != SQLITE_CANTOPEN && result != SQLITE_READONLY_ROLLBACK) return error;
    const QString irregular = ktfoundation::irregularSQLiteFileAt(m_path);
    if (irregular.isEmpty()) return error;
    QVariantMap userInfo = error.userInfo();
    userInfo.insert(kKTFilePathErrorKey, irregular);
    return KTError(error.domain(), error.code(), userInfo);
}
