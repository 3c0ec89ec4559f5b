#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include "items/ktcatalogoneplace.h"
#include "items/ktcatalogplacement.h"
#include "items/ktdatabasedelegate.h"
#include "platform/kterror.h"

class KTImage;
struct KTCatalogMerge;
class KTSQLiteDatabase;
class KTSQLitePreparedStatement;
class KTSerialQueue;

// Posted (sender: the catalog) on the write queue's thread when a queued write failed and was
// rolled back; kKTDatabaseErrorKey holds the KTError.
inline const QString kKTDatabaseDidFailWriteNotification =
    QStringLiteral("kKTDatabaseDidFailWriteNotification");
inline const QString kKTDatabaseErrorKey = QStringLiteral("kKTDatabaseErrorKey");
// Posted (sender: the catalog) on the write queue's thread when a write found the catalog
// damaged and every record in memory went into a new one; kKTDatabaseMovedAsidePathKey holds
// where the damaged file was moved (a QString).
inline const QString kKTDatabaseDidReplaceDamagedCatalogNotification =
    QStringLiteral("kKTDatabaseDidReplaceDamagedCatalogNotification");
inline const QString kKTDatabaseMovedAsidePathKey = QStringLiteral("kKTDatabaseMovedAsidePathKey");

// The catalog's side of a take-back: the records of the held places that
// KTDatabase::takeBackHeldPlaces() found again, placed again. The library manager reads their
// libraries again and adopts them, and hands out what is to be listed (KTTakeBackListing).
struct KTTakeBackRecords {
    // The root folders, with the paths of everything below them built.
    KTFolderList roots;
    // The libraries, with their paths; not read again yet.
    KTLibraryList libraries;
    // What a held place had that a listed one of the same place lacked, moved into the listed
    // place's tree or library: the folders (each with its tree) and the photos.
    KTFolderList joinedFolders;
    KTImageList joinedFiles;

    bool isEmpty() const {
        return roots.isEmpty() && libraries.isEmpty() && joinedFolders.isEmpty() &&
               joinedFiles.isEmpty();
    }
};

