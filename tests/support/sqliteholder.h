#pragma once

#include <memory>

#include <QString>

class KTSQLiteDatabase;

// Another program holding the SQLite database at `path`, as sqlite3 or a backup tool does:
// locked (BEGIN EXCLUSIVE), or reading it in a transaction, until the connection rolls back.
// Null, with a test failure, when it could not take hold at once.
std::shared_ptr<KTSQLiteDatabase> holdDatabase(const QString &path, bool exclusive);
