/*
 * Exercises prepared statements against a SQLite file in a temporary directory: how bound values
 * are stored, which ones are refused, how dictionary keys reach named parameters, and how an open
 * result set blocks other use of its statement. Each test opens its own database through
 * openNewDatabase, which leaves an empty table t, so no rows pass from one test to another. Values
 * go in by binding and executeUpdate, and come back through a result set that must be stepped with
 * next() before its columns are read. Refusals are mostly checked by their wording, which
 * exceptionReason turns from an exception into a string.
 */
#include "foundation/ktsqlitepreparedstatement.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/ktsqlitedatabase.h"
#include "foundation/ktsqliteexception.h"
#include "support/testutils.h"

namespace {

// The file lies inside `dir`, so the caller keeps `dir` alive while the database is in use. The
// checks are EXPECTs because ASSERT can only be used in functions returning void; a failure here
// is recorded and the test carries on.
std::shared_ptr<KTSQLiteDatabase> openNewDatabase(const QTemporaryDir &dir) {
    const QString path = dir.filePath("a.db");
    // SQLite takes a zero-length file as a valid empty database, so there is an existing file to
    // open.
    EXPECT_TRUE(testutils::writeFile(path, QByteArray()));
    auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
    // False asks for a writable connection, without which the CREATE TABLE below would fail.
    EXPECT_TRUE(database->openReadOnly(false));
    // No declared types, so every value keeps the storage class it was bound with.
    EXPECT_TRUE(database->executeUpdate(QStringLiteral("CREATE TABLE t (a, b)")));
    return database;
}

// Returns a null string when the action throws nothing, so comparing the result with a non-empty
// text also proves that something was thrown. Exceptions of other types pass through to the test.
QString exceptionReason(const std::function<void()> &action) {
    try {
        action();
    } catch (const KTSQLiteException &exception) {
        return exception.reason();
    }
    return QString();
}

}  // namespace

