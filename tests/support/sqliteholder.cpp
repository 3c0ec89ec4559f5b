/*
 * Acts on a SQLite file from a second connection: holdDatabase returns one that keeps its
 * transaction open, while runOnDatabase opens, executes and closes within the call. Problems are
 * recorded as non-fatal test failures, so a caller of holdDatabase must still check for null.
 */
#include "support/sqliteholder.h"

#include <sqlite3.h>

#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include "foundation/ktsqlitedatabase.h"

std::shared_ptr<KTSQLiteDatabase> holdDatabase(const QString &path, bool exclusive) {
    const auto other = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
    if (!other->openReadOnly(!exclusive)) {
        ADD_FAILURE() << "could not open " << path.toStdString();
        return nullptr;
    }
    if (exclusive) {
        if (other->executeUpdate(QStringLiteral("BEGIN EXCLUSIVE"))) return other;
        ADD_FAILURE() << "could not lock " << path.toStdString();
        return nullptr;
    }
    // A read transaction holds its lock from its first read until it ends.
    if (!other->beginTransaction()) {
        ADD_FAILURE() << "could not begin reading " << path.toStdString();
        return nullptr;
    }
    // The schema table exists even in an empty database, so the count yields a row. Closing the
    // rows ends the statement but not the transaction.
    auto rows = other->executeQuery(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    const bool read = rows && rows->next() == KTSQLResultSetStatus::Row;
    if (rows) rows->close();
    if (read) return other;
    ADD_FAILURE() << "could not read " << path.toStdString();
    return nullptr;
}

void runOnDatabase(const QString &path, const char *statements) {
    sqlite3 *database = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &database) != SQLITE_OK) {
        ADD_FAILURE() << "could not open " << path.toStdString();
    } else {
        // EXPECT, unlike ASSERT, does not return from the function, so the close below is still
        // reached.
        EXPECT_EQ(sqlite3_exec(database, statements, nullptr, nullptr, nullptr), SQLITE_OK)
            << statements;
    }
    // sqlite3_open usually hands out a connection even when it fails, and closing null does
    // nothing, so both branches end here.
    sqlite3_close(database);
}
