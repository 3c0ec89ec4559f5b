#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "items/ktcatalogplacement.h"
#include "items/ktcatalogwaits.h"
#include "items/ktdatabasedelegate.h"
#include "platform/kterror.h"
#include "platform/ktobserverregistration.h"

class KTDatabase;
class KTFolder;
struct KTTakeBackRecords;
class KTImage;
class KTLibraryInterface;
class KTLibraryItemInterface;

// Notifications of the library manager (sender: the manager), posted synchronously on the thread
// that made the change. Observers that touch widgets move to the GUI thread themselves.
inline const QString kKTLibraryManagerDidAddFiles = QStringLiteral("kKTLibraryManagerDidAddFiles");
inline const QString kKTLibraryManagerDidAddFolders =
    QStringLiteral("kKTLibraryManagerDidAddFolders");
inline const QString kKTLibraryManagerDidAddLibraries =
    QStringLiteral("kKTLibraryManagerDidAddLibraries");
inline const QString kKTLibraryManagerDidUpdateFiles =
    QStringLiteral("kKTLibraryManagerDidUpdateFiles");
inline const QString kKTLibraryManagerDidUpdateFolders =
    QStringLiteral("kKTLibraryManagerDidUpdateFolders");
inline const QString kKTLibraryManagerDidUpdateLibraries =
    QStringLiteral("kKTLibraryManagerDidUpdateLibraries");
// Without user info when all records of the kind were removed.
inline const QString kKTLibraryManagerDidRemoveFiles =
    QStringLiteral("kKTLibraryManagerDidRemoveFiles");
inline const QString kKTLibraryManagerDidRemoveFolders =
    QStringLiteral("kKTLibraryManagerDidRemoveFolders");
inline const QString kKTLibraryManagerDidRemoveLibraries =
    QStringLiteral("kKTLibraryManagerDidRemoveLibraries");
// Around a request for access to a folder; the second carries kKTLibraryManagerURLKey when
// access was granted.
inline const QString kKTLibraryManagerWillShowGrantAccess =
    QStringLiteral("kKTLibraryManagerWillShowGrantAccess");
inline const QString kKTLibraryManagerDidShowGrantAccess =
    QStringLiteral("kKTLibraryManagerDidShowGrantAccess");

// User-info keys: a KTImageList, a KTFolderList, a KTLibraryList (the batch in the caller's
// order, duplicates removed), the parsed flag of a library change (bool) and a QUrl.
inline const QString kKTLibraryManagerFilesKey = QStringLiteral("kKTLibraryManagerFilesKey");
inline const QString kKTLibraryManagerFoldersKey = QStringLiteral("kKTLibraryManagerFoldersKey");
inline const QString kKTLibraryManagerLibrariesKey =
    QStringLiteral("kKTLibraryManagerLibrariesKey");
inline const QString kKTLibraryManagerLibrariesParsedKey =
    QStringLiteral("kKTLibraryManagerLibrariesParsedKey");
inline const QString kKTLibraryManagerURLKey = QStringLiteral("kKTLibraryManagerURLKey");

// Posted (sender: the manager) on the catalog's write thread when a change could not be written:
// the photo list as it is now will not all come back at the next start. kKTLibraryManagerErrorKey
// holds the KTError.
inline const QString kKTLibraryManagerDidFailToWriteCatalog =
    QStringLiteral("kKTLibraryManagerDidFailToWriteCatalog");
inline const QString kKTLibraryManagerErrorKey = QStringLiteral("kKTLibraryManagerErrorKey");
// Posted (sender: the manager) on the catalog's write thread when a change found the catalog
// damaged and the photo list went whole into a new one: kKTLibraryManagerMovedAsidePathKey holds
// where the damaged file was moved (a QString).
inline const QString kKTLibraryManagerDidReplaceDamagedCatalog =
    QStringLiteral("kKTLibraryManagerDidReplaceDamagedCatalog");
inline const QString kKTLibraryManagerMovedAsidePathKey =
    QStringLiteral("kKTLibraryManagerMovedAsidePathKey");
// Posted on the thread that opens or reads the catalog, the moment the opening or the read has
// moved it aside (before catalogOpening() is asked): kKTLibraryManagerMovedAsidePathKey holds
// where it went, kKTLibraryManagerDamagedWhenReadKey (a bool) whether the read found it damaged
// rather than the opening unusable. Whoever has to tell the user can keep it before the run can
// end.
inline const QString kKTLibraryManagerDidMoveCatalogAsideAtOpening =
    QStringLiteral("kKTLibraryManagerDidMoveCatalogAsideAtOpening");
