#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QUrl>
#include <QVariantList>

#include "foundation/ktsqliteresultset.h"
#include "platform/kterror.h"

struct sqlite3;
class KTSQLitePreparedStatement;

// One connection to an existing SQLite database file, over SQLite's C interface: the catalog
// and the databases of photo libraries go through it. It never creates a database file.
//
// Made by databaseWithURL() and held by std::shared_ptr: every statement made from it keeps it
// alive, so a connection outlives its statements. Destroying it closes it.
//
// Every call that can fail takes an optional KTError pointer, written only on failure; with a
// null pointer the failure goes to the log instead (category kt.foundation). Failures of SQLite
// itself are errors of kKTSQLiteErrorDomain (codes in foundation/ktsqldatabaselibrary.h);
// missing or inaccessible files are errors of kKTCocoaErrorDomain. Wrong use of a statement or
// result set throws KTSQLiteException (foundation/ktsqliteexception.h).
//
// Thread safety: one thread at a time, for the connection and all its statements and result
// sets together. A statement waits up to 5 seconds by the clock for a database that another
// process has locked, in short naps, unless its owner ends the wait sooner
// (setBusyWaitStopped()); the statements of a transaction begun with beginTransaction() share
// those 5 seconds of waiting (the time they spend working between their waits does not count).
class KTSQLiteDatabase : public std::enable_shared_from_this<KTSQLiteDatabase> {
    struct PrivateTag {};

public:
    // A closed connection to the local file of `url`.
    static std::shared_ptr<KTSQLiteDatabase> databaseWithURL(const QUrl &url);
    KTSQLiteDatabase(PrivateTag, const QUrl &url);
    ~KTSQLiteDatabase();
    KTSQLiteDatabase(const KTSQLiteDatabase &) = delete;
    KTSQLiteDatabase &operator=(const KTSQLiteDatabase &) = delete;

    const QUrl &url() const { return m_url; }
    // The absolute path handed to SQLite; empty when the URL is not a local file.
    const QString &path() const { return m_path; }

    // For an owner that lets one thread at a time use the connection, under a lock of its own
    // that it always takes: SQLite then leaves out its own lock around every call, which
    // reading a catalog of 100,000 files takes and releases a million times. Takes effect at
    // the next open.
    void setAccessSerializedByOwner(bool serialized) { m_accessSerializedByOwner = serialized; }

    // Asked while a statement waits for a database that another program holds locked: once it
    // answers true, the wait is given up at once and the statement fails as busy. For an owner
    // that may have to let go of the file before the busy timeout has passed (a quit). Set it
    // while no statement of the connection runs; empty (the default) waits the whole timeout.
    void setBusyWaitStopped(std::function<bool()> stopped) {
        m_busyWaitStopped = std::move(stopped);
    }

    // Opens the file read-only or read-write (never creating it) and sets the busy timeout.
    // Fails with kKTFileReadNoSuchFileError (also for a URL that is not a local file),
    // kKTFileReadNoPermissionError or, for a read-write open, kKTFileWriteNoPermissionError, all
    // in kKTCocoaErrorDomain with the URL under kKTURLErrorKey; with kKTSQLiteOpenError when
    // SQLite cannot open the file or the file is not an SQLite database (random bytes, a file cut
    // short, a folder), or when something that is no regular file lies in the place of the
    // database or of the journal or log SQLite keeps beside it (ktsqlitefileguard.h; the
    // description names it). Opening a connection that is already open closes it, logs, and
    // answers false without touching `error`. After a failure the connection is closed.
    [[nodiscard]] bool openReadOnly(bool readOnly, KTError *error = nullptr);
    // Opens a database that another program wrote (a photo library's) read-only, as
    // openReadOnly(true) does, with SQLite's settings for files that may be hostile: defensive
    // mode, no trusted schema (its views and triggers call no functions with side effects) and a
    // check of every cell's size as it is read. Fails as openReadOnly() does.
    //
    // Each statement run may take untrustedStepBudget() of SQLite's steps: a schema can make a
    // query that never ends (a recursive view), so past the budget the statement is interrupted
    // and fails, its error saying so. A text cell longer than kKTSQLiteUntrustedTextBudget
    // bytes reads as NULL (the first one is logged): no name or path of a library is that long,
    // and such a cell would cost many times its size on its way through the reader.
    [[nodiscard]] bool openUntrusted(KTError *error = nullptr);
    // Opens a database that another program wrote for editing, with the settings of
    // openUntrusted() and no triggers: what the library's schema holds does no more than the
    // edit itself. Fails as openReadOnly(false) does.
    [[nodiscard]] bool openUntrustedForWriting(KTError *error = nullptr);
    // Closes the connection; nothing when it is not open. Statements still alive are logged as
    // leaked; they throw from then on and release their SQLite resources when destroyed.
    void close();
    // True while the connection is open.
    bool goodConnection() const { return m_sqlite != nullptr; }
    // The SQLite handle while open, else null. For the SQLite layer's own classes.
    sqlite3 *sqliteHandle() const { return m_sqlite; }

    // Compiles exactly one statement. Fails with kKTSQLitePrepareError when the text does not
    // compile, holds no statement, or holds anything (white space included) after the first
    // statement. `closeAtCheckin` finalizes the statement when its first result set closes.
    // Returns null on failure. REQUIRES: open.
    std::shared_ptr<KTSQLitePreparedStatement> prepareStatement(const QString &sql,
                                                                KTError *error = nullptr,
                                                                bool closeAtCheckin = false);

