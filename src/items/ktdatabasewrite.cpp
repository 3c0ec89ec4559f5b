/*
 * Carries changes of the catalog from memory to SQLite. The calls that add, update or remove
 * records pass a batch to a serial queue and, apart from removeUnplacedFiles(), tell the delegate
 * without waiting for the rows. On the queue each batch shares one transaction with whatever
 * earlier batches left pending, and is itself kept pending when it fails for a reason that may
 * pass. A damaged catalog is repaired, or written anew from the maps in memory, before the batch
 * is tried again. Locks are taken in the order m_mutex, m_connectionMutex, m_placementMutex; the
 * pending rows and the connection belong to the second.
 */
#include "items/ktdatabase.h"

#include <array>
#include <functional>
#include <map>
#include <set>
#include <unordered_set>
#include <utility>

#include <QElapsedTimer>

#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitedatabase.h"
#include "foundation/ktsqliteexception.h"
#include "items/ktcatalogformat.h"
#include "items/ktcatalogoneplace.h"
#include "items/ktdatabase_p.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibraryinterface.h"
#include "platform/ktlogging.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktserialqueue.h"

// Writes: the change in memory, one queued transaction per batch, and the delegate.

template <>
struct KTDatabase::RecordKind<KTImage> {
    // Pointers to members, applied with this->*, let one template body reach the map, the pending
    // rows and the row functions of its kind of record.
    static constexpr auto map = &KTDatabase::m_files;
    static constexpr auto pending = &KTDatabase::m_pendingFiles;
    // Indexed by the value of RowWrite, so the order here has to be that of its enumerators, the
    // same as in the word tables of queueRows().
    static constexpr std::array rows = {&KTDatabase::addFile, &KTDatabase::updateFile,
                                        &KTDatabase::removeFile};
    static constexpr const char *plural = "files";
    static std::optional<qint64> idOf(const KTImage &file) { return file.fileID(); }
};

template <>
struct KTDatabase::RecordKind<KTFolder> {
    static constexpr auto map = &KTDatabase::m_folders;
    static constexpr auto pending = &KTDatabase::m_pendingFolders;
    static constexpr std::array rows = {&KTDatabase::addFolder, &KTDatabase::updateFolder,
                                        &KTDatabase::removeFolder};
    static constexpr const char *plural = "folders";
    static std::optional<qint64> idOf(const KTFolder &folder) { return folder.folderID(); }
};

template <>
struct KTDatabase::RecordKind<KTLibraryInterface> {
    static constexpr auto map = &KTDatabase::m_libraries;
    static constexpr auto pending = &KTDatabase::m_pendingLibraries;
    static constexpr std::array rows = {&KTDatabase::addLibrary, &KTDatabase::updateLibrary,
                                        &KTDatabase::removeLibrary};
    static constexpr const char *plural = "libraries";
    // The id of a library may be missing, which is why idOf() is optional for all three kinds. A
    // library without one is put in no map and kept in no pending rows.
    static std::optional<qint64> idOf(const KTLibraryInterface &library) {
        return library.libraryID();
    }
};

namespace {

// Records gathered from several holders, each once, in the order first met. The set keeps this
// linear: removing a folder of a hundred thousand files must not compare every pair.
template <typename Record>
class KTUniqueRecords {
public:
    // The address goes into the set before the pointer is moved into the list, and the list then
    // keeps the record alive, so no address in the set can come to belong to another record. Null
    // is passed over.
    void add(std::shared_ptr<Record> record) {
        if (record && m_seen.insert(record.get()).second) m_records.append(std::move(record));
    }
    const QList<std::shared_ptr<Record>> &records() const { return m_records; }

private:
    std::unordered_set<const Record *> m_seen;
    QList<std::shared_ptr<Record>> m_records;
};

// The ids as a JSON array, which SQLite's json_each() reads as a table.
template <typename Ids>
QString jsonArray(const Ids &ids) {
    // Ids 3 and 7 give "[3,7]", and no ids give "[]", which is not an empty string; clearTables()
    // relies on that difference.
    QStringList texts;
    texts.reserve(qsizetype(ids.size()));
    for (const qint64 id : ids) texts.append(QString::number(id));
    return QLatin1Char('[') + texts.join(QLatin1Char(',')) + QLatin1Char(']');
}

// The ids of the records, as above.
template <typename Records, typename IDOf>
QString jsonArrayOfIDs(const Records &records, IDOf idOf) {
    // The set leaves an id that two records share in the array once, and puts the ids in ascending
    // order.
    std::set<qint64> ids;
    for (const auto &record : records) ids.insert(std::invoke(idOf, *record));
    return jsonArray(ids);
}

// Gathers the files of a folder or a library.
template <typename Holder>
void gatherFiles(const Holder &holder, KTUniqueRecords<KTImage> &files) {
    // A file that is no KTImage becomes null in the cast, and add() leaves it out.
    for (const auto &file : holder.allFiles()) files.add(std::dynamic_pointer_cast<KTImage>(file));
}

}  // namespace

