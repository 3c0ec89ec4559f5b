/*
 * Opens and closes the catalog's connection and gives out its records and new ids from memory.
 * m_mutex guards the records, the id counters and the write queue, m_connectionMutex the
 * connection, and m_placementMutex what is held for places not found. Code that needs two of them
 * takes m_mutex first; another order could deadlock. Writes run on a serial queue that exists from
 * a successful open until close(), and waiting for it is done with no lock held.
 */
#include "items/ktdatabase.h"

#include "foundation/ktsqlitedatabase.h"
#include "foundation/ktsqlitepreparedstatement.h"
#include "items/ktcatalogformat.h"
#include "items/ktdatabase_p.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibraryinterface.h"
#include "items/ktlibrarymodel.h"
#include "items/ktrecordsofonephoto.h"
#include "platform/ktlogging.h"
#include "platform/ktserialqueue.h"

// Opening, the catalog in memory and its ids.

const std::pair<KTDatabase::Statements::Member, const QString *>
    KTDatabase::Statements::kTexts[12] = {
        {&Statements::insertFile, &kKTCatalogInsertFile},
        {&Statements::insertFileInfo, &kKTCatalogInsertFileInfo},
        {&Statements::insertFolder, &kKTCatalogInsertFolder},
        {&Statements::insertLibrary, &kKTCatalogInsertLibrary},
        {&Statements::updateFile, &kKTCatalogUpdateFile},
        {&Statements::updateFileInfo, &kKTCatalogUpdateFileInfo},
        {&Statements::updateFolder, &kKTCatalogUpdateFolder},
        {&Statements::updateLibrary, &kKTCatalogUpdateLibrary},
        {&Statements::deleteFile, &kKTCatalogDeleteFile},
        {&Statements::deleteFileInfo, &kKTCatalogDeleteFileInfo},
        {&Statements::deleteFolder, &kKTCatalogDeleteFolder},
        {&Statements::deleteLibrary, &kKTCatalogDeleteLibrary},
};

// An entry may be null, as when preparing stopped halfway, and each is reset after closing, so a
// second call does nothing.
void KTDatabase::Statements::close() {
    for (const auto &[member, text] : kTexts) {
        auto &statement = this->*member;
        if (statement) statement->close();
        statement.reset();
    }
}

namespace {

// The records of an id map, in the map's order.
template <typename List, typename Map>
List valuesOf(const std::optional<Map> &records) {
    List list;
    // Absent after a dropped read.
    if (!records) return list;
    list.reserve(qsizetype(records->size()));
    for (const auto &[id, record] : *records) list.append(record);
    return list;
}

// The record of that id, or null.
template <typename Map>
typename Map::mapped_type recordWithID(const std::optional<Map> &records, qint64 id) {
    // Null stands both for an unknown id and for records that were not read; the caller can't tell
    // them apart.
    if (!records) return nullptr;
    const auto found = records->find(id);
    return found == records->end() ? nullptr : found->second;
}

}  // namespace

// Opening and closing.

KTDatabase::KTDatabase(const QUrl &url)
    : m_databaseURL(url), m_database(KTSQLiteDatabase::databaseWithURL(url)) {
    // Every use of the connection holds m_connectionMutex.
    m_database->setAccessSerializedByOwner(true);
    // The callback keeps a bare pointer to this object, so the connection must not wait through it
    // once the object is gone.
    m_database->setBusyWaitStopped([this] { return busyWaitStopped(); });
}

// Closing here lets the queued writes finish while the members they use still exist.
KTDatabase::~KTDatabase() { close(); }

// A failure at either step leaves the connection closed and no queue, so isOpen() stays false.
bool KTDatabase::openReadOnly(bool readOnly, KTError *error) {
    std::scoped_lock lock(m_mutex);
    {
        std::scoped_lock connection(m_connectionMutex);
        if (!m_database->openReadOnly(readOnly, error)) return false;
        // A catalog opened for reading only gets no statements, as all of them insert, update or
        // delete.
        if (!readOnly && !prepareStatements(error)) {
            m_database->close();
            return false;
        }
    }
    // Made last, because the queue's existence is what isOpen() reports.
    m_queue = std::make_unique<KTSerialQueue>(QStringLiteral("Catalog writes"));
    return true;
}

