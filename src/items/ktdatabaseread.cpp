#include "items/ktdatabase.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <unordered_set>
#include <vector>

#include <QElapsedTimer>

#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitedatabase.h"
#include "items/ktcatalogformat.h"
#include "items/ktcatalogoneplace.h"
#include "items/ktcatalogplacement.h"
#include "items/ktdatabase_p.h"
#include "items/ktdatabasepages.h"
#include "items/ktfileinfo.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibraryinterface.h"
#include "items/ktlibrarymodel.h"
#include "items/ktrecordsofonephoto.h"
#include "platform/ktbookmark.h"
#include "platform/ktdispatch.h"
#include "platform/ktlogging.h"

// Reading the whole catalog into memory.

namespace {

// The path a bookmark resolves to; when nothing is there now, `*savedPath` gets the path the
// bookmark names, if it names one.
std::optional<QString> resolvedPath(const QByteArray &bookmark, QString *savedPath = nullptr) {
    if (bookmark.isEmpty()) return std::nullopt;
    KTError error;
    std::optional<QString> path = ktplatform::resolveBookmarkData(bookmark, nullptr, &error);
    if (!path && savedPath) {
        // A path that damage reached (bytes zeroed, or not UTF-8 any more) names nothing the
        // user would know.
        const QString saved = error.userInfo().value(kKTFilePathErrorKey).toString();
        if (!saved.contains(QChar(0)) && !saved.contains(QChar::ReplacementCharacter))
            *savedPath = saved;
    }
    return path;
}

// Gives a root folder its place: the path its bookmark resolves to, else, when nothing is there
// now, it is held under the path the bookmark names (`savedRootPaths`). The bookmark is kept in
// `rootBookmarks` for every later row of the folder.
void placeRoot(KTFolder &folder, const QByteArray &bookmark,
               std::map<qint64, QByteArray> &rootBookmarks,
               std::map<qint64, QString> &savedRootPaths) {
    if (!bookmark.isEmpty()) rootBookmarks[folder.folderID()] = bookmark;
    QString savedPath;
    if (const auto path = resolvedPath(bookmark, &savedPath)) {
        const QUrl url = QUrl::fromLocalFile(*path);
        folder.setSecurityScopedURL(url);
        folder.setFolderURL(url);
        folder.setFolderPath(*path);
    } else {
        savedRootPaths[folder.folderID()] = savedPath;
    }
}

// The folders whose parent row is gone and whose row still holds the bookmark of the root they
// were (a root adopted by a folder whose row a quit or a kill kept from being written): each is a
// root again, at the place its bookmark names, so its photos are listed rather than lost to the
// list. A folder with no bookmark has no place to be found at, and stays as it is.
KTFolderList rootsWhoseParentIsGone(const std::map<qint64, std::shared_ptr<KTFolder>> &folders,
                                    const std::map<qint64, QByteArray> &adoptedRootBookmarks,
                                    std::map<qint64, QByteArray> &rootBookmarks,
                                    std::map<qint64, QString> &savedRootPaths) {
    KTFolderList roots;
    for (const auto &[folderID, bookmark] : adoptedRootBookmarks) {
        const auto found = folders.find(folderID);
        if (found == folders.end()) continue;
        KTFolder &folder = *found->second;
        const std::optional<qint64> parentID = folder.parentFolderID();
        if (!parentID || folders.contains(*parentID)) continue;
        folder.setParentFolderID(std::nullopt);
        placeRoot(folder, bookmark, rootBookmarks, savedRootPaths);
        roots.append(found->second);
    }
    if (!roots.isEmpty())
        qCWarning(lcItems).noquote()
            << QStringLiteral("Read %1 folders whose parent folder is gone as root folders again")
                   .arg(roots.size());
    return roots;
}

std::shared_ptr<KTImage> fileFromRow(const KTSQLiteResultSet &row, KTCatalogTextPool &pool) {
    const std::optional<qint64> fileID = ktitems::catalogInteger(row, 0);
    if (!fileID) {
        qCWarning(lcItems) << "Invalid record in DHFile table.";
        return nullptr;
    }
    auto file = KTImage::imageWithID(*fileID);
    file->setFileName(ktitems::catalogText(row, 1).value_or(QString()));
    file->setFileType(ktitems::catalogText(row, 2, &pool).value_or(QString()));
    if (const auto size = ktitems::catalogInteger(row, 3)) file->setFileSize(quint64(*size));
    if (const auto label = ktitems::catalogInteger(row, 4)) file->setFileLabel(int(*label));
    file->setFileCreationDate(ktitems::catalogDate(row, 5).value_or(QDateTime()));
    file->setFileModificationDate(ktitems::catalogDate(row, 6).value_or(QDateTime()));
    file->setFileFlags(ktitems::catalogInteger(row, 7));
    file->setParentFolderID(ktitems::catalogInteger(row, 8));
    file->setParentLibraryID(ktitems::catalogInteger(row, 9));
    file->setParentLibraryItemID(ktitems::catalogInteger(row, 10));
    return file;
}

using RowReader = std::function<void(const KTSQLiteResultSet &)>;
// Whether a row holds what no catalog holds: an id that is never handed out, or none of what
// its record needs (see impossibleFile() and the others). A damaged cell reads so: a zeroed one
// as a row of rowid 0 whose columns are all NULL.
using RowCheck = std::function<bool(const KTSQLiteResultSet &)>;
using Dropped = std::function<bool()>;

// Rows that no catalog holds, by the columns of the whole-table queries (and of the row queries
// that take their columns). The catalog hands out the ids of files and folders from 1, names
// every file and folder after its path, and keeps a bookmark of every root folder; a library has
// at least its kind, its name or its bookmark. Values of another kind than the catalog writes
// are read as they always were.
bool noID(const KTSQLiteResultSet &row) { return ktitems::catalogInteger(row, 0).value_or(0) == 0; }

bool impossibleFile(const KTSQLiteResultSet &row) {
    return noID(row) || row.isNullForColumnIndex(1);
}

bool impossibleFileInfo(const KTSQLiteResultSet &row) { return noID(row); }

bool impossibleFolder(const KTSQLiteResultSet &row) {
    return noID(row) || row.isNullForColumnIndex(1) ||
           (row.isNullForColumnIndex(3) && row.isNullForColumnIndex(2));
}

bool impossibleLibrary(const KTSQLiteResultSet &row) {
    return row.isNullForColumnIndex(0) ||
           (row.isNullForColumnIndex(1) && row.isNullForColumnIndex(2) &&
            row.isNullForColumnIndex(3));
}

// The whole-table queries of the files, folders and libraries answer the id first, which is
// the table's rowid; that of the metadata has no rowid.
constexpr std::optional<int> kRowIDFirst = 0;

// How a table was read.
struct TableRead {
    // SQLite's answer when the whole-table query did not run to its end; null when it did.
    KTError failure;
    // The table was read past the damage that SQLite found, every row it holds tried.
    bool readPastDamage = false;
    // The read was dropped before its end.
    bool dropped = false;
};

// The rowid of `table`'s b-tree root page; 0 when it can't be read.
qint64 rootPageOf(KTSQLiteDatabase &database, const QString &table) {
    std::optional<KTSQLiteResultSet> rows = database.executeQuery(
        QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?"),
        {table});
    if (!rows) return 0;
    KTError error;
    qint64 rootPage = 0;
    if (rows->next(&error) == KTSQLResultSetStatus::Row) rootPage = rows->longLongForColumnIndex(0);
    rows->close();
    return rootPage;
}

// Reads the rows of a table that SQLite found damaged, leaf page by leaf page as the table's
// b-tree in the file lists them. SQLite's seek and step on a damaged page may land on a garbage
// cell far ahead or behind, so where the rows are is learnt from the pages themselves, and
// SQLite reads what each row holds: the rows of a page whose rowids lie in order as one range,
// each checked to be the one expected, and from the first that is not, and on any page out of
// order, each row by its own rowid. Each rowid is tried once, in the order of the pages, so the
// read is bounded by the cells of the table's pages whatever they hold; a row is left out only
// when SQLite could not read it by itself. Every row that a read by rowid gives is read.
void readPastDamage(KTSQLiteDatabase &database, const QString &table,
                    const KTCatalogRowQueries &queries, const RowReader &readRow,
                    const RowCheck &impossible, const Dropped &isDropped, TableRead *outcome) {
    // Asked once more at most after it said so.
    bool droppedSeen = false;
    const auto dropped = [&] { return droppedSeen || (droppedSeen = isDropped()); };
    KTError error;
    const qint64 rootPage = rootPageOf(database, table);
    const auto atRow = database.prepareStatement(queries.atRow, &error);
    const auto inRange = atRow ? database.prepareStatement(queries.inRange, &error) : nullptr;
    if (rootPage <= 0 || !inRange) {
        qCWarning(lcItems).noquote()
            << QStringLiteral("Rows of %1 past the damage SQLite finds are lost: %2")
                   .arg(table, rootPage <= 0 ? QStringLiteral("no root page")
                                             : ktitems::describeError(error));
        return;
    }
    std::unordered_set<qint64> tried;
    qint64 read = 0;
    // The cells of the pages walked: each is a row read, or one left out. Those of a page
    // damaged past reading are not known: such pages are counted.
    qint64 cells = 0;
    qint64 unreadablePages = 0;
    bool stopped = false;
    // Reads the row of `rowID` by itself; false when the read must end.
    const auto readAlone = [&](qint64 rowID) {
        if (!tried.insert(rowID).second) return true;
        atRow->bindParameters({rowID});
        KTSQLiteResultSet rows = atRow->executeQuery();
        KTError rowError;
        const KTSQLResultSetStatus status = rows.next(&rowError);
        if (status == KTSQLResultSetStatus::Row && !impossible(rows)) {
            readRow(rows);
            ++read;
        }
        rows.close();
        if (status != KTSQLResultSetStatus::Error) return true;
        if (KTSQLDatabaseLibrary::isDamagedDatabaseError(rowError)) return true;
        // The disk, or another program, and not the file: what is left may well be whole.
        qCWarning(lcItems) << "Couldn't read the catalog:" << rowError;
        stopped = true;
        return false;
    };
    const bool walked = ktitems::forEachTableLeaf(
        database, rootPage,
        [&](const ktitems::KTTableLeaf &leaf) {
            const std::vector<qint64> &rowIDs = leaf.rowIDs;
            cells += leaf.cells;
            size_t next = 0;
            if (leaf.ordered && !rowIDs.empty()) {
                inRange->bindParameters({rowIDs.front(), rowIDs.back()});
                KTSQLiteResultSet rows = inRange->executeQuery();
                const int rowIDColumn = rows.numberOfColumns() - 1;
                // A failed step is not logged: its row is read again by itself.
                KTError stepError;
                // Stops before a step past the page's last row, which may be damaged, and at a
                // row that no catalog holds, which the seek of its rowid alone may still find.
                while (next < rowIDs.size() && !dropped() &&
                       rows.next(&stepError) == KTSQLResultSetStatus::Row &&
                       rows.longLongForColumnIndex(rowIDColumn) == rowIDs[next] &&
                       !impossible(rows)) {
                    // A rowid that an earlier page held too was read there, or left out.
                    if (tried.insert(rowIDs[next]).second) {
                        readRow(rows);
                        ++read;
                    }
                    ++next;
                }
                rows.close();
            }
            std::vector<qint64> rest(rowIDs.begin() + std::ptrdiff_t(next), rowIDs.end());
            if (!leaf.ordered) {
                std::ranges::sort(rest);
                rest.erase(std::unique(rest.begin(), rest.end()), rest.end());
            }
            for (const qint64 rowID : rest) {
                if (dropped() || !readAlone(rowID)) return false;
            }
            return !dropped();
        },
        &unreadablePages);
    if (dropped()) {
        outcome->dropped = true;
        return;
    }
    if (!walked) {
        qCWarning(lcItems).noquote()
            << QStringLiteral(
                   "Rows of %1 past the damage SQLite finds are lost: the file's pages "
                   "can't be read")
                   .arg(table);
        return;
    }
    outcome->readPastDamage = !stopped;
    // One line for the whole table, however many rows were left out: the cells that SQLite
    // could not read, whose rowid it answered with no row, another row or one that no catalog
    // holds, and those that repeat a rowid read already.
    qCWarning(lcItems).noquote()
        << QStringLiteral(
               "Read %1 rows of %2 past the damage SQLite finds; %3 of the %4 cells on its "
               "pages are left out, and the rows of %5 pages that can't be read as its pages")
               .arg(read)
               .arg(table)
               .arg(std::max<qint64>(cells - read, 0))
               .arg(cells)
               .arg(unreadablePages);
}

// Whether SQLite's check of the b-tree of `table` (and its indexes) finds damage.
bool checkFindsDamage(KTSQLiteDatabase &database, const QString &table) {
    KTError error;
    std::optional<KTSQLiteResultSet> rows =
        database.executeQuery(QStringLiteral("PRAGMA quick_check(%1)").arg(table), {}, &error);
    if (!rows) return KTSQLDatabaseLibrary::isDamagedDatabaseError(error);
    bool damaged = false;
    KTSQLResultSetStatus status;
    while ((status = rows->next(&error)) == KTSQLResultSetStatus::Row)
        damaged = damaged || rows->stringForColumnIndex(0) != QLatin1String("ok");
    rows->close();
    return damaged || (status == KTSQLResultSetStatus::Error &&
                       KTSQLDatabaseLibrary::isDamagedDatabaseError(error));
}

// Runs a whole-table query, handing each row to `readRow`, and answers how it went. A table
// that SQLite finds damaged is read again past the damage (after `restart`, which drops the
// rows read): the rows a failed scan gave before its failure may be garbage cells of the
// damaged page. So is one whose rowids (in the column `rowIDColumn`, where the query has one)
// do not rise: SQLite's scan hands out the cells of a damaged page as they stand, zeroed ones
// as rows of rowid 0, without a word. A zeroed cell that leads its page, the table's first,
// keeps the order: a row that no catalog holds (`impossible`) is damage too, wherever it
// stands, once SQLite's check of the table finds damage. Where it finds none, the row is one
// that another program wrote, and is read as the catalog's rows are.
TableRead readTable(KTSQLiteDatabase &database, const QString &table, const QString &query,
                    std::optional<int> rowIDColumn, const KTCatalogRowQueries &rowQueries,
                    const RowReader &readRow, const RowCheck &impossible,
                    const std::function<void()> &restart, const Dropped &dropped) {
    TableRead outcome;
    if (dropped()) {
        outcome.dropped = true;
        return outcome;
    }
    KTError error;
    std::optional<KTSQLiteResultSet> rows = database.executeQuery(query, {}, &error);
    KTSQLResultSetStatus status = KTSQLResultSetStatus::Error;
    if (rows) {
        std::optional<qint64> lastRowID;
        bool checked = false;
        bool checkedDamage = false;
        while ((status = rows->next(&error)) == KTSQLResultSetStatus::Row) {
            if (dropped()) {
                outcome.dropped = true;
                return outcome;
            }
            if (rowIDColumn) {
                const qint64 rowID = rows->longLongForColumnIndex(*rowIDColumn);
                if (lastRowID && rowID <= *lastRowID) {
                    error = KTSQLDatabaseLibrary::damagedDatabaseError(
                        QStringLiteral("Rows of %1 out of rowid order").arg(table), query);
                    status = KTSQLResultSetStatus::Error;
                    break;
                }
                lastRowID = rowID;
            }
            if (impossible(*rows)) {
                // Asked once: the check reads the whole table.
                if (!checked) {
                    checked = true;
                    checkedDamage = checkFindsDamage(database, table);
                }
                if (checkedDamage) {
                    error = KTSQLDatabaseLibrary::damagedDatabaseError(
                        QStringLiteral("A row of %1 that no catalog holds").arg(table), query);
                    status = KTSQLResultSetStatus::Error;
                    break;
                }
            }
            readRow(*rows);
        }
        rows->close();
    }
    if (status == KTSQLResultSetStatus::Done) return outcome;
    qCWarning(lcItems) << "Couldn't read the catalog:" << error;
    outcome.failure = error;
    if (rows && KTSQLDatabaseLibrary::isDamagedDatabaseError(error)) {
        restart();
        readPastDamage(database, table, rowQueries, readRow, impossible, dropped, &outcome);
    }
    return outcome;
}

// The path of the entry `name` in the folder at the absolute `folderPath`, as QDir::filePath
// would give it; joined by hand because a QDir for each of a catalog's files is a large part of
// reading it.
QString childPath(const QString &folderPath, const QString &name) {
    const qsizetype end = folderPath.size() > 1 && folderPath.endsWith(QLatin1Char('/'))
                              ? folderPath.size() - 1
                              : folderPath.size();
    if (end == 1 && folderPath.front() == QLatin1Char('/'))
        return QLatin1Char('/') + name;  // the root folder
    QString path;
    path.reserve(end + 1 + name.size());
    path.append(QStringView(folderPath).first(end)).append(QLatin1Char('/')).append(name);
    return path;
}

}  // namespace

