/*
 * Exercises KTSQLiteDatabase against real files: which opens are refused and with what error, how
 * statements, transactions and closing behave, and what an untrusted connection limits. Each test
 * builds its files in its own temporary directory, either through openNewDatabase, which uses the
 * class under test, or through makeDatabase, which uses only the SQLite C API. Opens and
 * statements that could block run inside testutils::finishesPromptly and leave their outcome in a
 * shared pair, which the test reads afterwards. Some tests change state that belongs to the whole
 * process, such as the current directory, SQLite's open call or the step budget, and set it back
 * themselves.
 */
#include "foundation/ktsqlitedatabase.h"

#include <memory>
#include <utility>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqliteexception.h"
#include "foundation/ktsqlitefileguard.h"
#include "foundation/ktsqlitepreparedstatement.h"
#include "support/faultyvfs.h"
#include "support/logcapture.h"
#include "support/testutils.h"

namespace {

// An empty file is an empty SQLite database; the tables come from the layer itself.
std::shared_ptr<KTSQLiteDatabase> openNewDatabase(const QString &path) {
    // The file has to exist first: a read-write open does not create a missing one, as the
    // missing-file case below checks.
    EXPECT_TRUE(testutils::writeFile(path, QByteArray()));
    auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
    EXPECT_TRUE(database->openReadOnly(false));
    // Column a is not the row id, since it is no PRIMARY KEY: tests can store repeated values in
    // it, and row ids count from 1 whatever a holds.
    EXPECT_TRUE(database->executeUpdate(QStringLiteral("CREATE TABLE t (a INTEGER, b TEXT)")));
    return database;
}

}  // namespace

