#pragma once

#include <functional>
#include <vector>

#include <QString>

// Where the rows of a catalog table lie, read from the table's b-tree in the file itself, so
// that reading past damaged pages knows which rowids each leaf page holds whatever SQLite's own
// seek makes of a damaged page. Only where rows are is read here; what they hold is read through
// SQLite. Any thread; reads the file with a descriptor of its own.
namespace ktitems {

// One leaf page of a table's b-tree.
struct KTTableLeaf {
    qint64 page = 0;
    // The rowid of each cell on the page whose key SQLite can reach, in the order the page
    // lists them: any values at all on a damaged page.
    std::vector<qint64> rowIDs;
    // The page's rowids rise and lie within the bounds that the keys of the interior pages
    // above it give it, and those pages list their keys in rising order: SQLite's seek of any
    // of these rowids reaches this page, and its step from one goes to the next.
    bool ordered = false;
};

// Hands `visit` each leaf page of the table whose b-tree is rooted at page `rootPage` of the
// SQLite file at `path`, in the order of the interior pages' keys: every page that SQLite's
// seek of any rowid can reach, each once, whatever bytes the pages hold. `visit` answers false
// to end the walk. False when the file can't be read as an SQLite file.
bool forEachTableLeaf(const QString &path, qint64 rootPage,
                      const std::function<bool(const KTTableLeaf &)> &visit);

}  // namespace ktitems
