/*
 * Checks how a result set hands out columns: by index or name, converted only from fitting storage
 * classes, with dates counted from 2001, and with failures shown as exceptions, log warnings or an
 * error status. The queries select constants, so no table is needed. A result set starts before
 * its first row, which is why next() comes before the getters; rowOfEveryClass does that step and
 * returns the set already on its row. LogCapture objects are created just before the calls whose
 * warnings are compared, so earlier calls cannot add to the list.
 */
#include "foundation/ktsqliteresultset.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/ktsqlitedatabase.h"
#include "foundation/ktsqliteexception.h"
#include "support/logcapture.h"
#include "support/testutils.h"

namespace {

std::shared_ptr<KTSQLiteDatabase> openNewResultSetDatabase(const QTemporaryDir &dir) {
    const QString path = dir.filePath("a.db");
    EXPECT_TRUE(testutils::writeFile(path, QByteArray()));
    auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
    EXPECT_TRUE(database->openReadOnly(false));
    return database;
}

// One row holding a value of each storage class.
KTSQLiteResultSet rowOfEveryClass(KTSQLiteDatabase &database) {
    // The name i is used at index 0 and again at index 6 to test lookup of a shared name. 256 has
    // a zero low byte, so a bool getter that cut the value to 8 bits would wrongly read it as
    // false.
    std::optional<KTSQLiteResultSet> results = database.executeQuery(QStringLiteral(
        "SELECT 0 AS i, 2.5 AS f, 'text' AS t, x'0102' AS b, NULL AS n, 256 AS big, 7 AS i"));
    EXPECT_TRUE(results);
    EXPECT_EQ(results->next(), KTSQLResultSetStatus::Row);
    return std::move(*results);
}

}  // namespace

TEST(KTSQLiteResultSet, GettersConvertOnlyTheirOwnStorageClass) {
    QTemporaryDir dir;
    auto database = openNewResultSetDatabase(dir);
    KTSQLiteResultSet row = rowOfEveryClass(*database);
    EXPECT_EQ(row.columnTypeAtIndex(0), KTSQLiteColumnType::Integer);
    EXPECT_EQ(row.columnTypeAtIndex(4), KTSQLiteColumnType::Null);

    // A name that two columns share finds the later one.
    EXPECT_EQ(row.columnIndexForName("i"), 6);
    EXPECT_EQ(row.intForColumn("i"), 7);
    // Any value but 0 is true.
    EXPECT_FALSE(row.boolForColumnIndex(0));
    EXPECT_TRUE(row.boolForColumn("big"));
    // 2.5 is not zero, but it is a real, and the bool getter reads only integers.
    EXPECT_FALSE(row.boolForColumn("f"));
    // The integer getters see only integers, the double getter only reals.
    EXPECT_EQ(row.longLongForColumn("f"), 0);
    // The integer 256 gives 0.0 here, while numberForColumn below does return it.
    EXPECT_EQ(row.doubleForColumn("big"), 0.0);
    EXPECT_EQ(row.numberForColumn("big"), QVariant(qint64(256)));
    EXPECT_EQ(row.doubleForColumn("f"), 2.5);
    EXPECT_TRUE(row.stringForColumn("big").isNull());
    EXPECT_EQ(row.stringForColumn("t"), "text");
    EXPECT_EQ(row.dataForColumn("b"), QByteArray("\1\2"));
    EXPECT_TRUE(row.dataForColumn("t").isNull());
    EXPECT_TRUE(row.isNullForColumn("n"));
    EXPECT_FALSE(row.objectForColumn("n").isValid());

    LogCapture log("kt.foundation");
    EXPECT_FALSE(row.numberForColumn("t").isValid());
    EXPECT_FALSE(row.numberForColumn("b").isValid());
    EXPECT_TRUE(row.dateForColumn("t").isNull());
    // NULL gives a null date without a warning, so the four calls leave only three messages.
    EXPECT_TRUE(row.dateForColumn("n").isNull());
    EXPECT_EQ(log.warnings(), QStringList({"Attempted to access text column as number.",
                                           "Attempted to access blob column as number.",
                                           "Attempted to access text column as date."}));
}

