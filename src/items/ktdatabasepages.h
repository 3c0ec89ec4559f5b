#pragma once

#include <vector>

#include <QString>

// Where the leaf pages of a catalog table begin, read from the table's b-tree in the file itself,
// so that reading past damaged pages knows where each following page starts whatever the rowids
// are. Any thread; reads the file with a descriptor of its own.
namespace ktitems {

// The lowest rowid that each leaf page (or each subtree whose page can't be read) of the table
// whose b-tree is rooted at page `rootPage` of the SQLite file at `path` may hold, in ascending
// order: the lowest 64-bit value first, then one past each key that divides two children of an
// interior page. Empty when the file can't be read as an SQLite file. Only interior pages are
// trusted for keys: a damaged page adds the start of its own range, never one of a page beneath.
std::vector<qint64> tableLeafStarts(const QString &path, qint64 rootPage);

}  // namespace ktitems
