/*
 * Keeps the photo catalog open for its callers, lists its files and folders, and announces what
 * changes. Control runs in a circle: add, update and remove calls go to KTDatabase, whose reports
 * arrive at the databaseDid... functions, which adjust the maps of files by id and folders by path
 * where needed and then post a notification. prepareToUse has to come first, since without a
 * catalog the changes do nothing and the factories return null; readDataFromDatabase then fills
 * the maps. m_mutex guards the catalog pointer, both maps and the record of the opening.
 */
#include "items/ktlibrarymanager.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include "foundation/ktpathmanager.h"
#include "foundation/ktplaceidentity.h"
#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitedatabase.h"
#include "imaging/ktimageloading.h"
#include "items/ktdatabase.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibraryinterface.h"
#include "items/ktlibraryiteminterface.h"
#include "items/ktlibrarymodel.h"
#include "items/ktsavedfilecheck.h"
#include "platform/ktlogging.h"
#include "platform/ktnotificationcenter.h"

namespace {

// Drops nulls and repeats, keeping the first of each in its place: [a, null, b, a] becomes [a, b].
// Records are compared by address, so two separate records with the same id both stay.
template <typename List>
List withoutDuplicates(const List &list) {
    List unique;
    QSet<const void *> seen;
    for (const auto &record : list) {
        if (record && !seen.contains(record.get())) {
            seen.insert(record.get());
            unique.append(record);
        }
    }
    return unique;
}

// The path is cleaned first because QFileInfo gives an empty name for a path that ends in a slash:
// "/Photos/Trip/" becomes "/Photos/Trip" and then "Trip". The root has no last component and is
// returned as "/".
QString libraryPathComponent(const QString &path) {
    QString cleaned = QDir::cleanPath(path);
    return cleaned == QLatin1String("/") ? cleaned : QFileInfo(cleaned).fileName();
}

}  // namespace

KTLibraryManager &KTLibraryManager::defaultManager() {
    static KTLibraryManager manager;
    return manager;
}

// Opens nothing; an empty URL means that prepareToUse takes the path manager's catalog.
KTLibraryManager::KTLibraryManager(const QUrl &databaseURL) : m_databaseURL(databaseURL) {}

KTLibraryManager::~KTLibraryManager() { prepareToTerminate(); }

// Hands out a shared copy, so the catalog object outlives the call that uses it even when
// prepareToTerminate lets go of it meanwhile. Null before a successful prepareToUse and after
// prepareToTerminate, which is why callers test it.
std::shared_ptr<KTDatabase> KTLibraryManager::database() {
    std::scoped_lock lock(m_mutex);
    return m_database;
}

std::shared_ptr<KTDatabase> KTLibraryManager::databaseForTesting() { return database(); }

void KTLibraryManager::post(const QString &name, const QVariantMap &userInfo) {
    KTNotificationCenter::defaultCenter().post(name, this, userInfo);
}

// Life cycle.

