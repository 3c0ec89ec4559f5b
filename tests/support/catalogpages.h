#pragma once

#include <QList>
#include <QString>

// Damage to a catalog's pages, for the tests of what survives it. The catalogs are SQLite files
// of 4096-byte pages; pages are numbered from 1, as SQLite numbers them.
namespace catalogpages {

inline constexpr qint64 kPageSize = 4096;

struct Page {
    qint64 number;
    qint64 rows;
};

// The leaf pages of the table or index `name` of the database at `path`, in the order of their
// keys (rowids), with the rows (cells) each holds; empty when they could not be read.
QList<Page> leafPages(const QString &path, const QString &name);
// The root page of the table or index `name`; 0 when there is none.
qint64 rootPage(const QString &path, const QString &name);
// Overwrites the page with zeros; false when it could not.
bool zeroPage(const QString &path, qint64 page, qint64 pageSize = kPageSize);
// Zeroes the leaf page in the middle of the table `name`; the rows it held, or -1.
qint64 zeroMiddleLeaf(const QString &path, const QString &name);

}  // namespace catalogpages
