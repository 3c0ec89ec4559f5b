#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>

#include <QUrl>

class KTError;
class KTSQLiteDatabase;

// A working copy of an SQLite database file that another program owns (a Lightroom catalog):
// the edits go to the copy, and the copy takes the original's place in one rename only when the
// edits are done, so the original is never seen half-written, whatever fails or however the
// process ends in between.
//
//  - The copy is made with SQLite's online backup from a connection to the original, so it is a
//    consistent image of the database even if the file was not cleanly closed. A write-ahead log
//    of the original is folded into it first, and the original goes back to a rollback journal
//    (which is what the copy that replaces it keeps too), so no log or index is left beside the
//    file when it is renamed over.
//  - The copy is written without syncing, its journal kept between transactions: until it
//    replaces the original it is scratch, and one sync before the rename makes the whole of it
//    durable.
//  - The copy lies at a location on the original's file system (KTPathManager's temporary
//    location), so the rename never copies. A copy left there by an earlier attempt, with its
//    journal, is removed first: a stale hot journal would otherwise be played back onto the new
//    copy.
//  - A copy whose last transaction could not be rolled back (a journal is left beside it after
//    its connection closed) is not consistent and never replaces the original.
//  - The copy replaces the original only when no other program changed the original since the
//    copy was made: the rename happens under the original's own write lock, after a check that
//    the file and SQLite's data version are what they were. What another program committed
//    meanwhile is never thrown away.
//
// Threads: any thread; the functions keep no state of their own (KTDatabaseOriginal holds it).
namespace ktfileops {

// The original of a working copy as it was when the copy was made. Filled by
// makeDatabaseWorkingCopy and used up by replaceWithDatabaseWorkingCopy; whoever holds the copy
// holds this beside it. Dropping it closes the connection and gives the original up.
struct KTDatabaseOriginal {
    // A connection to the original, open from the copy to the replacement. SQLite's data version,
    // read through one connection, changes whenever another connection commits, in any journal
    // mode; and the original's write lock is taken through it.
    std::shared_ptr<KTSQLiteDatabase> connection;
    qint64 dataVersion = 0;
    // The file as it was copied: a file put in its place, or written without SQLite, differs.
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
};

// Copies the database at `originalURL` to `copyURL` and answers a read-write connection to the
// copy, with what the copy was made from in `*original`. On failure nothing is left at
// `copyURL`, `*original` holds no connection, and the error is the database layer's (the
// original's URL under kKTURLErrorKey when the original cannot be opened or read) or a file
// error.
std::shared_ptr<KTSQLiteDatabase> makeDatabaseWorkingCopy(const QUrl &originalURL,
                                                          const QUrl &copyURL,
                                                          KTDatabaseOriginal *original,
                                                          KTError *error);

// Closes the connection to the copy, leaving no journal beside it unless its last transaction
// could not be rolled back.
void closeDatabaseWorkingCopy(KTSQLiteDatabase &copy);

// Puts the copy at `copyURL`, whose connection is closed, in the place of `originalURL`: gives it
// the original's mode and syncs it; then, holding the original's write lock, checks that the
// original is still the file `original` describes at the same data version, and renames the copy
// over it. Fails with the database layer's "in use" error when another program holds the
// original, and with an error that isOriginalChangedError() tells when another program changed
// it since the copy was made. On failure the original keeps its content and the copy stays where
// it is. `original` is closed in every case.
[[nodiscard]] bool replaceWithDatabaseWorkingCopy(const QUrl &originalURL, const QUrl &copyURL,
                                                  KTDatabaseOriginal &original, KTError *error);

// Whether `error` is replaceWithDatabaseWorkingCopy's answer for an original that another program
// changed since the copy was made (an error of the database layer carrying SQLite's
// SQLITE_BUSY_SNAPSHOT).
bool isOriginalChangedError(const KTError &error);

// Removes the copy at `copyURL` and the journal files SQLite may have left beside it.
void removeDatabaseWorkingCopy(const QUrl &copyURL);

}  // namespace ktfileops