template <typename Record>
void KTDatabase::putInMap(const QList<std::shared_ptr<Record>> &records) {
    // A record replaces the one that had its id. Without a map nothing is stored here, and the
    // caller queues the rows all the same.
    std::scoped_lock lock(m_mutex);
    auto &map = this->*RecordKind<Record>::map;
    if (!map) return;
    for (const auto &record : records) {
        if (const auto id = RecordKind<Record>::idOf(*record)) (*map)[*id] = record;
    }
}

template <typename Record>
void KTDatabase::queueRows(RowWrite write, const QList<std::shared_ptr<Record>> &records) {
    static constexpr const char *kDone[] = {"Added", "Updated", "Removed"};
    static constexpr const char *kAction[] = {"add", "update", "remove"};
    const auto index = std::size_t(write);
    const QLatin1String plural(RecordKind<Record>::plural);
    const auto row = RecordKind<Record>::rows[index];
    // The batch holds shared pointers, not copies of the values: the records live until it has
    // run, and a row takes the state its record has by then, not the state at the time of this
    // call.
    queueWrite(
        [this, records, row, write](KTError *error, qint64 *written) {
            // After a replacement, the new catalog was written from the maps and may hold rows
            // whose add was still waiting in the queue. If file 12 was in the map by then, its
            // plain add would meet its own row, so the row is updated, and added only if absent.
            const bool whole = write == RowWrite::Add && m_addsMayFindTheirRows;
            for (const auto &record : records) {
                const RowOutcome outcome =
                    whole ? writeWhole(*record, error) : (this->*row)(*record, error);
                // One failed row ends the batch, and inTransaction() rolls back the rows before
                // it. An absent row is no failure but is not counted: five updates of which two
                // find no row are logged as "Updated 3 files".
                if (outcome == RowOutcome::Failed) return false;
                if (outcome == RowOutcome::Written) ++*written;
            }
            return true;
        },
        [done = QLatin1String(kDone[index]), plural](qint64 written) {
            return done + QLatin1Char(' ') + QString::number(written) + QLatin1Char(' ') + plural;
        },
        QLatin1String(kAction[index]) + QLatin1Char(' ') + QString::number(records.size()) +
            QLatin1Char(' ') + plural,
        [this, write, records] { keepPending(write, records); });
}

// Each queueRows() call below is a transaction of its own, so their order decides what a quit in
// between leaves behind. m_mutex is held across them, and queueWrite() needs it too, so no other
// thread's write gets in between.
void KTDatabase::queueMergedRows(const KTCatalogMerge &merge) {
    std::scoped_lock lock(m_mutex);
    if (!m_statements) return;
    // Each record in a row of its own first, so that no photo is left in a folder that is gone.
    if (!merge.movedFolders.isEmpty()) queueRows(RowWrite::Update, merge.movedFolders);
    // The records kept before those left out: a quit between them leaves both rows, and the
    // next read makes them one again, where the other order would lose the choices carried.
    if (const KTImageList files = merge.filesToWriteAgain(); !files.isEmpty())
        queueRows(RowWrite::Update, files);
    if (!merge.droppedFiles.isEmpty()) queueRows(RowWrite::Remove, merge.droppedFiles);
    if (!merge.droppedFolders.isEmpty()) queueRows(RowWrite::Remove, merge.droppedFolders);
    if (!merge.droppedLibraries.isEmpty()) queueRows(RowWrite::Remove, merge.droppedLibraries);
}

template <typename Record>
void KTDatabase::keepPending(RowWrite write, const QList<std::shared_ptr<Record>> &records) {
    // An add or an update leaves the record to be written whole: the row may be missing (a
    // failed add) or out of date (a failed update).
    const RowWrite pendingWrite = write == RowWrite::Remove ? RowWrite::Remove : RowWrite::Update;
    // One entry per id, and the last write wins: a failed update of file 9 followed by its failed
    // removal leaves only the removal. Reached from the queue with m_connectionMutex held.
    auto &pending = this->*RecordKind<Record>::pending;
    for (const auto &record : records) {
        if (const auto id = RecordKind<Record>::idOf(*record))
            pending.insert_or_assign(*id, std::make_pair(record, pendingWrite));
    }
}

// Writes a record without knowing whether its row exists. If the update of folder 4 finds no row,
// the add writes one; a failed update is returned as it is, so its error is not covered by a
// second statement.
template <typename Record>
KTDatabase::RowOutcome KTDatabase::writeWhole(const Record &record, KTError *error) {
    const auto &rows = RecordKind<Record>::rows;
    const RowOutcome outcome = (this->*rows[std::size_t(RowWrite::Update)])(record, error);
    // A row that a failed add never wrote, or that a new catalog does not hold yet.
    if (outcome != RowOutcome::Absent) return outcome;
    return (this->*rows[std::size_t(RowWrite::Add)])(record, error);
}