void KTLibraryManager::prepareToUse() {
    // Held to the end of the function, so a second caller waits and then finds m_database set.
    // m_database is assigned last: each early return below leaves it null, and a later call starts
    // over with a fresh opening record.
    std::scoped_lock lock(m_mutex);
    if (m_database) return;
    const QUrl url =
        m_databaseURL.isEmpty() ? KTPathManager::defaultManager().databaseURL() : m_databaseURL;
    m_catalogOpening = KTCatalogOpening();
    m_catalogOpening.catalogPath = url.toLocalFile();
    // Captures the flag itself and not the manager. dropCatalogRead sets it without taking
    // m_mutex, so it gets through while this function holds the lock.
    const auto dropped = [dropped = m_catalogReadDropped] { return dropped->load(); };
    m_catalogOpening.movedAsidePath = KTDatabase::updateDatabaseAtURL(url, dropped);
    if (!m_catalogOpening.movedAsidePath.isEmpty())
        post(kKTLibraryManagerDidMoveCatalogAsideAtOpening,
             {{kKTLibraryManagerMovedAsidePathKey, m_catalogOpening.movedAsidePath},
              {kKTLibraryManagerDamagedWhenReadKey, false}});
    // A quit gave up waiting for a catalog that another program holds: it stays unopened.
    if (dropped()) return;
    auto database = std::make_shared<KTDatabase>(url);
    // The delegate and the wait callbacks are in place before the catalog is opened. They share
    // m_catalogWaits with the functions that end or resume waits, so a change made there shows the
    // next time a busy wait asks.
    database->setDatabaseDelegate(this);
    database->setReadDropped(dropped);
    database->setBusyWaitStopped([waits = m_catalogWaits] {
        waits->noteNap();
        return waits->isWaitOver();
    });
    database->setLockBeforeWriting([waits = m_catalogWaits] { return waits->runEnding(); });
    KTError error;
    // Opening for writing is tried first. If that fails without a quit, the error is kept in the
    // opening record and the catalog is opened read-only, with writable left false; if that fails
    // too, there is no catalog at all.
    m_catalogOpening.writable = database->openReadOnly(false, &error);
    if (!m_catalogOpening.writable && dropped()) return;
    if (!m_catalogOpening.writable) {
        m_catalogOpening.error = error;
        qCWarning(lcItems) << "The catalog could not be opened for writing; the photo list is not "
                              "kept:"
                           << error;
        if (!database->openReadOnly(true)) return;
    }
    KTNotificationCenter &center = KTNotificationCenter::defaultCenter();
    // Listens to this database object alone and passes its failures on under the manager's name.
    // The failure is counted before the post, so an observer that asks numberOfFailedWrites()
    // finds this one included.
    m_writeFailureRelay = KTObserverRegistration(
        center,
        center.addObserver(
            kKTDatabaseDidFailWriteNotification, database.get(),
            [this](const KTNotification &notification) {
                const KTError failure = notification.value(kKTDatabaseErrorKey).value<KTError>();
                // Told on the write queue before its next write begins.
                if (KTSQLDatabaseLibrary::isBusyError(failure)) m_catalogWaits->noteBusyWrite();
                {
                    // A mutex of its own lets a failure be noted while another thread holds
                    // m_mutex. The inner block releases it before the post, because an observer
                    // may call lastWriteFailure(), which locks it again.
                    std::scoped_lock failures(m_failureMutex);
                    ++m_failedWrites;
                    m_lastWriteFailure = failure;
                }
                post(kKTLibraryManagerDidFailToWriteCatalog,
                     {{kKTLibraryManagerErrorKey, notification.value(kKTDatabaseErrorKey)}});
            }));
    m_replacementRelay = KTObserverRegistration(
        center, center.addObserver(kKTDatabaseDidReplaceDamagedCatalogNotification, database.get(),
                                   [this](const KTNotification &notification) {
                                       post(kKTLibraryManagerDidReplaceDamagedCatalog,
                                            {{kKTLibraryManagerMovedAsidePathKey,
                                              notification.value(kKTDatabaseMovedAsidePathKey)}});
                                   }));
    m_database = std::move(database);
}

qint64 KTLibraryManager::numberOfFailedWrites() {
    std::scoped_lock failures(m_failureMutex);
    return m_failedWrites;
}

KTError KTLibraryManager::lastWriteFailure() {
    std::scoped_lock failures(m_failureMutex);
    return m_lastWriteFailure;
}

KTCatalogOpening KTLibraryManager::catalogOpening() {
    std::scoped_lock lock(m_mutex);
    return m_catalogOpening;
}

// Repeats for the whole catalog what adoptTakeBackRecords does for a few places. The order
// matters: folders, then libraries, then the pairing of records, and only then the list of files,
// so that m_files is filled from what the pairing leaves.
void KTLibraryManager::readDataFromDatabase() {
    const auto catalog = database();
    if (!catalog) return;
    // The first query reads the catalog, and moves it aside when it finds it damaged. Noted at
    // once: the libraries' reads below may be dropped by a quit and never return, and the quit
    // still has to know where the catalog went.
    const KTFolderList folders = catalog->allFolders();
    const QString movedWhenRead = catalog->movedAsidePathWhenRead();
    {
        // Two outcomes of a damaged catalog are told apart: it was moved aside, and the path is
        // noted, or replacing it failed, and the error is noted instead. Both set damagedWhenRead;
        // an undamaged catalog changes nothing here.
        std::scoped_lock lock(m_mutex);
        if (!movedWhenRead.isEmpty()) {
            m_catalogOpening.movedAsidePath = movedWhenRead;
            m_catalogOpening.damagedWhenRead = true;
        } else if (const KTError failure = catalog->replaceFailureWhenRead(); !failure.isNull()) {
            m_catalogOpening.damagedWhenRead = true;
            m_catalogOpening.replaceFailure = failure;
        }
    }
    if (!movedWhenRead.isEmpty())
        post(kKTLibraryManagerDidMoveCatalogAsideAtOpening,
             {{kKTLibraryManagerMovedAsidePathKey, movedWhenRead},
              {kKTLibraryManagerDamagedWhenReadKey, true}});
    for (const auto &folder : folders) {
        const QString path = folder->folderPath();
        // A folder without a path has no key in m_folders, so it is passed over together with the
        // media source step for its files.
        if (path.isEmpty()) continue;
        for (const auto &file : folder->allFiles()) {
            if (auto image = std::dynamic_pointer_cast<KTImage>(file);
                image && image->mediaSource() == KTMediaSource::NotDetermined)
                image->setMediaSource(KTMediaSource::FileSystem);
        }
        // Locked anew for each folder and only for the insertion, so queries from other threads
        // get their turn during a long read.
        std::scoped_lock lock(m_mutex);
        m_folders[path] = folder;
    }
    for (const auto &library : catalog->allLibraries()) {
        // The result can be ignored: a library that can't be read has already been handed to
        // holdUnreadLibrary by the call itself.
        if (!library->libraryPath().isEmpty()) readLibraryAgain(*catalog, *library);
    }
    // A library found lists its photos whatever became of their folder.
    catalog->releaseListedFiles();
    // Now that they have their items' paths, a library's photos meet the plain records of their
    // files wherever they stand.
    catalog->pairRecordsOfOneFile();
    // Files without a path stay out of m_files. Their media types are settled before the lock is
    // taken, so the lookups keep no query waiting.
    KTImageList readable;
    for (const auto &file : catalog->allFiles()) {
        if (!file->filePath().isEmpty()) readable.append(file);
    }
    setMediaTypes(readable);
    std::scoped_lock lock(m_mutex);
    for (const auto &file : readable) m_files[file->fileID()] = file;
    m_catalogOpening.unplaced = catalog->unplacedPlaces();
}