TEST(KTSQLiteResultSet, DatesCountFromTheStartOf2001) {
    QTemporaryDir dir;
    auto database = openNewResultSetDatabase(dir);
    // Integers and reals both serve as dates, although the double getter turns integers away. 1970
    // lies 11323 days before 2001, and 11323 × 86400 = 978307200 seconds, so the third value is
    // the Unix epoch. 86400.5 is one day and half a second, which checks that fractions survive as
    // milliseconds.
    std::optional<KTSQLiteResultSet> results =
        database->executeQuery(QStringLiteral("SELECT 0, 0.0, -978307200, 86400.5"));
    ASSERT_EQ(results->next(), KTSQLResultSetStatus::Row);
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(results->dateForColumnIndex(0), reference);
    EXPECT_EQ(results->dateForColumnIndex(1), reference);
    EXPECT_EQ(results->dateForColumnIndex(2), QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    EXPECT_EQ(results->dateForColumnIndex(3), reference.addMSecs(86400500));
}

TEST(KTSQLiteResultSet, ColumnsOutsideTheRowThrowAndUnknownNamesLog) {
    QTemporaryDir dir;
    auto database = openNewResultSetDatabase(dir);
    KTSQLiteResultSet row = rowOfEveryClass(*database);
    EXPECT_EQ(row.numberOfColumns(), 7);
    EXPECT_EQ(row.columnNameAtIndex(6), "i");
    // Valid indexes run from 0 to 6. Asking for the name of column 7 gives a null string, while
    // reading its value throws.
    EXPECT_TRUE(row.columnNameAtIndex(7).isNull());
    EXPECT_THROW(row.intForColumnIndex(7), KTSQLiteException);
    EXPECT_THROW(row.columnTypeAtIndex(-1), KTSQLiteException);

    LogCapture log("kt.foundation");
    EXPECT_TRUE(row.hasColumn("t"));
    // Names are matched by case, and hasColumn answers without logging, so it suits a probe for
    // optional columns.
    EXPECT_FALSE(row.hasColumn("T"));
    EXPECT_TRUE(log.warnings().isEmpty());
    // Reading through an unknown name does both: it logs the name and then throws.
    EXPECT_THROW(row.stringForColumn("T"), KTSQLiteException);
    EXPECT_EQ(log.warnings(), QStringList{"Attempted to access unknown result column T"});

    row.close();
    // Closing twice is allowed, but after that even the column count is refused.
    row.close();
    EXPECT_THROW(row.next(), KTSQLiteException);
    EXPECT_THROW(row.numberOfColumns(), KTSQLiteException);
}

TEST(KTSQLiteResultSet, ReportsAFailedStep) {
    QTemporaryDir dir;
    auto database = openNewResultSetDatabase(dir);
    // The argument is the smallest 64-bit integer, whose absolute value is one past the largest.
    // The query itself is valid, so executeQuery succeeds and the overflow only shows when next()
    // computes the row.
    std::optional<KTSQLiteResultSet> results =
        database->executeQuery(QStringLiteral("SELECT abs(-9223372036854775807 - 1)"));
    KTError error;
    EXPECT_EQ(results->next(&error), KTSQLResultSetStatus::Error);
    EXPECT_EQ(results->lastStatus(), KTSQLResultSetStatus::Error);
    EXPECT_EQ(error.code(), 2);
    EXPECT_EQ(error.userInfo().value("com.quillary.Dupehound.error.query.string").toString(),
              "SELECT abs(-9223372036854775807 - 1)");
    EXPECT_EQ(error.userInfo().value("com.quillary.Dupehound.error.vendor.string").toString(),
              "integer overflow");
}
