/*
 * Asks SQLite where a table's pages lie, then overwrites them through plain file access that
 * SQLite knows nothing of. The lookups open the database read-only and give an empty list or 0
 * when a query yields nothing. zeroMiddleLeaf joins the two halves: it picks a leaf from the list
 * and zeroes it.
 */
#include "support/catalogpages.h"

#include <QFile>
#include <QUrl>

#include "foundation/ktsqlitedatabase.h"

namespace catalogpages {

QList<Page> leafPages(const QString &path, const QString &name) {
    QList<Page> pages;
    const auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
    if (!database->openReadOnly(true)) return pages;
    // dbstat is a virtual table that exists only in SQLite builds that enable it.
    auto rows = database->executeQuery(
        QStringLiteral("SELECT pageno, ncell FROM dbstat WHERE name = ? AND pagetype = 'leaf' "
                       "ORDER BY path"),
        {name});
    while (rows && rows->next() == KTSQLResultSetStatus::Row)
        pages.append({rows->longLongForColumnIndex(0), rows->longLongForColumnIndex(1)});
    return pages;
}

qint64 rootPage(const QString &path, const QString &name) {
    const auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
    if (!database->openReadOnly(true)) return 0;
    auto rows = database->executeQuery(
        QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"), {name});
    if (!rows || rows->next() != KTSQLResultSetStatus::Row) return 0;
    return rows->longLongForColumnIndex(0);
}

bool zeroPage(const QString &path, qint64 page, qint64 pageSize) {
    QFile file(path);
    // Page 1 starts at byte 0, so page 3 of 4096 bytes starts at byte 8192. A page of 0,
    // rootPage's answer for no such table, is refused.
    return page > 0 && file.open(QIODevice::ReadWrite) && file.seek((page - 1) * pageSize) &&
           file.write(QByteArray(pageSize, '\0')) == pageSize;
}

qint64 zeroMiddleLeaf(const QString &path, const QString &name) {
    const QList<Page> pages = leafPages(path, name);
    // With three leaves or more the chosen one has a neighbour on both sides: index 1 of 3, index
    // 2 of 4. Its row count comes from the list read before the page is wiped.
    if (pages.size() < 3) return -1;
    const Page page = pages[pages.size() / 2];
    return zeroPage(path, page.number) ? page.rows : -1;
}

}  // namespace catalogpages