// Leaves the entries where they are, even once written: the transaction around them can still be
// rolled back, and clearPending() empties them after the commit.
template <typename Record>
bool KTDatabase::writePendingRows(const PendingRows<Record> &pending, KTError *error,
                                  qint64 *written) {
    const auto remove = RecordKind<Record>::rows[std::size_t(RowWrite::Remove)];
    for (const auto &[id, entry] : pending) {
        const auto &[record, write] = entry;
        const RowOutcome outcome = write == RowWrite::Remove ? (this->*remove)(*record, error)
                                                             : writeWhole(*record, error);
        if (outcome == RowOutcome::Failed) return false;
        if (outcome == RowOutcome::Written) ++*written;
    }
    return true;
}

// With childFoldersOnly, a folder without a parent, which is a root, is not removed.
bool KTDatabase::ClearScope::removes(const KTFolder &folder) const {
    return folders && (!childFoldersOnly || folder.parentFolderID().has_value());
}

// The scopes are static because queueClear() hands a reference to a batch that runs after the call
// has returned.
const KTDatabase::ClearScope &KTDatabase::clearScope(Clear clear) {
    static const ClearScope allFiles{{kKTCatalogDeleteAllFiles, kKTCatalogDeleteAllFileInfos},
                                     QStringLiteral("all files"),
                                     true,
                                     false,
                                     false,
                                     false,
                                     true};
    static const ClearScope allFolders{
        {kKTCatalogDeleteAllFolders}, QStringLiteral("all folders"), false, true};
    static const ClearScope childFolders{{kKTCatalogDeleteChildFolders},
                                         QStringLiteral("child folders"),
                                         false,
                                         true,
                                         true,
                                         false,
                                         true};
    static const ClearScope allLibraries{
        {kKTCatalogDeleteAllLibraries}, QStringLiteral("all libraries"), false, false, false, true};
    switch (clear) {
        case Clear::AllFiles:
            return allFiles;
        case Clear::AllFolders:
            return allFolders;
        case Clear::ChildFolders:
            return childFolders;
        case Clear::AllLibraries:
            return allLibraries;
    }
    // For a value that no case names; without it such a value would leave the function without a
    // result.
    return allFiles;
}

// The clears run first because the rows still pending were kept after them: keepPendingClear()
// drops the older ones a clear covers. The other way round, a clear would delete rows written a
// moment before.
bool KTDatabase::writePending(KTError *error, qint64 *written) {
    for (const Clear clear : m_pendingClears)
        if (!clearTables(clearScope(clear), error)) return false;
    return writePendingRows(m_pendingFiles, error, written) &&
           writePendingRows(m_pendingFolders, error, written) &&
           writePendingRows(m_pendingLibraries, error, written);
}

void KTDatabase::keepPendingClear(Clear clear) {
    // The records kept before it are in no row once it has run.
    std::scoped_lock held(m_placementMutex);
    // Each pending folder is a pair of the record and its write, so the lambda picks the record
    // out for eraseCleared().
    eraseCleared(
        clear, m_pendingFolders,
        [](const auto &pending) -> const KTFolder & { return *pending.first; }, m_pendingLibraries,
        m_placement, m_pendingFiles);
    m_pendingClears.push_back(clear);
}

// Asked with m_connectionMutex held. A replacement still owed is not counted here, so queueWrite()
// asks about that separately.
bool KTDatabase::hasPending() const {
    return !m_pendingClears.empty() || !m_pendingFiles.empty() || !m_pendingFolders.empty() ||
           !m_pendingLibraries.empty();
}

// Called once a transaction has committed, or once a new catalog has been written from memory;
// either way the pending writes have nothing left to do.
void KTDatabase::clearPending() {
    m_pendingClears.clear();
    m_pendingFiles.clear();
    m_pendingFolders.clear();
    m_pendingLibraries.clear();
}

// What is kept after a failure is the clear, not the rows it would have deleted. clearTables()
// looks at the placement when it runs, so a later try goes by what is held then.
void KTDatabase::queueClear(Clear clear) {
    const ClearScope &scope = clearScope(clear);
    queueWrite([this, &scope](KTError *error, qint64 *) { return clearTables(scope, error); },
               [done = QStringLiteral("Removed ") + scope.name](qint64) { return done; },
               QStringLiteral("remove ") + scope.name, [this, clear] { keepPendingClear(clear); });
}

// The map comes first, then the rows, then the delegate, so that a delegate looking the files up
// finds them, and a catalog written anew from memory already holds them. An empty list does
// nothing and tells nobody.
void KTDatabase::addFiles(const KTImageList &files) {
    if (files.isEmpty()) return;
    putInMap(files);
    queueRows(RowWrite::Add, files);
    if (auto *delegate = databaseDelegate()) delegate->databaseDidAddFiles(*this, files);
}

