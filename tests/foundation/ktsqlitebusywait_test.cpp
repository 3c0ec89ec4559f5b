#include <chrono>
#include <memory>
#include <thread>

#include <sqlite3.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitedatabase.h"
#include "support/testutils.h"

// How long a connection waits for a database that another program holds: by the clock, and
// once for a whole transaction, whatever lock SQLite asks for and however often it asks.

namespace sqlitebusywait {

class KTSQLiteBusyWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = m_dir.filePath(QStringLiteral("held.db"));
        ASSERT_TRUE(testutils::writeFile(m_path, QByteArray()));
        const auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(m_path));
        ASSERT_TRUE(database->openReadOnly(false));
        ASSERT_TRUE(database->executeUpdate(QStringLiteral("CREATE TABLE t (a INTEGER, b BLOB)")));
        ASSERT_TRUE(database->executeUpdate(QStringLiteral("INSERT INTO t VALUES (0, NULL)")));
    }
    void TearDown() override {
        if (m_other) {
            sqlite3_exec(m_other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(m_other);
        }
        KTSQLiteDatabase::setBusyTimeoutForTesting(0);
    }

    // Another program on the database: reading it in a transaction, or holding it locked.
    void holdDatabase(const char *statements) {
        ASSERT_EQ(
            sqlite3_open_v2(m_path.toUtf8().constData(), &m_other, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(m_other, statements, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    std::shared_ptr<KTSQLiteDatabase> openDatabase() {
        auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(m_path));
        EXPECT_TRUE(database->openReadOnly(false));
        return database;
    }

    QTemporaryDir m_dir;
    QString m_path;
    sqlite3 *m_other = nullptr;
};

// On a loaded machine a nap of 10 ms can take several times that: the wait still ends once the
// busy timeout has passed by the clock, not after as many naps as would fill it.
TEST_F(KTSQLiteBusyWaitTest, AWaitEndsByTheClockHoweverLongItsNapsTake) {
    KTSQLiteDatabase::setBusyTimeoutForTesting(300);
    const auto database = openDatabase();
    holdDatabase("BEGIN EXCLUSIVE");
    int asked = 0;
    // Each nap runs 30 ms long, as a loaded machine's can.
    database->setBusyWaitStopped([&] {
        ++asked;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return false;
    });
    const qint64 waitsBefore = KTSQLiteDatabase::busyWaitsRunOutForTesting();

    KTError error;
    EXPECT_FALSE(database->executeUpdate(QStringLiteral("UPDATE t SET a = 1"), {}, &error));
    EXPECT_TRUE(KTSQLDatabaseLibrary::isBusyError(error))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(KTSQLiteDatabase::busyWaitsRunOutForTesting() - waitsBefore, 1);
    // Each nap takes 40 ms at least, so 300 ms hold no more than 8 of them; counted as 10 ms
    // each they would be 30.
    EXPECT_LE(asked, 8);
}

// A transaction larger than the page cache must write pages out before its commit, and SQLite
// asks for the lock that needs at each statement once another program reads the database: the
// transaction waits for it once, each of its later asks and its commit give up at once, and
// the next transaction waits again.
TEST_F(KTSQLiteBusyWaitTest, TheStatementsOfATransactionWaitOnceForAReader) {
    KTSQLiteDatabase::setBusyTimeoutForTesting(200);
    holdDatabase("BEGIN; SELECT count(*) FROM t;");
    const auto database = openDatabase();
    ASSERT_TRUE(database->executeUpdate(QStringLiteral("PRAGMA cache_size = 5")));
    for (int transaction = 1; transaction <= 2; ++transaction) {
        SCOPED_TRACE(transaction);
        const qint64 waitsBefore = KTSQLiteDatabase::busyWaitsRunOutForTesting();
        ASSERT_TRUE(database->beginTransaction());
        // A row a page, far more pages than the cache holds.
        for (int row = 1; row <= 40; ++row) {
            ASSERT_TRUE(database->executeUpdate(
                QStringLiteral("INSERT INTO t VALUES (?, zeroblob(3000))"), {row}));
        }
        KTError error;
        EXPECT_FALSE(database->commitTransaction(&error));
        EXPECT_TRUE(KTSQLDatabaseLibrary::isBusyError(error))
            << error.localizedDescription().toStdString();
        EXPECT_TRUE(database->rollbackTransaction());
        EXPECT_EQ(KTSQLiteDatabase::busyWaitsRunOutForTesting() - waitsBefore, 1);
    }
}

// The work a transaction does between two waits is no wait: a commit that finds a reader after
// the transaction's rows took longer than the busy timeout to write still waits for it, where
// the time since the transaction's first wait used to make the commit give up at once.
// See #89.
TEST_F(KTSQLiteBusyWaitTest, OnlyTheTimeSpentWaitingCountsAgainstATransactionsWait) {
    KTSQLiteDatabase::setBusyTimeoutForTesting(300);
    const auto database = openDatabase();
    // Another program writing: the transaction's first row waits for it.
    holdDatabase("BEGIN IMMEDIATE");
    int waits = 0;
    // Each wait ends at its first nap, as the other program lets go.
    database->setBusyWaitStopped([&] {
        ++waits;
        EXPECT_EQ(
            sqlite3_exec(m_other, waits == 1 ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr),
            SQLITE_OK);
        return false;
    });
    ASSERT_TRUE(database->beginTransaction());
    ASSERT_TRUE(database->executeUpdate(QStringLiteral("INSERT INTO t VALUES (1, NULL)")));
    EXPECT_EQ(waits, 1);
    // The rest of the transaction's work takes longer than the busy timeout, and meanwhile
    // another program begins to read: the commit waits for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_EQ(sqlite3_exec(m_other, "BEGIN; SELECT count(*) FROM t;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    KTError error;
    EXPECT_TRUE(database->commitTransaction(&error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(waits, 2);
}

}  // namespace sqlitebusywait
