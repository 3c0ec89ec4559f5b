#pragma once

#include <QString>

// SQLite opens by path not only a database but the files it keeps beside it: the rollback
// journal ("-journal"), the write-ahead log ("-wal") and the log's shared index ("-shm"). It
// opens each of them itself, whenever it needs to (the journal at every transaction, and to see
// whether one is left over), so a check of the database file before the open cannot cover them.
// A FIFO in any of those places holds the thread that opens it until a writer comes, which may
// be never; a device in their place is no file to read pages from.
namespace ktfoundation {

// Puts a guard in front of every file SQLite's unix file system layer opens, in every connection
// of the process, the ones already open included: each is opened without blocking and checked
// as opened, and anything but a regular file or a folder (SQLite syncs the folder of a journal)
// is refused as if it could not be opened, except the devices SQLite reads itself (/dev/urandom,
// /dev/null). SQLite then fails the statement, or the open, that needed the file with its "unable
// to open" error (SQLITE_CANTOPEN), or, on a read-only connection, with SQLITE_READONLY_ROLLBACK
// for a journal it could not read. The first call installs the guard over whatever open SQLite
// used until then; later calls do nothing. Any thread; called before a connection is opened.
void guardSQLiteFileOpens();

// The first of the database file at `databasePath` and the files SQLite keeps beside it that
// exists and is not a regular file (links followed), as a path; empty when there is none. Tells
// why SQLite could not open a database.
QString irregularSQLiteFileAt(const QString &databasePath);

}  // namespace ktfoundation