// Brings a saved library up to date and joins its files to the items just read. Title, icons and
// version are set before the read, so a library that then fails to load has them too. It calls
// reloadLibrary on its own thread, so it must not run on the GUI thread. False means that the
// library is held as unread.
bool KTLibraryManager::readLibraryAgain(KTDatabase &catalog, KTLibraryInterface &library) {
    const qint64 type = library.libraryType().value_or(0);
    library.setTitle(ktitems::libraryTitleForName(libraryPathComponent(library.libraryPath())));
    library.setIcon(libraryImageForType(type, false));
    library.setIconSelected(libraryImageForType(type, true));
    if (const auto model = ktitems::libraryModel())
        library.setLibraryVersion(model->libraryVersionAtURL(library.securityScopedURL()));
    KTError error;
    if (!library.reloadLibrary(&error)) {
        qCWarning(lcItems).noquote() << error.localizedDescription();
        catalog.holdUnreadLibrary(library);
        return false;
    }
    // Each record finds its item by the saved item id: one with id 42 is merged with
    // itemWithID(42). A record without an id, or whose item the library no longer has, is left as
    // it was saved.
    for (const auto &file : library.allFiles()) {
        const auto image = std::dynamic_pointer_cast<KTImage>(file);
        const auto itemID = file->parentLibraryItemID();
        if (!image || !itemID) continue;
        if (const auto item = library.itemWithID(*itemID)) image->mergeWithLibraryItem(item);
    }
    return true;
}

void KTLibraryManager::setMediaTypes(const KTImageList &files) {
    // A catalog holds a handful of file types over 100,000 files: each type is looked up once.
    QHash<QString, KTMediaType> mediaTypeOfType;
    for (const auto &file : files) {
        // A media type that is already known is kept, so running this twice over the same files
        // does no harm.
        if (file->mediaType() != KTMediaType::NotDetermined) continue;
        const QString type = file->fileType();
        // For 1,000 undetermined files of two types the lookup runs twice. After an insertion the
        // iterator is taken from insert(), since the old one is the end of the table and can't be
        // read.
        auto known = mediaTypeOfType.constFind(type);
        if (known == mediaTypeOfType.cend())
            known = mediaTypeOfType.insert(type, ktimaging::mediaTypeOfTypeIdentifier(type));
        file->setMediaType(*known);
    }
}

// Makes a prepareToUse under way, or a later one, give up without a catalog at its next check, and
// keeps checkSavedFilesOnDisk from writing. It takes no lock, so it returns at once even while an
// opening holds m_mutex.
void KTLibraryManager::dropCatalogRead() { m_catalogReadDropped->store(true); }

namespace {

// Gathers the photo, when it has a path.
void gatherFile(const std::shared_ptr<KTImage> &image, KTImageList &files) {
    // Null is expected here: callers pass the result of a dynamic cast, which is null for a file
    // that is no KTImage.
    if (!image || image->filePath().isEmpty()) return;
    if (image->mediaSource() == KTMediaSource::NotDetermined)
        image->setMediaSource(KTMediaSource::FileSystem);
    files.append(image);
}

// Notes the folders of the tree by path and gathers their files.
void gatherTree(const std::shared_ptr<KTFolder> &folder,
                std::map<QString, std::shared_ptr<KTFolder>> &folders, KTImageList &files) {
    folders[folder->folderPath()] = folder;
    for (const auto &file : folder->allFiles())
        gatherFile(std::dynamic_pointer_cast<KTImage>(file), files);
    // Goes down depth first. A child without a path is skipped together with everything below it,
    // and of two folders with one path the one visited later stays in the map.
    for (const auto &child : folder->allFolders()) {
        if (child && !child->folderPath().isEmpty()) gatherTree(child, folders, files);
    }
}

}  // namespace

