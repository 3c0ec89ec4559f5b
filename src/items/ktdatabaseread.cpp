#include "items/ktdatabase.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

#include <QElapsedTimer>

#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitedatabase.h"
#include "items/ktcatalogformat.h"
#include "items/ktdatabase_p.h"
#include "items/ktdatabasepages.h"
#include "items/ktfileinfo.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibraryinterface.h"
#include "items/ktlibrarymodel.h"
#include "platform/ktbookmark.h"
#include "platform/ktdispatch.h"
#include "platform/ktlogging.h"

// Reading the whole catalog into memory.

namespace {

std::optional<QString> resolvedPath(const QByteArray &bookmark) {
    if (bookmark.isEmpty()) return std::nullopt;
    return ktplatform::resolveBookmarkData(bookmark);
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

// Steps through the rows of `query` bound with `values`, handing each to `readRow`: Done at the
// end, Error when the query did not compile (`compiled` false) or a step failed. With `lastRowID`
// given, the rowid in the query's last column of each row read is kept there.
KTSQLResultSetStatus readRows(KTSQLiteDatabase &database, const QString &query,
                              const QVariantList &values, const RowReader &readRow, KTError *error,
                              bool *compiled = nullptr,
                              std::optional<qint64> *lastRowID = nullptr) {
    std::optional<KTSQLiteResultSet> rows = database.executeQuery(query, values, error);
    if (compiled) *compiled = rows.has_value();
    if (!rows) return KTSQLResultSetStatus::Error;
    const int rowIDColumn = rows->numberOfColumns() - 1;
    KTSQLResultSetStatus status;
    while ((status = rows->next(error)) == KTSQLResultSetStatus::Row) {
        readRow(*rows);
        if (lastRowID) *lastRowID = rows->longLongForColumnIndex(rowIDColumn);
    }
    rows->close();
    return status;
}

// The first rowid of `table` from `rowID` on whose cell SQLite reaches, without reading the row's
// columns: found, a row on a sound page whose own columns could not be read; nothing, the page
// after the last row read is damaged (or the table ends).
std::optional<qint64> nextRowIDFrom(KTSQLiteDatabase &database, const QString &table,
                                    qint64 rowID) {
    std::optional<KTSQLiteResultSet> rows = database.executeQuery(
        QStringLiteral("SELECT rowid FROM %1 WHERE rowid >= ? ORDER BY rowid LIMIT 1").arg(table),
        {rowID});
    if (!rows) return std::nullopt;
    KTError error;
    std::optional<qint64> next;
    if (rows->next(&error) == KTSQLResultSetStatus::Row) next = rows->longLongForColumnIndex(0);
    rows->close();
    return next;
}

// Where each leaf page of `table` begins, from its b-tree in the catalog file; empty when the
// file could not be read so.
std::vector<qint64> leafStartsOf(KTSQLiteDatabase &database, const QString &table) {
    std::optional<KTSQLiteResultSet> rows = database.executeQuery(
        QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?"),
        {table});
    if (!rows) return {};
    KTError error;
    qint64 rootPage = 0;
    if (rows->next(&error) == KTSQLResultSetStatus::Row) rootPage = rows->longLongForColumnIndex(0);
    rows->close();
    if (rootPage <= 0) return {};
    return ktitems::tableLeafStarts(database.path(), rootPage);
}

// Reads the rows of a table that SQLite found damaged by rowid, from the first on, stepping past
// each damaged page, so that every row SQLite can still read is read. Damage may lie anywhere,
// in several places and around sound pages, so where reading goes on is never guessed from the
// rowids: a failed read goes on with the next row of the same page when SQLite reaches its cell
// (only that row's columns are damaged), and otherwise at the start of the next leaf page, as
// the table's interior pages tell it.
void readPastDamage(KTSQLiteDatabase &database, const QString &table, const QString &fromRowQuery,
                    const RowReader &readRow) {
    constexpr qint64 kLast = std::numeric_limits<qint64>::max();
    std::optional<std::vector<qint64>> leafStarts;
    qint64 from = std::numeric_limits<qint64>::min();
    for (;;) {
        KTError error;
        bool compiled = false;
        std::optional<qint64> lastRowID;
        const KTSQLResultSetStatus status =
            readRows(database, fromRowQuery, {from}, readRow, &error, &compiled, &lastRowID);
        if (status != KTSQLResultSetStatus::Error) return;
        if (!compiled || !KTSQLDatabaseLibrary::isDamagedDatabaseError(error)) {
            qCWarning(lcItems) << "Couldn't read the catalog:" << error;
            return;
        }
        // Every row before `unread` is read, or lies where SQLite could not read it.
        if (lastRowID == kLast) return;
        const qint64 unread = lastRowID ? *lastRowID + 1 : from;
        std::optional<qint64> next;
        if (const std::optional<qint64> unreadable = nextRowIDFrom(database, table, unread)) {
            if (*unreadable == kLast) return;
            next = *unreadable + 1;
        } else {
            if (!leafStarts) leafStarts = leafStartsOf(database, table);
            const auto found = std::upper_bound(leafStarts->begin(), leafStarts->end(), unread);
            if (found != leafStarts->end()) next = *found;
        }
        if (!next) {
            qCWarning(lcItems).noquote()
                << QStringLiteral("Rows of %1 from rowid %2 on that SQLite finds damaged are lost")
                       .arg(table)
                       .arg(unread);
            return;
        }
        qCWarning(lcItems).noquote()
            << QStringLiteral(
                   "Rows of %1 that SQLite finds damaged are skipped; reading goes on "
                   "from rowid %2")
                   .arg(table)
                   .arg(*next);
        from = *next;
    }
}

// Runs a whole-table query, handing each row to `readRow`; false when it failed to compile or
// to step, with the reason in `failure`. A table that SQLite finds damaged is read on past the
// damage with `fromRowQuery`: the rows read before are read again, which the readers take as
// they come.
bool readTable(KTSQLiteDatabase &database, const QString &table, const QString &query,
               const QString &fromRowQuery, const RowReader &readRow, KTError *failure = nullptr) {
    KTError error;
    if (readRows(database, query, {}, readRow, &error) == KTSQLResultSetStatus::Done) return true;
    qCWarning(lcItems) << "Couldn't read the catalog:" << error;
    if (failure) *failure = error;
    if (KTSQLDatabaseLibrary::isDamagedDatabaseError(error))
        readPastDamage(database, table, fromRowQuery, readRow);
    return false;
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

void buildURLsInFolder(const KTFolder &folder) {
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

}  // namespace

void KTDatabase::ensureRead() {
    if (!m_files || !m_folders || !m_libraries) readDatabase();
}

void KTDatabase::readDatabase() {
    QElapsedTimer timer;
    timer.start();
    std::map<qint64, std::shared_ptr<KTImage>> files;
    std::map<qint64, std::shared_ptr<KTFileInfo>> infos;
    KTCatalogTextPool pool;
    std::map<qint64, std::shared_ptr<KTFolder>> folders;
    std::map<qint64, std::shared_ptr<KTLibraryInterface>> libraries;
    const auto model = ktitems::libraryModel();
    // SQLite's answer to a table it could not read to its end, one per table (the files and
    // their metadata are read at once).
    KTError filesFailure, infosFailure, foldersFailure, librariesFailure;
    bool damaged = false;
    {
        std::scoped_lock connection(m_connectionMutex);
        if (m_database->goodConnection()) {
            auto readFiles = [&] {
                readTable(
                    *m_database, QStringLiteral("DHFile"), kKTCatalogSelectFiles,
                    kKTCatalogSelectFilesFromRow,
                    [&](const KTSQLiteResultSet &row) {
                        if (auto file = fileFromRow(row, pool)) {
                            if (file->fileID() > m_lastFileID) m_lastFileID = file->fileID();
                            files[file->fileID()] = std::move(file);
                        }
                    },
                    &filesFailure);
            };
            KTCatalogTextPool infoPool;
            qint64 lastInfoID = 0;
            auto readInfos = [&](KTSQLiteDatabase &connection) {
                infos.clear();
                infosFailure = KTError();
                return readTable(
                    connection, QStringLiteral("DHFileInfo"), kKTCatalogSelectFileInfos,
                    kKTCatalogSelectFileInfosFromRow,
                    [&](const KTSQLiteResultSet &row) {
                        if (std::optional<KTFileInfo> info =
                                ktitems::fileInfoFromRow(row, &infoPool)) {
                            const qint64 fileID = info->fileID();
                            lastInfoID = std::max(lastInfoID, fileID);
                            infos.insert_or_assign(fileID,
                                                   std::make_shared<KTFileInfo>(std::move(*info)));
                        }
                    },
                    &infosFailure);
            };
            // Turning the rows of the files and of their metadata into records is most of the
            // wait at launch, so the two tables are read at once, the metadata on a second
            // connection of its own. Without one, or when reading on it fails, the metadata is
            // read on this connection after the files: a file must never be left with empty
            // metadata that the next save would write back.
            const auto infoConnection = KTSQLiteDatabase::databaseWithURL(m_databaseURL);
            // Used by one worker, then closed.
            infoConnection->setAccessSerializedByOwner(true);
            KTError openError;
            bool infosRead = false;
            if (infoConnection->openReadOnly(true, &openError)) {
                ktplatform::dispatchApply(2, [&](size_t part) {
                    if (part == 0)
                        readFiles();
                    else
                        infosRead = readInfos(*infoConnection);
                });
                infoConnection->close();
            } else {
                readFiles();
            }
            // A damaged table reads the same on any connection.
            if (!infosRead && !KTSQLDatabaseLibrary::isDamagedDatabaseError(infosFailure))
                readInfos(*m_database);
            m_lastFileID = std::max(m_lastFileID, lastInfoID);
            readTable(
                *m_database, QStringLiteral("DHFolder"), kKTCatalogSelectFolders,
                kKTCatalogSelectFoldersFromRow,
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
                        if (const auto path = resolvedPath(ktitems::catalogBookmark(row, 2))) {
                            const QUrl url = QUrl::fromLocalFile(*path);
                            folder->setSecurityScopedURL(url);
                            folder->setFolderURL(url);
                            folder->setFolderPath(*path);
                        }
                    }
                    if (*folderID > m_lastFolderID) m_lastFolderID = *folderID;
                    folders[*folderID] = std::move(folder);
                },
                &foldersFailure);
            bool loggedMissingModel = false;
            readTable(
                *m_database, QStringLiteral("DHLibrary"), kKTCatalogSelectLibraries,
                kKTCatalogSelectLibrariesFromRow,
                [&](const KTSQLiteResultSet &row) {
                    const std::optional<qint64> libraryID = ktitems::catalogInteger(row, 0);
                    if (!libraryID) {
                        qCWarning(lcItems) << "Invalid record in DHLibrary table";
                        return;
                    }
                    if (*libraryID > m_lastLibraryID) m_lastLibraryID = *libraryID;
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
                    library->setLibraryName(ktitems::catalogText(row, 2).value_or(QString()));
                    if (const auto path = resolvedPath(ktitems::catalogBookmark(row, 3))) {
                        library->setSecurityScopedURL(QUrl::fromLocalFile(*path));
                        library->setLibraryPath(*path);
                    }
                    libraries[*libraryID] = std::move(library);
                },
                &librariesFailure);
            // SQLite's answer that the file is damaged is the one proof that it is: what was read
            // goes into a new catalog, so that the next save has a file that takes it. Any other
            // failure (the file busy, a failing disk) says nothing about the file.
            damaged = std::ranges::any_of(
                std::array{&filesFailure, &infosFailure, &foldersFailure, &librariesFailure},
                [](const KTError *failure) {
                    return KTSQLDatabaseLibrary::isDamagedDatabaseError(*failure);
                });
            // What a clear that could not be written yet removes is not in the list.
            for (const Clear clear : m_pendingClears)
                eraseCleared(
                    clear, folders, [](const auto &folder) -> const KTFolder & { return *folder; },
                    libraries, files, infos);
        }
    }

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
    for (const auto &[folderID, folder] : folders) {
        if (!folder->parentFolderID()) buildURLsInFolder(*folder);
    }

    qCInfo(lcItems).noquote() << QStringLiteral("Read database in %1 seconds")
                                     .arg(ktitems::secondsSince(timer), 0, 'f', 4);
    // Replaced at once rather than at the next change: a crash before then would leave the list
    // to the damaged file. A catalog that can't be written is left as it is.
    if (damaged) {
        std::scoped_lock connection(m_connectionMutex);
        if (m_statements) {
            KTError failure;
            m_movedAsidePathWhenRead = replaceDamagedCatalog(files, folders, libraries, &failure);
            m_replacementPending = m_movedAsidePathWhenRead.isEmpty();
            if (m_replacementPending) m_replaceFailureWhenRead = failure;
        }
    }
    m_files = std::move(files);
    m_folders = std::move(folders);
    m_libraries = std::move(libraries);
}