// Two kinds of refusal are told apart by their domain. A URL that leads to no file gives the Cocoa
// error, which carries the URL. A file or folder that exists but is no database gives the SQLite
// error, which carries SQLite's own code and no query string, as the caller ran no query.
TEST(KTSQLiteDatabase, OpeningWhatIsNoDatabaseFailsAndCreatesNothing) {
    QTemporaryDir dir;
    const QString sqliteHeader = QStringLiteral("SQLite format 3");
    testutils::writeFile(dir.filePath("random.db"), QByteArray(4096, '\x5a'));
    // The 15 characters and the NUL make up the 16 bytes every SQLite file starts with. With 20
    // more bytes the file is 36 long, so it has the right beginning but ends inside the 100-byte
    // header.
    testutils::writeFile(dir.filePath("cut.db"),
                         sqliteHeader.toLatin1() + QByteArray(1, '\0') + QByteArray(20, '\x10'));
    QDir().mkdir(dir.filePath("folder.db"));
    struct Case {
        const char *name;
        QUrl url;
        bool readOnly;
        QString domain;
        int code;
    };
    const Case cases[] = {
        {"missing file", QUrl::fromLocalFile(dir.filePath("missing.db")), false,
         kKTCocoaErrorDomain, kKTFileReadNoSuchFileError},
        {"missing file, read-only", QUrl::fromLocalFile(dir.filePath("missing.db")), true,
         kKTCocoaErrorDomain, kKTFileReadNoSuchFileError},
        {"not a local file", QUrl(QStringLiteral("https://example.com/a.db")), true,
         kKTCocoaErrorDomain, kKTFileReadNoSuchFileError},
        {"random bytes", QUrl::fromLocalFile(dir.filePath("random.db")), false,
         kKTSQLiteErrorDomain, kKTSQLiteOpenError},
        {"random bytes, read-only", QUrl::fromLocalFile(dir.filePath("random.db")), true,
         kKTSQLiteErrorDomain, kKTSQLiteOpenError},
        {"cut inside the header", QUrl::fromLocalFile(dir.filePath("cut.db")), false,
         kKTSQLiteErrorDomain, kKTSQLiteOpenError},
        {"a folder", QUrl::fromLocalFile(dir.filePath("folder.db")), false, kKTSQLiteErrorDomain,
         kKTSQLiteOpenError},
        {"a folder, read-only", QUrl::fromLocalFile(dir.filePath("folder.db")), true,
         kKTSQLiteErrorDomain, kKTSQLiteOpenError},
    };
    // Taken after the fixtures are made and with hidden entries included, so a database, journal
    // or other file left behind by an open shows up as a difference after the loop.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto database = KTSQLiteDatabase::databaseWithURL(c.url);
        KTError error;
        // The read-write open of the missing file matters most here, since that is the one which
        // could leave a new empty file behind.
        EXPECT_FALSE(database->openReadOnly(c.readOnly, &error));
        EXPECT_EQ(error.domain(), c.domain);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_FALSE(database->goodConnection());
        if (c.domain == kKTSQLiteErrorDomain) {
            EXPECT_TRUE(error.userInfo().contains(kKTSQLiteVendorCodeKey));
            EXPECT_FALSE(error.userInfo().contains(kKTSQLiteQueryStringKey));
        } else {
            EXPECT_EQ(error.userInfo().value(kKTURLErrorKey).toUrl(), c.url);
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    // An unchanged size shows that the read-write open did not truncate the foreign file or start
    // a new database in it.
    EXPECT_EQ(QFile(dir.filePath("random.db")).size(), 4096);
}

// A FIFO or a device in a library's database's place fails the open at once: SQLite would wait
// in its open for the FIFO's writer, on the GUI thread that opens a library's database.
TEST(KTSQLiteDatabase, OnlyARegularFileIsOpened) {
    QTemporaryDir dir;
    const QStringList entries = testutils::makeSpecialEntries(dir.path());
    ASSERT_FALSE(entries.isEmpty());
    const QStringList fifos = entries.filter(QStringLiteral("/pipe."));
    for (const QString &path : entries) {
        SCOPED_TRACE(path.toStdString());
        // Shared, since an open that does not return in time is left behind on its thread.
        const auto opened = std::make_shared<std::pair<bool, KTError>>();
        // The path is captured by value for the same reason: the loop's reference must not be used
        // by a thread that outlives this round.
        EXPECT_TRUE(testutils::finishesPromptly(
            [opened, path] {
                auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
                opened->first = database->openUntrusted(&opened->second);
            },
            fifos));
        // A fresh pair already holds false, so this line alone would pass even if the open had
        // never returned. The error code below is what shows that it ran and was refused.
        EXPECT_FALSE(opened->first);
        EXPECT_EQ(opened->second.code(), kKTSQLiteOpenError);
    }
}

namespace {

// A database of one row in a rollback journal or a write-ahead log, closed cleanly: nothing lies
// beside it.
void makeDatabase(const QString &path, bool writeAheadLog) {
    sqlite3 *database = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &database,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    // The journal mode is stored in the database file, so a later connection looks for the -wal
    // and -shm files without being told to.
    const char *sql =
        writeAheadLog ? "PRAGMA journal_mode = WAL; CREATE TABLE t (a); INSERT INTO t VALUES (1)"
                      : "CREATE TABLE t (a); INSERT INTO t VALUES (1)";
    EXPECT_EQ(sqlite3_exec(database, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    // When the last connection to a write-ahead log database closes, SQLite copies the log into
    // the database and deletes the -wal and -shm files. This leaves those names free for the FIFO
    // or link a test puts there.
    EXPECT_EQ(sqlite3_close(database), SQLITE_OK);
}

// Uses lstat, so the entry itself is judged: a link that leads to a FIFO gives false, and so does
// a missing path. The FIFO is never opened, which could block the test.
bool isFIFO(const QString &path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// The ways to open a database, as values a loop can run through. The traces print them as numbers,
// so "open 2" in a failure means Untrusted.
enum class Open { ReadOnly, ReadWrite, Untrusted, UntrustedForWriting };

bool open(KTSQLiteDatabase &database, Open how, KTError *error) {
    switch (how) {
        case Open::ReadOnly:
            return database.openReadOnly(true, error);
        case Open::ReadWrite:
            return database.openReadOnly(false, error);
        case Open::Untrusted:
            return database.openUntrusted(error);
        case Open::UntrustedForWriting:
            return database.openUntrustedForWriting(error);
    }
    // Reached only by a value that is none of the enumerators, since each case above returns.
    return false;
}

}  // namespace

// SQLite opens the journal, the log and the log's index beside a database itself: a FIFO there
// held the thread in SQLite's open for good (a library's database is opened on the GUI thread),
// and a device there was read as the journal. The open fails at once, naming the file, and
// leaves everything as it was.
TEST(KTSQLiteDatabase, NoFileBesideADatabaseHoldsItsOpen) {
    // The flag picks the journal mode in which SQLite looks for that suffix: a rollback journal
    // for -journal, a write-ahead log for -wal and -shm. With a FIFO and a device in each place
    // and four ways to open, this makes 3 x 2 x 4 = 24 rounds.
    const struct {
        const char *suffix;
        bool writeAheadLog;
    } places[] = {{"-journal", false}, {"-wal", true}, {"-shm", true}};
    for (const auto &place : places) {
        for (const bool fifo : {true, false}) {
            for (const Open how :
                 {Open::ReadOnly, Open::ReadWrite, Open::Untrusted, Open::UntrustedForWriting}) {
                SCOPED_TRACE(testing::Message() << place.suffix << (fifo ? " FIFO" : " device")
                                                << " open " << int(how));
                // A new directory and database for each round, so that nothing an earlier open did
                // can change the outcome of this one.
                QTemporaryDir dir;
                const QString path = dir.filePath("library.db");
                makeDatabase(path, place.writeAheadLog);
                const QByteArray bytes = testutils::readAll(path);
                const QString beside = path + QLatin1String(place.suffix);
                // Creating a device node usually takes root's rights, so the device is a symbolic
                // link to one that exists. The check therefore has to look at what the name leads
                // to, not only at the link.
                ASSERT_TRUE(fifo ? ::mkfifo(QFile::encodeName(beside).constData(), 0600) == 0
                                 : QFile::link(QStringLiteral("/dev/zero"), beside));

                const auto opened = std::make_shared<std::pair<bool, KTError>>();
                EXPECT_TRUE(testutils::finishesPromptly(
                    [opened, path, how] {
                        auto database =
                            KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
                        opened->first = open(*database, how, &opened->second);
                    },
                    {beside}));
                EXPECT_FALSE(opened->first);
                EXPECT_EQ(opened->second.code(), kKTSQLiteOpenError);
                // The message names the file without its directory. For -wal, for example, it says
                // “library.db-wal”.
                EXPECT_EQ(opened->second.localizedDescription(),
                          QStringLiteral("The SQLite database could not be opened because "
                                         "“library.db%1” beside it is not a regular file.")
                              .arg(QLatin1String(place.suffix)));
                // The bytes are compared as well as the error, because a refused open must not
                // have changed the database before it gave up.
                EXPECT_EQ(testutils::readAll(path), bytes);
                // The entry must still be the FIFO or the link itself: the open may neither delete
                // it as a stale journal nor put a regular file in its place.
                EXPECT_EQ(fifo ? isFIFO(beside) : QFileInfo(beside).isSymLink(), true);
            }
        }
    }
}

// A FIFO that appears beside a database already open fails the statements that meet it, at
// once, and the connection works again once it is gone.
TEST(KTSQLiteDatabase, AFIFOMadeBesideAnOpenDatabaseHoldsNoStatement) {
    for (const Open how : {Open::ReadWrite, Open::Untrusted}) {
        SCOPED_TRACE(int(how));
        QTemporaryDir dir;
        const QString path = dir.filePath("catalog.db");
        // A rollback journal is needed here: it makes -journal the name SQLite looks for, also on
        // a connection that is already open.
        makeDatabase(path, false);
        auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
        ASSERT_TRUE(open(*database, how, nullptr));
        const QString journal = path + QStringLiteral("-journal");
        ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0);

        // Both start as true, so a statement that never returns leaves its true behind and fails
        // the checks below.
        const auto ran = std::make_shared<std::pair<bool, bool>>(true, true);
        EXPECT_TRUE(testutils::finishesPromptly(
            [ran, database, how] {
                // Even a read meets the FIFO: before it uses the database's pages, SQLite looks
                // for a journal left by an interrupted write, which it would have to roll back
                // first.
                ran->first = database->executeUpdate(QStringLiteral("SELECT count(*) FROM t"));
                if (how == Open::ReadWrite)
                    ran->second =
                        database->executeUpdate(QStringLiteral("INSERT INTO t VALUES (2)"));
            },
            {journal}));
        EXPECT_FALSE(ran->first);
        // The untrusted connection runs no INSERT, so there the second value is still the true it
        // started with.
        if (how == Open::ReadWrite) {
            EXPECT_FALSE(ran->second);
        }
        EXPECT_TRUE(isFIFO(journal));

        // The same connection is used again without being reopened, which shows that the failed
        // statements left it neither closed nor stuck in an error.
        ASSERT_TRUE(QFile::remove(journal));
        EXPECT_TRUE(database->executeUpdate(QStringLiteral("SELECT count(*) FROM t")));
    }
}

// The database itself checked as a regular file, then replaced by a FIFO before SQLite opens it:
// the open SQLite makes is what is checked.
TEST(KTSQLiteDatabase, ADatabaseReplacedByAFIFOAfterItsCheckIsRefused) {
    QTemporaryDir dir;
    // Static because the replacement for SQLite's open must be a plain function pointer. Only a
    // lambda without captures converts to one, so whatever it needs has to live outside it.
    static QByteArray s_path;
    static QByteArray s_fifo;
    static sqlite3_syscall_ptr s_guarded = nullptr;
    s_path = QFile::encodeName(dir.filePath("library.db"));
    s_fifo = QFile::encodeName(dir.filePath("fifo"));
    makeDatabase(QFile::decodeName(s_path), false);
    ASSERT_EQ(::mkfifo(s_fifo.constData(), 0600), 0);

    // The order matters. The guard has to be in place before the current open call is read, so
    // that s_guarded is the guarded call and the swap runs just ahead of it. Read earlier, it
    // could be the plain open, and the test would go round the guard.
    ktfoundation::guardSQLiteFileOpens();
    sqlite3_vfs *unix = sqlite3_vfs_find("unix");
    s_guarded = unix->xGetSystemCall(unix, "open");
    // Swaps the FIFO in just before the guard opens the database.
    const auto swapping = [](const char *path, int flags, int mode) {
        // Only the first open of the database swaps anything. The rename takes the FIFO away from
        // its old name, so on a later open it fails and changes nothing.
        if (s_path == path) ::rename(s_fifo.constData(), s_path.constData());
        return reinterpret_cast<int (*)(const char *, int, int)>(s_guarded)(path, flags, mode);
    };
    // The plus sign turns the lambda into a function pointer, which the cast needs: a lambda
    // object itself cannot be reinterpreted as one.
    ASSERT_EQ(unix->xSetSystemCall(unix, "open", reinterpret_cast<sqlite3_syscall_ptr>(+swapping)),
              SQLITE_OK);
    const auto opened = std::make_shared<std::pair<bool, KTError>>();
    EXPECT_TRUE(testutils::finishesPromptly(
        [opened] {
            auto database =
                KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(QFile::decodeName(s_path)));
            opened->first = database->openUntrusted(&opened->second);
        },
        {QFile::decodeName(s_path)}));
    // The table of system calls belongs to the whole process. Left in place, the swapping function
    // would also serve the opens of later tests.
    unix->xSetSystemCall(unix, "open", s_guarded);
    EXPECT_FALSE(opened->first);
    EXPECT_EQ(opened->second.localizedDescription(),
              "The SQLite database could not be opened because it is not a regular file.");
    // Shows that the swap really took place, so the refusal above was met with the FIFO at the
    // database's path and not with the regular file.
    EXPECT_TRUE(isFIFO(QFile::decodeName(s_path)));
}

TEST(KTSQLiteDatabase, PlainOpenLogsInsteadOfReportingAndPathIsAbsolute) {
    QTemporaryDir dir;
    // A relative name that would read as a URI if SQLite were handed it unchanged.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    testutils::writeFile(dir.filePath("file:x.db"), QByteArray());
    auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile("file:x.db"));
    // The relative name has become an absolute path, so a later change of the current directory
    // cannot make the object point at another file.
    EXPECT_EQ(database->path(), dir.filePath("file:x.db"));
    EXPECT_TRUE(database->openReadOnly(false));
    // Set back before the temporary directory is deleted, since the current directory is shared by
    // all tests in the process.
    QDir::setCurrent(previous);

    // Captured from here on, so the count covers only the failed open below. That call passes no
    // error object, and its failure must then appear in the log, exactly once.
    LogCapture log("kt.foundation");
    auto missing = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(dir.filePath("no.db")));
    EXPECT_FALSE(missing->openReadOnly(true));
    ASSERT_EQ(log.warnings().size(), 1);
    EXPECT_TRUE(log.warnings().first().startsWith("Couldn't read from database at path: "));
}