// The only code that opens the catalog file "Library.dhlib" (format: ktcatalogformat.h).
//
// The class functions bring the file into a usable state before it is opened: the template is
// copied when there is no catalog. The catalog is opened for writing first, so that SQLite rolls
// back the journal of a save that a crash cut short. One that SQLite finds no database or
// damaged, is of another version, or whose statements do not compile is replaced by the
// template and moved aside (to "<name>.broken-<date>"; beyond the newest two, those moved more
// than 30 days ago are deleted). Any other failure (no permission, busy or locked by another
// program, a failing disk) leaves the catalog as it is: it may well be whole.
//
// A replacement never leaves the catalog's name without a whole catalog: the successor is made
// whole and synced under a name of its own ("<name>.new-XXXXXX") beside the catalog, the catalog
// is given its moved-aside name as a second name, and the successor is renamed into its place.
// A crash at any step leaves either the old catalog under its name (replaced again at the next
// start) or the whole successor. A successor that could not be made leaves the catalog as it is;
// a sidecar of the catalog that can't be moved aside with it stops the replacement, with what
// was moved put back. A start removes the successors that killed replacements left.
//
// An instance opens the file, reads it whole into memory on the first query (four whole-table
// queries), keeps one map per record kind from catalog id to record, hands out new ids, and
// writes every change on its own serial queue, one transaction per batch. A failed batch is
// rolled back as a whole, logged, and announced by kKTDatabaseDidFailWriteNotification; the
// records stay as they are in memory. Each change is reported at once to the delegate.
//
// A batch that failed because the file could not be written just then (another program holds
// it, the disk is full) stays pending: its records are written whole (updated, or inserted when
// their row is missing) or removed, and its clear of a whole table is run again, by the next
// batch, in the same transaction and in the order they were made, and by close(). A read of the
// catalog leaves out what a pending clear removes. The log counts the records whose rows each
// batch actually changed.
//
// A catalog that SQLite finds damaged while it is read keeps in memory every row that SQLite
// reads by its rowid (a table is read on leaf page by leaf page, as the table's b-tree in the
// file lists them, each rowid tried once); the records read go into a successor, which replaces
// the catalog as above (movedAsidePathWhenRead() tells where the damaged file went). Damage that
// only a write meets is mended the same way when that write fails, from memory, which holds the
// change and all before it; the write then runs on the new catalog, and
// kKTDatabaseDidReplaceDamagedCatalogNotification tells where the file went. When no successor can
// be made (the disk is full), the damaged catalog stays where it is and each later write, and
// close(), tries again first. Damage to the file's list of free pages alone holds no rows: the
// file is written anew in place and the write runs again, nothing told. A read that finds no
// damage in the rows looks at that list too, as SQLite sees it, since a list naming a page in
// use would hand the page to the next write, over the rows it holds: damaged, the list is written
// anew in place there and then, or, when it can't be, the catalog is replaced as a damaged one
// is. Every row written again keeps the bookmark its root or library was read with.
//
// Calling order: updateDatabaseAtURL(), the constructor, setDatabaseDelegate(),
// openReadOnly(false); then the first query reads the catalog; writes follow; close() at the end.
// The in-memory part of a write does nothing before the catalog has been read.
//
// Threads: any thread. A recursive lock guards the maps, the last ids and the kept version;
// the delegate is called outside it. The connection is used by one thread at a time: the queue
// for writes, the caller for reading and the version.
//
// Sources: ktdatabaseupdate.cpp brings the file into a usable state; ktdatabasereplace.cpp
// replaces it with a successor; ktdatabase.cpp opens it and answers the queries and ids;
// ktdatabaseread.cpp reads it into memory; ktdatabasewrite.cpp makes the writes and their
// transactions; ktdatabaserows.cpp binds each record's rows.
class KTDatabase {
public:
    // Brings the catalog file at `url` into a usable state (see above); failures are only logged.
    // Answers the path the catalog found there was moved aside to; empty when it was not. Once
    // `stopped` answers true (a quit), a wait for a catalog that another program holds gives up
    // and the catalog is kept as it is.
    static QString updateDatabaseAtURL(const QUrl &url, std::function<bool()> stopped = {});
    // Creates the parent folder and copies the template to `url` (mode 0644).
    static void copyDatabaseTemplateToURL(const QUrl &url);
    // Puts a copy of the template in the place of the file at `url`, which is moved aside.
    // Answers where the file was moved; empty when there was none or it could not be replaced,
    // the file then left as it is.
    static QString replaceDatabaseTemplateAtURL(const QUrl &url);
    // Log, close the instance and replace its file with the template; answer as above.
    static QString updateDatabaseToVersion(KTDatabase &database, qint64 version);
    static QString fixDatabase(KTDatabase &database);

    // An unopened catalog for the file `url`.
    explicit KTDatabase(const QUrl &url);
    // Closes the catalog, waiting for the queued writes.
    ~KTDatabase();
    KTDatabase(const KTDatabase &) = delete;
    KTDatabase &operator=(const KTDatabase &) = delete;

    QUrl databaseURL() const { return m_databaseURL; }

    // Opens the connection; read-write also compiles the twelve per-row statements (insert,
    // update, delete; each group file, file info, folder, library), failing at the first that
    // does not compile. On success the write queue exists.
    [[nodiscard]] bool openReadOnly(bool readOnly, KTError *error = nullptr);
    // Writes what failed writes left pending, waits until every queued write has finished, then
    // drops the queue, the statements and the connection. Nothing when closed.
    void close();
    // Returns once every write queued so far has finished (each failure posted); the catalog
    // stays open, and what failed writes left pending stays pending. Nothing when closed.
    // REQUIRES: not called while close() may run.
    void waitForWrites();
    bool isOpen() const;

    // The "version" value of DHAdminData, read once and kept; a null QVariant when absent.
    QVariant databaseVersion();
    // Where the catalog was moved aside to because SQLite found it damaged while it was read;
    // empty when it was not.
    QString movedAsidePathWhenRead() const;
    // Why the catalog that SQLite found damaged while it was read could not be replaced then; a
    // null error when it was replaced or not damaged.
    KTError replaceFailureWhenRead() const;