// Takes the places back into the catalog and the maps but posts nothing about the additions;
// listPlacesTakenBack announces the returned listing. Without a catalog the listing is empty.
KTTakeBackListing KTLibraryManager::takeBackHeldPlaces(const QStringList &paths) {
    const auto catalog = database();
    if (!catalog) return {};
    return adoptTakeBackRecords(*catalog, catalog->takeBackHeldPlaces(paths));
}

// Differs from takeBackHeldPlaces only in how the catalog matches the paths: here a place also
// counts when it lies inside one of them.
KTTakeBackListing KTLibraryManager::takeBackHeldFoldersOfPhotos(const QStringList &folderPaths) {
    const auto catalog = database();
    if (!catalog) return {};
    return adoptTakeBackRecords(
        *catalog, catalog->takeBackHeldPlaces(folderPaths, KTPlaceFoundBy::ItsPathOrOneInside, {}));
}

// Does for the records taken back what readDataFromDatabase does at a launch: gathers the folder
// trees, reads the libraries again, pairs records, settles media types. Local lists collect
// everything first; the maps are touched only at the end.
KTTakeBackListing KTLibraryManager::adoptTakeBackRecords(KTDatabase &catalog,
                                                         const KTTakeBackRecords &back) {
    KTTakeBackListing taken;
    if (back.isEmpty()) return taken;
    std::map<QString, std::shared_ptr<KTFolder>> folders;
    KTImageList files;
    for (const auto &root : back.roots) gatherTree(root, folders, files);
    // What joined a place listed already is listed with it.
    for (const auto &folder : back.joinedFolders) gatherTree(folder, folders, files);
    for (const auto &file : back.joinedFiles) gatherFile(file, files);
    for (const auto &library : back.libraries) {
        // One that can't be read is held again, as at a launch.
        if (!readLibraryAgain(catalog, *library)) continue;
        for (const auto &file : library->allFiles()) {
            auto image = std::dynamic_pointer_cast<KTImage>(file);
            if (image && !image->filePath().isEmpty()) files.append(image);
        }
        taken.libraries.append(library);
    }
    // As at a launch: a library found lists its photos whatever became of their folder.
    if (!taken.libraries.isEmpty()) catalog.releaseListedFiles();
    // As at a launch, a plain record taken back of a file that a library lists is the library's.
    // One listed already stays beside it until the next launch makes them one.
    QSet<const KTImage *> unlisted;
    // Limits the pairing to plain records of this batch. Records that were listed earlier fail the
    // test and are left alone, since the photo list already shows them.
    for (const auto &file : std::as_const(files)) unlisted.insert(file.get());
    const KTImageList paired = catalog.pairRecordsOfOneFile(
        [&unlisted](const KTImage &plain) { return unlisted.contains(&plain); });
    // The paired plain records now belong to library photos, so they must not be listed beside
    // them.
    for (const auto &file : paired) files.removeAll(file);
    // A photo can be gathered twice, once from its folder and once from its library, and must be
    // announced once.
    taken.files = withoutDuplicates(files);
    setMediaTypes(taken.files);
    // As the restore asks it of every photo it lists: a new folder or memory card at the held
    // folder's path brings other photos under the saved names.
    checkSavedFilesOnDisk(taken.files);
    // Locked only now, because checkSavedFilesOnDisk may go through updateFiles to database(),
    // which takes m_mutex itself. The list of unplaced places is read again, as taking places back
    // can shorten it.
    std::scoped_lock lock(m_mutex);
    for (const auto &[path, folder] : folders) m_folders[path] = folder;
    for (const auto &file : std::as_const(taken.files)) m_files[file->fileID()] = file;
    m_catalogOpening.unplaced = catalog.unplacedPlaces();
    return taken;
}

void KTLibraryManager::checkSavedFilesOnDisk(const KTImageList &files) {
    const KTSavedFilesChecked checked = ktitems::checkSavedFilesOnDisk(files);
    // The quit flag is looked at after the disk has been read, which can take long: if a quit came
    // meanwhile, nothing is posted or written.
    if (checked.changed.isEmpty() || m_catalogReadDropped->load()) return;
    if (!checked.unmarkedFileIDs.isEmpty()) {
        qCWarning(lcItems).noquote()
            << QStringLiteral("Unmarked %1 saved photos whose files changed since they were saved")
                   .arg(checked.unmarkedFileIDs.size());
        QVariantList ids;
        ids.reserve(checked.unmarkedFileIDs.size());
        // The notification carries file ids, not records, as a list of variants.
        for (const qint64 id : checked.unmarkedFileIDs) ids.append(id);
        // Before the write: a run that ends once the write is in the file still has them told.
        post(kKTLibraryManagerDidUnmarkChangedFiles, {{kKTLibraryManagerFileIDsKey, ids}});
    }
    qCInfo(lcItems).noquote()
        << QStringLiteral(
               "%1 saved photos' files changed since they were saved: their records take "
               "the files' sizes and dates")
               .arg(checked.changed.size());
    updateFiles(checked.changed);
}