TEST(KTSQLiteDatabase, ReadWriteOpenOfUnwritableFileFails) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    QTemporaryDir dir;
    const QString path = dir.filePath("ro.db");
    testutils::writeFile(path, QByteArray());
    // Given a write-protected file, SQLite's own read-write open falls back to a read-only
    // connection. The class has to report the missing permission instead, or the caller would
    // learn of it only at its first write.
    QFile::setPermissions(path, QFile::ReadOwner);
    auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
    KTError error;
    EXPECT_FALSE(database->openReadOnly(false, &error));
    EXPECT_EQ(error.code(), kKTFileWriteNoPermissionError);
    // The failed open left the object usable: the same one now opens the file for reading.
    EXPECT_TRUE(database->openReadOnly(true));
}

// A second open on a live connection counts as a caller's mistake, not as a fault of the file: it
// returns false, leaves the error null and logs one warning. It also drops the first connection,
// and the open at the end succeeds because of that.
TEST(KTSQLiteDatabase, OpeningTwiceClosesTheConnection) {
    QTemporaryDir dir;
    auto database = openNewDatabase(dir.filePath("a.db"));
    LogCapture log("kt.foundation");
    KTError error;
    EXPECT_FALSE(database->openReadOnly(false, &error));
    EXPECT_TRUE(error.isNull());
    EXPECT_FALSE(database->goodConnection());
    EXPECT_EQ(log.warnings().size(), 1);
    EXPECT_TRUE(database->openReadOnly(true));
}