    // Compiles `sql`, binds `values` by position, steps once and finalizes. False when compiling
    // or stepping failed (a step that gives a row counts as success). Throws KTSQLiteException
    // when `values` has fewer elements than the statement has parameters (extra ones are
    // ignored) or holds a value that cannot be bound.
    [[nodiscard]] bool executeUpdate(const QString &sql, const QVariantList &values = {},
                                     KTError *error = nullptr);
    // Compiles `sql` and binds `values` as executeUpdate() does, and answers the result set of
    // the statement, which is finalized when that result set closes. Nothing when compiling
    // failed.
    std::optional<KTSQLiteResultSet> executeQuery(const QString &sql,
                                                  const QVariantList &values = {},
                                                  KTError *error = nullptr);

    // "BEGIN DEFERRED", "COMMIT" and "ROLLBACK" as one-shot updates. The waits for another
    // program between the begin and the end share one busy timeout.
    [[nodiscard]] bool beginTransaction(KTError *error = nullptr);
    // "BEGIN EXCLUSIVE": the lock that the commit needs is taken before anything is written, so
    // that a transaction that another program holds up waits and fails before its statements
    // run, not after them. (With a write-ahead log, readers go on reading meanwhile.)
    [[nodiscard]] bool beginExclusiveTransaction(KTError *error = nullptr);
    [[nodiscard]] bool commitTransaction(KTError *error = nullptr);
    [[nodiscard]] bool rollbackTransaction(KTError *error = nullptr);

    // True when a table (not a view or an index) of that name exists. False also when the query
    // fails.
    bool tableExists(const QString &tableName);
    // True when the table has a column of exactly that name (case-sensitive). The table name is
    // bound as a value, never put into the SQL text. False also when the query fails.
    bool tableExists(const QString &tableName, const QString &columnName);

    qint64 lastInsertRowId() const;
    // The rows the last finished INSERT, UPDATE or DELETE changed (SQLite's count).
    qint64 changes() const;
    // SQLite's last result code and message of the connection (SQLite's answers for a closed
    // connection).
    int lastErrorCode() const;
    QString lastErrorMessage() const;
    // An error of kKTSQLiteErrorDomain carrying lastErrorCode() and lastErrorMessage(); when
    // SQLite could not open a file because something that is no regular file lies in the place
    // of the database, its journal or its log, that path under kKTFilePathErrorKey.
    KTError errorWithCode(int code, const QString &description,
                          const QString &queryString = QString()) const;

    // Opened with openUntrusted() or openUntrustedForWriting().
    bool isUntrusted() const { return m_untrusted; }
    // For KTSQLiteResultSet: a text cell of `bytes` bytes from this connection may be read. Logs
    // the first refusal.
    bool acceptsTextOfSize(qint64 bytes);

    // True once a statement of this untrusted connection has been stopped for its budget, until
    // the connection closes. From then on every statement stops at its first check: a reader
    // whose query never ends must not start its next one with a fresh budget.
    bool stepBudgetExhausted() const { return m_budgetExhausted; }
    // The error of a statement stopped for its budget (kKTSQLiteStepError).
    KTError stepBudgetError() const;

    // SQLite's steps one statement run may take on an untrusted connection: far more than any
    // statement of a 100,000-photo library takes.
    static qint64 untrustedStepBudget();
    // Replaces the budget of the connections opened from now on; 0 restores the default.
    static void setUntrustedStepBudgetForTesting(qint64 steps);
    // How long a wait for a database that another program holds may last, in milliseconds: the
    // busy timeout of the connections opened from now on.
    static int busyTimeoutMilliseconds();
    // Replaces the busy timeout of the connections opened from now on; 0 restores the default.
    static void setBusyTimeoutForTesting(int milliseconds);
    // How many waits for a database that another program held ran the whole busy timeout, in
    // this process so far.
    static qint64 busyWaitsRunOutForTesting();

private:
    bool open(bool readOnly, bool untrusted, KTError *error);
    bool hardenForUntrustedFile(bool readOnly);
    void closeAfterFailedOpen();
    bool begin(const QString &statement, KTError *error);
    QString openFailureDescription() const;
    static int countSteps(void *database);
    static int waitWhileBusy(void *database, int calls);
    static int startStatement(unsigned type, void *database, void *statement, void *sql);

    const QUrl m_url;
    const QString m_path;
    sqlite3 *m_sqlite = nullptr;
    bool m_securityScoped = false;
    bool m_accessSerializedByOwner = false;
    bool m_untrusted = false;
    bool m_loggedLongText = false;
    // Of the statements running on an untrusted connection, in units of SQLite's progress
    // callbacks.
    qint64 m_stepBudget = 0;
    qint64 m_stepsTaken = 0;
    bool m_budgetExhausted = false;
    std::function<bool()> m_busyWaitStopped;
    int m_busyTimeout = 0;
    // Between a beginTransaction() and its commit or rollback.
    bool m_inTransaction = false;
    // The time the waits of the statement, or of the transaction, have taken so far, and when
    // the last of them asked SQLite's busy handler, on the monotonic clock in milliseconds.
    qint64 m_waitedMilliseconds = 0;
    qint64 m_lastAskedAt = 0;
};

// The longest text cell read from an untrusted connection, in bytes of UTF-8.
inline constexpr qint64 kKTSQLiteUntrustedTextBudget = 16 * 1024;