    // All records of a kind (by id), and lookups; each reads the catalog first when it is unread.
    KTImageList allFiles();
    KTFolderList allFolders();
    KTLibraryList allLibraries();
    std::shared_ptr<KTImage> fileWithID(qint64 fileID);
    std::shared_ptr<KTFolder> folderWithID(qint64 folderID);
    std::shared_ptr<KTLibraryInterface> libraryWithID(qint64 libraryID);

    // The highest id of the kind, read or handed out, plus one. Reads the catalog first, so a
    // new id never collides with a stored one.
    qint64 nextFileID();
    qint64 nextFolderID();
    qint64 nextLibraryID();
    // New records with the next id; in no map and not in the file. createLibrary answers null
    // without an installed library model.
    std::shared_ptr<KTImage> createFile();
    std::shared_ptr<KTFolder> createFolder();
    std::shared_ptr<KTLibraryInterface> createLibrary();

    // Writes: the batch is taken in order (callers drop duplicates); an empty batch does
    // nothing. Each updates memory, queues one transaction and tells the delegate.
    // A row names its parent folder only once that folder's row is in the file: a former root
    // adopted by a folder not added yet stays a root in the file, and a library's photo in such
    // a folder is placed by its library; adding the folder then writes their rows again, so
    // that no quit or kill between the two leaves a row naming a folder row never written.
    void addFiles(const KTImageList &files);
    void addFolders(const KTFolderList &folders);
    void addLibraries(const KTLibraryList &libraries, bool parsed);
    void updateFiles(const KTImageList &files);
    void updateFolders(const KTFolderList &folders);
    void updateLibraries(const KTLibraryList &libraries, bool parsed);
    void removeFiles(const KTImageList &files);
    // Removes the folders with everything below them; deeper levels are written and reported
    // first.
    void removeFolders(const KTFolderList &folders);
    // Removes the libraries and their files.
    void removeLibraries(const KTLibraryList &libraries);
    // Removes every file but those held for a place that can't be found (unplacedPlaces()).
    void removeAllFiles();
    void removeAllFolders();
    void removeAllLibraries();
    // Empties the file of every file and every folder but the roots, and but those held for a
    // place that can't be found, on the write queue after the writes queued before, waits for
    // that, and drops the maps so that the next query reads the catalog again. The delegate is
    // not told. A catalog whose read was dropped is left as it is: what it holds is not known.
    void cleanDatabase();

    // The places (root folders, libraries) that the last read found in the catalog but not on
    // disk, each with the count of saved photos it holds. Those photos are not listed, and the
    // clears of the list (removeAllFiles(), cleanDatabase()) keep their rows, so that a later
    // read lists them once their place is back.
    QList<KTUnplacedPlace> unplacedPlaces() const;
    // Whether the last read found a root folder or a library that it could not find, whose
    // bookmark names a path, and that no take-back has found since (takeBackHeldPlaces()):
    // with saved photos or without, a later add of its place is to take it back.
    bool holdsPlaces() const;
    // Holds the files of a library of the catalog that could not be read again, as those of a
    // library that can't be found.
    void holdUnreadLibrary(const KTLibraryInterface &library);
    // Once the libraries found were read again: the photos held by their folder that such a
    // library gave a path are listed, and no more held (nor named, nor kept through a clear, nor
    // removed by removeUnplacedFiles()).
    void releaseListedFiles();
    // Once the libraries found were read again, their photos having their items' paths: a plain
    // record of a listed folder and a library's record of the same file are made one wherever
    // each stands (ktitems::pairPlainAndLibraryRecords()): the plain record's rows are removed
    // and the library's written again. Only plain records for which `mayGo` answers true go
    // (none: any may). Answers the records that went.
    KTImageList pairRecordsOfOneFile(const std::function<bool(const KTImage &)> &mayGo = {});
    // At the user's word, removes the photos held so (unplacedPlaces()) from the catalog: their
    // file and metadata rows, and the folders below their roots, in one queued transaction. The
    // roots' and the libraries' rows stay, as every clear keeps them, so a launch that finds such
    // a place again finds no photos in it. Nothing is held after: the next clear keeps nothing of
    // them, and unplacedPlaces() is empty. They were never listed, so the delegate hears nothing.
    // Answers how many photos go.
    qint64 removeUnplacedFiles();
    // Takes back the places held so (unplacedPlaces()) that are found now where their bookmarks
    // name them and are among `paths` (absolute paths the user adds), by what the places are on
    // disk (KTPlaceIdentity), however either path is spelled: a root folder whose place is one of
    // them, or (as `rootsFoundBy` says) lies inside one or holds one; a library whose place is
    // one of them or (as `librariesFoundBy` says) lies inside one; none without it. Their records
    // are placed as a read that found them would have placed them, under the paths their
    // bookmarks name, and held no more: the caller lists them, so that the place added again is
    // the catalog's own, never a second root or library of it. Records of a place taken back
    // that a listed place holds already go (see ktcatalogoneplace.h). Nothing before the catalog
    // is read.
    KTTakeBackRecords takeBackHeldPlaces(
        const QStringList &paths,
        KTPlaceFoundBy rootsFoundBy = KTPlaceFoundBy::ItsPathAFolderAboveOrOneInside,
        std::optional<KTPlaceFoundBy> librariesFoundBy = KTPlaceFoundBy::ItsPathOrAFolderAbove);