bool KTLibraryManager::holdsPlaces() {
    const auto catalog = database();
    return catalog && catalog->holdsPlaces();
}

// Announces what adoptTakeBackRecords has already entered in the maps, so it changes no state.
// Files come before libraries, and the libraries are posted as updated and parsed because
// readLibraryAgain has read them by then. An empty part posts nothing.
void KTLibraryManager::listPlacesTakenBack(const KTTakeBackListing &taken) {
    if (!taken.files.isEmpty())
        post(kKTLibraryManagerDidAddFiles,
             {{kKTLibraryManagerFilesKey, QVariant::fromValue(taken.files)}});
    if (!taken.libraries.isEmpty())
        post(kKTLibraryManagerDidUpdateLibraries,
             {{kKTLibraryManagerLibrariesKey, QVariant::fromValue(taken.libraries)},
              {kKTLibraryManagerLibrariesParsedKey, true}});
}

// One wait is the database's own busy timeout. Like the three functions after it, this touches
// only m_catalogWaits and not m_mutex, so it works while prepareToUse is stuck waiting for a busy
// catalog with the lock held.
void KTLibraryManager::endCatalogWaitsAfterOneWait() {
    m_catalogWaits->endAfterOneWait(KTSQLiteDatabase::busyTimeoutMilliseconds());
}

void KTLibraryManager::endCatalogWaitsWithin(int milliseconds) {
    m_catalogWaits->endWithin(milliseconds);
}

void KTLibraryManager::waitForCatalogOnceMore() { m_catalogWaits->waitOnceMore(); }

void KTLibraryManager::resumeCatalogWaits() { m_catalogWaits->resume(); }

void KTLibraryManager::waitForCatalogWrites() {
    // Waits without holding m_mutex: the catalog's reports of added and removed records need that
    // lock to update the maps.
    if (const std::shared_ptr<KTDatabase> catalog = database()) catalog->waitForWrites();
}

void KTLibraryManager::cleanDatabase() {
    std::shared_ptr<KTDatabase> catalog;
    {
        std::scoped_lock lock(m_mutex);
        // The maps are emptied along with the catalog and the lock is released before the catalog
        // does its work. No notification is posted from here.
        m_files.clear();
        m_folders.clear();
        catalog = m_database;
    }
    if (catalog) catalog->cleanDatabase();
}

// Returns the catalog's count of removed files, 0 without a catalog. The opening record forgets
// the unplaced places at the same time, so catalogOpening() no longer names them.
qint64 KTLibraryManager::removeUnplacedFiles() {
    std::shared_ptr<KTDatabase> catalog;
    {
        std::scoped_lock lock(m_mutex);
        m_catalogOpening.unplaced.clear();
        catalog = m_database;
    }
    return catalog ? catalog->removeUnplacedFiles() : 0;
}

void KTLibraryManager::prepareToTerminate() {
    std::shared_ptr<KTDatabase> catalog;
    {
        std::scoped_lock lock(m_mutex);
        // Moving the pointer out makes every later database() call return null, and a second call,
        // such as the destructor's after an explicit one, ends at the test below.
        catalog = std::move(m_database);
        m_database.reset();
    }
    if (!catalog) return;
    // The delegate goes first, so closing sends no reports to this manager. The relays go only
    // after close(), so a write that fails while the catalog closes is still counted and posted.
    // close() runs without m_mutex. The maps are left filled.
    catalog->setDatabaseDelegate(nullptr);
    catalog->close();
    std::scoped_lock lock(m_mutex);
    m_writeFailureRelay.reset();
    m_replacementRelay.reset();
}

// Queries.

KTImageList KTLibraryManager::allFiles() {
    // Copies the records' pointers under the lock; the caller can then walk the list while files
    // are added or removed.
    std::scoped_lock lock(m_mutex);
    KTImageList files;
    files.reserve(qsizetype(m_files.size()));
    for (const auto &[id, file] : m_files) files.append(file);
    return files;
}

qsizetype KTLibraryManager::numberOfFiles() {
    std::scoped_lock lock(m_mutex);
    return qsizetype(m_files.size());
}

std::shared_ptr<KTImage> KTLibraryManager::fileWithID(qint64 fileID) {
    std::scoped_lock lock(m_mutex);
    // Asks the catalog and not m_files, which leaves out records without a path.
    return m_database ? m_database->fileWithID(fileID) : nullptr;
}

KTFolderList KTLibraryManager::allFolders() {
    std::scoped_lock lock(m_mutex);
    KTFolderList folders;
    for (const auto &[path, folder] : m_folders) folders.append(folder);
    return folders;
}