void KTDatabase::addFolders(const KTFolderList &folders) {
    if (folders.isEmpty()) return;
    putInMap(folders);
    queueRows(RowWrite::Add, folders);
    queueRowsNamingAddedFolders(folders);
    if (auto *delegate = databaseDelegate()) delegate->databaseDidAddFolders(*this, folders);
}

// Writes again the rows of records already in memory whose parent is among the added folders. If
// folder 7 is added while folder 3 and file 20 name it as their parent, both get an update after
// the add of 7. Added folders are left out of the search, as their own add writes them. The id set
// keeps this to one pass over each map.
void KTDatabase::queueRowsNamingAddedFolders(const KTFolderList &added) {
    KTFolderList folders;
    KTImageList files;
    {
        std::scoped_lock lock(m_mutex);
        if (!m_folders || !m_files) return;
        std::unordered_set<qint64> addedIDs;
        for (const auto &folder : added) addedIDs.insert(folder->folderID());
        const auto waits = [&addedIDs](std::optional<qint64> parentID) {
            return parentID && addedIDs.contains(*parentID);
        };
        for (const auto &[id, folder] : *m_folders) {
            if (!addedIDs.contains(id) && waits(folder->parentFolderID())) folders.append(folder);
        }
        for (const auto &[id, file] : *m_files) {
            if (waits(file->parentFolderID())) files.append(file);
        }
    }
    // Written after their parents, in a transaction of their own: a kill between the two leaves
    // them where their rows had them.
    if (!folders.isEmpty()) queueRows(RowWrite::Update, folders);
    if (!files.isEmpty()) queueRows(RowWrite::Update, files);
}

// Whether the libraries are parsed makes no difference to the rows; the flag is only handed on to
// the delegate.
void KTDatabase::addLibraries(const KTLibraryList &libraries, bool parsed) {
    if (libraries.isEmpty()) return;
    putInMap(libraries);
    queueRows(RowWrite::Add, libraries);
    if (auto *delegate = databaseDelegate())
        delegate->databaseDidAddLibraries(*this, libraries, parsed);
}

// Stores nothing in the map: the caller is expected to pass the records the map already shares,
// changed in place, so that only their rows are behind.
void KTDatabase::updateFiles(const KTImageList &files) {
    if (files.isEmpty()) return;
    queueRows(RowWrite::Update, files);
    if (auto *delegate = databaseDelegate()) delegate->databaseDidUpdateFiles(*this, files);
}

void KTDatabase::updateFolders(const KTFolderList &folders) {
    if (folders.isEmpty()) return;
    queueRows(RowWrite::Update, folders);
    if (auto *delegate = databaseDelegate()) delegate->databaseDidUpdateFolders(*this, folders);
}

void KTDatabase::updateLibraries(const KTLibraryList &libraries, bool parsed) {
    if (libraries.isEmpty()) return;
    queueRows(RowWrite::Update, libraries);
    if (auto *delegate = databaseDelegate())
        delegate->databaseDidUpdateLibraries(*this, libraries, parsed);
}

void KTDatabase::removeFiles(const KTImageList &files) {
    if (files.isEmpty()) return;
    {
        std::scoped_lock lock(m_mutex);
        if (m_files) {
            for (const auto &file : files) {
                // Both holders have to let go of the file. Otherwise a later removal of that
                // library or folder would gather it again, and queue its removal a second time.
                if (const auto library = file->parentLibrary()) library->removeFile(file);
                if (const auto folder = file->parentFolder()) folder->removeFile(file);
                m_files->erase(file->fileID());
            }
        }
    }
    queueRows(RowWrite::Remove, files);
    if (auto *delegate = databaseDelegate()) delegate->databaseDidRemoveFiles(*this, &files);
}

// Removes whole trees by calling itself with the child folders, until a level has none and the
// empty list ends it. For a tree a/b/c with a passed in, the files of a, b and c are queued in
// that order, then the rows of c, b and a, so a folder's row goes after all that lay in it.
void KTDatabase::removeFolders(const KTFolderList &folders) {
    if (folders.isEmpty()) return;
    // Gathered in full before anything is removed, because removeFiles() takes files out of the
    // very folders being read here.
    KTUniqueRecords<KTImage> childFiles;
    KTUniqueRecords<KTFolder> childFolders;
    {
        std::scoped_lock lock(m_mutex);
        if (m_folders) {
            for (const auto &folder : folders) {
                if (const auto parent = folder->parentFolder()) parent->removeFolder(folder);
                gatherFiles(*folder, childFiles);
                for (const auto &child : folder->allFolders()) childFolders.add(child);
                m_folders->erase(folder->folderID());
            }
        }
    }
    removeFiles(childFiles.records());
    removeFolders(childFolders.records());
    queueRows(RowWrite::Remove, folders);
    if (auto *delegate = databaseDelegate()) delegate->databaseDidRemoveFolders(*this, &folders);
}