inline const QString kKTLibraryManagerDamagedWhenReadKey =
    QStringLiteral("kKTLibraryManagerDamagedWhenReadKey");
// Posted (sender: the manager) on the thread that found them, before their records are written:
// saved photos that were marked and are listed unmarked, because their files changed since
// (checkSavedFilesOnDisk()). kKTLibraryManagerFileIDsKey holds their ids (a QVariantList of
// qint64). Whoever tells the user can keep them before the run can end.
inline const QString kKTLibraryManagerDidUnmarkChangedFiles =
    QStringLiteral("kKTLibraryManagerDidUnmarkChangedFiles");
inline const QString kKTLibraryManagerFileIDsKey = QStringLiteral("kKTLibraryManagerFileIDsKey");

// How prepareToUse() and readDataFromDatabase() found the catalog.
struct KTCatalogOpening {
    // The catalog file.
    QString catalogPath;
    // The path the catalog found at start-up was moved aside to, because it could not be used
    // (the photo list then starts empty); empty when it was used as it was.
    QString movedAsidePath;
    // The catalog was found damaged while it was read and moved aside (to movedAsidePath): the
    // photo list holds every photo that could be read, and some may be missing. With an empty
    // movedAsidePath, no new catalog could be made (replaceFailure says why): the damaged one
    // stays as it is, and the next change or the quit writes the list into a new one.
    bool damagedWhenRead = false;
    KTError replaceFailure;
    // False when no catalog could be opened for writing: nothing of this run is kept. A catalog
    // that can only be read still brings back the list it holds.
    bool writable = false;
    // Why the catalog is not writable.
    KTError error;
    // The saved photos the read could not list because their folder or library can't be found,
    // by place: kept in the catalog for a later launch (see KTDatabase::unplacedPlaces()).
    QList<KTUnplacedPlace> unplaced;
};

// The manager's side of a take-back: the photos and libraries of the held places that an add
// took back (KTLibraryManager::takeBackHeldPlaces()), adopted from the catalog's records
// (KTTakeBackRecords) and to be listed (listPlacesTakenBack()).
struct KTTakeBackListing {
    KTImageList files;
    KTLibraryList libraries;

    bool isEmpty() const { return files.isEmpty() && libraries.isEmpty(); }
};

// The single owner of the catalog in memory: the files of the photo list, the catalog folders
// (by path) and the catalog's photo libraries. It opens the catalog (KTDatabase), loads it,
// makes new records with fresh ids, forwards every change to the catalog and announces each by
// a notification. It also links the referenced masters of a photo library to catalog folders
// (asking for access to a folder when none covers them), opens and reveals items in iPhoto and
// Aperture, and hands out the source-list icons of library nodes.
//
// Life cycle: prepareToUse(), readDataFromDatabase() (both safe off the GUI thread, one after
// the other), use, prepareToTerminate(), which returns when every change is in the file. Without
// a catalog (opening failed) queries answer nothing, factories null, and changes do nothing.
//
// Threads: any thread. A recursive lock guards the files and folders; queries that ask the
// catalog hold it while the catalog takes its own (manager before catalog, always).
// Notifications are posted outside the lock. The iPhoto and Aperture operations run their
// script and alert on the calling thread and block it until they end.
class KTLibraryManager : public KTDatabaseDelegate {
public:
    // The manager of the process, over the catalog at KTPathManager's databaseURL.
    static KTLibraryManager &defaultManager();

    // A manager of the catalog file `databaseURL` (empty: KTPathManager's catalog location).
    // The process uses defaultManager(); tests make their own over a temporary catalog.
    explicit KTLibraryManager(const QUrl &databaseURL = {});
    ~KTLibraryManager() override;
    KTLibraryManager(const KTLibraryManager &) = delete;
    KTLibraryManager &operator=(const KTLibraryManager &) = delete;