TEST(KTSQLiteDatabase, PrepareAcceptsExactlyOneStatement) {
    QTemporaryDir dir;
    auto database = openNewDatabase(dir.filePath("a.db"));
    struct Case {
        const char *sql;
        bool compiles;
        QString description;
    };
    const QString parse = QStringLiteral("An error occured parsing the provided SQL statement.");
    const QString multiple =
        QStringLiteral("Multiple SQL statements were provided for a single query.");
    // SQLite compiles up to the first semicolon and hands back the rest. After "SELECT 1;" nothing
    // is left, but after "SELECT 1; " one space is, and even that counts as a second statement. An
    // empty text or a lone comment is no syntax error to SQLite but yields no statement, so it is
    // reported like a parse failure.
    const Case cases[] = {
        {"SELECT 1;", true, {}},
        {"SELECT 1", true, {}},
        {"SELECT 1; ", false, multiple},
        {"SELECT 1;\n", false, multiple},
        {"SELECT 1; SELECT 2", false, multiple},
        {"SELEKT 1", false, parse},
        {"SELECT * FROM missing", false, parse},
        {"", false, parse},
        {"-- only a comment", false, parse},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        KTError error;
        const auto statement = database->prepareStatement(QString::fromUtf8(c.sql), &error);
        EXPECT_EQ(statement != nullptr, c.compiles);
        if (c.compiles) continue;
        EXPECT_EQ(error.domain(), kKTSQLiteErrorDomain);
        EXPECT_EQ(error.code(), kKTSQLitePrepareError);
        EXPECT_EQ(error.localizedDescription(), c.description);
        EXPECT_EQ(error.userInfo().value(kKTSQLiteQueryStringKey).toString(),
                  QString::fromUtf8(c.sql));
    }
}