void KTDatabase::removeLibraries(const KTLibraryList &libraries) {
    if (libraries.isEmpty()) return;
    // A photo found in two of the libraries is gathered once, so its removal is queued once.
    KTUniqueRecords<KTImage> libraryFiles;
    {
        std::scoped_lock lock(m_mutex);
        if (m_libraries) {
            for (const auto &library : libraries) {
                gatherFiles(*library, libraryFiles);
                if (const auto id = library->libraryID()) m_libraries->erase(*id);
            }
        }
    }
    removeFiles(libraryFiles.records());
    queueRows(RowWrite::Remove, libraries);
    if (auto *delegate = databaseDelegate())
        delegate->databaseDidRemoveLibraries(*this, &libraries);
}

void KTDatabase::removeAllFiles() {
    {
        std::scoped_lock lock(m_mutex);
        // The clear's rows are those of the catalog as read.
        ensureRead();
        std::scoped_lock held(m_placementMutex);
        if (m_files) {
            // The photos not listed because their place can't be found are no part of the
            // list, and stay.
            std::erase_if(*m_files, [this](const auto &entry) {
                // A held file is left before its holders are touched, so it stays in its library
                // and folder as well as in the map.
                const auto &[id, file] = entry;
                if (m_placement.holdsFile(id)) return false;
                if (const auto library = file->parentLibrary()) library->removeFile(file);
                if (const auto folder = file->parentFolder()) folder->removeFile(file);
                return true;
            });
        }
    }
    queueClear(Clear::AllFiles);
    // Null where removeFiles() passes its list: a clear builds no list of what it removed.
    if (auto *delegate = databaseDelegate()) delegate->databaseDidRemoveFiles(*this, nullptr);
}

// The files are removed by their own rows, since files outside the folders have to stay; only the
// folders go with a clear.
void KTDatabase::removeAllFolders() {
    KTUniqueRecords<KTImage> folderFiles;
    {
        std::scoped_lock lock(m_mutex);
        if (m_folders) {
            for (const auto &[id, folder] : *m_folders) {
                gatherFiles(*folder, folderFiles);
                // The links between folders are undone too, so that a folder someone still holds
                // does not lead to folders that have left the map.
                if (const auto parent = folder->parentFolder()) parent->removeFolder(folder);
            }
            m_folders->clear();
        }
    }
    removeFiles(folderFiles.records());
    queueClear(Clear::AllFolders);
    if (auto *delegate = databaseDelegate()) delegate->databaseDidRemoveFolders(*this, nullptr);
}

// Goes the way of removeAllFolders(), except that a library has no parent to be taken out of.
void KTDatabase::removeAllLibraries() {
    KTUniqueRecords<KTImage> libraryFiles;
    {
        std::scoped_lock lock(m_mutex);
        if (m_libraries) {
            for (const auto &[id, library] : *m_libraries) gatherFiles(*library, libraryFiles);
            m_libraries->clear();
        }
    }
    removeFiles(libraryFiles.records());
    queueClear(Clear::AllLibraries);
    if (auto *delegate = databaseDelegate()) delegate->databaseDidRemoveLibraries(*this, nullptr);
}

// Deletes the files and the child folders from the catalog, apart from held ones, waits until that
// is done and lets go of the maps, which no longer match the rows. Roots and libraries keep their
// rows.
void KTDatabase::cleanDatabase() {
    {
        // What it keeps, the photos whose place can't be found, is known from a read. A read
        // that was dropped knows nothing: the catalog stays as it is.
        std::scoped_lock lock(m_mutex);
        ensureRead();
        if (!m_files || !m_folders || !m_libraries) {
            qCWarning(lcItems) << "The catalog was not read; it is not emptied";
            return;
        }
    }
    // On the queue, after the writes already queued, so the clear never interleaves with a
    // queued transaction on the shared connection.
    queueClear(Clear::AllFiles);
    queueClear(Clear::ChildFolders);
    KTSerialQueue *queue = nullptr;
    {
        std::scoped_lock lock(m_mutex);
        queue = m_queue.get();
    }
    // The queue lives until close(), which the same caller orders after this.
    if (queue) queue->waitUntilEmpty();
    std::scoped_lock lock(m_mutex);
    // The maps have to last until the queue is empty: if the clears meet a damaged catalog, the
    // new one is written from them, and writeIntoNewCatalog() gives up when one is missing.
    m_files.reset();
    m_folders.reset();
    m_libraries.reset();
}