    // Opens the catalog (bringing the file into a usable state first); nothing when it is open.
    // A catalog that cannot be opened for writing is opened for reading only.
    void prepareToUse();
    // How the last prepareToUse() and readDataFromDatabase() found the catalog.
    KTCatalogOpening catalogOpening();
    // Loads the catalog: folders and files that have a path join the photo list, libraries are
    // read again and their files merged with their items. A catalog found damaged keeps what
    // was read and is moved aside (catalogOpening() says so).
    void readDataFromDatabase();
    // Drops the catalog's read, in progress or to come, for a quit that doesn't wait for the
    // restore: it ends at its next row or page, keeps nothing and mends nothing, so a damaged
    // catalog stays for the next start. Any thread; never waits.
    void dropCatalogRead();
    // Empties the photo list and removes every file and non-root folder from the catalog.
    void cleanDatabase();
    // At the user's word, removes from the catalog the saved photos that the restore could not
    // list because their folder or library can't be found (catalogOpening().unplaced): their
    // rows, and the folders below their roots, go; the Photo List is untouched, and no later
    // launch lists them or names their places. Answers how many photos go.
    qint64 removeUnplacedFiles();
    // Takes back the held places (catalogOpening().unplaced) that a folder or library added now
    // at one of `paths` (absolute paths) finds again, however spelled (KTPlaceIdentity): a root
    // whose place is one of them, lies inside one or holds one, a library whose place is one of
    // them or lies inside one.
    // Their folders and photos join the manager's, as a launch that found them would have
    // placed them, with their saved locks, labels and marks, a mark only on a file as it was
    // saved (checkSavedFilesOnDisk(), which posts and writes what it changed); a library is read
    // again first. So an add finds the catalog's own records of the place and makes no second
    // root or library of it. listPlacesTakenBack() lists them. Any thread.
    KTTakeBackListing takeBackHeldPlaces(const QStringList &paths);
    // Takes back, as above, the held root folders that are one of `folderPaths` (the folders of a
    // library's photos) or hold one, so that the library's photos there become the library's
    // records of the root's saved photos, never those of a second root. Any thread.
    KTTakeBackListing takeBackHeldFoldersOfPhotos(const QStringList &folderPaths);
    // Asks of the saved records about to be listed again whether each file is there, and whether
    // it still has the saved size and modification date (ktitems::checkSavedFilesOnDisk()): one
    // that has not takes the file's, and one that was marked is unmarked, since its mark was made
    // on another file. Posts kKTLibraryManagerDidUnmarkChangedFiles for those unmarked, then
    // writes the records changed (updateFiles()), so that no later launch brings a mark back.
    // Neither after dropCatalogRead(): the quit leaves the catalog as the launch found it. The
    // restore asks it; a take-back asks it itself. Any thread; REQUIRES: the records are not
    // listed yet.
    void checkSavedFilesOnDisk(const KTImageList &files);
    // Whether the catalog holds a root folder or a library that the launch did not find, with
    // saved photos or without (KTDatabase::holdsPlaces()): an add of a place may find it again.
    bool holdsPlaces();
    // Posts kKTLibraryManagerDidAddFiles with the photos taken back (the Photo List takes them)
    // and kKTLibraryManagerDidUpdateLibraries, parsed, with the libraries.
    void listPlacesTakenBack(const KTTakeBackListing &taken);
    // For the quit's last writes (its save or clean, and the close), which the user waits for:
    // together, on every connection to the catalog and with every retry, they wait for a
    // catalog that another program holds once, at most the busy timeout by the clock from the
    // first nap of that wait; then, or once a write has failed for it, every wait gives up at
    // once. Each write from then on takes the lock its commit needs before it writes a row.
    // What they leave out is logged and the catalog stays as it was. Any thread; never waits.
    void endCatalogWaitsAfterOneWait();
    // For the session's end, which nobody waits for: every wait for a catalog that another
    // program holds, in progress or to come, gives up within `milliseconds` of now, all of them
    // together; a write that then still finds the catalog held ends the waits at once, as above.
    // Any thread; never waits.
    void endCatalogWaitsWithin(int milliseconds);
    // The quit's save is tried again at the user's word: its writes wait once more for a
    // catalog that another program holds, as after endCatalogWaitsAfterOneWait(). Any thread.
    void waitForCatalogOnceMore();
    // The quit was called off: the writes wait for a catalog that another program holds as
    // through the session, each the whole busy timeout. Nothing once the session's end began
    // (endCatalogWaitsWithin()). Any thread.
    void resumeCatalogWaits();
    // Returns once every write queued so far has finished, its failure counted; the catalog
    // stays open, and what a write could not write stays pending for the next. Not while
    // prepareToTerminate() may run. Any thread (the GUI thread's event loop turns meanwhile).
    void waitForCatalogWrites();
    // Closes the catalog once every queued write is in the file.
    void prepareToTerminate();
    // The writes that failed since the manager was made, and the error of the last one.
    qint64 numberOfFailedWrites();
    KTError lastWriteFailure();

