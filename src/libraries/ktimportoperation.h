#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include "foundation/ktdirectorylisting.h"
#include "items/ktdatabasedelegate.h"
#include "items/ktitemcontainer.h"
#include "libraries/ktbatchclock.h"
#include "platform/ktoperation.h"

class KTError;
class KTFolder;
class KTImage;
class KTLibraryItem;
class KTLibraryManager;

// Notifications of an import (sender: the operation), posted on the GUI thread in this order:
// start; the places taken back, when there are any; the three update notifications with one user
// info (updated files, folders, libraries: copies taken when they are posted); the two create
// notifications with one user info (created folders, libraries); the created-files batches
// (repeated); finish.
inline const QString kKTImportOperationDidStartNotification =
    QStringLiteral("kKTImportOperationDidStartNotification");
// The held places (KTLibraryManager::takeBackHeldPlaces()) that the URLs found again, and the
// held root folders that hold the library items' masters: their photos
// (kKTImportOperationTakenBackFilesKey) and libraries (kKTImportOperationTakenBackLibrariesKey) are
// the manager's again, to be listed.
inline const QString kKTImportOperationDidTakeBackPlacesNotification =
    QStringLiteral("kKTImportOperationDidTakeBackPlacesNotification");
inline const QString kKTImportOperationTakenBackFilesKey =
    QStringLiteral("kKTImportOperationTakenBackFilesKey");
inline const QString kKTImportOperationTakenBackLibrariesKey =
    QStringLiteral("kKTImportOperationTakenBackLibrariesKey");
inline const QString kKTImportOperationDidUpdateFilesNotification =
    QStringLiteral("kKTImportOperationDidUpdateFilesNotification");
inline const QString kKTImportOperationDidUpdateFoldersNotification =
    QStringLiteral("kKTImportOperationDidUpdateFoldersNotification");
inline const QString kKTImportOperationDidUpdateLibrariesNotification =
    QStringLiteral("kKTImportOperationDidUpdateLibrariesNotification");
inline const QString kKTImportOperationDidCreateFoldersNotification =
    QStringLiteral("kKTImportOperationDidCreateFoldersNotification");
inline const QString kKTImportOperationDidCreateLibrariesNotification =
    QStringLiteral("kKTImportOperationDidCreateLibrariesNotification");
// One batch of new files that passed every filter and were attached to their folder and
// library; about every 0.25 s of work and once at the end; none without new files.
inline const QString kKTImportOperationDidCreateFilesNotification =
    QStringLiteral("kKTImportOperationDidCreateFilesNotification");
inline const QString kKTImportOperationDidFinishNotification =
    QStringLiteral("kKTImportOperationDidFinishNotification");

// User-info keys: KTImageList, KTFolderList, KTLibraryList; the progress of a files batch
// (double, 0 to 1, the fraction of created files processed); the skipped count (quint64); the
// count of folder items (quint64).
inline const QString kKTImportOperationUpdatedFilesKey =
    QStringLiteral("kKTImportOperationUpdatedFilesKey");
inline const QString kKTImportOperationUpdatedFoldersKey =
    QStringLiteral("kKTImportOperationUpdatedFoldersKey");
inline const QString kKTImportOperationUpdatedLibrariesKey =
    QStringLiteral("kKTImportOperationUpdatedLibrariesKey");
inline const QString kKTImportOperationCreatedFilesKey =
    QStringLiteral("kKTImportOperationCreatedFilesKey");
inline const QString kKTImportOperationCreatedFoldersKey =
    QStringLiteral("kKTImportOperationCreatedFoldersKey");
inline const QString kKTImportOperationCreatedLibrariesKey =
    QStringLiteral("kKTImportOperationCreatedLibrariesKey");
inline const QString kKTImportOperationProgressKey =
    QStringLiteral("kKTImportOperationProgressKey");
inline const QString kKTImportOperationSkippedCountKey =
    QStringLiteral("kKTImportOperationSkippedCountKey");
// Of the finish notification: how many files and folders the walk left out because their names
// are not valid UTF-8 (quint64), and the first few of them (QStringList, each its folder's path
// and its name with the stray bytes escaped, see ktfoundation::escapedFileName).
inline const QString kKTImportOperationNonUTF8NameCountKey =
    QStringLiteral("kKTImportOperationNonUTF8NameCountKey");
