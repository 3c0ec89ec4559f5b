#pragma once

#include <QtGlobal>

class KTSQLiteDatabase;
struct sqlite3_file;

// The bytes of an open connection's database file, read through the file handle SQLite itself
// holds. Closing any descriptor of a file drops every POSIX lock the process holds on it, SQLite's
// included, so a reader of a database's pages must never open the file a second time while a
// connection has it open. Used by the thread that uses the connection, between its statements.
class KTSQLiteMainFile {
public:
    // The main database file of `database`; unreadable when the connection is closed or SQLite
    // has not opened the file yet (it does at the first statement that reads).
    explicit KTSQLiteMainFile(const KTSQLiteDatabase &database);

    bool isReadable() const { return m_file != nullptr; }
    // The file's size in bytes; -1 when it can't be told.
    qint64 size() const;
    // Reads `count` bytes at `offset` into `bytes`; false when the file could not give them all.
    bool read(void *bytes, qint64 count, qint64 offset) const;

private:
    sqlite3_file *m_file = nullptr;
};