    // Asked between the rows and the pages of a read of the catalog: once it answers true, the
    // read in progress ends at once and any later one reads nothing. Such a read keeps nothing
    // and mends nothing: the maps stay absent and a damaged catalog stays as it is, for the next
    // start. A wait for a catalog that another program holds locked gives up too. Set before the
    // open.
    void setReadDropped(std::function<bool()> dropped);
    // Asked while a statement waits for a catalog that another program holds: once it answers
    // true, the wait gives up and the statement fails as busy (a write then stays pending, as any
    // write the catalog refused does). For an owner that can't wait the whole busy timeout at
    // every write (a quit). Set before the open.
    void setBusyWaitStopped(std::function<bool()> stopped);
    // Asked as each write begins: once it answers true, the write takes the lock its commit
    // needs before it writes a row, so that one that another program holds up waits and fails
    // before its rows rather than after them (the end of a run, whose writes would each run all
    // the rows pending before failing). Set before the open.
    void setLockBeforeWriting(std::function<bool()> lockFirst);

    KTDatabaseDelegate *databaseDelegate() const { return m_delegate.load(); }
    void setDatabaseDelegate(KTDatabaseDelegate *delegate) { m_delegate.store(delegate); }

    // Test hook: runs `fn` on the write queue after the writes queued so far.
    void queueForTesting(std::function<void()> fn);
    // Test hook: called at each step of putting a successor in the catalog's place, on the
    // thread that does it. Null: none.
    enum class ReplaceStep { SuccessorWritten, MovedAside, Replaced };
    static void setReplaceStepHookForTesting(std::function<void(ReplaceStep)> hook);
    // Test hook: called on the thread that reads the catalog when the file's pages show its list
    // of free pages damaged, before SQLite's check of the file is asked about it. Null: none.
    static void setFreeListCheckHookForTesting(std::function<void()> hook);

private:
    // What updateDatabaseAtURL() finds of the catalog file.
    enum class FileFinding { UpToDate, Kept, Unusable, OtherVersion, StatementsRefused };
    // On a closed instance: opens the file (for writing when it may), reads the version and
    // compiles the statements, logging each failure. The connection stays open.
    FileFinding examineFile();

    // The twelve compiled per-row statements; defined in ktdatabase_p.h.
    struct Statements;
    // What differs between the record kinds in a write: the map, the id and the row operations.
    template <typename Record>
    struct RecordKind;
    enum class RowWrite { Add, Update, Remove };
    // What a per-row operation did: failed, wrote the row, or found no row to change.
    enum class RowOutcome { Failed, Written, Absent };

    // Compiles the twelve per-row statements; on failure none is kept. REQUIRES: the connection
    // open, m_connectionMutex held.
    bool prepareStatements(KTError *error);
    // The value of the first DHAdminData row of `key` into `value` (left as it is when there is
    // none). False when the query failed; with a null `error` the failure is logged.
    // REQUIRES: the connection open, m_connectionMutex held.
    bool fetchAdminDataValueForKey(const QString &key, QVariant *value, KTError *error = nullptr);

    // Whether a wait for a catalog that another program holds is to give up now: the read was
    // dropped, or the owner stopped the waits. Asked by a statement that waits, which runs with
    // m_connectionMutex held (the read's second connection too), under which the two are set.
    bool busyWaitStopped() const;

