#include "items/ktdatabase.h"

#include <unordered_set>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "foundation/ktpathmanager.h"
#include "foundation/ktsqlitedatabase.h"
#include "foundation/ktsqliteexception.h"
#include "foundation/ktsqlitepreparedstatement.h"
#include "items/ktcatalogformat.h"
#include "items/ktfileinfo.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibraryinterface.h"
#include "items/ktlibrarymodel.h"
#include "platform/ktbookmark.h"
#include "platform/ktlogging.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktserialqueue.h"

struct KTDatabase::Statements {
    std::shared_ptr<KTSQLitePreparedStatement> insertFile, insertFileInfo, insertFolder,
        insertLibrary;
    std::shared_ptr<KTSQLitePreparedStatement> updateFile, updateFileInfo, updateFolder,
        updateLibrary;
    std::shared_ptr<KTSQLitePreparedStatement> deleteFile, deleteFileInfo, deleteFolder,
        deleteLibrary;

    void close() {
        for (auto *statement : {&insertFile, &insertFileInfo, &insertFolder, &insertLibrary,
                                &updateFile, &updateFileInfo, &updateFolder, &updateLibrary,
                                &deleteFile, &deleteFileInfo, &deleteFolder, &deleteLibrary}) {
            if (*statement) (*statement)->close();
            statement->reset();
        }
    }
};