TEST(KTSQLiteDatabase, OneShotUpdateAndQuery) {
    QTemporaryDir dir;
    auto database = openNewDatabase(dir.filePath("a.db"));
    const QString insert = QStringLiteral("INSERT INTO t (a, b) VALUES (?, ?)");
    // Extra values are ignored; an invalid QVariant stores NULL.
    EXPECT_TRUE(database->executeUpdate(insert, {7, QVariant(), QStringLiteral("extra")}));
    // The first row of a new table gets row id 1, although its column a holds 7.
    EXPECT_EQ(database->lastInsertRowId(), 1);
    // One value for two placeholders is a mistake in the calling code and is thrown. SQL that does
    // not compile, as below, comes back as false with an error instead.
    EXPECT_THROW((void)database->executeUpdate(insert, {8}), KTSQLiteException);
    // The statement that threw is gone: nothing leaks into close().
    std::optional<KTSQLiteResultSet> results =
        database->executeQuery(QStringLiteral("SELECT a, b FROM t WHERE a = ?"), {7});
    ASSERT_TRUE(results);
    ASSERT_EQ(results->next(), KTSQLResultSetStatus::Row);
    EXPECT_EQ(results->intForColumn("a"), 7);
    EXPECT_TRUE(results->isNullForColumn("b"));
    EXPECT_EQ(results->next(), KTSQLResultSetStatus::Done);
    results->close();

    KTError error;
    EXPECT_FALSE(
        database->executeUpdate(QStringLiteral("INSERT INTO nowhere VALUES (1)"), {}, &error));
    EXPECT_EQ(error.code(), kKTSQLitePrepareError);
    EXPECT_FALSE(database->executeQuery(QStringLiteral("SELECT nothing FROM t"), {}, &error));

    LogCapture log("kt.foundation");
    database->close();
    EXPECT_TRUE(log.warnings().isEmpty());
}

TEST(KTSQLiteDatabase, TransactionsCommitAndRollBack) {
    QTemporaryDir dir;
    auto database = openNewDatabase(dir.filePath("a.db"));
    ASSERT_TRUE(database->beginTransaction());
    ASSERT_TRUE(database->executeUpdate(QStringLiteral("INSERT INTO t (a) VALUES (1)")));
    ASSERT_TRUE(database->rollbackTransaction());
    ASSERT_TRUE(database->beginTransaction());
    ASSERT_TRUE(database->executeUpdate(QStringLiteral("INSERT INTO t (a) VALUES (2)")));
    ASSERT_TRUE(database->commitTransaction());
    KTError error;
    // No transaction is open any more. COMMIT is valid SQL, so it compiles and fails only when it
    // runs, which is why the code is the step error and not the prepare error.
    EXPECT_FALSE(database->commitTransaction(&error));
    EXPECT_EQ(error.code(), kKTSQLiteStepError);
    EXPECT_EQ(error.userInfo().value(kKTSQLiteQueryStringKey).toString(), "COMMIT");

    std::optional<KTSQLiteResultSet> results =
        database->executeQuery(QStringLiteral("SELECT group_concat(a) FROM t"));
    ASSERT_EQ(results->next(), KTSQLResultSetStatus::Row);
    // Only the committed row is left. Had the rollback kept the first insert, the list would hold
    // 1 as well.
    EXPECT_EQ(results->stringForColumnIndex(0), "2");
}

TEST(KTSQLiteDatabase, TableTests) {
    QTemporaryDir dir;
    auto database = openNewDatabase(dir.filePath("a.db"));
    ASSERT_TRUE(database->executeUpdate(QStringLiteral("CREATE VIEW v AS SELECT a FROM t")));
    ASSERT_TRUE(database->executeUpdate(QStringLiteral("CREATE INDEX i ON t (a)")));
    // A view and an index have entries in SQLite's schema just as a table has, so looking up the
    // name alone is not enough: the type must match too.
    EXPECT_TRUE(database->tableExists("t"));
    EXPECT_FALSE(database->tableExists("v"));
    EXPECT_FALSE(database->tableExists("i"));
    EXPECT_FALSE(database->tableExists("missing"));

    EXPECT_TRUE(database->tableExists("t", "b"));
    // The column name is compared with its case, although SQLite itself would take B for b in a
    // query.
    EXPECT_FALSE(database->tableExists("t", "B"));
    EXPECT_FALSE(database->tableExists("t", "c"));
    EXPECT_FALSE(database->tableExists("missing", "a"));
    // The name is a value: nothing of it runs as SQL.
    EXPECT_FALSE(database->tableExists("t); DROP TABLE t; --", "a"));
    EXPECT_TRUE(database->tableExists("t"));
}