qsizetype KTLibraryManager::numberOfFolders() {
    std::scoped_lock lock(m_mutex);
    return qsizetype(m_folders.size());
}

std::shared_ptr<KTFolder> KTLibraryManager::folderWithPath(const QString &path) {
    std::scoped_lock lock(m_mutex);
    // Compares path text exactly: "/Photos" and "/Photos/" are different keys. folderWithURL
    // therefore tries both the cleaned path and the path as given.
    const auto found = m_folders.find(path);
    return found == m_folders.end() ? nullptr : found->second;
}

bool KTLibraryManager::containsFolderWithPath(const QString &path) {
    return folderWithPath(path) != nullptr;
}

std::shared_ptr<KTFolder> KTLibraryManager::folderWithID(qint64 folderID) {
    std::scoped_lock lock(m_mutex);
    return m_database ? m_database->folderWithID(folderID) : nullptr;
}

KTLibraryList KTLibraryManager::allLibraries() {
    std::scoped_lock lock(m_mutex);
    return m_database ? m_database->allLibraries() : KTLibraryList();
}

qsizetype KTLibraryManager::numberOfLibraries() { return allLibraries().size(); }

std::shared_ptr<KTLibraryInterface> KTLibraryManager::libraryWithID(qint64 libraryID) {
    std::scoped_lock lock(m_mutex);
    return m_database ? m_database->libraryWithID(libraryID) : nullptr;
}

bool KTLibraryManager::containsLibraryWithPath(const QString &path) {
    // Equal text settles it cheaply; otherwise the two places are compared, so a library reached
    // by a different path can still be recognised. The loop runs over a copied list, without
    // m_mutex.
    const KTPlaceIdentity place(path);
    for (const auto &library : allLibraries()) {
        if (library->libraryPath() == path ||
            place.isSameAs(KTPlaceIdentity(library->libraryPath())))
            return true;
    }
    return false;
}

// Changes. The catalog reports each back through the delegate functions, which post.

void KTLibraryManager::addFiles(const KTImageList &files) {
    // Here and in the functions below the maps are not touched: that waits for the catalog's
    // report, so they never list a record that the catalog has not reported.
    if (const auto catalog = database(); catalog && !files.isEmpty())
        catalog->addFiles(withoutDuplicates(files));
}

void KTLibraryManager::addFolders(const KTFolderList &folders) {
    if (const auto catalog = database(); catalog && !folders.isEmpty())
        catalog->addFolders(withoutDuplicates(folders));
}

void KTLibraryManager::addLibraries(const KTLibraryList &libraries, bool parsed) {
    if (const auto catalog = database(); catalog && !libraries.isEmpty())
        catalog->addLibraries(withoutDuplicates(libraries), parsed);
}

void KTLibraryManager::updateFiles(const KTImageList &files) {
    // Unlike the add and remove functions, the update functions pass an empty list on to the
    // catalog.
    if (const auto catalog = database()) catalog->updateFiles(withoutDuplicates(files));
}

void KTLibraryManager::updateFolders(const KTFolderList &folders) {
    if (const auto catalog = database()) catalog->updateFolders(withoutDuplicates(folders));
}

void KTLibraryManager::updateLibraries(const KTLibraryList &libraries, bool parsed) {
    if (const auto catalog = database())
        catalog->updateLibraries(withoutDuplicates(libraries), parsed);
}

void KTLibraryManager::removeFiles(const KTImageList &files) {
    if (const auto catalog = database(); catalog && !files.isEmpty())
        catalog->removeFiles(withoutDuplicates(files));
}

void KTLibraryManager::removeFolders(const KTFolderList &folders) {
    if (const auto catalog = database(); catalog && !folders.isEmpty())
        catalog->removeFolders(withoutDuplicates(folders));
}

void KTLibraryManager::removeLibraries(const KTLibraryList &libraries) {
    if (const auto catalog = database(); catalog && !libraries.isEmpty())
        catalog->removeLibraries(withoutDuplicates(libraries));
}

void KTLibraryManager::removeAllFiles() {
    if (const auto catalog = database()) catalog->removeAllFiles();
}

void KTLibraryManager::removeAllFolders() {
    if (const auto catalog = database()) catalog->removeAllFolders();
}

void KTLibraryManager::removeAllLibraries() {
    if (const auto catalog = database()) catalog->removeAllLibraries();
}

// Factories.

std::shared_ptr<KTImage> KTLibraryManager::createFileWithURL(const QUrl &url) {
    // For a URL that is not a local file toLocalFile() is empty, so the record gets an empty path
    // and name and is known by its URL alone.
    auto file = createFileWithPath(url.toLocalFile());
    // A local file's URL is made from its path when asked; any other is kept as given.
    if (file && !url.isLocalFile()) file->setFileURL(url);
    return file;
}

