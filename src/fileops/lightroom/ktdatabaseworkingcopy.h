#pragma once

#include <memory>

#include <QUrl>

class KTError;
class KTSQLiteDatabase;

// A working copy of an SQLite database file that another program owns (a Lightroom catalog):
// the edits go to the copy, and the copy takes the original's place in one rename only when the
// edits are done, so the original is never seen half-written, whatever fails or however the
// process ends in between.
//
//  - The copy is made with SQLite's online backup from a read-only connection to the original,
//    so it is a consistent image of the database even if the file was not cleanly closed.
//  - The copy is written without syncing, its journal kept between transactions: until it
//    replaces the original it is scratch, and one sync before the rename makes the whole of it
//    durable.
//  - The copy lies at a location on the original's file system (KTPathManager's temporary
//    location), so the rename never copies. A copy left there by an earlier attempt, with its
//    journal, is removed first: a stale hot journal would otherwise be played back onto the new
//    copy.
//  - A copy whose last transaction could not be rolled back (a journal is left beside it after
//    its connection closed) is not consistent and never replaces the original.
//
// Threads: any thread; the functions keep no state.
namespace ktfileops {

// Copies the database at `originalURL` to `copyURL` and answers a read-write connection to the
// copy. On failure nothing is left at `copyURL` and the error is the database layer's (the
// original's URL under kKTURLErrorKey when the original cannot be opened or read) or a file
// error.
std::shared_ptr<KTSQLiteDatabase> makeDatabaseWorkingCopy(const QUrl &originalURL,
                                                          const QUrl &copyURL, KTError *error);

// Closes the connection to the copy, leaving no journal beside it unless its last transaction
// could not be rolled back.
void closeDatabaseWorkingCopy(KTSQLiteDatabase &copy);

// Puts the copy at `copyURL`, whose connection is closed, in the place of `originalURL`: gives it
// the original's mode, syncs it, and renames it over the original. On failure the original is
// untouched and the copy stays where it is.
[[nodiscard]] bool replaceWithDatabaseWorkingCopy(const QUrl &originalURL, const QUrl &copyURL,
                                                  KTError *error);

// Removes the copy at `copyURL` and the journal files SQLite may have left beside it.
void removeDatabaseWorkingCopy(const QUrl &copyURL);

}  // namespace ktfileops