namespace {

// Records gathered from several holders, each once, in the order first met. The set keeps this
// linear: removing a folder of a hundred thousand files must not compare every pair.
template <typename Record>
class KTUniqueRecords {
public:
    void add(std::shared_ptr<Record> record) {
        if (record && m_seen.insert(record.get()).second) m_records.append(std::move(record));
    }
    const QList<std::shared_ptr<Record>> &records() const { return m_records; }

private:
    std::unordered_set<const Record *> m_seen;
    QList<std::shared_ptr<Record>> m_records;
};

// The records of an id map, in the map's order.
template <typename List, typename Map>
List valuesOf(const Map &records) {
    List list;
    list.reserve(qsizetype(records.size()));
    for (const auto &[id, record] : records) list.append(record);
    return list;
}

// The record of that id, or null.
template <typename Map>
typename Map::mapped_type recordWithID(const Map &records, qint64 id) {
    const auto found = records.find(id);
    return found == records.end() ? nullptr : found->second;
}

// Sidecar files of an SQLite database. A hot journal left beside a catalog that is moved aside
// must go with it: left behind, SQLite would roll it back into the template copied in its place.
const char *const kSidecarSuffixes[] = {"-journal", "-wal", "-shm"};
constexpr int kKeptBrokenCatalogs = 2;

QString describe(const KTError &error) {
    QString text;
    QDebug(&text) << error;
    return text;
}

double secondsSince(const QElapsedTimer &timer) { return timer.nsecsElapsed() / 1e9; }

QString templatePath() {
    const QUrl url = KTPathManager::defaultManager().databaseTemplateURL();
    if (url.scheme() == QLatin1String("qrc")) return QLatin1Char(':') + url.path();
    return url.toLocalFile();
}

QString brokenCatalogPrefix(const QString &path) { return path + QStringLiteral(".broken-"); }

// Moves the catalog and its sidecars to "<path>.broken-<date>" (its new path in `movedTo`), then
// removes all but the newest two of those. False when the catalog itself could not be moved.
bool moveCatalogAside(const QString &path, QString *movedTo, QString *failure) {
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = brokenCatalogPrefix(path) + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = brokenCatalogPrefix(path) + stamp + QLatin1Char('-') + QString::number(n);
    QFile catalog(path);
    if (!catalog.rename(target)) {
        *failure = catalog.errorString();
        return false;
    }
    for (const char *suffix : kSidecarSuffixes) {
        const QString sidecar = path + QLatin1String(suffix);
        if (QFileInfo::exists(sidecar)) QFile::rename(sidecar, target + QLatin1String(suffix));
    }
    qCWarning(lcItems).noquote() << "The catalog was moved aside to" << target;
    *movedTo = target;

    const QFileInfo info(path);
    QDir folder = info.absoluteDir();
    const QString pattern = info.fileName() + QStringLiteral(".broken-*");
    QStringList broken;
    for (const QString &name : folder.entryList({pattern}, QDir::Files, QDir::Name)) {
        bool sidecar = false;
        for (const char *suffix : kSidecarSuffixes) sidecar |= name.endsWith(QLatin1String(suffix));
        if (!sidecar) broken.append(name);
    }
    // The stamps sort by time in name order.
    for (qsizetype i = 0; i + kKeptBrokenCatalogs < broken.size(); ++i) {
        folder.remove(broken[i]);
        for (const char *suffix : kSidecarSuffixes)
            folder.remove(broken[i] + QLatin1String(suffix));
    }
    return true;
}

QVariant optionalValue(const std::optional<qint64> &value) {
    return value ? QVariant(*value) : QVariant();
}

QVariant optionalValue(const std::optional<int> &value) {
    return value ? QVariant(qint64(*value)) : QVariant();
}

QVariant optionalValue(const std::optional<quint64> &value) {
    return value ? QVariant(qint64(*value)) : QVariant();
}

QVariant bookmarkValue(const QUrl &url) {
    if (!url.isLocalFile()) return {};
    const QByteArray bookmark = ktplatform::createBookmarkData(url.toLocalFile());
    return bookmark.isEmpty() ? QVariant() : QVariant(bookmark);
}

std::optional<QString> resolvedPath(const QByteArray &bookmark) {
    if (bookmark.isEmpty()) return std::nullopt;
    return ktplatform::resolveBookmarkData(bookmark);
}

// Binds, executes and clears one per-row statement.
bool executeRow(const std::shared_ptr<KTSQLitePreparedStatement> &statement,
                const QVariantList &values, KTError *error) {
    if (!statement) {
        ktplatform::setError(error, KTError::withDescription(
                                        kKTSQLiteErrorDomain, 1,
                                        QStringLiteral("The catalog is not open for writing.")));
        return false;
    }
    statement->bindParameters(values);
    const bool done = statement->executeUpdate(error);
    statement->clearBindings();
    return done;
}

QVariantList fileRowValues(const KTImage &file) {
    return {file.fileName(),
            file.fileType(),
            optionalValue(file.fileSize()),
            optionalValue(file.fileLabel()),
            file.fileCreationDate(),
            file.fileModificationDate(),
            optionalValue(file.fileFlags()),
            optionalValue(file.parentFolderID()),
            optionalValue(file.parentLibraryID()),
            optionalValue(file.parentLibraryItemID())};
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

// Runs a whole-table query, handing each row to `readRow`; false when it failed to compile or
// to step.
bool readTable(KTSQLiteDatabase &database, const QString &query,
               const std::function<void(const KTSQLiteResultSet &)> &readRow) {
    KTError error;
    std::optional<KTSQLiteResultSet> rows = database.executeQuery(query, {}, &error);
    if (!rows) {
        qCWarning(lcItems) << "Couldn't read the catalog:" << error;
        return false;
    }
    KTSQLResultSetStatus status;
    while ((status = rows->next(&error)) == KTSQLResultSetStatus::Row) readRow(*rows);
    rows->close();
    if (status == KTSQLResultSetStatus::Error) {
        qCWarning(lcItems) << "Couldn't read the catalog:" << error;
        return false;
    }
    return true;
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

// A catalog the user may not read or write is kept as it is: it may be whole, and replacing it
// would lose the list it holds.
bool isPermissionError(const KTError &error) {
    return error.domain() == kKTCocoaErrorDomain && (error.code() == kKTFileReadNoPermissionError ||
                                                     error.code() == kKTFileWriteNoPermissionError);
}

}  // namespace

// Class functions.

QString KTDatabase::updateDatabaseAtURL(const QUrl &url) {
    if (!QFileInfo::exists(url.toLocalFile())) {
        copyDatabaseTemplateToURL(url);
        return QString();
    }
    KTDatabase database(url);
    KTError error;
    if (!database.openReadOnly(true, &error)) {
        qCWarning(lcItems).noquote() << QStringLiteral(
                                            "Couldn't open database for reading at URL: %1 "
                                            "Error: %2")
                                            .arg(url.toString(), describe(error));
        if (isPermissionError(error)) return QString();
        return replaceDatabaseTemplateAtURL(url);
    }
    const QVariant version = database.databaseVersion();
    bool isInteger = false;
    const qint64 number = version.toLongLong(&isInteger);
    if (!version.isValid() || !isInteger || number != kKTCatalogCurrentVersion)
        return updateDatabaseToVersion(database, kKTCatalogCurrentVersion);
    database.close();
    QString movedTo;
    if (database.openReadOnly(false, &error)) {
        qCInfo(lcItems) << "Database is up to date";
    } else {
        qCWarning(lcItems).noquote()
            << QStringLiteral("Couldn't open database for writing at URL: %1 Error: %2")
                   .arg(url.toString(), describe(error));
        if (!isPermissionError(error)) movedTo = fixDatabase(database);
    }
    database.close();
    return movedTo;
}

void KTDatabase::copyDatabaseTemplateToURL(const QUrl &url) {
    qCInfo(lcItems) << "Copying database template to Application Support";
    const QString path = url.toLocalFile();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qCWarning(lcItems).noquote()
            << QStringLiteral("Couldn't create directory in Application Support: %1")
                   .arg(QFileInfo(path).absolutePath());
        return;
    }
    QFile source(templatePath());
    if (!source.copy(path)) {
        qCWarning(lcItems).noquote()
            << QStringLiteral("Couldn't copy database to Application Support: %1")
                   .arg(source.errorString());
        return;
    }
    // A copy of a Qt resource is read-only.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
    qCInfo(lcItems) << "Database was copied to Application Support";
}

QString KTDatabase::replaceDatabaseTemplateAtURL(const QUrl &url) {
    qCInfo(lcItems) << "Replacing database in Application Support...";
    const QString path = url.toLocalFile();
    QString failure;
    QString movedTo;
    if (QFileInfo::exists(path) && !moveCatalogAside(path, &movedTo, &failure)) {
        qCWarning(lcItems).noquote()
            << QStringLiteral("Couldn't remove database from Application Support: %1").arg(failure);
        return QString();
    }
    QFile source(templatePath());
    if (!source.copy(path)) {
        qCWarning(lcItems).noquote()
            << QStringLiteral("Couldn't copy database to Application Support: %1")
                   .arg(source.errorString());
        return movedTo;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
    qCInfo(lcItems) << "Database was replaced in Application Support";
    return movedTo;
}

QString KTDatabase::updateDatabaseToVersion(KTDatabase &database, qint64 version) {
    qCWarning(lcItems).noquote() << QStringLiteral("Updating database: %1 -> %2")
                                        .arg(database.databaseVersion().toLongLong())
                                        .arg(version);
    database.close();
    return replaceDatabaseTemplateAtURL(database.databaseURL());
}

QString KTDatabase::fixDatabase(KTDatabase &database) {
    qCWarning(lcItems).noquote()
        << QStringLiteral("Fixing database: %1").arg(database.databaseVersion().toLongLong());
    database.close();
    return replaceDatabaseTemplateAtURL(database.databaseURL());
}

// Opening and closing.

KTDatabase::KTDatabase(const QUrl &url)
    : m_databaseURL(url), m_database(KTSQLiteDatabase::databaseWithURL(url)) {}

KTDatabase::~KTDatabase() { close(); }

bool KTDatabase::openReadOnly(bool readOnly, KTError *error) {
    std::scoped_lock lock(m_mutex);
    {
        std::scoped_lock connection(m_connectionMutex);
        if (!m_database->openReadOnly(readOnly, error)) return false;
        if (!readOnly) {
            auto statements = std::make_unique<Statements>();
            const std::pair<std::shared_ptr<KTSQLitePreparedStatement> *, const QString *> texts[] =
                {
                    {&statements->insertFile, &kKTCatalogInsertFile},
                    {&statements->insertFileInfo, &kKTCatalogInsertFileInfo},
                    {&statements->insertFolder, &kKTCatalogInsertFolder},
                    {&statements->insertLibrary, &kKTCatalogInsertLibrary},
                    {&statements->updateFile, &kKTCatalogUpdateFile},
                    {&statements->updateFileInfo, &kKTCatalogUpdateFileInfo},
                    {&statements->updateFolder, &kKTCatalogUpdateFolder},
                    {&statements->updateLibrary, &kKTCatalogUpdateLibrary},
                    {&statements->deleteFile, &kKTCatalogDeleteFile},
                    {&statements->deleteFileInfo, &kKTCatalogDeleteFileInfo},
                    {&statements->deleteFolder, &kKTCatalogDeleteFolder},
                    {&statements->deleteLibrary, &kKTCatalogDeleteLibrary},
                };
            for (const auto &[statement, text] : texts) {
                *statement = m_database->prepareStatement(*text, error);
                if (!*statement) {
                    statements->close();
                    m_database->close();
                    return false;
                }
            }
            m_statements = std::move(statements);
        }
    }
    m_queue = std::make_unique<KTSerialQueue>(QStringLiteral("Catalog writes"));
    return true;
}

void KTDatabase::close() {
    std::unique_ptr<KTSerialQueue> queue;
    {
        std::scoped_lock lock(m_mutex);
        queue = std::move(m_queue);
    }
    // Not under the lock: a queued write's failure notification may call back into the catalog.
    if (queue) queue->waitUntilEmpty();
    queue.reset();
    std::scoped_lock lock(m_mutex);
    std::scoped_lock connection(m_connectionMutex);
    if (m_statements) m_statements->close();
    m_statements.reset();
    m_database->close();
}

bool KTDatabase::isOpen() const {
    std::scoped_lock lock(m_mutex);
    return m_queue != nullptr;
}

QVariant KTDatabase::databaseVersion() {
    std::scoped_lock lock(m_mutex);
    if (!m_databaseVersion) {
        std::scoped_lock connection(m_connectionMutex);
        QVariant value;
        if (m_database->goodConnection()) {
            std::optional<KTSQLiteResultSet> rows =
                m_database->executeQuery(kKTCatalogSelectVersion, {kKTCatalogVersionKey});
            if (rows) {
                bool first = true;
                while (rows->next() == KTSQLResultSetStatus::Row) {
                    if (first) value = rows->objectForColumnIndex(0);
                    first = false;
                }
                rows->close();
            }
        }
        m_databaseVersion = value;
    }
    return *m_databaseVersion;
}

// Reading.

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
    {
        std::scoped_lock connection(m_connectionMutex);
        if (m_database->goodConnection()) {
            readTable(*m_database, kKTCatalogSelectFiles, [&](const KTSQLiteResultSet &row) {
                if (auto file = fileFromRow(row, pool)) {
                    if (file->fileID() > m_lastFileID) m_lastFileID = file->fileID();
                    files[file->fileID()] = std::move(file);
                }
            });
            readTable(*m_database, kKTCatalogSelectFileInfos, [&](const KTSQLiteResultSet &row) {
                if (std::optional<KTFileInfo> info = ktitems::fileInfoFromRow(row, &pool)) {
                    const qint64 fileID = info->fileID();
                    if (fileID > m_lastFileID) m_lastFileID = fileID;
                    infos.insert_or_assign(fileID, std::make_shared<KTFileInfo>(std::move(*info)));
                }
            });
            readTable(*m_database, kKTCatalogSelectFolders, [&](const KTSQLiteResultSet &row) {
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
            });
            bool loggedMissingModel = false;
            readTable(*m_database, kKTCatalogSelectLibraries, [&](const KTSQLiteResultSet &row) {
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
            });
        }
    }

    for (const auto &[fileID, file] : files) {
        if (const auto folderID = file->parentFolderID()) {
            const auto found = folders.find(*folderID);
            if (found != folders.end()) found->second->addFile(file);
        }
        if (const auto libraryID = file->parentLibraryID()) {
            const auto found = libraries.find(*libraryID);
            if (found != libraries.end()) found->second->addFile(file);
        }
        // A file without a metadata row keeps the empty record of its id that it was made with.
        const auto info = infos.find(fileID);
        if (info != infos.end()) file->setFileInfo(std::move(info->second));
    }
    for (const auto &[folderID, folder] : folders) {
        if (const auto parentID = folder->parentFolderID()) {
            const auto parent = folders.find(*parentID);
            if (parent != folders.end()) parent->second->addFolder(folder);
        }
    }
    for (const auto &[folderID, folder] : folders) {
        if (!folder->parentFolderID()) buildURLsInFolder(*folder);
    }

    qCInfo(lcItems).noquote()
        << QStringLiteral("Read database in %1 seconds").arg(secondsSince(timer), 0, 'f', 4);
    m_files = std::move(files);
    m_folders = std::move(folders);
    m_libraries = std::move(libraries);
}

KTImageList KTDatabase::allFiles() {
    std::scoped_lock lock(m_mutex);
    ensureRead();
    return valuesOf<KTImageList>(*m_files);
}

KTFolderList KTDatabase::allFolders() {
    std::scoped_lock lock(m_mutex);
    ensureRead();
    return valuesOf<KTFolderList>(*m_folders);
}

KTLibraryList KTDatabase::allLibraries() {
    std::scoped_lock lock(m_mutex);
    ensureRead();
    return valuesOf<KTLibraryList>(*m_libraries);
}

std::shared_ptr<KTImage> KTDatabase::fileWithID(qint64 fileID) {
    std::scoped_lock lock(m_mutex);
    ensureRead();
    return recordWithID(*m_files, fileID);
}

std::shared_ptr<KTFolder> KTDatabase::folderWithID(qint64 folderID) {
    std::scoped_lock lock(m_mutex);
    ensureRead();
    return recordWithID(*m_folders, folderID);
}

std::shared_ptr<KTLibraryInterface> KTDatabase::libraryWithID(qint64 libraryID) {
    std::scoped_lock lock(m_mutex);
    ensureRead();
    return recordWithID(*m_libraries, libraryID);
}

// Identifiers and factories.

qint64 KTDatabase::nextFileID() {
    std::scoped_lock lock(m_mutex);
    ensureRead();
    return ++m_lastFileID;
}

qint64 KTDatabase::nextFolderID() {
    std::scoped_lock lock(m_mutex);
    ensureRead();
    return ++m_lastFolderID;
}

qint64 KTDatabase::nextLibraryID() {
    std::scoped_lock lock(m_mutex);
    ensureRead();
    return ++m_lastLibraryID;
}

std::shared_ptr<KTImage> KTDatabase::createFile() { return KTImage::imageWithID(nextFileID()); }

std::shared_ptr<KTFolder> KTDatabase::createFolder() {
    return KTFolder::folderWithID(nextFolderID());
}

std::shared_ptr<KTLibraryInterface> KTDatabase::createLibrary() {
    const auto model = ktitems::libraryModel();
    if (!model) return nullptr;
    return model->makeLibrary(nextLibraryID());
}

// Writes.

void KTDatabase::addFiles(const KTImageList &files) {
    if (files.isEmpty()) return;
    {
        std::scoped_lock lock(m_mutex);
        if (m_files) {
            for (const auto &file : files) (*m_files)[file->fileID()] = file;
        }
    }
    queueWrite(
        [this, files](KTError *error) {
            for (const auto &file : files)
                if (!addFile(*file, error)) return false;
            return true;
        },
        QStringLiteral("Added %1 files in %2 seconds"), QStringLiteral("Couldn't add %1 files: %2"),
        files.size());
    if (auto *delegate = databaseDelegate()) delegate->databaseDidAddFiles(*this, files);
}

void KTDatabase::addFolders(const KTFolderList &folders) {
    if (folders.isEmpty()) return;
    {
        std::scoped_lock lock(m_mutex);
        if (m_folders) {
            for (const auto &folder : folders) (*m_folders)[folder->folderID()] = folder;
        }
    }
    queueWrite(
        [this, folders](KTError *error) {
            for (const auto &folder : folders)
                if (!addFolder(*folder, error)) return false;
            return true;
        },
        QStringLiteral("Added %1 folders in %2 seconds"),
        QStringLiteral("Couldn't add %1 folders: %2"), folders.size());
    if (auto *delegate = databaseDelegate()) delegate->databaseDidAddFolders(*this, folders);
}

void KTDatabase::addLibraries(const KTLibraryList &libraries, bool parsed) {
    if (libraries.isEmpty()) return;
    {
        std::scoped_lock lock(m_mutex);
        if (m_libraries) {
            for (const auto &library : libraries) {
                if (const auto id = library->libraryID()) (*m_libraries)[*id] = library;
            }
        }
    }
    queueWrite(
        [this, libraries](KTError *error) {
            for (const auto &library : libraries)
                if (!addLibrary(*library, error)) return false;
            return true;
        },
        QStringLiteral("Added %1 libraries in %2 seconds"),
        QStringLiteral("Couldn't add %1 libraries: %2"), libraries.size());
    if (auto *delegate = databaseDelegate())
        delegate->databaseDidAddLibraries(*this, libraries, parsed);
}

void KTDatabase::updateFiles(const KTImageList &files) {
    if (files.isEmpty()) return;
    queueWrite(
        [this, files](KTError *error) {
            for (const auto &file : files)
                if (!updateFile(*file, error)) return false;
            return true;
        },
        QStringLiteral("Updated %1 files in %2 seconds"),
        QStringLiteral("Couldn't update %1 files: %2"), files.size());
    if (auto *delegate = databaseDelegate()) delegate->databaseDidUpdateFiles(*this, files);
}

void KTDatabase::updateFolders(const KTFolderList &folders) {
    if (folders.isEmpty()) return;
    queueWrite(
        [this, folders](KTError *error) {
            for (const auto &folder : folders)
                if (!updateFolder(*folder, error)) return false;
            return true;
        },
        QStringLiteral("Updated %1 folders in %2 seconds"),
        QStringLiteral("Couldn't update %1 folders: %2"), folders.size());
    if (auto *delegate = databaseDelegate()) delegate->databaseDidUpdateFolders(*this, folders);
}

void KTDatabase::updateLibraries(const KTLibraryList &libraries, bool parsed) {
    if (libraries.isEmpty()) return;
    queueWrite(
        [this, libraries](KTError *error) {
            for (const auto &library : libraries)
                if (!updateLibrary(*library, error)) return false;
            return true;
        },
        QStringLiteral("Updated %1 libraries in %2 seconds"),
        QStringLiteral("Couldn't update %1 libraries: %2"), libraries.size());
    if (auto *delegate = databaseDelegate())
        delegate->databaseDidUpdateLibraries(*this, libraries, parsed);
}

void KTDatabase::removeFiles(const KTImageList &files) {
    if (files.isEmpty()) return;
    {
        std::scoped_lock lock(m_mutex);
        if (m_files) {
            for (const auto &file : files) {
                if (const auto library = file->parentLibrary()) library->removeFile(file);
                if (const auto folder = file->parentFolder()) folder->removeFile(file);
                m_files->erase(file->fileID());
            }
        }
    }
    queueWrite(
        [this, files](KTError *error) {
            for (const auto &file : files)
                if (!removeFile(*file, error)) return false;
            return true;
        },
        QStringLiteral("Removed %1 files in %2 seconds"),
        QStringLiteral("Couldn't remove %1 files: %2"), files.size());
    if (auto *delegate = databaseDelegate()) delegate->databaseDidRemoveFiles(*this, &files);
}

void KTDatabase::removeFolders(const KTFolderList &folders) {
    if (folders.isEmpty()) return;
    KTUniqueRecords<KTImage> childFiles;
    KTUniqueRecords<KTFolder> childFolders;
    {
        std::scoped_lock lock(m_mutex);
        if (m_folders) {
            for (const auto &folder : folders) {
                if (const auto parent = folder->parentFolder()) parent->removeFolder(folder);
                for (const auto &file : folder->allFiles())
                    childFiles.add(std::dynamic_pointer_cast<KTImage>(file));
                for (const auto &child : folder->allFolders()) childFolders.add(child);
                m_folders->erase(folder->folderID());
            }
        }
    }
    removeFiles(childFiles.records());
    removeFolders(childFolders.records());
    queueWrite(
        [this, folders](KTError *error) {
            for (const auto &folder : folders)
                if (!removeFolder(*folder, error)) return false;
            return true;
        },
        QStringLiteral("Removed %1 folders in %2 seconds"),
        QStringLiteral("Couldn't remove %1 folders: %2"), folders.size());
    if (auto *delegate = databaseDelegate()) delegate->databaseDidRemoveFolders(*this, &folders);
}

void KTDatabase::removeLibraries(const KTLibraryList &libraries) {
    if (libraries.isEmpty()) return;
    KTUniqueRecords<KTImage> libraryFiles;
    {
        std::scoped_lock lock(m_mutex);
        if (m_libraries) {
            for (const auto &library : libraries) {
                for (const auto &file : library->allFiles())
                    libraryFiles.add(std::dynamic_pointer_cast<KTImage>(file));
                if (const auto id = library->libraryID()) m_libraries->erase(*id);
            }
        }
    }
    removeFiles(libraryFiles.records());
    queueWrite(
        [this, libraries](KTError *error) {
            for (const auto &library : libraries)
                if (!removeLibrary(*library, error)) return false;
            return true;
        },
        QStringLiteral("Removed %1 libraries in %2 seconds"),
        QStringLiteral("Couldn't remove %1 libraries: %2"), libraries.size());
    if (auto *delegate = databaseDelegate())
        delegate->databaseDidRemoveLibraries(*this, &libraries);
}

void KTDatabase::removeAllFiles() {
    {
        std::scoped_lock lock(m_mutex);
        if (m_files) {
            for (const auto &[id, file] : *m_files) {
                if (const auto library = file->parentLibrary()) library->removeFile(file);
                if (const auto folder = file->parentFolder()) folder->removeFile(file);
            }
            m_files->clear();
        }
    }
    queueWrite(
        [this](KTError *error) {
            return clearTables({kKTCatalogDeleteAllFiles, kKTCatalogDeleteAllFileInfos}, error);
        },
        QStringLiteral("Removed all files in %2 seconds"),
        QStringLiteral("Couldn't remove all files: %2"), 0);
    if (auto *delegate = databaseDelegate()) delegate->databaseDidRemoveFiles(*this, nullptr);
}

void KTDatabase::removeAllFolders() {
    KTUniqueRecords<KTImage> folderFiles;
    {
        std::scoped_lock lock(m_mutex);
        if (m_folders) {
            for (const auto &[id, folder] : *m_folders) {
                for (const auto &file : folder->allFiles())
                    folderFiles.add(std::dynamic_pointer_cast<KTImage>(file));
                if (const auto parent = folder->parentFolder()) parent->removeFolder(folder);
            }
            m_folders->clear();
        }
    }
    removeFiles(folderFiles.records());
    queueWrite([this](KTError *error) { return clearTables({kKTCatalogDeleteAllFolders}, error); },
               QStringLiteral("Removed all folders in %2 seconds"),
               QStringLiteral("Couldn't remove all folders: %2"), 0);
    if (auto *delegate = databaseDelegate()) delegate->databaseDidRemoveFolders(*this, nullptr);
}

void KTDatabase::removeAllLibraries() {
    KTUniqueRecords<KTImage> libraryFiles;
    {
        std::scoped_lock lock(m_mutex);
        if (m_libraries) {
            for (const auto &[id, library] : *m_libraries) {
                for (const auto &file : library->allFiles())
                    libraryFiles.add(std::dynamic_pointer_cast<KTImage>(file));
            }
            m_libraries->clear();
        }
    }
    removeFiles(libraryFiles.records());
    queueWrite(
        [this](KTError *error) { return clearTables({kKTCatalogDeleteAllLibraries}, error); },
        QStringLiteral("Removed all libraries in %2 seconds"),
        QStringLiteral("Couldn't remove all libraries: %2"), 0);
    if (auto *delegate = databaseDelegate()) delegate->databaseDidRemoveLibraries(*this, nullptr);
}

void KTDatabase::cleanDatabase() {
    // On the queue, after the writes already queued, so the clear never interleaves with a
    // queued transaction on the shared connection.
    queueWrite(
        [this](KTError *error) {
            return clearTables({kKTCatalogDeleteAllFiles, kKTCatalogDeleteAllFileInfos}, error);
        },
        QStringLiteral("Removed all files in %2 seconds"),
        QStringLiteral("Couldn't remove all files: %2"), 0);
    queueWrite(
        [this](KTError *error) { return clearTables({kKTCatalogDeleteChildFolders}, error); },
        QStringLiteral("Removed child folders in %2 seconds"),
        QStringLiteral("Couldn't remove child folders: %2"), 0);
    KTSerialQueue *queue = nullptr;
    {
        std::scoped_lock lock(m_mutex);
        queue = m_queue.get();
    }
    // The queue lives until close(), which the same caller orders after this.
    if (queue) queue->waitUntilEmpty();
    std::scoped_lock lock(m_mutex);
    m_files.reset();
    m_folders.reset();
    m_libraries.reset();
}

void KTDatabase::queueForTesting(std::function<void()> fn) {
    std::scoped_lock lock(m_mutex);
    if (m_queue) m_queue->async(std::move(fn));
}

void KTDatabase::queueWrite(std::function<bool(KTError *)> batch, QString successFormat,
                            QString failureFormat, qsizetype count) {
    // The formats take the count as %1 (when the batch has one) and the seconds or the error
    // as %2.
    if (count > 0) {
        successFormat = successFormat.arg(count);
        failureFormat = failureFormat.arg(count);
    } else {
        successFormat.replace(QLatin1String("%2"), QLatin1String("%1"));
        failureFormat.replace(QLatin1String("%2"), QLatin1String("%1"));
    }
    std::scoped_lock lock(m_mutex);
    if (!m_queue) {
        qCWarning(lcItems).noquote() << "The catalog is not open; a write is dropped:"
                                     << failureFormat.arg(QStringLiteral("closed"));
        return;
    }
    m_queue->async([this, batch = std::move(batch), successFormat, failureFormat] {
        QElapsedTimer timer;
        timer.start();
        KTError error;
        bool done;
        {
            std::scoped_lock connection(m_connectionMutex);
            done = inTransaction(batch, &error);
        }
        if (done) {
            qCInfo(lcItems).noquote() << successFormat.arg(secondsSince(timer), 0, 'f', 4);
            return;
        }
        qCWarning(lcItems).noquote() << failureFormat.arg(describe(error));
        KTNotificationCenter::defaultCenter().post(
            kKTDatabaseDidFailWriteNotification, this,
            {{kKTDatabaseErrorKey, QVariant::fromValue(error)}});
    });
}

bool KTDatabase::inTransaction(const std::function<bool(KTError *)> &rows, KTError *error) {
    if (!m_database->goodConnection()) {
        ktplatform::setError(error,
                             KTError::withDescription(kKTSQLiteErrorDomain, 1,
                                                      QStringLiteral("The catalog is closed.")));
        return false;
    }
    if (!m_database->beginTransaction(error)) return false;
    bool done = false;
    try {
        done = rows(error);
        if (done) done = m_database->commitTransaction(error);
    } catch (const KTSQLiteException &exception) {
        ktplatform::setError(error,
                             KTError::withDescription(kKTSQLiteErrorDomain, 1, exception.reason()));
        done = false;
    }
    if (done) return true;
    KTError rollbackError;
    if (!m_database->rollbackTransaction(&rollbackError))
        qCWarning(lcItems).noquote() << describe(rollbackError);
    return false;
}

bool KTDatabase::clearTables(const QStringList &statements, KTError *error) {
    for (const QString &statement : statements)
        if (!m_database->executeUpdate(statement, {}, error)) return false;
    return true;
}

// Per-row operations, on the queue with the connection held.

bool KTDatabase::addFile(const KTImage &file, KTError *error) {
    const auto info = file.fileInfo();
    if (!info) {
        ktplatform::setError(
            error, KTError::withDescription(kKTSQLiteErrorDomain, 1,
                                            QStringLiteral("A file without picture metadata.")));
        return false;
    }
    QVariantList values = fileRowValues(file);
    values.prepend(file.fileID());
    if (!executeRow(m_statements ? m_statements->insertFile : nullptr, values, error)) return false;
    QVariantList infoValues = ktitems::fileInfoInsertValues(*info);
    infoValues[0] = file.fileID();
    return executeRow(m_statements->insertFileInfo, infoValues, error);
}

bool KTDatabase::updateFile(const KTImage &file, KTError *error) {
    QVariantList values = fileRowValues(file);
    values.append(file.fileID());
    if (!executeRow(m_statements ? m_statements->updateFile : nullptr, values, error)) return false;
    const auto info = file.fileInfo();
    if (!info) return true;
    QVariantList infoValues = ktitems::fileInfoUpdateValues(*info);
    infoValues.last() = file.fileID();
    return executeRow(m_statements->updateFileInfo, infoValues, error);
}

bool KTDatabase::removeFile(const KTImage &file, KTError *error) {
    if (!executeRow(m_statements ? m_statements->deleteFile : nullptr, {file.fileID()}, error))
        return false;
    if (!file.fileInfo()) return true;
    return executeRow(m_statements->deleteFileInfo, {file.fileID()}, error);
}

bool KTDatabase::addFolder(const KTFolder &folder, KTError *error) {
    const std::optional<qint64> parentID = folder.parentFolderID();
    const QVariant bookmark = parentID ? QVariant() : bookmarkValue(folder.securityScopedURL());
    const QString name = folder.folderName();
    return executeRow(m_statements ? m_statements->insertFolder : nullptr,
                      {folder.folderID(), name, bookmark, optionalValue(parentID)}, error);
}

bool KTDatabase::updateFolder(const KTFolder &folder, KTError *error) {
    return executeRow(
        m_statements ? m_statements->updateFolder : nullptr,
        {folder.folderName(), optionalValue(folder.parentFolderID()), folder.folderID()}, error);
}

bool KTDatabase::removeFolder(const KTFolder &folder, KTError *error) {
    return executeRow(m_statements ? m_statements->deleteFolder : nullptr, {folder.folderID()},
                      error);
}

bool KTDatabase::addLibrary(const KTLibraryInterface &library, KTError *error) {
    return executeRow(
        m_statements ? m_statements->insertLibrary : nullptr,
        {optionalValue(library.libraryID()), library.libraryName(),
         optionalValue(library.libraryType()), bookmarkValue(library.securityScopedURL())},
        error);
}

bool KTDatabase::updateLibrary(const KTLibraryInterface &library, KTError *error) {
    return executeRow(m_statements ? m_statements->updateLibrary : nullptr,
                      {library.libraryName(), optionalValue(library.libraryType()),
                       optionalValue(library.libraryID())},
                      error);
}

bool KTDatabase::removeLibrary(const KTLibraryInterface &library, KTError *error) {
    const std::optional<qint64> libraryID = library.libraryID();
    if (!libraryID) {
        qCWarning(lcItems) << "Trying to remove a bad library";
        ktplatform::setError(error,
                             KTError::withDescription(kKTSQLiteErrorDomain, 1,
                                                      QStringLiteral("A library without an id.")));
        return false;
    }
    return executeRow(m_statements ? m_statements->deleteLibrary : nullptr, {*libraryID}, error);
}