    // Reads the catalog when the maps are absent. REQUIRES: m_mutex held.
    void ensureRead();
    void readDatabase();

    using FileMap = std::map<qint64, std::shared_ptr<KTImage>>;
    using FolderMap = std::map<qint64, std::shared_ptr<KTFolder>>;
    using LibraryMap = std::map<qint64, std::shared_ptr<KTLibraryInterface>>;

    // Replacing the catalog file (ktdatabasereplace.cpp). The template, as a path QFile opens.
    static QString templatePath();
    // A copy of the template beside the catalog at `path`, synced, under a name of its own
    // (mode 0644); empty when it could not be made.
    static QString makeSuccessor(const QString &path, KTError *error);
    // Puts the whole `successor` in the place of the catalog at `path`, which is moved aside
    // (with its sidecars) when there is one, its new path in `movedTo` (else left empty). False,
    // with both files where they were, when the catalog could not be moved or replaced.
    static bool putSuccessorInPlace(const QString &path, const QString &successor, QString *movedTo,
                                    KTError *error);
    // Removes a successor that is not to be used, with the sidecars SQLite left beside it.
    static void removeSuccessor(const QString &successor);
    // Removes the successors of the catalog at `path` (and their sidecars) that replacements cut
    // short by a crash or a kill left: those that no connection of any process holds and that
    // were last written a minute ago or more. Run at each start and after each replacement.
    // REQUIRES: no connection of this process has one of them open.
    static void removeLeftoverSuccessors(const QString &path);
    // Writes the records into a successor of the damaged catalog and puts that in the catalog's
    // place. Answers where the damaged file went; empty when it could not be replaced, the
    // damaged catalog then left as it was. Either way the catalog is open for writing again
    // after, when it can be. `dropped` (none: never) is asked before each record: once it
    // answers true, the successor is removed and the damaged catalog stays as it is for the next
    // start, with `*wasDropped` set. REQUIRES: m_connectionMutex held, the catalog open for
    // writing.
    QString replaceDamagedCatalog(const FileMap &files, const FolderMap &folders,
                                  const LibraryMap &libraries, KTError *error,
                                  const std::function<bool()> &dropped = {},
                                  bool *wasDropped = nullptr);
    // What SQLite's check found of the file's list of free pages, and what became of it.
    enum class FreeListRebuild {
        // The check tells of no damage to the list.
        NotDamaged,
        // The damage was only to the list, and the file is written anew without it.
        Rebuilt,
        // The list is damaged, and the file is left as it was: the check found other damage
        // too, or the file could not be written anew.
        NotRebuilt,
    };
    // On the write queue, after a write that SQLite found damage in: when the damage is only to
    // the file's list of free pages, which holds no rows, writes the file anew in place
    // (VACUUM). A list that names a page a table uses is damage only to the list: SQLite's check
    // tells of it at the table's page, and the tables, checked without the list, are sound.
    // With `seenInPages`, the file's own pages showed the list damaged already: it is written
    // anew even when SQLite's check can't run or tells of nothing, since the next write would
    // take what the list names all the same, and NotDamaged is never the answer.
    FreeListRebuild rebuildDamagedFreeList(bool seenInPages = false);
    // After a read that found no damage in the rows: the list of free pages, which no read
    // touches, is looked at too, and rebuilt as above when it is damaged, rather than left for
    // the write that meets it, which may write over a page in use. The pages are looked at as
    // SQLite sees them: a file in WAL mode is checkpointed first, and when its log can't be
    // copied into it whole, SQLite's check alone tells. False when it is damaged and could not
    // be rebuilt: the catalog is then to be replaced as a damaged one is, before any write.
    // REQUIRES: m_connectionMutex not held.
    bool rebuildFreeListFoundDamaged();
    // On the write queue: replaces the damaged catalog with one that holds every record in
    // memory, and leaves nothing pending. Answers where the damaged file went; empty when the
    // catalog is unread or could not be replaced, the replacement then left for the next write.
    QString writeIntoNewCatalog(KTError *error);

