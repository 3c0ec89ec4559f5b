#pragma once

#include <memory>

#include <QString>

class KTSQLiteDatabase;

// Another program holding the SQLite database at `path`, as sqlite3 or a backup tool does:
// locked (BEGIN EXCLUSIVE), or reading it in a transaction, until the connection rolls back.
// Null, with a test failure, when it could not take hold at once.
std::shared_ptr<KTSQLiteDatabase> holdDatabase(const QString &path, bool exclusive);

// Runs `statements` on the SQLite database at `path` while nothing else has it open, as the
// sqlite3 shell would; a test failure when they fail.
void runOnDatabase(const QString &path, const char *statements);

// The journal modes a catalog may be in while another program reads it: the statements that put
// a database in each (for runOnDatabase), and whether a save gets past the reader. With a
// rollback journal SQLite asks for its lock again at each statement once the changed rows
// outgrow its page cache, hence two page caches.
struct JournalModeUnderAReader {
    const char *name;
    const char *settings;
    bool saved;
};
inline constexpr JournalModeUnderAReader kJournalModesUnderAReader[] = {
    {"rollback journal", "PRAGMA journal_mode = DELETE; PRAGMA default_cache_size = 2000;", false},
    // The page cache the catalog's header asks for, smaller than the list's rows.
    {"rollback journal, the rows larger than the page cache",
     "PRAGMA journal_mode = DELETE; PRAGMA default_cache_size = 10;", false},
    {"write-ahead log", "PRAGMA journal_mode = WAL; PRAGMA default_cache_size = 10;", true},
};