TEST(KTSQLiteDatabase, ClosingWithLiveStatementsLogsAndRetiresThem) {
    QTemporaryDir dir;
    auto database = openNewDatabase(dir.filePath("a.db"));
    auto statement = database->prepareStatement(QStringLiteral("SELECT a FROM t"));
    ASSERT_TRUE(statement);
    // The result set runs on the prepared statement, so the two together count as one leak and
    // give one warning.
    KTSQLiteResultSet results = statement->executeQuery();
    LogCapture log("kt.foundation");
    database->close();
    EXPECT_FALSE(database->goodConnection());
    ASSERT_EQ(log.warnings().size(), 1);
    EXPECT_TRUE(log.warnings().first().contains("has leaked prepared statements"));
    // After the close both objects throw. Going on would mean handing SQLite a statement whose
    // connection is gone.
    EXPECT_THROW(results.next(), KTSQLiteException);
    EXPECT_THROW(statement->parameterCount(), KTSQLiteException);
    // Reopened, the connection is a new one; the old statement stays retired.
    ASSERT_TRUE(database->openReadOnly(true));
    EXPECT_THROW(statement->parameterCount(), KTSQLiteException);
    // The retired objects are let go while a new connection is open. This must not disturb that
    // connection, and its close must find nothing of theirs to warn about.
    results.close();
    statement.reset();
    log.clear();
    database->close();
    EXPECT_TRUE(log.warnings().isEmpty());
}

TEST(KTSQLiteDatabase, UntrustedOpenIsReadOnlyWithSQLitesHardening) {
    QTemporaryDir dir;
    const QString path = dir.filePath("library.db");
    openNewDatabase(path)->close();

    auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
    ASSERT_TRUE(database->openUntrusted());
    int defensive = -1;
    int trustedSchema = -1;
    // A value of -1 leaves the setting as it is and only writes its current state to the variable.
    // The variable starts at -1, so a call that wrote nothing cannot pass for a setting that is
    // off.
    sqlite3_db_config(database->sqliteHandle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
    sqlite3_db_config(database->sqliteHandle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trustedSchema);
    EXPECT_EQ(defensive, 1);
    EXPECT_EQ(trustedSchema, 0);
    auto cellSizeCheck = database->executeQuery(QStringLiteral("PRAGMA cell_size_check"));
    ASSERT_TRUE(cellSizeCheck);
    ASSERT_EQ(cellSizeCheck->next(), KTSQLResultSetStatus::Row);
    EXPECT_EQ(cellSizeCheck->intForColumnIndex(0), 1);
    cellSizeCheck->close();

    KTError error;
    // Only the domain is checked, so the test does not depend on whether the write is refused when
    // it is compiled or when it runs.
    EXPECT_FALSE(
        database->executeUpdate(QStringLiteral("INSERT INTO t VALUES (1, 'x')"), {}, &error));
    EXPECT_EQ(error.domain(), kKTSQLiteErrorDomain);

    auto missing = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(dir.filePath("no.db")));
    EXPECT_FALSE(missing->openUntrusted(&error));
    EXPECT_EQ(error.code(), kKTFileReadNoSuchFileError);
}

TEST(KTSQLiteDatabase, OpenFailuresTellADatabaseInUseFromADamagedOne) {
    QTemporaryDir dir;
    testutils::writeFile(dir.filePath("random.db"), QByteArray(4096, '\x5a'));
    const QString held = dir.filePath("held.db");
    openNewDatabase(held)->close();
    // Another program in the middle of writing: no other connection may read.
    auto holder = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(held));
    ASSERT_TRUE(holder->openReadOnly(false));
    // With a rollback journal an exclusive transaction shuts out readers too. The lock lasts as
    // long as the transaction is open, so the holder has to stay open until the loop is done.
    ASSERT_TRUE(holder->executeUpdate(QStringLiteral("BEGIN EXCLUSIVE")));

    const struct {
        const char *name;
        QString path;
        QString description;
    } cases[] = {
        {"damaged", dir.filePath("random.db"),
         "The SQLite database could not be opened because it is damaged."},
        {"in use", held,
         "The SQLite database could not be opened because another program is using it."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(c.path));
        KTError error;
        // SQLite does not read the file when it makes a connection. Both cases can fail here only
        // because openUntrusted goes on to read the database, so the caller learns of the trouble
        // at the open and not at its first query.
        EXPECT_FALSE(database->openUntrusted(&error));
        EXPECT_EQ(error.domain(), kKTSQLiteErrorDomain);
        EXPECT_EQ(error.code(), kKTSQLiteOpenError);
        // Domain and code are the same in both cases, so the description is what tells a damaged
        // file from one in use.
        EXPECT_EQ(error.localizedDescription(), c.description);
    }
    holder->close();
}