    // Queues the writes of what a merge of one place's records changed: the moved records
    // first, then the removal of those dropped. Nothing when the catalog is not writable.
    void queueMergedRows(const KTCatalogMerge &merge);

    // Queues the rows of the folders and files of the catalog that name one of `added` as their
    // parent and are not among them: written before their parent's row was, they could not
    // name it (a record was adopted by a folder that was added later, as an import adopts a
    // root it finds inside a folder it adds).
    void queueRowsNamingAddedFolders(const KTFolderList &added);
    // Puts the records into their kind's map under their ids, once the catalog has been read.
    template <typename Record>
    void putInMap(const QList<std::shared_ptr<Record>> &records);
    // Queues one transaction writing the rows of each record in batch order.
    template <typename Record>
    void queueRows(RowWrite write, const QList<std::shared_ptr<Record>> &records);
    // The whole-table clears: each removes all rows of a kind (ChildFolders: the folders that
    // have a parent).
    enum class Clear { AllFiles, AllFolders, ChildFolders, AllLibraries };
    // What a clear removes, the one definition that its statements, the records it leaves out of
    // the writes still pending and the records it leaves out of a read while it waits all follow.
    struct ClearScope {
        QStringList statements;  // in one transaction
        QString name;            // what the log says it removes
        bool files = false;      // every file, with its metadata
        bool folders = false;    // every folder, or with childFoldersOnly those with a parent
        bool childFoldersOnly = false;
        bool libraries = false;
        // Keeps the files and folders that the last read could not place (see
        // KTCatalogPlacement): the clears that empty the Photo List, of which they are no part.
        bool keepsHeld = false;
        bool removes(const KTFolder &folder) const;
    };
    static const ClearScope &clearScope(Clear clear);
    // Takes the records that `clear` removes out of maps keyed by id: `folderOf` gives the folder
    // of an entry of `folders`; each of `fileMaps` holds files or their metadata.
    // The rows that `held` holds stay where the clear keeps them (keepsHeld).
    template <typename Folders, typename FolderOf, typename Libraries, typename... FileMaps>
    static void eraseCleared(Clear clear, Folders &folders, FolderOf folderOf, Libraries &libraries,
                             const KTCatalogPlacement &held, FileMaps &...fileMaps);
    // Queues one transaction running the clear.
    void queueClear(Clear clear);
    // Rows of a batch: false at the first that failed; `written` counts the records whose rows
    // it changed.
    using Batch = std::function<bool(KTError *error, qint64 *written)>;
    // Runs the pending writes and then `batch` (none: only the pending writes) in one
    // transaction on the write queue, logging "<done(records written)> in <seconds> seconds" or
    // "Couldn't <action>: <error>". When the batch failed for a reason that may pass,
    // `keepPending` (under the connection lock) leaves it pending.
    void queueWrite(Batch batch, std::function<QString(qint64 written)> done, const QString &action,
                    std::function<void()> keepPending = {});
    // On the write queue: the pending writes and `batch` in one transaction, pending kept or
    // cleared by the outcome.
    bool writeWithPending(const Batch &batch, const std::function<void()> &keepPending,
                          KTError *error, qint64 *batchWritten);
    bool inTransaction(const std::function<bool(KTError *)> &rows, KTError *error);
    // Runs the clear's statements; with rows held, those that keep them.
    bool clearTables(const ClearScope &scope, KTError *error);

    // The records failed writes left out of the file, by kind and id; each to be written whole
    // (RowWrite::Update) or removed (RowWrite::Remove).
    template <typename Record>
    using PendingRows = std::map<qint64, std::pair<std::shared_ptr<Record>, RowWrite>>;
    // Puts the records into their kind's pending rows, replacing what was pending for them.
    // REQUIRES: m_connectionMutex held.
    template <typename Record>
    void keepPending(RowWrite write, const QList<std::shared_ptr<Record>> &records);
    // Keeps the clear pending after what is pending, dropping the pending records it removes.
    // REQUIRES: m_connectionMutex held.
    void keepPendingClear(Clear clear);
    // Writes every pending clear and then every pending record, counting the records written.
    // REQUIRES: m_connectionMutex held, in a transaction.
    bool writePending(KTError *error, qint64 *written);
    // Writes the record's rows whole: updated, or inserted when they are missing.
    template <typename Record>
    RowOutcome writeWhole(const Record &record, KTError *error);
    template <typename Record>
    bool writePendingRows(const PendingRows<Record> &pending, KTError *error, qint64 *written);
    bool hasPending() const;
    void clearPending();