// Takes the held files out of memory, with the folders below the roots that only they needed, and
// then queues the removal of the rows. Returns the number of files taken out of memory, before a
// row is deleted; 0 also when the catalog was not read or held no such file.
qint64 KTDatabase::removeUnplacedFiles() {
    KTUniqueRecords<KTImage> files;
    KTUniqueRecords<KTFolder> folders;
    QList<KTUnplacedPlace> places;
    {
        std::scoped_lock lock(m_mutex);
        ensureRead();
        if (!m_files || !m_folders) return 0;
        std::scoped_lock held(m_placementMutex);
        // Each folder lets go of its files at once: one by one, a folder of a hundred thousand
        // would be searched a hundred thousand times.
        std::map<std::shared_ptr<KTFolder>, QList<std::shared_ptr<KTFile>>> leavingFolders;
        std::erase_if(*m_files, [&](const auto &entry) {
            const auto &[id, file] = entry;
            if (!m_placement.holdsFile(id)) return false;
            if (const auto library = file->parentLibrary()) library->removeFile(file);
            if (auto folder = file->parentFolder()) leavingFolders[std::move(folder)].append(file);
            files.add(file);
            return true;
        });
        for (const auto &[folder, leaving] : leavingFolders) folder->removeFilesInArray(leaving);
        // The folders of the photos a library lists are theirs still.
        std::unordered_set<qint64> stillHolding;
        for (const qint64 fileID : m_placement.listedInHeldFolderFileIDs) {
            const auto listed = m_files->find(fileID);
            if (listed == m_files->end()) continue;
            // Climbs from the photo's folder towards the root and stops at the first folder
            // already in the set, whose parents were added with it. Photos in a/b/c and a/b/d add
            // c, b and a, then only d.
            for (auto folder = listed->second->parentFolder();
                 folder && stillHolding.insert(folder->folderID()).second;
                 folder = folder->parentFolder()) {
            }
        }
        // The roots stay, as every clear keeps them: a root found again is an empty folder.
        std::erase_if(*m_folders, [&](const auto &entry) {
            // A folder goes only if it is held, has a parent, and no photo listed by a library
            // lies in it or below it.
            const auto &[id, folder] = entry;
            if (!m_placement.holdsFolder(id) || !folder->parentFolderID() ||
                stillHolding.contains(id))
                return false;
            if (const auto parent = folder->parentFolder()) parent->removeFolder(folder);
            folders.add(folder);
            return true;
        });
        // The places are moved out for the log line before the rest is emptied. From here on
        // nothing counts as held, so clearTables() keeps no rows back. The saved paths of roots
        // and libraries are left alone, so those can still be taken back.
        places = std::exchange(m_placement.unplaced, {});
        m_placement.heldFilePlaces.clear();
        m_placement.listedInHeldFolderFileIDs.clear();
        m_placement.heldFolderIDs.clear();
        m_placement.heldLibraryIDs.clear();
    }
    const KTImageList removedFiles = files.records();
    const KTFolderList removedFolders = folders.records();
    if (removedFiles.isEmpty() && removedFolders.isEmpty()) return 0;
    // Counted apart from the files, which the batch's count holds; set again at each attempt.
    auto foldersRemoved = std::make_shared<qint64>(0);
    // A disk of a few hundred thousand photos that is gone for good: a statement a row would
    // keep the quit after it waiting for seconds.
    queueWrite(
        [this, fileIDs = jsonArrayOfIDs(removedFiles, &KTImage::fileID),
         folderIDs = jsonArrayOfIDs(removedFolders, &KTFolder::folderID),
         foldersRemoved](KTError *error, qint64 *written) {
            *foldersRemoved = 0;
            // Asked on the queue, as the statements may have gone since the call. No SQLite call
            // has failed at this point, so the error is made by hand.
            if (!m_statements) {
                ktplatform::setError(error,
                                     KTError::withDescription(
                                         kKTSQLiteErrorDomain, 1,
                                         QStringLiteral("The catalog is not open for writing.")));
                return false;
            }
            // The whole id array is one parameter, so three statements do for any number of rows.
            // changes() tells only about the latest statement, so each count is read before the
            // next one runs.
            if (!m_database->executeUpdate(kKTCatalogDeleteFilesWithIDs, {fileIDs}, error))
                return false;
            *written = m_database->changes();
            if (!m_database->executeUpdate(kKTCatalogDeleteFileInfosWithIDs, {fileIDs}, error) ||
                !m_database->executeUpdate(kKTCatalogDeleteFoldersWithIDs, {folderIDs}, error))
                return false;
            *foldersRemoved = m_database->changes();
            return true;
        },
        [foldersRemoved, where = ktitems::unplacedPlacesText(places)](qint64 written) {
            return QStringLiteral(
                       "Removed %1 files whose folder or library can't be found (%2), and %3 "
                       "folders below them, as the user chose")
                .arg(written)
                .arg(where)
                .arg(*foldersRemoved);
        },
        QStringLiteral("remove %1 files whose folder or library can't be found")
            .arg(removedFiles.size()),
        [this, removedFiles, removedFolders] {
            // If the batch has to wait, the records are kept one by one, and writePendingRows()
            // later removes them row by row.
            keepPending(RowWrite::Remove, removedFiles);
            keepPending(RowWrite::Remove, removedFolders);
        });
    return removedFiles.size();
}

// Runs in turn with the queued writes, but outside a transaction and without m_connectionMutex.
// Without a queue, fn is dropped.
void KTDatabase::queueForTesting(std::function<void()> fn) {
    std::scoped_lock lock(m_mutex);
    if (m_queue) m_queue->async(std::move(fn));
}