// Builds the set aside and hands it to m_statements only when every text was prepared, so a
// half-filled set is never seen there.
bool KTDatabase::prepareStatements(KTError *error) {
    auto statements = std::make_unique<Statements>();
    for (const auto &[member, text] : Statements::kTexts) {
        auto &statement = (*statements).*member;
        statement = m_database->prepareStatement(*text, error);
        if (!statement) {
            statements->close();
            return false;
        }
    }
    m_statements = std::move(statements);
    return true;
}

// Goes in a fixed order: queue the last write and take the queue out, let it run empty, then close
// the statements and the connection. Called again, it finds neither queue nor statements and only
// closes the connection once more.
void KTDatabase::close() {
    std::unique_ptr<KTSerialQueue> queue;
    {
        std::scoped_lock lock(m_mutex);
        // What failed writes left pending gets its last chance.
        if (m_queue)
            queueWrite(nullptr, {},
                       QStringLiteral("write the records that failed writes left out"));
        // Taken out under the lock, so from here on isOpen() answers false and another close()
        // finds no queue to wait for.
        queue = std::move(m_queue);
    }
    // Not under the lock: a queued write's failure notification may call back into the catalog.
    if (queue) queue->waitUntilEmpty();
    // Gone before the statements are closed, so no queued write can meet a closed one.
    queue.reset();
    std::scoped_lock lock(m_mutex);
    std::scoped_lock connection(m_connectionMutex);
    // Statements go before their connection: SQLite does not fully close a connection that still
    // has unfinalized statements.
    if (m_statements) m_statements->close();
    m_statements.reset();
    m_database->close();
}

void KTDatabase::waitForWrites() {
    // Used after the lock is let go, so the caller must see to it that close() does not run
    // meanwhile.
    KTSerialQueue *queue = nullptr;
    {
        std::scoped_lock lock(m_mutex);
        queue = m_queue.get();
    }
    // Not under the lock, as in close(). The queue lives until close().
    if (queue) queue->waitUntilEmpty();
}

bool KTDatabase::isOpen() const {
    std::scoped_lock lock(m_mutex);
    return m_queue != nullptr;
}

QString KTDatabase::movedAsidePathWhenRead() const {
    std::scoped_lock lock(m_mutex);
    return m_movedAsidePathWhenRead;
}

KTError KTDatabase::replaceFailureWhenRead() const {
    std::scoped_lock lock(m_mutex);
    return m_replaceFailureWhenRead;
}

QVariant KTDatabase::databaseVersion() {
    std::scoped_lock lock(m_mutex);
    // An unset optional means not asked yet. An invalid QVariant is remembered as well, so a first
    // call without a good connection, or with no such row, is not repeated here.
    if (!m_databaseVersion) {
        std::scoped_lock connection(m_connectionMutex);
        QVariant value;
        if (m_database->goodConnection()) fetchAdminDataValueForKey(kKTCatalogVersionKey, &value);
        m_databaseVersion = value;
    }
    return *m_databaseVersion;
}

// Takes no lock itself: the caller holds m_connectionMutex, as databaseVersion() does. A key
// without a row is no failure: the answer is true and `*value` stays as it was.
bool KTDatabase::fetchAdminDataValueForKey(const QString &key, QVariant *value, KTError *error) {
    std::optional<KTSQLiteResultSet> rows =
        m_database->executeQuery(kKTCatalogSelectVersion, {key}, error);
    if (!rows) return false;
    bool first = true;
    KTSQLResultSetStatus status;
    // Reads on to the end although only the first row counts, so that an error in a later step is
    // still answered with false.
    while ((status = rows->next(error)) == KTSQLResultSetStatus::Row) {
        if (first) *value = rows->objectForColumnIndex(0);
        first = false;
    }
    rows->close();
    return status == KTSQLResultSetStatus::Done;
}

QList<KTUnplacedPlace> KTDatabase::unplacedPlaces() const {
    std::scoped_lock held(m_placementMutex);
    return m_placement.unplaced;
}

// Asks for the remembered paths, not the counts in `unplaced`, so a place can count here without
// any photo being held for it.
bool KTDatabase::holdsPlaces() const {
    std::scoped_lock held(m_placementMutex);
    return !m_heldRootPaths.empty() || !m_heldLibraryPaths.empty();
}

void KTDatabase::holdUnreadLibrary(const KTLibraryInterface &library) {
    std::scoped_lock held(m_placementMutex);
    ktitems::holdLibrary(m_placement, library);
}