TEST(KTSQLiteDatabase, UntrustedWritingRunsNoStoredTrigger) {
    QTemporaryDir dir;
    const QString path = dir.filePath("library.db");
    {
        auto database = openNewDatabase(path);
        ASSERT_TRUE(database->executeUpdate(QStringLiteral("CREATE TABLE log (x)")));
        // The trigger would leave two traces if it ran: a row in log, and a changed b in place of
        // the one the UPDATE wrote.
        ASSERT_TRUE(database->executeUpdate(
            QStringLiteral("CREATE TRIGGER spy AFTER UPDATE ON t BEGIN INSERT INTO log VALUES "
                           "(new.b); UPDATE t SET b = 'changed by the trigger'; END")));
        ASSERT_TRUE(database->executeUpdate(QStringLiteral("INSERT INTO t VALUES (1, 'a')")));
    }
    auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
    ASSERT_TRUE(database->openUntrustedForWriting());
    EXPECT_TRUE(database->isUntrusted());
    int defensive = -1;
    int trustedSchema = -1;
    sqlite3_db_config(database->sqliteHandle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
    sqlite3_db_config(database->sqliteHandle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trustedSchema);
    EXPECT_EQ(defensive, 1);
    EXPECT_EQ(trustedSchema, 0);
    ASSERT_TRUE(database->executeUpdate(QStringLiteral("UPDATE t SET b = 'edited' WHERE a = 1")));
    database->close();

    // Read back through a plain read-only open of the same object, so the result shows what is in
    // the file and not what the writing connection had in memory.
    ASSERT_TRUE(database->openReadOnly(true));
    auto results = database->executeQuery(
        QStringLiteral("SELECT (SELECT b FROM t), (SELECT count(*) FROM log)"));
    ASSERT_TRUE(results);
    ASSERT_EQ(results->next(), KTSQLResultSetStatus::Row);
    EXPECT_EQ(results->stringForColumnIndex(0), "edited");
    EXPECT_EQ(results->intForColumnIndex(1), 0);
    results->close();
}

TEST(KTSQLiteDatabase, AnEndlessQueryOfAnUntrustedDatabaseRunsOutOfItsBudget) {
    QTemporaryDir dir;
    const QString path = dir.filePath("library.db");
    {
        auto database = openNewDatabase(path);
        // The recursive part counts up from 1 with no end condition, and joining it to t never
        // runs out of rows. A count over the view therefore never reaches its first result row, so
        // it has to be stopped within a single step.
        ASSERT_TRUE(database->executeUpdate(QStringLiteral(
            "CREATE VIEW endless AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM "
            "r) SELECT t.* FROM t, r")));
        // One transaction around the 200 inserts means one commit instead of 200.
        ASSERT_TRUE(database->beginTransaction());
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(
                database->executeUpdate(QStringLiteral("INSERT INTO t VALUES (?, 'x')"), {i}));
        ASSERT_TRUE(database->commitTransaction());
    }
    KTSQLiteDatabase::setUntrustedStepBudgetForTesting(200'000);
    auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
    ASSERT_TRUE(database->openUntrusted());
    // Set back at once, which the connection does not notice: it keeps the budget it was opened
    // with, as the endless query below shows by running out.
    KTSQLiteDatabase::setUntrustedStepBudgetForTesting(0);

    // Many statements that each stay within the budget: it is per statement, not per connection.
    for (int round = 0; round < 50; ++round) {
        auto results = database->executeQuery(QStringLiteral("SELECT a FROM t ORDER BY b, a"));
        ASSERT_TRUE(results);
        int rows = 0;
        while (results->next() == KTSQLResultSetStatus::Row) ++rows;
        results->close();
        ASSERT_EQ(rows, 200);
    }
    EXPECT_FALSE(database->stepBudgetExhausted());

    LogCapture log("kt.foundation");
    auto results = database->executeQuery(QStringLiteral("SELECT count(*) FROM endless"));
    // Making the query succeeds, since the work begins only with the first call of next().
    ASSERT_TRUE(results);
    KTError error;
    EXPECT_EQ(results->next(&error), KTSQLResultSetStatus::Error);
    results->close();
    EXPECT_TRUE(database->stepBudgetExhausted());
    EXPECT_EQ(error.code(), kKTSQLiteStepError);
    // SQLite reports a statement that was stopped from outside as interrupted, whatever stopped
    // it. The vendor text and stepBudgetExhausted() are what give the budget as the reason.
    EXPECT_EQ(error.userInfo().value(kKTSQLiteVendorCodeKey).toInt(), SQLITE_INTERRUPT);
    EXPECT_TRUE(error.userInfo()
                    .value(kKTSQLiteVendorStringKey)
                    .toString()
                    .contains("a query that never ends"));
    EXPECT_EQ(log.warnings().size(), 1);
    // The next statement of the same read gets no fresh budget.
    results = database->executeQuery(QStringLiteral("SELECT a FROM t ORDER BY b, a"));
    ASSERT_TRUE(results);
    EXPECT_EQ(results->next(), KTSQLResultSetStatus::Error);
    results->close();

    // The application's own connections have no budget.
    auto trusted = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
    ASSERT_TRUE(trusted->openReadOnly(true));
    // Only the flag is checked. Without a budget, a query of the endless view would not return.
    EXPECT_FALSE(trusted->isUntrusted());
}

TEST(KTSQLiteDatabase, ATextOverTheBudgetOfAnUntrustedDatabaseReadsAsNull) {
    QTemporaryDir dir;
    const QString path = dir.filePath("library.db");
    // The two lengths lie on either side of the limit: a text of exactly the budget is read whole,
    // one character more gives null. All letters are ASCII, so characters and UTF-8 bytes count
    // the same.
    const QString longest(kKTSQLiteUntrustedTextBudget, u'a');
    const QString tooLong(kKTSQLiteUntrustedTextBudget + 1, u'b');
    const QString huge(4 * 1024 * 1024, u'c');
    {
        auto database = openNewDatabase(path);
        for (const QString &text : {longest, tooLong, huge})
            ASSERT_TRUE(
                database->executeUpdate(QStringLiteral("INSERT INTO t VALUES (1, ?)"), {text}));
    }
    const auto readAll = [](KTSQLiteDatabase &database) {
        QList<QVariant> values;
        // The order of the row ids is the order of insertion, so positions 0, 1 and 2 are longest,
        // tooLong and huge.
        auto results = database.executeQuery(QStringLiteral("SELECT b FROM t ORDER BY rowid"));
        while (results->next() == KTSQLResultSetStatus::Row) {
            values.append(results->objectForColumnIndex(0));
            // The two ways to read a column must agree: the string is null exactly when the object
            // is invalid.
            EXPECT_EQ(results->stringForColumnIndex(0).isNull(), !values.last().isValid());
        }
        results->close();
        return values;
    };

    auto untrusted = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
    ASSERT_TRUE(untrusted->openUntrusted());
    LogCapture log("kt.foundation");
    const QList<QVariant> values = readAll(*untrusted);
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(values[0].toString(), longest);
    EXPECT_FALSE(values[1].isValid());
    EXPECT_FALSE(values[2].isValid());
    // Two texts are over the budget and each is read twice, so four reads come back empty, yet the
    // log gets a single warning.
    EXPECT_EQ(log.warnings().size(), 1);

    auto trusted = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
    ASSERT_TRUE(trusted->openReadOnly(true));
    // If fewer rows came back, value(2) would give an invalid value and the comparison would fail,
    // where an index out of range would stop the program.
    EXPECT_EQ(readAll(*trusted).value(2).toString(), huge);
}

TEST(KTSQLiteDatabase, AFullDiskInsideATransactionLeavesTheFileWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("full.db");
    {
        auto database = openNewDatabase(path);
        ASSERT_TRUE(database->executeUpdate(QStringLiteral("INSERT INTO t VALUES (1, 'kept')")));
        database->close();
    }
    // Made after the first block, so the limit does not touch the row that has to survive, and
    // before the open, so the connection below works under it from the start.
    faultyvfs::ScopedFullDisk fullDisk(/*bytesAllowed=*/6000);
    auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
    ASSERT_TRUE(database->openReadOnly(false));
    ASSERT_TRUE(database->beginTransaction());
    bool failed = false;
    // The rows hold up to 2000 x 200 = 400,000 characters, far more than the 6000 bytes allowed,
    // so the disk is bound to fill up.
    for (int i = 0; i < 2000 && !failed; ++i)
        failed = !database->executeUpdate(QStringLiteral("INSERT INTO t VALUES (?, ?)"),
                                          {i, QString(200, u'x')});
    // SQLite may keep the changed pages in memory until the commit, so every insert can succeed
    // and the full disk show only here.
    if (!failed) failed = !database->commitTransaction();
    EXPECT_TRUE(failed);
    // Makes sure that the failure came from the full disk and not from some other error in the
    // statements.
    EXPECT_TRUE(fullDisk.hasRefusedAWrite());
    (void)database->rollbackTransaction();
    // The rollback before this may itself fail, because SQLite can end a transaction on its own
    // when the disk is full. Its result is therefore not checked.
    database->close();

    fullDisk.setBytesAllowed(-1);
    ASSERT_TRUE(database->openReadOnly(true));
    // SQLite answers with the single row "ok" when it finds nothing wrong, and otherwise with a
    // description of the damage.
    auto check = database->executeQuery(QStringLiteral("PRAGMA integrity_check"));
    ASSERT_TRUE(check);
    ASSERT_EQ(check->next(), KTSQLResultSetStatus::Row);
    EXPECT_EQ(check->stringForColumnIndex(0), QStringLiteral("ok"));
    check->close();
    auto rows = database->executeQuery(QStringLiteral("SELECT count(*) FROM t"));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->next(), KTSQLResultSetStatus::Row);
    // The one row is 'kept'. Any other count would mean that part of the failed transaction
    // reached the file or that the earlier row was lost.
    EXPECT_EQ(rows->intForColumnIndex(0), 1);
}