namespace {

// A failure that says nothing about the rows: the file could not be written just then, and a
// later write may well succeed. (A journal SQLite could not open is one in the way, a FIFO say,
// that the user can remove.)
bool mayPassLater(const KTError &error) {
    // Any other failure, a refused statement for one, would come back at every try. Kept pending,
    // such a row would fail each later batch as well, since they share one transaction.
    return KTSQLDatabaseLibrary::isBusyError(error) ||
           KTSQLDatabaseLibrary::isDiskFullError(error) ||
           KTSQLDatabaseLibrary::isUnopenedFileError(error);
}

}  // namespace

// Batches run in the order of these calls. A batch may run twice, before and after a repair or a
// replacement, so it must not rely on running only once. An empty batch asks only for what is
// pending to be written. keepPending is called with m_connectionMutex held, and done turns the
// count of rows into the log line.
void KTDatabase::queueWrite(Batch batch, std::function<QString(qint64 written)> done,
                            const QString &action, std::function<void()> keepPending) {
    const QString failure = QStringLiteral("Couldn't ") + action + QStringLiteral(": ");
    std::scoped_lock lock(m_mutex);
    if (!m_queue) {
        qCWarning(lcItems).noquote()
            << "The catalog is not open; a write is dropped:" << failure + QStringLiteral("closed");
        return;
    }
    m_queue->async([this, batch = std::move(batch), done = std::move(done), failure,
                    keepPending = std::move(keepPending)] {
        QElapsedTimer timer;
        timer.start();
        bool replacementPending = false;
        {
            // Let go again before any attempt: writeIntoNewCatalog() takes m_mutex first and this
            // one second, and holding it on would turn that order round and could lock up with
            // another thread.
            std::scoped_lock connection(m_connectionMutex);
            // Only the pending writes, and there are none.
            if (!batch && !hasPending() && !m_replacementPending) return;
            replacementPending = m_replacementPending;
        }
        KTError error;
        qint64 batchWritten = 0;
        const auto attempt = [&] {
            if (writeWithPending(batch, keepPending, &error, &batchWritten)) return true;
            qCWarning(lcItems).noquote() << failure + ktitems::describeError(error);
            return false;
        };
        // The records in memory hold the batch and everything before it: written into a new
        // catalog, nothing is lost. The batch then runs there too, for a clear whose records
        // memory still holds.
        const auto replace = [&] {
            const QString movedTo = writeIntoNewCatalog(&error);
            if (movedTo.isEmpty()) return false;
            KTNotificationCenter::defaultCenter().post(
                kKTDatabaseDidReplaceDamagedCatalogNotification, this,
                {{kKTDatabaseMovedAsidePathKey, movedTo}});
            return true;
        };
        bool written = false;
        // Only damage leads to a second attempt: in the same file if its free list could be
        // rebuilt, otherwise in the new catalog. With a busy file the first attempt is the last,
        // and writeWithPending() has already kept the batch.
        if (!replacementPending) {
            // A damaged list of free pages holds no rows: rebuilt in place, it is no damage
            // to move aside and tell.
            written = attempt() || (KTSQLDatabaseLibrary::isDamagedDatabaseError(error) &&
                                    (rebuildDamagedFreeList() == FreeListRebuild::Rebuilt
                                         ? attempt()
                                         : replace() && attempt()));
        } else if (replace()) {
            // A replacement owed from an earlier write is made first, and the batch never touches
            // the damaged file.
            written = attempt();
        } else {
            qCWarning(lcItems).noquote() << failure + ktitems::describeError(error);
            // Memory holds the batch's records for the replacement; a clear is kept, so that a
            // read before then leaves out what it removes.
            std::scoped_lock connection(m_connectionMutex);
            if (keepPending) keepPending();
        }
        if (written) {
            if (batch)
                qCInfo(lcItems).noquote()
                    << done(batchWritten) + QStringLiteral(" in %1 seconds")
                                                .arg(ktitems::secondsSince(timer), 0, 'f', 4);
            return;
        }
        // Posted once per failed write, however many attempts it took, and also when the batch is
        // kept for later.
        KTNotificationCenter::defaultCenter().post(
            kKTDatabaseDidFailWriteNotification, this,
            {{kKTDatabaseErrorKey, QVariant::fromValue(error)}});
    });
}