    // Per-row operations, on the queue with the connection held.
    RowOutcome addFile(const KTImage &file, KTError *error);
    RowOutcome updateFile(const KTImage &file, KTError *error);
    RowOutcome removeFile(const KTImage &file, KTError *error);
    RowOutcome addFolder(const KTFolder &folder, KTError *error);
    RowOutcome updateFolder(const KTFolder &folder, KTError *error);
    RowOutcome removeFolder(const KTFolder &folder, KTError *error);
    RowOutcome addLibrary(const KTLibraryInterface &library, KTError *error);
    RowOutcome updateLibrary(const KTLibraryInterface &library, KTError *error);
    RowOutcome removeLibrary(const KTLibraryInterface &library, KTError *error);
    // Binds, executes and clears one per-row statement: Written when it changed a row.
    RowOutcome executeRow(const std::shared_ptr<KTSQLitePreparedStatement> &statement,
                          const QVariantList &values, KTError *error);
    // The compiled statement; null when the catalog is not open for writing.
    std::shared_ptr<KTSQLitePreparedStatement> statement(
        std::shared_ptr<KTSQLitePreparedStatement> Statements::*which) const;

    const QUrl m_databaseURL;
    // The connection to the catalog; while a damaged catalog is replaced, to its successor.
    // Guarded by m_connectionMutex.
    std::shared_ptr<KTSQLiteDatabase> m_database;
    std::atomic<KTDatabaseDelegate *> m_delegate = nullptr;

    mutable std::recursive_mutex m_mutex;
    // Guarded by m_mutex.
    std::unique_ptr<KTSerialQueue> m_queue;
    std::unique_ptr<Statements> m_statements;
    std::optional<QVariant> m_databaseVersion;
    qint64 m_lastFileID = 0;
    qint64 m_lastFolderID = 0;
    qint64 m_lastLibraryID = 0;
    std::optional<FileMap> m_files;
    std::optional<FolderMap> m_folders;
    std::optional<LibraryMap> m_libraries;
    std::function<bool()> m_readDropped;
    std::function<bool()> m_busyWaitStopped;
    std::function<bool()> m_lockBeforeWriting;

    // Where the last read placed the catalog's rows. Taken after the other locks, never before.
    mutable std::mutex m_placementMutex;
    // Guarded by m_placementMutex.
    KTCatalogPlacement m_placement;
    // The paths that the bookmarks of the held roots and libraries name, by id (see
    // takeBackHeldPlaces()).
    std::map<qint64, QString> m_heldRootPaths;
    std::map<qint64, QString> m_heldLibraryPaths;

    // The bookmark that the row of each root folder and of each library holds, by id, as it was
    // read or first written: every row written for the record again (a replacement, a row
    // written whole) holds the same bytes, so that a place that can't be found now, and whose
    // record has no URL to make a bookmark from, is found by a later launch. Guarded by
    // m_connectionMutex.
    std::map<qint64, QByteArray> m_rootBookmarks;
    std::map<qint64, QByteArray> m_libraryBookmarks;

    // Guarded by m_mutex.
    QString m_movedAsidePathWhenRead;
    KTError m_replaceFailureWhenRead;

    // Held by whoever uses the connection (the queue's writes, reading, the version), so that
    // only one thread at a time does. Taken after m_mutex when both are needed, never before.
    std::mutex m_connectionMutex;
    // Guarded by m_connectionMutex.
    PendingRows<KTImage> m_pendingFiles;
    PendingRows<KTFolder> m_pendingFolders;
    PendingRows<KTLibraryInterface> m_pendingLibraries;
    // In the order they were made; each runs before the pending records.
    std::vector<Clear> m_pendingClears;
    // The catalog was found damaged and could not be replaced yet: the next write replaces it
    // first, with every record in memory.
    bool m_replacementPending = false;
    // Set once a damaged catalog was replaced during the session with every record in memory:
    // the adds queued before then find their rows written already, and are written whole.
    bool m_addsMayFindTheirRows = false;
};