inline const QString kKTImportOperationNonUTF8NamesKey =
    QStringLiteral("kKTImportOperationNonUTF8NamesKey");
// The number of library items left out because their original is a folder, not a file
// (quint64): no filter refused them, so they are not among the skipped.
inline const QString kKTImportOperationFolderItemCountKey =
    QStringLiteral("kKTImportOperationFolderItemCountKey");

// Brings photos and videos into the catalog: walks dropped folders and libraries, or takes
// library items, filters the files by type, file size and image size, finds or makes the
// catalog records of files, folders and libraries, and reports them by the notifications above.
// It never writes the catalog: its listener adds and updates what the notifications carry
// through the library manager.
//
// The walk reads each folder one level at a time (ktfoundation::listDirectory): hidden names
// are not seen, a symbolic link is neither a file nor a folder and is never followed, a package
// is a library candidate and is never entered, a folder that cannot be read is skipped with a
// log line. A folder that holds nothing acceptable at any depth is not imported. Files named
// directly among the URLs are not imported. An entry whose name is not valid UTF-8 cannot be
// named by the catalog's text paths: a folder, or a file of a type the walk looks for, is left
// out and counted apart from the filters, so that the user hears of it. A dropped URL that is
// itself a symbolic link is resolved once, to what it points to; links inside are still passed
// over.
//
// New files are read (attributes, then metadata) on the shared worker pool, a chunk at a time;
// a file the walk found that is gone by then is left out, with one log line for them all.
//
// Ownership: held by std::shared_ptr and run once by a KTOperationQueue; a posted notification
// keeps the operation alive until it has been delivered. The library manager outlives it.
//
// Threads: inputs are set before the operation is queued. main() runs on the queue's thread and
// changes catalog records there (folders and libraries adopt files, folders adopt folders; the
// records lock themselves, so the GUI thread may read them meanwhile). The new files, before
// they are announced, are also reloaded on the worker pool while main() waits for them. Nobody
// else changes the records of the catalog during an import.
class KTImportOperation : public KTOperation,
                          public std::enable_shared_from_this<KTImportOperation> {
public:
    // Records are found and made through `manager`.
    explicit KTImportOperation(KTLibraryManager &manager);

    // Inputs.
    // Folders and libraries to import.
    QList<QUrl> importURLs() const { return m_importURLs; }
    void setImportURLs(const QList<QUrl> &urls) { m_importURLs = urls; }
    // Library items to import.
    std::vector<std::shared_ptr<KTLibraryItem>> importItems() const { return m_importItems; }
    void setImportItems(const std::vector<std::shared_ptr<KTLibraryItem>> &items) {
        m_importItems = items;
    }
    // Files of another type are passed over without counting; none: no such filter.
    std::optional<QSet<QString>> allTypes() const { return m_allTypes; }
    void setAllTypes(const std::optional<QSet<QString>> &types) { m_allTypes = types; }
    // Files of another type are skipped and counted; none: every type is allowed.
    std::optional<QSet<QString>> allowedTypes() const { return m_allowedTypes; }
    void setAllowedTypes(const std::optional<QSet<QString>> &types) { m_allowedTypes = types; }
    // File-size limits in bytes; 0: no limit.
    quint64 fileSizeMin() const { return m_fileSizeMin; }
    void setFileSizeMin(quint64 bytes) { m_fileSizeMin = bytes; }
    quint64 fileSizeMax() const { return m_fileSizeMax; }
    void setFileSizeMax(quint64 bytes) { m_fileSizeMax = bytes; }
    // Limits on each of width and height, in pixels; 0: no limit.
    quint64 imageSizeMin() const { return m_imageSizeMin; }
    void setImageSizeMin(quint64 pixels) { m_imageSizeMin = pixels; }
    quint64 imageSizeMax() const { return m_imageSizeMax; }
    void setImageSizeMax(quint64 pixels) { m_imageSizeMax = pixels; }
    // Records of the catalog that give way to what the import brings, as if they were gone:
    // the import neither finds nor reuses them, and makes its own records in their place.
    struct GivingWay {
        QSet<qint64> fileIDs;
        QSet<qint64> folderIDs;
    };
    void setRecordsGivingWay(std::shared_ptr<const GivingWay> records) {
        m_givingWay = std::move(records);
    }

    // Results, final once the finish notification is posted.
    KTImageList createdFiles() const { return m_createdFiles; }
    KTFolderList createdFolders() const { return m_createdFolders; }
    KTLibraryList createdLibraries() const { return m_createdLibraries; }
    KTImageList updatedFiles() const { return m_updatedFiles; }
    KTFolderList updatedFolders() const { return m_updatedFolders; }
    KTLibraryList updatedLibraries() const { return m_updatedLibraries; }
    // Files and items left out by a counted filter.
    quint64 skippedItemCount() const { return m_skippedItemCount; }
    // Files and folders left out because their names are not valid UTF-8, and the first
    // kNamedNonUTF8Count of them, escaped for showing.
    static constexpr qsizetype kNamedNonUTF8Count = 5;
    quint64 nonUTF8NameCount() const { return m_nonUTF8NameCount; }
    QStringList nonUTF8Names() const { return m_nonUTF8Names; }
    // Library items left out because their original is a folder.
    quint64 folderItemCount() const { return m_folderItemCount; }

    // What an import of `url` alone, with the inputs set so far, would find, looked for as its
    // walk looks (one folder level at a time, no link followed, no package entered) but without
    // the catalog and without counting anything in the results above. A file the walk takes is
    // also held to the image-size limits, by its header, as the import holds it once it reads
    // it. It stops at the first file or library the import would take, or without an answer
    // (NotKnown) once it has read `entryLimit` entries (the URL's own counted, and every entry
    // a listing reads, as it reads it) or `shouldStop` answers true (asked between entries and
    // every few hundred entries of a listing): a look that asks the disk nothing more than a
    // start may wait for, and that a quit ends at once. Any thread, while the operation is not
    // running.
    struct Prospect {
        enum class Found { Something, Nothing, NotKnown };
        Found found = Found::Nothing;
        // The files and folders the walk would have left out for their names (all of them when
        // it found nothing), and the first kNamedNonUTF8Count of them, shown as the finish
        // notification shows them.
        quint64 nonUTF8NameCount = 0;
        QStringList nonUTF8Names;
    };
    Prospect prospectAtURL(const QUrl &url, qsizetype entryLimit,
                           const std::function<bool()> &shouldStop = {}) const;

    // Test hooks.
    // The clock that paces the files batches.
    void setClockForTesting(KTBatchClock::Clock clock) { m_clock = std::move(clock); }
    // Replaces how a folder is listed (for example to make one unreadable); the bound is that
    // of ktfoundation::listDirectory.
    using DirectoryLister = std::function<std::optional<std::vector<KTDirectoryEntry>>(
        const QString &path, KTError *error, std::vector<KTNonUTF8Entry> *nonUTF8,
        KTListingBound *bound)>;
    void setDirectoryListerForTesting(DirectoryLister lister) { m_lister = std::move(lister); }

protected:
    void main() override;

private:
    // What the walk learnt of one entry.
    struct Properties {
        bool isRegularFile = false;
        bool isDirectory = false;
        bool isPackage = false;
        std::optional<quint64> fileSize;
        QString typeIdentifier;
    };
    // The accepted paths directly inside one folder (the empty key: the top level). Paths, not
    // URLs: a new file's record shares its path text, and a URL kept for each would cost more
    // than the record's path.
    struct Found {
        QStringList files, folders, libraries;
    };

    void post(const QString &name, const QVariantMap &userInfo = {});
    void fillLookupMaps();
    // Gives each of the paths added (`topLevel`, walked next) the spelling the catalog has for
    // its place (KTPlaceIdentity), where it is a root folder or library of the catalog, lies
    // inside one, or holds a root whose path ends with the way there: the walk then meets the
    // catalog's records by their paths, and makes no second record of a place it holds.
    void spellAsTheCatalog(std::vector<KTDirectoryEntry> &topLevel) const;
    // Walks `entries`, the contents of `folderPath` (empty: the top level); true when anything
    // was accepted at any depth.
    bool scanFolder(const QString &folderPath, const std::vector<KTDirectoryEntry> &entries);
    static Properties fileProperties(const KTDirectoryEntry &file);
    // Whether the file passes the filters; a file a counted filter refused is counted skipped.
    bool checkFile(const Properties &properties);
    enum class FileVerdict { Taken, PassedOver, Skipped };
    FileVerdict fileVerdict(const Properties &properties) const;
    // A folder entry's contents as the walk reads them, unless the folder is a package (which
    // is never entered) or cannot be read (told by a log line).
    struct FolderContents {
        bool isPackage = false;
        std::optional<std::vector<KTDirectoryEntry>> entries;
        std::vector<KTNonUTF8Entry> nonUTF8;
    };
    // With `bound`, a listing cut short leaves the entries unset, with no log line.
    FolderContents readFolder(const KTDirectoryEntry &folder,
                              KTListingBound *bound = nullptr) const;
    // Counts the entries of `folderPath` that its listing left out for their names, as far as
    // the walk would have looked at them.
    void noteNonUTF8Entries(const QString &folderPath, const std::vector<KTNonUTF8Entry> &entries);
    void noteNonUTF8Name(const QString &shownPath);
    // The shown paths of the entries among `entries` (of `folderPath`) that the walk tells of.
    QStringList toldNonUTF8Paths(const QString &folderPath,
                                 const std::vector<KTNonUTF8Entry> &entries) const;
    static bool checkLibrary(const QString &path);
    bool checkImageSize(const KTImage &file);
    // Whether the file's sides, as read, pass the image-size limits.
    bool imageSizeAccepted(const KTImage &file) const;
    // Whether the file at `path`, which passes the other filters, passes the image-size limits
    // once read as the import reads it.
    bool imageSizeAcceptedAtPath(const QString &path) const;
    std::shared_ptr<KTFolder> folderWithURL(const QUrl &url, KTFolderList *createdIntermediate);
    // Takes the folder's entry out of the walk's findings as it adds what it found.
    void addFolderWithPath(const QString &path, const std::shared_ptr<KTFolder> &parent);
    void addFileWithPath(const QString &path, const std::shared_ptr<KTFolder> &folder);
    void addLibraryWithPath(const QString &path);
    void enterFolder(const std::shared_ptr<KTFolder> &folder);
    void scanLibraryItems();
    // Finds the catalog folder of each library item's master's folder, however the library spells
    // it, making the folders between it and a listed folder above it for an item that knows no
    // folder (m_masterFolders).
    void findFoldersOfMasters();
    void addFileWithLibraryItem(const std::shared_ptr<KTLibraryItem> &item);
    // Reads the created files on the workers and announces those that pass in batches; the
    // first `walkedFileCount` of them came from the walk, and are left out when they are gone.
    void importFiles(qsizetype walkedFileCount);

    KTLibraryManager &m_manager;
    KTBatchClock::Clock m_clock;
    DirectoryLister m_lister;

    QList<QUrl> m_importURLs;
    std::vector<std::shared_ptr<KTLibraryItem>> m_importItems;
    std::optional<QSet<QString>> m_allTypes;
    std::optional<QSet<QString>> m_allowedTypes;
    quint64 m_fileSizeMin = 0;
    quint64 m_fileSizeMax = 0;
    quint64 m_imageSizeMin = 0;
    quint64 m_imageSizeMax = 0;
    std::shared_ptr<const GivingWay> m_givingWay;

    // Working state, touched only by main() on the queue's thread.
    QHash<QString, Found> m_found;
    std::vector<std::shared_ptr<KTLibraryItem>> m_foundLibraryItems;
    quint64 m_skippedItemCount = 0;
    quint64 m_nonUTF8NameCount = 0;
    QStringList m_nonUTF8Names;
    quint64 m_folderItemCount = 0;
    KTImageList m_createdFiles, m_updatedFiles;
    KTFolderList m_createdFolders, m_updatedFolders;
    KTLibraryList m_createdLibraries, m_updatedLibraries;
    QHash<QString, std::shared_ptr<KTImage>> m_pathToFileMap, m_uuidToFileMap;
    QHash<QString, std::shared_ptr<KTFolder>> m_pathToFolderMap;
    QHash<qint64, std::shared_ptr<KTFolder>> m_uuidToFolderMap;
    QHash<QString, std::shared_ptr<KTLibraryInterface>> m_pathToLibraryMap;
    QHash<qint64, std::shared_ptr<KTLibraryInterface>> m_uuidToLibraryMap;
    // The folder of library items' masters (as a clean path), as the catalog spells it, and its
    // catalog folder; both empty where no listed root holds it.
    struct MasterFolder {
        QString path;
        std::shared_ptr<KTFolder> folder;
    };
    QHash<QString, MasterFolder> m_masterFolders;
};
