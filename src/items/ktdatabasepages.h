#pragma once

#include <functional>
#include <unordered_set>
#include <vector>

#include <QtGlobal>

class KTSQLiteDatabase;

// Where the rows of a catalog table lie, read from the table's b-tree in the file itself, so
// that reading past damaged pages knows which rowids each leaf page holds whatever SQLite's own
// seek makes of a damaged page. Only where rows are is read here; what they hold is read through
// SQLite. The file is read through the connection's own handle (ktsqlitemainfile.h), by the
// thread that uses the connection.
namespace ktitems {

// One leaf page of a table's b-tree.
struct KTTableLeaf {
    qint64 page = 0;
    // The rowid of each cell on the page whose key SQLite can reach, in the order the page
    // lists them: any values at all on a damaged page. A cell that holds no row at all (its
    // rowid can't be read, or its payload is empty, as in a zeroed cell: SQLite writes no row
    // without a record header) is left out; SQLite would answer its rowid with a row of NULLs.
    std::vector<qint64> rowIDs;
    // The cells the page lists, those left out included.
    qint64 cells = 0;
    // The page's rowids rise and lie within the bounds that the keys of the interior pages
    // above it give it, and those pages list their keys in rising order: SQLite's seek of any
    // of these rowids reaches this page, and its step from one goes to the next.
    bool ordered = false;
};

// Hands `visit` each leaf page of the table whose b-tree is rooted at page `rootPage` of the
// database of `database`, in the order of the interior pages' keys: every page that SQLite's
// seek of any rowid can reach, each once, whatever bytes the pages hold. `visit` answers false
// to end the walk. `unreadablePages`, when given, counts the pages of the tree that hold no
// cells to read (damaged past reading as a page of a table). False when the file can't be read as
// an SQLite file.
bool forEachTableLeaf(const KTSQLiteDatabase &database, qint64 rootPage,
                      const std::function<bool(const KTTableLeaf &)> &visit,
                      qint64 *unreadablePages = nullptr);

// Whether the list of free pages of the database of `database` is not what SQLite keeps: its
// pages lie outside the file or repeat, a page lists more than fits on it, the pages it holds
// are not as many as the file's header says, or it names a page in use (a page of a table's or
// an index's b-tree, an overflow page of their cells, or one SQLite keeps for itself). SQLite
// reads the list only to take a page from it, and hands such a page to the next write, which
// writes over what it holds; its damage shows nowhere else. Reads the list's trunk pages, and,
// when the list is not empty, the pages of the b-trees as well, from the file itself: of a file
// in WAL mode, only once checkpointLogIntoFile() answers true. Asks SQLite for the b-trees' roots.
bool freeListLooksDamaged(KTSQLiteDatabase &database);

// Writes: copies the frames of the WAL log of `database` into its file, as far as SQLite may
// copy them (a passive checkpoint: it waits for no one, and stops at the oldest snapshot another
// connection still reads). Answers whether the file's pages are now those SQLite reads, so that
// what is read of them here is what SQLite sees: always in a file kept with a rollback journal,
// and in a file in WAL mode once every frame of its log is copied into it. False when they could
// not all be copied, or SQLite can't tell. REQUIRES: the connection in no transaction.
bool checkpointLogIntoFile(KTSQLiteDatabase &database);

// The pages that the list of free pages of the database of `database` names, trunks and leaves,
// as far as it can be followed; empty when the file can't be read.
std::unordered_set<qint64> pagesOnFreeList(const KTSQLiteDatabase &database);

}  // namespace ktitems