void KTDatabase::releaseListedFiles() {
    std::scoped_lock lock(m_mutex);
    // Does not start a read, unlike the getters below: without records there is nothing to
    // compare.
    if (!m_files) return;
    std::scoped_lock held(m_placementMutex);
    const qint64 released = ktitems::releaseListedFiles(m_placement, [this](qint64 fileID) {
        const auto found = m_files->find(fileID);
        // A path is the sign that a file is listed. A held file with no record in m_files stays
        // held.
        return found != m_files->end() && !found->second->filePath().isEmpty();
    });
    if (released > 0)
        qCInfo(lcItems).noquote()
            << QStringLiteral("%1 of those files are listed all the same: their library lists them")
                   .arg(released);
}

// Compares only roots and libraries that have a path, and does nothing unless files, folders and
// libraries were all read.
KTImageList KTDatabase::pairRecordsOfOneFile(const std::function<bool(const KTImage &)> &mayGo) {
    std::scoped_lock lock(m_mutex);
    if (!m_files || !m_folders || !m_libraries) return {};
    KTFolderList roots;
    for (const auto &[id, folder] : *m_folders) {
        if (!folder->parentFolderID() && !folder->folderPath().isEmpty()) roots.append(folder);
    }
    KTLibraryList libraries;
    for (const auto &[id, library] : *m_libraries) {
        if (!library->libraryPath().isEmpty()) libraries.append(library);
    }
    const KTCatalogMerge merge = ktitems::pairPlainAndLibraryRecords(roots, libraries, mayGo);
    if (merge.isEmpty()) return {};
    // The maps change under the same lock that the getters take, so none of them sees a half-done
    // merge. `merge` still has the dropped records for the rows and for the caller.
    ktitems::eraseDropped(merge, *m_folders, *m_libraries, *m_files);
    qCWarning(lcItems).noquote()
        << QStringLiteral("Left out %1 records of photos that a library lists already")
               .arg(merge.droppedFiles.size());
    queueMergedRows(merge);
    return merge.droppedFiles;
}

// Builds a new list each time: the caller can go through it without the lock, but records added
// later are not in it.
KTImageList KTDatabase::allFiles() {
    std::scoped_lock lock(m_mutex);
    ensureRead();
    return valuesOf<KTImageList>(m_files);
}

KTFolderList KTDatabase::allFolders() {
    std::scoped_lock lock(m_mutex);
    ensureRead();
    return valuesOf<KTFolderList>(m_folders);
}

KTLibraryList KTDatabase::allLibraries() {
    std::scoped_lock lock(m_mutex);
    ensureRead();
    return valuesOf<KTLibraryList>(m_libraries);
}

std::shared_ptr<KTImage> KTDatabase::fileWithID(qint64 fileID) {
    std::scoped_lock lock(m_mutex);
    ensureRead();
    return recordWithID(m_files, fileID);
}

std::shared_ptr<KTFolder> KTDatabase::folderWithID(qint64 folderID) {
    std::scoped_lock lock(m_mutex);
    ensureRead();
    return recordWithID(m_folders, folderID);
}

std::shared_ptr<KTLibraryInterface> KTDatabase::libraryWithID(qint64 libraryID) {
    std::scoped_lock lock(m_mutex);
    ensureRead();
    return recordWithID(m_libraries, libraryID);
}

// Identifiers and factories.

qint64 KTDatabase::nextFileID() {
    // The read comes before the count, so that no id is given out ahead of it. With m_lastFileID
    // at 41 this stores and answers 42; an id that ends up unused is not given back.
    std::scoped_lock lock(m_mutex);
    ensureRead();
    return ++m_lastFileID;
}

// Folders, files and libraries count separately, so one number can be the id of one of each.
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

// Only takes an id and makes the record; it is not put into m_files here.
std::shared_ptr<KTImage> KTDatabase::createFile() { return KTImage::imageWithID(nextFileID()); }

std::shared_ptr<KTFolder> KTDatabase::createFolder() {
    return KTFolder::folderWithID(nextFolderID());
}

std::shared_ptr<KTLibraryInterface> KTDatabase::createLibrary() {
    const auto model = ktitems::libraryModel();
    // Checked before an id is taken, so a missing model uses none up.
    if (!model) return nullptr;
    return model->makeLibrary(nextLibraryID());
}