void ktitems::buildURLsInFolder(const KTFolder &folder) {
    const QString folderPath = folder.folderPath();
    for (const auto &file : folder.allFiles()) {
        const QString name = file->fileName();
        if (name.isEmpty() || folderPath.isEmpty()) continue;
        file->setFilePath(childPath(folderPath, name));
    }
    for (const auto &child : folder.allFolders()) {
        const QString name = child->folderName();
        if (!name.isEmpty() && !folderPath.isEmpty()) {
            const QString path = childPath(folderPath, name);
            child->setFolderURL(QUrl::fromLocalFile(path));
            child->setFolderPath(path);
        }
        buildURLsInFolder(*child);
    }
}

void KTDatabase::setReadDropped(std::function<bool()> dropped) {
    std::scoped_lock lock(m_mutex);
    std::scoped_lock connection(m_connectionMutex);
    m_readDropped = std::move(dropped);
}

void KTDatabase::setBusyWaitStopped(std::function<bool()> stopped) {
    std::scoped_lock lock(m_mutex);
    std::scoped_lock connection(m_connectionMutex);
    m_busyWaitStopped = std::move(stopped);
}

void KTDatabase::setLockBeforeWriting(std::function<bool()> lockFirst) {
    std::scoped_lock lock(m_mutex);
    std::scoped_lock connection(m_connectionMutex);
    m_lockBeforeWriting = std::move(lockFirst);
}