    // Queries.
    KTImageList allFiles();
    qsizetype numberOfFiles();
    // The catalog's file of that id, also one that has no path.
    std::shared_ptr<KTImage> fileWithID(qint64 fileID);
    KTFolderList allFolders();
    qsizetype numberOfFolders();
    std::shared_ptr<KTFolder> folderWithPath(const QString &path);
    bool containsFolderWithPath(const QString &path);
    std::shared_ptr<KTFolder> folderWithID(qint64 folderID);
    // In the catalog's order, which holds while no library is added or removed.
    KTLibraryList allLibraries();
    qsizetype numberOfLibraries();
    std::shared_ptr<KTLibraryInterface> libraryWithID(qint64 libraryID);
    // Whether a library of the catalog is the place at `path` on disk, however either path is
    // spelled (KTPlaceIdentity); where neither exists, their paths compared exactly, with case.
    // Looks at the disk.
    bool containsLibraryWithPath(const QString &path);

    // Changes: duplicates are dropped (first place kept); adds and removes of an empty list do
    // nothing. Each posts its notification before it returns.
    void addFiles(const KTImageList &files);
    void addFolders(const KTFolderList &folders);
    void addLibraries(const KTLibraryList &libraries, bool parsed);
    void updateFiles(const KTImageList &files);
    void updateFolders(const KTFolderList &folders);
    void updateLibraries(const KTLibraryList &libraries, bool parsed);
    void removeFiles(const KTImageList &files);
    void removeFolders(const KTFolderList &folders);
    void removeLibraries(const KTLibraryList &libraries);
    void removeAllFiles();
    void removeAllFolders();
    void removeAllLibraries();

    // Factories: records with fresh catalog ids, in neither the catalog nor the photo list until
    // added. Null without a catalog.
    std::shared_ptr<KTImage> createFileWithURL(const QUrl &url);
    // As createFileWithURL for the file at the local `path`, which the record shares.
    std::shared_ptr<KTImage> createFileWithPath(const QString &path);
    std::shared_ptr<KTFolder> createFolderWithURL(const QUrl &url);
    // Null without an installed library model and for a URL that is no library.
    std::shared_ptr<KTLibraryInterface> createLibraryWithURL(const QUrl &url);
    std::shared_ptr<KTImage> createFileWithLibraryItem(
        const std::shared_ptr<KTLibraryItemInterface> &item);
    void mergeFileWithLibraryItem(const std::shared_ptr<KTImage> &file,
                                  const std::shared_ptr<KTLibraryItemInterface> &item);
    // The photo list's folder at the URL's path. Without one, and with `createdIntermediateFolders`
    // given, the folder made (with any missing folders between) below the nearest folder of the
    // photo list above it; the folders made are appended to the list, parents first, and added
    // to nothing. Null when no folder of the photo list lies above the path.
    std::shared_ptr<KTFolder> folderWithURL(const QUrl &url,
                                            KTFolderList *createdIntermediateFolders);

    // Folder access. Links each referenced item of a library that was read to the catalog folder
    // of its master's directory, making folders below an existing one, and asking for access to
    // the deepest folder common to a volume's masters when no catalog folder covers them.
    void processReferencedLibraryItems(
        const std::vector<std::shared_ptr<KTLibraryItemInterface>> &items);
    // There is no sandbox: access is granted at once when the folder can be read, and declined
    // otherwise. Posts kKTLibraryManagerWillShowGrantAccess and kKTLibraryManagerDidShowGrantAccess
    // around the decision; nothing, and an empty URL, for a folder that does not exist.
    QUrl acquireAccessToFolderAtURL(const QUrl &url);
    // Master directory path → the items whose masters lie directly in it (input order); items
    // without a master path are left out.
    std::map<QString, std::vector<std::shared_ptr<KTLibraryItemInterface>>>
    splitLibraryItemsByFolders(const std::vector<std::shared_ptr<KTLibraryItemInterface>> &items);
    // Volume (device number) → the paths on it; a path whose volume cannot be had is left out.
    std::map<quint64, QStringList> splitFolderPathsByVolumes(const QStringList &paths);

    // iPhoto and Aperture: open a library, or open an item's library and show the item there.
    // Failures are shown through the process's alert presenter and the call waits for it.
    bool openIPhotoLibraryAtURL(const QUrl &url);
    void revealItemInIPhoto(const KTImage &file);
    void revealLibraryItemInIPhoto(const KTLibraryItemInterface &item);
    bool openApertureLibraryAtURL(const QUrl &url);
    void revealItemInAperture(const KTImage &file);
    void revealLibraryItemInAperture(const KTLibraryItemInterface &item);