// Runs the pending writes and then the batch in one transaction, so both are stored or neither is.
// The pending ones are older, so they go first.
bool KTDatabase::writeWithPending(const Batch &batch, const std::function<void()> &keepPending,
                                  KTError *error, qint64 *batchWritten) {
    std::scoped_lock connection(m_connectionMutex);
    const bool hadPending = hasPending();
    QStringList clears;
    // The names are taken now, as a successful write empties the list before the log line is made.
    for (const Clear clear : m_pendingClears) clears.append(clearScope(clear).name);
    qint64 pendingWritten = 0;
    const bool written = inTransaction(
        [&](KTError *rowError) {
            // The batch's count may still stem from an earlier attempt that was rolled back, so
            // both start from zero.
            pendingWritten = 0;
            *batchWritten = 0;
            return writePending(rowError, &pendingWritten) &&
                   (!batch || batch(rowError, batchWritten));
        },
        error);
    // After a failure the older entries stay as they were. On a full disk a batch of three updates
    // joins them as three entries, which the next write tries before its own rows.
    if (written)
        clearPending();
    else if (keepPending && m_statements && mayPassLater(*error))
        keepPending();
    if (written && hadPending) {
        QString line = QStringLiteral("Wrote %1 pending records").arg(pendingWritten);
        if (!clears.isEmpty()) line += QStringLiteral(" after removing ") + clears.join(", ");
        qCInfo(lcItems).noquote() << line;
    }
    return written;
}

// Returns the path the damaged catalog was moved to, or an empty string if nothing was replaced.
// Without all three maps the list in memory is not complete enough to stand in for the file.
// m_mutex is held throughout, so the maps can't change while they are written.
QString KTDatabase::writeIntoNewCatalog(KTError *error) {
    std::scoped_lock lock(m_mutex);
    if (!m_files || !m_folders || !m_libraries) return QString();
    std::scoped_lock connection(m_connectionMutex);
    if (!m_statements) return QString();
    const QString movedTo = replaceDamagedCatalog(*m_files, *m_folders, *m_libraries, error);
    // Tried again first by each later write, and by the close.
    m_replacementPending = movedTo.isEmpty();
    if (m_replacementPending) return QString();
    // The new file holds what memory holds: adds still in the queue may find their rows there, and
    // the writes and clears kept for the old file no longer apply.
    m_addsMayFindTheirRows = true;
    clearPending();
    return movedTo;
}

// Runs rows between begin and commit. A false result, a KTSQLiteException or a failed commit all
// end in a rollback, so no transaction stays open on the shared connection for the next batch.
bool KTDatabase::inTransaction(const std::function<bool(KTError *)> &rows, KTError *error) {
    if (!m_database->goodConnection()) {
        ktplatform::setError(error,
                             KTError::withDescription(kKTSQLiteErrorDomain, 1,
                                                      QStringLiteral("The catalog is closed.")));
        return false;
    }
    // m_lockBeforeWriting, if set, is asked anew for each transaction. An exclusive one takes its
    // lock at the start, so a file in use by another program fails here and not halfway through
    // the rows.
    const bool begun = m_lockBeforeWriting && m_lockBeforeWriting()
                           ? m_database->beginExclusiveTransaction(error)
                           : m_database->beginTransaction(error);
    if (!begun) return false;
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
    // A failed rollback is only logged, so that error still names the cause the caller has to
    // judge.
    KTError rollbackError;
    if (!m_database->rollbackTransaction(&rollbackError))
        qCWarning(lcItems).noquote() << ktitems::describeError(rollbackError);
    return false;
}

bool KTDatabase::clearTables(const ClearScope &scope, KTError *error) {
    // The placement is turned into text under its mutex, and the statements run after it is
    // released, so a long delete does not hold up those who need it.
    QString heldFolders, listedFiles, heldLibraries;
    qint64 heldFiles = 0;
    {
        std::scoped_lock held(m_placementMutex);
        if (scope.keepsHeld &&
            (!m_placement.heldFolderIDs.empty() || !m_placement.heldLibraryIDs.empty())) {
            heldFolders = jsonArray(m_placement.heldFolderIDs);
            // Listed by their library, they go as every listed photo does.
            listedFiles = jsonArray(m_placement.listedInHeldFolderFileIDs);
            heldLibraries = jsonArray(m_placement.heldLibraryIDs);
            heldFiles = m_placement.heldFiles();
        }
    }
    // Empty only if nothing is held. With no held folder but library 4 held, this is "[]" and the
    // libraries are "[4]", so the statements that keep held rows are used.
    if (heldFolders.isEmpty()) {
        for (const QString &statement : scope.statements)
            if (!m_database->executeUpdate(statement, {}, error)) return false;
        return true;
    }
    // Of the two scopes that keep held records, the one without files is that of the child
    // folders.
    if (!scope.files)
        return m_database->executeUpdate(kKTCatalogDeleteChildFoldersNotHeld, {heldFolders}, error);
    // The files go first, because the second statement finds the infos to delete by their missing
    // file.
    if (!m_database->executeUpdate(kKTCatalogDeleteFilesNotHeld,
                                   {heldFolders, listedFiles, heldLibraries}, error) ||
        !m_database->executeUpdate(kKTCatalogDeleteFileInfosWithoutFile, {}, error))
        return false;
    qCInfo(lcItems).noquote()
        << QStringLiteral("Kept %1 files whose folder or library can't be found").arg(heldFiles);
    return true;
}