// Makes a record without listing it: it enters m_files only once addFiles has been called and the
// catalog has reported it. Null without a catalog.
std::shared_ptr<KTImage> KTLibraryManager::createFileWithPath(const QString &path) {
    const auto catalog = database();
    if (!catalog) return nullptr;
    auto file = catalog->createFile();
    file->setFileName(libraryPathComponent(path));
    // The record shares the caller's path text; its URL is made from it when asked.
    file->setFilePath(path);
    file->setMediaSource(KTMediaSource::FileSystem);
    return file;
}

std::shared_ptr<KTFolder> KTLibraryManager::createFolderWithURL(const QUrl &url) {
    const auto catalog = database();
    if (!catalog) return nullptr;
    // The path is stored as the URL gives it and becomes the key in m_folders once the folder is
    // added, so a trailing slash here would become part of the key. folderWithURL passes a cleaned
    // path for that reason.
    auto folder = catalog->createFolder();
    const QString path = url.toLocalFile();
    folder->setFolderName(libraryPathComponent(path));
    folder->setFolderURL(url);
    folder->setSecurityScopedURL(url);
    folder->setFolderPath(path);
    return folder;
}

std::shared_ptr<KTLibraryInterface> KTLibraryManager::createLibraryWithURL(const QUrl &url) {
    const auto catalog = database();
    const auto model = ktitems::libraryModel();
    if (!catalog || !model) {
        if (!model) qCWarning(lcItems) << "No library model is installed: no library is made";
        return nullptr;
    }
    const int type = model->libraryTypeAtURL(url);
    // Checked before the record is made, so a URL that is no known kind of library leaves nothing
    // behind in the catalog.
    if (type < 1) return nullptr;
    auto library = catalog->createLibrary();
    if (!library) return nullptr;
    const QString path = url.toLocalFile();
    const QString name = libraryPathComponent(path);
    library->setLibraryPath(path);
    library->setLibraryName(name);
    library->setLibraryType(type);
    library->setLibraryVersion(model->libraryVersionAtURL(url));
    library->setSecurityScopedURL(url);
    library->setTitle(ktitems::libraryTitleForName(name));
    library->setIcon(libraryImageForType(type, false));
    library->setIconSelected(libraryImageForType(type, true));
    return library;
}

std::shared_ptr<KTImage> KTLibraryManager::createFileWithLibraryItem(
    const std::shared_ptr<KTLibraryItemInterface> &item) {
    const auto catalog = database();
    if (!catalog) return nullptr;
    auto file = catalog->createFile();
    // A null item is ignored by the merge, so the caller then gets a blank record and not null.
    mergeFileWithLibraryItem(file, item);
    return file;
}

void KTLibraryManager::mergeFileWithLibraryItem(
    const std::shared_ptr<KTImage> &file, const std::shared_ptr<KTLibraryItemInterface> &item) {
    if (!file || !item) return;
    file->mergeWithLibraryItem(item);
    const auto libraryID = item->libraryID();
    // An item whose library is not in the catalog leaves the file with no parent library and no
    // parent id, though the item id is still set. With a library found, the file is also added to
    // that library's own files.
    const auto library = libraryID ? libraryWithID(*libraryID) : nullptr;
    file->setParentLibrary(library);
    file->setParentLibraryID(library ? library->libraryID() : std::nullopt);
    file->setParentLibraryItemID(item->versionID());
    if (library) library->addFile(file);
}

// Finds the folder, or, when given a list, makes it together with the missing folders between it
// and the nearest listed ancestor. With only "/Photos" listed, "/Photos/2020/May" climbs to
// "/Photos", then makes "2020" and "May" on the way back, so the list holds parents before
// children. If no ancestor is listed, nothing is made. The new folders are not put in m_folders
// here; the caller has to add them.
std::shared_ptr<KTFolder> KTLibraryManager::folderWithURL(
    const QUrl &url, KTFolderList *createdIntermediateFolders) {
    if (url.isEmpty()) return nullptr;
    const QString path = QDir::cleanPath(url.toLocalFile());
    if (auto folder = folderWithPath(path)) return folder;
    if (auto folder = folderWithPath(url.toLocalFile())) return folder;
    if (!createdIntermediateFolders) return nullptr;
    // The root of the file system has no parent: nothing above it can be in the photo list, and
    // every climb from a folder with no catalog folder above it ends there, which is no fault.
    if (path == QLatin1String("/")) return nullptr;
    // Stops the climb for an empty or relative path: the parent of "a" is "." and the parent of
    // "." is "." again, so the recursion would never end.
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/'))) {
        qCWarning(lcItems) << "Couldn't find a parent folder";
        return nullptr;
    }
    const QString parentPath = QFileInfo(path).path();
    const auto parent = folderWithURL(QUrl::fromLocalFile(parentPath), createdIntermediateFolders);
    if (!parent) return nullptr;
    auto folder = createFolderWithURL(QUrl::fromLocalFile(path));
    if (!folder) return nullptr;
    createdIntermediateFolders->append(folder);
    parent->addFolder(folder);
    return folder;
}