    // Source-list icons by library type (1 iPhoto, 2 Aperture, 3 Lightroom) and selection; any
    // other type gives the 16×16 folder image. Any thread.
    static QImage albumImageForType(qint64 type, bool selected);
    static QImage folderImageForType(qint64 type, bool selected);
    static QImage projectsImageForType(qint64 type, bool selected);
    static QImage projectImageForType(qint64 type, bool selected);
    static QImage libraryImageForType(qint64 type, bool selected);
    static QImage lastImportImageForType(qint64 type, bool selected);

    // Test hooks.
    // Replaces how the volume of a folder path is found (the device number of the file system
    // that holds it; none when it cannot be read).
    void setVolumeIdentifierForTesting(
        std::function<std::optional<quint64>(const QString &path)> volumeIdentifier);
    // The open catalog; null before prepareToUse, after prepareToTerminate, or when it failed.
    std::shared_ptr<KTDatabase> databaseForTesting();

    // KTDatabaseDelegate.
    void databaseDidAddFiles(KTDatabase &database, const KTImageList &files) override;
    void databaseDidAddFolders(KTDatabase &database, const KTFolderList &folders) override;
    void databaseDidAddLibraries(KTDatabase &database, const KTLibraryList &libraries,
                                 bool parsed) override;
    void databaseDidUpdateFiles(KTDatabase &database, const KTImageList &files) override;
    void databaseDidUpdateFolders(KTDatabase &database, const KTFolderList &folders) override;
    void databaseDidUpdateLibraries(KTDatabase &database, const KTLibraryList &libraries,
                                    bool parsed) override;
    void databaseDidRemoveFiles(KTDatabase &database, const KTImageList *files) override;
    void databaseDidRemoveFolders(KTDatabase &database, const KTFolderList *folders) override;
    void databaseDidRemoveLibraries(KTDatabase &database, const KTLibraryList *libraries) override;

private:
    std::shared_ptr<KTDatabase> database();
    // Master directory paths → their items, with each path spelled as the catalog's root folders
    // spell the place (KTPlaceSpelling); the items of paths that name one place joined.
    std::map<QString, std::vector<std::shared_ptr<KTLibraryItemInterface>>> spelledAsTheCatalog(
        std::map<QString, std::vector<std::shared_ptr<KTLibraryItemInterface>>> itemsByFolder);
    // Adopts the records that the catalog took back: reads their libraries again, and puts their
    // folders and photos among the manager's. Answers what is to be listed; posts nothing.
    KTTakeBackListing adoptTakeBackRecords(KTDatabase &catalog, const KTTakeBackRecords &back);
    // Reads a library of the catalog that was found again, as a launch does: its title, icons and
    // version, its items, and its files merged with them. One that can't be read is held.
    bool readLibraryAgain(KTDatabase &catalog, KTLibraryInterface &library);
    static void setMediaTypes(const KTImageList &files);
    void post(const QString &name, const QVariantMap &userInfo = {});
    // Opens the library with the application's open script; shows the failure.
    bool openLibraryAtURL(const QUrl &url, const QString &application);
    // Runs the script; on failure shows an error with that description and the application's
    // recovery suggestion. True when it ran.
    bool runScript(const QString &script, const QString &application, const QString &description);
    // The location of the catalog library the item was read from.
    QUrl libraryURLOfItem(const KTLibraryItemInterface &item);
    void revealInIPhoto(const QUrl &libraryURL, std::optional<qint64> versionID,
                        const QString &title);
    void revealInAperture(const QUrl &libraryURL, const QString &versionUUID, const QString &title);

    const QUrl m_databaseURL;
    // Set by dropCatalogRead(); asked by the catalog's read.
    const std::shared_ptr<std::atomic<bool>> m_catalogReadDropped =
        std::make_shared<std::atomic<bool>>(false);
    // Asked by the catalog's waits for another program, of this catalog and of any opened later.
    const std::shared_ptr<KTCatalogWaits> m_catalogWaits = std::make_shared<KTCatalogWaits>();
    std::recursive_mutex m_mutex;
    // Guarded by m_mutex.
    std::shared_ptr<KTDatabase> m_database;
    KTCatalogOpening m_catalogOpening;
    KTObserverRegistration m_writeFailureRelay;
    KTObserverRegistration m_replacementRelay;
    // Guarded by m_failureMutex, which the catalog's write thread takes alone.
    std::mutex m_failureMutex;
    qint64 m_failedWrites = 0;
    KTError m_lastWriteFailure;
    std::map<qint64, std::shared_ptr<KTImage>> m_files;
    std::map<QString, std::shared_ptr<KTFolder>> m_folders;
    std::function<std::optional<quint64>(const QString &)> m_volumeIdentifier;
};