TEST(KTSQLitePreparedStatement, BindsEachValueKindToItsStorageClass) {
    QTemporaryDir dir;
    auto database = openNewDatabase(dir);
    // Both statements are prepared once and run again for each case, so the loop also covers
    // rebinding after a finished insert.
    auto insert = database->prepareStatement(QStringLiteral("INSERT INTO t (a) VALUES (?)"));
    auto select = database->prepareStatement(QStringLiteral("SELECT a, typeof(a) FROM t"));
    struct Case {
        const char *name;
        QVariant value;
        const char *storedAs;
        // The type can differ from the one bound: true comes back as the qint64 1, and the float
        // 0.5f as the double 0.5.
        QVariant readBack;
    };
    // Null and empty are kept apart: a null string or byte array is stored as NULL, an empty one
    // as zero-length text or blob. 2147483648 is one past the largest 32-bit int and would change
    // its value if bound as one. The date lies ten seconds after the start of 2001 in UTC, hence
    // the real 10.0.
    const Case cases[] = {
        {"invalid", QVariant(), "null", QVariant()},
        {"null string", QVariant(QString()), "null", QVariant()},
        {"empty string", QVariant(QStringLiteral("")), "text", QVariant(QStringLiteral(""))},
        {"null data", QVariant(QByteArray()), "null", QVariant()},
        {"empty data", QVariant(QByteArray("")), "blob", QVariant(QByteArray(""))},
        {"data", QVariant(QByteArray("\0\1\2", 3)), "blob", QVariant(QByteArray("\0\1\2", 3))},
        {"largest int", QVariant(2147483647), "integer", QVariant(qint64(2147483647))},
        {"past int", QVariant(qint64(2147483648)), "integer", QVariant(qint64(2147483648))},
        {"smallest 64-bit", QVariant(std::numeric_limits<qint64>::min()), "integer",
         QVariant(std::numeric_limits<qint64>::min())},
        {"true", QVariant(true), "integer", QVariant(qint64(1))},
        {"false", QVariant(false), "integer", QVariant(qint64(0))},
        {"double", QVariant(2.5), "real", QVariant(2.5)},
        {"whole double", QVariant(3.0), "real", QVariant(3.0)},
        {"float", QVariant(0.5f), "real", QVariant(0.5)},
        {"date", QVariant(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 10), Qt::UTC)), "real",
         QVariant(10.0)},
        {"invalid date", QVariant(QDateTime()), "null", QVariant()},
        {"text beyond the basic plane", QVariant(QStringLiteral("\U0001F600 é")), "text",
         QVariant(QStringLiteral("\U0001F600 é"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the table leaves one row per round, so the first row the select finds belongs
        // to the current case.
        ASSERT_TRUE(database->executeUpdate(QStringLiteral("DELETE FROM t")));
        insert->bindParameters({c.value});
        ASSERT_TRUE(insert->executeUpdate());
        // The result set lives for one round only; its destruction frees `select` for the next
        // executeQuery.
        KTSQLiteResultSet results = select->executeQuery();
        ASSERT_EQ(results.next(), KTSQLResultSetStatus::Row);
        EXPECT_EQ(results.stringForColumnIndex(1), QString::fromLatin1(c.storedAs));
        EXPECT_EQ(results.objectForColumnIndex(0), c.readBack);
    }
}

TEST(KTSQLitePreparedStatement, RefusesValuesItCannotBind) {
    QTemporaryDir dir;
    auto database = openNewDatabase(dir);
    auto insert = database->prepareStatement(QStringLiteral("INSERT INTO t (a, b) VALUES (?, ?)"));
    // The number of values is compared with the two placeholders, and a short list is refused
    // instead of leaving the rest NULL.
    EXPECT_EQ(exceptionReason([&] { insert->bindParameters({1}); }),
              "KTSQLitePreparedStatement prepared statement provided invalid parameter count "
              "(expected 2, but 1 were provided)");
    EXPECT_TRUE(exceptionReason([&] {
                    insert->bindParameters({1, QVariant(QStringList{"x"})});
                }).startsWith("SQLite error binding unknown parameter type 'QStringList'"));
    // 18446744073709551615 does not fit SQLite's signed 64-bit integer. It is refused, since
    // wrapping would store -1.
    EXPECT_TRUE(exceptionReason([&] {
                    insert->bindParameters({1, QVariant(std::numeric_limits<quint64>::max())});
                }).startsWith("SQLite error binding unknown parameter type"));
    // From a dictionary, an unnamed parameter has no value.
    EXPECT_EQ(exceptionReason([&] {
                  // The keys match the column names, but a bare ? has no name to look up. The
                  // number in the message counts from 1, as SQLite numbers its parameters.
                  insert->bindParameterDictionary({{"a", 1}, {"b", 2}});
              }),
              "Missing parameter 1 binding for query INSERT INTO t (a, b) VALUES (?, ?)");
}

TEST(KTSQLitePreparedStatement, DictionaryServesEveryNamedParameterForm) {
    QTemporaryDir dir;
    auto database = openNewDatabase(dir);
    auto insert = database->prepareStatement(QStringLiteral("INSERT INTO t VALUES (:x, @y || $x)"));
    // ":x" and "$x" are two parameters to SQLite, both served by the key "x".
    ASSERT_EQ(insert->parameterCount(), 3);
    // Keys are written without the :, @ or $ prefix, and a key that no parameter asks for is
    // ignored.
    insert->bindParameterDictionary({{"x", "1"}, {"y", "2"}, {"unused", 3}});
    ASSERT_TRUE(insert->executeUpdate());
    auto results = database->executeQuery(QStringLiteral("SELECT a, b FROM t"));
    ASSERT_EQ(results->next(), KTSQLResultSetStatus::Row);
    EXPECT_EQ(results->stringForColumn("a"), "1");
    // @y || $x joins "2" and "1" in that order, which shows that $x received the value of "x" too.
    EXPECT_EQ(results->stringForColumn("b"), "21");
    // Leaving out "y" throws; a named parameter without a value does not silently become NULL.
    EXPECT_THROW(insert->bindParameterDictionary({{"x", 1}}), KTSQLiteException);
}

TEST(KTSQLitePreparedStatement, OneResultSetAtATimeAndBindingsSurviveIt) {
    QTemporaryDir dir;
    auto database = openNewDatabase(dir);
    ASSERT_TRUE(database->executeUpdate(QStringLiteral("INSERT INTO t VALUES (1, 'one')")));
    ASSERT_TRUE(database->executeUpdate(QStringLiteral("INSERT INTO t VALUES (2, 'two')")));
    auto select = database->prepareStatement(QStringLiteral("SELECT b FROM t WHERE a = ?"));
    select->bindParameters({2});
    {
        // While this object is open the statement refuses to run again or to take new bindings, as
        // either would disturb the rows still being read. The end of the block destroys it, which
        // releases the statement without a call to close().
        KTSQLiteResultSet results = select->executeQuery();
        EXPECT_TRUE(select->isInUse());
        EXPECT_THROW(select->executeQuery(), KTSQLiteException);
        EXPECT_THROW((void)select->executeUpdate(), KTSQLiteException);
        EXPECT_THROW(select->bindParameters({1}), KTSQLiteException);
        ASSERT_EQ(results.next(), KTSQLResultSetStatus::Row);
        EXPECT_EQ(results.stringForColumnIndex(0), "two");
    }
    EXPECT_FALSE(select->isInUse());
    // Nothing is bound again here, so finding 'two' shows that the value 2 outlived the first
    // result set.
    KTSQLiteResultSet again = select->executeQuery();
    ASSERT_EQ(again.next(), KTSQLResultSetStatus::Row);
    EXPECT_EQ(again.stringForColumnIndex(0), "two");
    again.close();

    select->close();
    EXPECT_EQ(exceptionReason([&] { select->executeQuery(); }),
              "Attempt to access already-closed prepared statement.");
}

TEST(KTSQLitePreparedStatement, UpdateCountsARowAsSuccessAndReportsStepFailures) {
    QTemporaryDir dir;
    auto database = openNewDatabase(dir);
    auto select = database->prepareStatement(QStringLiteral("SELECT 1"));
    // Stepping a SELECT yields a row and not the end of the statement, and executeUpdate reports
    // that as success too.
    EXPECT_TRUE(select->executeUpdate());
    ASSERT_TRUE(database->executeUpdate(QStringLiteral("CREATE UNIQUE INDEX u ON t (a)")));
    auto insert = database->prepareStatement(QStringLiteral("INSERT INTO t (a) VALUES (?)"));
    insert->bindParameters({1});
    EXPECT_TRUE(insert->executeUpdate());
    KTError error;
    // The value 1 is still bound from the first insert, so running the statement again breaks the
    // unique index.
    EXPECT_FALSE(insert->executeUpdate(&error));
    EXPECT_EQ(error.code(), 2);
    EXPECT_EQ(error.localizedDescription(), "Could not retrieve the next result row");
    // 19 is SQLITE_CONSTRAINT, the primary result code SQLite gives for a broken unique index.
    EXPECT_EQ(error.userInfo().value("com.quillary.Dupehound.error.vendor.code").toInt(), 19);
    // The statement is ready again after the failure.
    insert->bindParameters({2});
    EXPECT_TRUE(insert->executeUpdate());
}