void KTLibraryManager::setVolumeIdentifierForTesting(
    std::function<std::optional<quint64>(const QString &path)> volumeIdentifier) {
    std::scoped_lock lock(m_mutex);
    m_volumeIdentifier = std::move(volumeIdentifier);
}

// Catalog reports.

void KTLibraryManager::databaseDidAddFiles(KTDatabase &, const KTImageList &files) {
    {
        // The map is filled before the post, so an observer that calls allFiles() finds the new
        // files, and the lock is released by then.
        std::scoped_lock lock(m_mutex);
        for (const auto &file : files) m_files[file->fileID()] = file;
    }
    post(kKTLibraryManagerDidAddFiles, {{kKTLibraryManagerFilesKey, QVariant::fromValue(files)}});
}

void KTLibraryManager::databaseDidAddFolders(KTDatabase &, const KTFolderList &folders) {
    {
        std::scoped_lock lock(m_mutex);
        for (const auto &folder : folders) m_folders[folder->folderPath()] = folder;
    }
    post(kKTLibraryManagerDidAddFolders,
         {{kKTLibraryManagerFoldersKey, QVariant::fromValue(folders)}});
}

void KTLibraryManager::databaseDidAddLibraries(KTDatabase &, const KTLibraryList &libraries,
                                               bool parsed) {
    // There is no map of libraries to update: allLibraries() asks the catalog each time.
    post(kKTLibraryManagerDidAddLibraries,
         {{kKTLibraryManagerLibrariesKey, QVariant::fromValue(libraries)},
          {kKTLibraryManagerLibrariesParsedKey, parsed}});
}

void KTLibraryManager::databaseDidUpdateFiles(KTDatabase &, const KTImageList &files) {
    // The map shares its records with the catalog, so changed fields are visible through it
    // already and only the notification is needed.
    post(kKTLibraryManagerDidUpdateFiles,
         {{kKTLibraryManagerFilesKey, QVariant::fromValue(files)}});
}

void KTLibraryManager::databaseDidUpdateFolders(KTDatabase &, const KTFolderList &folders) {
    post(kKTLibraryManagerDidUpdateFolders,
         {{kKTLibraryManagerFoldersKey, QVariant::fromValue(folders)}});
}

void KTLibraryManager::databaseDidUpdateLibraries(KTDatabase &, const KTLibraryList &libraries,
                                                  bool parsed) {
    post(kKTLibraryManagerDidUpdateLibraries,
         {{kKTLibraryManagerLibrariesKey, QVariant::fromValue(libraries)},
          {kKTLibraryManagerLibrariesParsedKey, parsed}});
}

void KTLibraryManager::databaseDidRemoveFiles(KTDatabase &, const KTImageList *files) {
    {
        std::scoped_lock lock(m_mutex);
        // A null list means that all files were removed, while an empty one removes none. The
        // notification keeps the difference: without a files key it stands for everything.
        if (!files) {
            m_files.clear();
        } else {
            for (const auto &file : *files) {
                const auto found = m_files.find(file->fileID());
                // The address is compared as well as the id, so a different record now listed
                // under that id stays.
                if (found != m_files.end() && found->second == file) m_files.erase(found);
            }
        }
    }
    if (files)
        post(kKTLibraryManagerDidRemoveFiles,
             {{kKTLibraryManagerFilesKey, QVariant::fromValue(*files)}});
    else
        post(kKTLibraryManagerDidRemoveFiles);
}

void KTLibraryManager::databaseDidRemoveFolders(KTDatabase &, const KTFolderList *folders) {
    {
        std::scoped_lock lock(m_mutex);
        if (!folders) {
            m_folders.clear();
        } else {
            // A folder that has since taken its path keeps it.
            for (const auto &folder : *folders) {
                const auto found = m_folders.find(folder->folderPath());
                if (found != m_folders.end() && found->second == folder) m_folders.erase(found);
            }
        }
    }
    if (folders)
        post(kKTLibraryManagerDidRemoveFolders,
             {{kKTLibraryManagerFoldersKey, QVariant::fromValue(*folders)}});
    else
        post(kKTLibraryManagerDidRemoveFolders);
}

void KTLibraryManager::databaseDidRemoveLibraries(KTDatabase &, const KTLibraryList *libraries) {
    // As with files and folders, a null list is posted without user info and means that every
    // library was removed.
    if (libraries)
        post(kKTLibraryManagerDidRemoveLibraries,
             {{kKTLibraryManagerLibrariesKey, QVariant::fromValue(*libraries)}});
    else
        post(kKTLibraryManagerDidRemoveLibraries);
}