bool KTDatabase::busyWaitStopped() const {
    // A dropped read does not wait for a catalog that another program holds either.
    return (m_readDropped && m_readDropped()) || (m_busyWaitStopped && m_busyWaitStopped());
}

void KTDatabase::ensureRead() {
    if (!m_files || !m_folders || !m_libraries) readDatabase();
}

void KTDatabase::readDatabase() {
    // A read after the drop reads nothing (the one it dropped has said so).
    if (m_readDropped && m_readDropped()) return;
    QElapsedTimer timer;
    timer.start();
    std::map<qint64, std::shared_ptr<KTImage>> files;
    std::map<qint64, std::shared_ptr<KTFileInfo>> infos;
    KTCatalogTextPool pool;
    std::map<qint64, std::shared_ptr<KTFolder>> folders;
    std::map<qint64, std::shared_ptr<KTLibraryInterface>> libraries;
    std::map<qint64, QString> libraryNames;
    std::map<qint64, QString> savedRootPaths;
    std::map<qint64, QByteArray> rootBookmarks;
    // The bookmarks that rows with a parent still hold: such a folder was a root once.
    std::map<qint64, QByteArray> adoptedRootBookmarks;
    KTFolderList rootsAgain;
    std::map<qint64, QByteArray> libraryBookmarks;
    std::map<qint64, QString> savedLibraryPaths;
    KTCatalogPlacement placement;
    const auto model = ktitems::libraryModel();
    // How each table was read (the files and their metadata are read at once).
    TableRead filesRead, infosRead, foldersRead, librariesRead;
    bool damaged = false;
    const Dropped dropped = m_readDropped ? m_readDropped : Dropped([] { return false; });
    {
        std::scoped_lock connection(m_connectionMutex);
        if (m_database->goodConnection()) {
            auto readFiles = [&] {
                filesRead = readTable(
                    *m_database, QStringLiteral("DHFile"), kKTCatalogSelectFiles, kRowIDFirst,
                    kKTCatalogFileRows,
                    [&](const KTSQLiteResultSet &row) {
                        if (auto file = fileFromRow(row, pool)) {
                            if (file->fileID() > m_lastFileID) m_lastFileID = file->fileID();
                            files[file->fileID()] = std::move(file);
                        }
                    },
                    impossibleFile, [&] { files.clear(); }, dropped);
            };
            KTCatalogTextPool infoPool;
            qint64 lastInfoID = 0;
            auto readInfos = [&](KTSQLiteDatabase &connection) {
                infos.clear();
                infosRead = readTable(
                    connection, QStringLiteral("DHFileInfo"), kKTCatalogSelectFileInfos,
                    std::nullopt, kKTCatalogFileInfoRows,
                    [&](const KTSQLiteResultSet &row) {
                        if (std::optional<KTFileInfo> info =
                                ktitems::fileInfoFromRow(row, &infoPool)) {
                            const qint64 fileID = info->fileID();
                            lastInfoID = std::max(lastInfoID, fileID);
                            infos.insert_or_assign(fileID,
                                                   std::make_shared<KTFileInfo>(std::move(*info)));
                        }
                    },
                    impossibleFileInfo, [&] { infos.clear(); }, dropped);
            };
            // Turning the rows of the files and of their metadata into records is most of the
            // wait at launch, so the two tables are read at once, the metadata on a second
            // connection of its own. Without one, or when reading on it fails, the metadata is
            // read on this connection after the files: a file must never be left with empty
            // metadata that the next save would write back.
            const auto infoConnection = KTSQLiteDatabase::databaseWithURL(m_databaseURL);
            // Used by one worker, then closed.
            infoConnection->setAccessSerializedByOwner(true);
            infoConnection->setBusyWaitStopped([this] { return busyWaitStopped(); });
            KTError openError;
            bool infosReadWhole = false;
            if (infoConnection->openReadOnly(true, &openError)) {
                ktplatform::dispatchApply(2, [&](size_t part) {
                    if (part == 0) {
                        readFiles();
                    } else {
                        readInfos(*infoConnection);
                        infosReadWhole = infosRead.failure.isNull() && !infosRead.dropped;
                    }
                });
                infoConnection->close();
            } else {
                readFiles();
            }
            // A damaged table reads the same on any connection.
            if (!infosReadWhole && !KTSQLDatabaseLibrary::isDamagedDatabaseError(infosRead.failure))
                readInfos(*m_database);
            m_lastFileID = std::max(m_lastFileID, lastInfoID);
            foldersRead = readTable(
                *m_database, QStringLiteral("DHFolder"), kKTCatalogSelectFolders, kRowIDFirst,
                kKTCatalogFolderRows,
                [&](const KTSQLiteResultSet &row) {
                    const std::optional<qint64> folderID = ktitems::catalogInteger(row, 0);
                    if (!folderID) {
                        qCWarning(lcItems) << "Invalid record in DHFolder table";
                        return;
                    }
                    auto folder = KTFolder::folderWithID(*folderID);
                    folder->setFolderName(ktitems::catalogText(row, 1).value_or(QString()));
                    const std::optional<qint64> parentID = ktitems::catalogInteger(row, 3);
                    folder->setParentFolderID(parentID);
                    if (!parentID) {
                        placeRoot(*folder, ktitems::catalogBookmark(row, 2), rootBookmarks,
                                  savedRootPaths);
                    } else if (QByteArray bookmark = ktitems::catalogBookmark(row, 2);
                               !bookmark.isEmpty()) {
                        adoptedRootBookmarks[*folderID] = std::move(bookmark);
                    }
                    if (*folderID > m_lastFolderID) m_lastFolderID = *folderID;
                    folders[*folderID] = std::move(folder);
                },
                impossibleFolder,
                [&] {
                    folders.clear();
                    rootBookmarks.clear();
                    adoptedRootBookmarks.clear();
                },
                dropped);
            rootsAgain = rootsWhoseParentIsGone(folders, adoptedRootBookmarks, rootBookmarks,
                                                savedRootPaths);
            bool loggedMissingModel = false;
            librariesRead = readTable(
                *m_database, QStringLiteral("DHLibrary"), kKTCatalogSelectLibraries, kRowIDFirst,
                kKTCatalogLibraryRows,
                [&](const KTSQLiteResultSet &row) {
                    const std::optional<qint64> libraryID = ktitems::catalogInteger(row, 0);
                    if (!libraryID) {
                        qCWarning(lcItems) << "Invalid record in DHLibrary table";
                        return;
                    }
                    if (*libraryID > m_lastLibraryID) m_lastLibraryID = *libraryID;
                    const QString name = ktitems::catalogText(row, 2).value_or(QString());
                    QByteArray bookmark = ktitems::catalogBookmark(row, 3);
                    // One that can't be found is named by where it was, as a root folder is:
                    // two disks may each hold an "iPhoto Library".
                    QString savedPath;
                    const std::optional<QString> path = resolvedPath(bookmark, &savedPath);
                    libraryNames[*libraryID] = path || savedPath.isEmpty() ? name : savedPath;
                    if (!bookmark.isEmpty()) libraryBookmarks[*libraryID] = std::move(bookmark);
                    if (!model) {
                        if (!loggedMissingModel)
                            qCWarning(lcItems) << "No library model is installed: the catalog's "
                                                  "libraries are left unread";
                        loggedMissingModel = true;
                        return;
                    }
                    auto library = model->makeLibrary(*libraryID);
                    if (!library) return;
                    library->setLibraryType(ktitems::catalogInteger(row, 1));
                    library->setLibraryName(name);
                    if (path) {
                        library->setSecurityScopedURL(QUrl::fromLocalFile(*path));
                        library->setLibraryPath(*path);
                    } else {
                        savedLibraryPaths[*libraryID] = savedPath;
                    }
                    libraries[*libraryID] = std::move(library);
                },
                impossibleLibrary,
                [&] {
                    libraries.clear();
                    libraryBookmarks.clear();
                },
                dropped);
            const std::array tables{&filesRead, &infosRead, &foldersRead, &librariesRead};
            // What a dropped read read goes nowhere: the catalog stays as it is.
            if (std::ranges::any_of(tables, [](const TableRead *read) { return read->dropped; })) {
                qCInfo(lcItems) << "The catalog's read was dropped; the catalog is left as it is";
                return;
            }
            // SQLite's answer that the file is damaged is the one proof that it is: what was read
            // goes into a new catalog, so that the next save has a file that takes it. Any other
            // failure (the file busy, a failing disk) says nothing about the file, nor does it
            // when it cut the read past the damage short: the rows not read may well be whole,
            // and the catalog stays as it is.
            damaged = std::ranges::any_of(
                          tables,
                          [](const TableRead *read) {
                              return KTSQLDatabaseLibrary::isDamagedDatabaseError(read->failure);
                          }) &&
                      std::ranges::all_of(tables, [](const TableRead *read) {
                          return !KTSQLDatabaseLibrary::isDamagedDatabaseError(read->failure) ||
                                 read->readPastDamage;
                      });
            // Before the mend below, which writes the rows again.
            m_rootBookmarks = std::move(rootBookmarks);
            m_libraryBookmarks = std::move(libraryBookmarks);
            placement =
                ktitems::placeCatalogRows(files, folders, libraries, libraryNames, savedRootPaths);
            // What a clear that could not be written yet removes is not in the list.
            for (const Clear clear : m_pendingClears)
                eraseCleared(
                    clear, folders, [](const auto &folder) -> const KTFolder & { return *folder; },
                    libraries, placement, files, infos);
        }
    }
    // Never shown, and never written into another catalog: what a save or a mend writes is
    // what the list can show, and what it holds for later.
    if (!placement.strayFileIDs.empty()) {
        for (const qint64 fileID : placement.strayFileIDs) {
            files.erase(fileID);
            infos.erase(fileID);
        }
        qCWarning(lcItems).noquote()
            << QStringLiteral("Left out %1 files that no folder or library of the catalog holds")
                   .arg(placement.strayFileIDs.size());
    }
    if (placement.heldFiles() > 0)
        qCWarning(lcItems).noquote()
            << QStringLiteral(
                   "%1 files are not listed: their folder or library can't be found (%2)")
                   .arg(placement.heldFiles())
                   .arg(ktitems::unplacedPlacesText(placement.unplaced));

    // Each folder takes its files in one batch, in the order of their identifiers.
    std::map<KTFolder *, QList<std::shared_ptr<KTFile>>> filesOfFolder;
    for (const auto &[fileID, file] : files) {
        if (const auto folderID = file->parentFolderID()) {
            const auto found = folders.find(*folderID);
            if (found != folders.end()) filesOfFolder[found->second.get()].append(file);
        }
        if (const auto libraryID = file->parentLibraryID()) {
            const auto found = libraries.find(*libraryID);
            if (found != libraries.end()) found->second->addFile(file);
        }
        // A file without a metadata row keeps the empty record of its id that it was made with.
        const auto info = infos.find(fileID);
        if (info != infos.end()) file->setFileInfo(std::move(info->second));
    }
    for (const auto &[folder, folderFiles] : filesOfFolder) folder->addFilesFromArray(folderFiles);
    for (const auto &[folderID, folder] : folders) {
        if (const auto parentID = folder->parentFolderID()) {
            const auto parent = folders.find(*parentID);
            if (parent != folders.end()) parent->second->addFolder(folder);
        }
    }
    KTFolderList roots;
    for (const auto &[folderID, folder] : folders) {
        if (folder->parentFolderID()) continue;
        ktitems::buildURLsInFolder(*folder);
        roots.append(folder);
    }
    // A catalog of an earlier build may hold one place twice, or a plain record beside a
    // library's record of one file: read, it has one record of each photo, carrying the choices
    // of the others, whose rows go.
    KTCatalogMerge merge = ktitems::mergeRootsOfOnePlace(roots);
    KTLibraryList libraryList;
    for (const auto &[libraryID, library] : libraries) libraryList.append(library);
    merge.append(ktitems::mergeLibrariesOfOnePlace(libraryList));
    merge.append(ktitems::pairPlainAndLibraryRecords(roots));
    if (!merge.isEmpty()) {
        ktitems::eraseDropped(merge, folders, libraries, files);
        qCWarning(lcItems).noquote()
            << QStringLiteral(
                   "Merged %1 folders and %2 libraries that a place had twice; left out %3 "
                   "records of photos listed once already")
                   .arg(merge.droppedFolders.size())
                   .arg(merge.droppedLibraries.size())
                   .arg(merge.droppedFiles.size());
    }

    qCInfo(lcItems).noquote() << QStringLiteral("Read database in %1 seconds")
                                     .arg(ktitems::secondsSince(timer), 0, 'f', 4);
    // A list of free pages that names a page in use would hand it to the next write, over the
    // rows it holds: when it can't be rebuilt in place, the catalog is replaced as a damaged one
    // is, before any write.
    if (!damaged && !dropped()) damaged = !rebuildFreeListFoundDamaged();
    // Replaced at once rather than at the next change: a crash before then would leave the list
    // to the damaged file. A catalog that can't be written is left as it is.
    if (damaged) {
        std::scoped_lock connection(m_connectionMutex);
        if (m_statements) {
            KTError failure;
            bool mendDropped = false;
            m_movedAsidePathWhenRead =
                replaceDamagedCatalog(files, folders, libraries, &failure, dropped, &mendDropped);
            // Dropped as the read is: what was read goes nowhere, and the damaged catalog is read
            // and mended at the next start, as after a kill.
            if (mendDropped) return;
            m_replacementPending = m_movedAsidePathWhenRead.isEmpty();
            if (m_replacementPending) m_replaceFailureWhenRead = failure;
        }
    }
    m_files = std::move(files);
    m_folders = std::move(folders);
    m_libraries = std::move(libraries);
    if (!merge.isEmpty()) queueMergedRows(merge);
    if (!rootsAgain.isEmpty()) {
        // Their rows name a parent no more, as the list has them.
        std::scoped_lock lock(m_mutex);
        if (m_statements) queueRows(RowWrite::Update, rootsAgain);
    }
    std::scoped_lock held(m_placementMutex);
    m_placement = std::move(placement);
    m_heldRootPaths = std::move(savedRootPaths);
    m_heldLibraryPaths = std::move(savedLibraryPaths);
}
