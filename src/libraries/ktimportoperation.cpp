#include "libraries/ktimportoperation.h"

#include <algorithm>
#include <cerrno>
#include <deque>

#include <QDir>
#include <QFileInfo>

#include "foundation/ktfilelocation.h"
#include "foundation/ktplaceidentity.h"
#include "foundation/ktplacespelling.h"
#include "foundation/ktuttype.h"
#include "items/ktfileinfo.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryitem.h"
#include "platform/ktdispatch.h"
#include "platform/kterror.h"
#include "platform/ktlogging.h"
#include "platform/ktnotificationcenter.h"

namespace {

QString parentPath(const QString &path) {
    if (path.isEmpty() || path == QLatin1String("/") || !path.startsWith(QLatin1Char('/')))
        return {};
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// Only a Lightroom catalog can be a library that is a regular file; asking the library kind of
// every other file would look at the disk again for nothing.
bool mayBeLibraryFile(const QString &name) {
    return name.endsWith(QLatin1String(".lrcat"), Qt::CaseInsensitive);
}

// A dropped folder or library that is itself a symbolic link stands for what it points to: the
// walk below follows no link, so it would otherwise find nothing there. A path that is no link
// keeps the form the user gave it; a place the catalog holds takes the catalog's spelling later
// (spellAsTheCatalog()).
QString resolvedDroppedPath(const QString &path) {
    const QFileInfo info(path);
    if (!info.isSymLink()) return path;
    const QString target = info.canonicalFilePath();
    if (target.isEmpty()) {
        qCWarning(lcLibraries).noquote()
            << QStringLiteral("Couldn't resolve the symbolic link %1").arg(path);
        return path;
    }
    return target;
}

// New files read from the disk at once on the workers: enough to keep every core busy between
// two waits, few enough that a cancel or a batch deadline is seen soon.
constexpr qsizetype kReadChunkSize = 256;

// What became of each file of a chunk: read, gone from the disk, or left out by the image-size
// filter.
constexpr char kGone = 0;
constexpr char kRead = 1;
constexpr char kRefused = 2;

// Reads what the catalog keeps of a new file from the disk: attributes, then metadata. False
// when a file the walk found is gone by now; a library item's master that can't be reached is
// still read as far as it can be, and imported.
bool readNewFile(KTImage &file, bool foundByWalk) {
    if (foundByWalk) {
        // Asked first so that a vanished file costs no attribute read and no log line of its own.
        file.reloadFileIsMissing();
        if (file.isMissing()) return false;
    }
    if (file.reloadFileAttributes()) file.reloadFileInfo();
    return !(foundByWalk && file.isMissing());
}

}  // namespace

KTImportOperation::KTImportOperation(KTLibraryManager &manager)
    : m_manager(manager),
      m_lister([](const QString &path, KTError *error, std::vector<KTNonUTF8Entry> *nonUTF8,
                  KTListingBound *bound) {
          return ktfoundation::listDirectory(path, true, error, nonUTF8, bound);
      }) {}

void KTImportOperation::post(const QString &name, const QVariantMap &userInfo) {
    // The notification keeps the operation alive until it is delivered, so that an observer
    // may look at its sender.
    std::shared_ptr<KTImportOperation> self = shared_from_this();
    ktplatform::dispatchMain([self, name, userInfo] {
        KTNotificationCenter::defaultCenter().post(name, self.get(), userInfo);
    });
}

void KTImportOperation::main() {
    post(kKTImportOperationDidStartNotification);

    std::vector<KTDirectoryEntry> topLevel;
    for (const QUrl &url : std::as_const(m_importURLs)) {
        if (!url.isLocalFile()) continue;
        KTError error;
        const QString path = resolvedDroppedPath(QDir::cleanPath(url.toLocalFile()));
        if (auto entry = ktfoundation::directoryEntryAtPath(path, &error)) {
            topLevel.push_back(std::move(*entry));
        } else if (error.code() == ENOENT && path.contains(QChar::ReplacementCharacter)) {
            // The URL was made from a name that is not UTF-8: its path names no file, and it is
            // told as such, by the bytes the URL kept.
            noteNonUTF8Name(QDir::cleanPath(ktfoundation::escapedLocalPath(url)));
        } else {
            qCWarning(lcLibraries).noquote()
                << QStringLiteral("Couldn't read %1: %2").arg(path, error.localizedDescription());
        }
    }

    // A place the catalog holds but did not find at launch is taken back where the URLs find it
    // again, before the lookups are filled: the walk then meets the catalog's own records there.
    QStringList places;
    for (const KTDirectoryEntry &entry : topLevel) {
        if (entry.kind == KTDirectoryEntry::Kind::Directory || mayBeLibraryFile(entry.name))
            places.append(entry.path);
    }
    KTTakeBackListing taken = m_manager.takeBackHeldPlaces(places);
    // So is a root folder that holds the masters of the library items, as a read of their library
    // takes it back: the items then meet the root's saved records of their masters, with the
    // user's choices, and no second record of a photo is made.
    QSet<QString> masterFolders;
    for (const auto &item : m_importItems) {
        if (item && !item->masterPath().isEmpty())
            masterFolders.insert(QFileInfo(QDir::cleanPath(item->masterPath())).path());
    }
    const KTTakeBackListing ofMasters = m_manager.takeBackHeldFoldersOfPhotos(
        QStringList(masterFolders.cbegin(), masterFolders.cend()));
    taken.files.append(ofMasters.files);
    taken.libraries.append(ofMasters.libraries);
    if (!taken.isEmpty())
        post(kKTImportOperationDidTakeBackPlacesNotification,
             {{kKTImportOperationTakenBackFilesKey, QVariant::fromValue(taken.files)},
              {kKTImportOperationTakenBackLibrariesKey, QVariant::fromValue(taken.libraries)}});
    fillLookupMaps();
    spellAsTheCatalog(topLevel);

    if (scanFolder(QString(), topLevel)) {
        const Found top = m_found.take(QString());
        for (const QString &path : top.folders) {
            const QString parent = parentPath(path);
            std::shared_ptr<KTFolder> parentFolder;
            if (!parent.isEmpty()) {
                KTFolderList created;
                parentFolder = folderWithURL(QUrl::fromLocalFile(parent), &created);
                for (const auto &folder : std::as_const(created)) enterFolder(folder);
                m_createdFolders.append(created);
            } else if (path != QLatin1String("/")) {
                qCWarning(lcLibraries) << "Couldn't find a parent folder";
            }
            addFolderWithPath(path, parentFolder);
        }
        for (const QString &path : top.libraries) addLibraryWithPath(path);
    }
    // Whatever the adding left (after a cancel) is of no more use.
    m_found.clear();
    scanLibraryItems();
    findFoldersOfMasters();

    // Copies taken now: the files merged with library items below are reported by the finish
    // notification only.
    const QVariantMap updated = {
        {kKTImportOperationUpdatedFilesKey, QVariant::fromValue(m_updatedFiles)},
        {kKTImportOperationUpdatedFoldersKey, QVariant::fromValue(m_updatedFolders)},
        {kKTImportOperationUpdatedLibrariesKey, QVariant::fromValue(m_updatedLibraries)},
    };
    post(kKTImportOperationDidUpdateFilesNotification, updated);
    post(kKTImportOperationDidUpdateFoldersNotification, updated);
    post(kKTImportOperationDidUpdateLibrariesNotification, updated);
    const QVariantMap created = {
        {kKTImportOperationCreatedFoldersKey, QVariant::fromValue(m_createdFolders)},
        {kKTImportOperationCreatedLibrariesKey, QVariant::fromValue(m_createdLibraries)},
    };
    post(kKTImportOperationDidCreateFoldersNotification, created);
    post(kKTImportOperationDidCreateLibrariesNotification, created);

    // The files of the walk come first among the created files, those of library items after.
    const qsizetype walkedFileCount = m_createdFiles.size();
    for (const auto &item : m_foundLibraryItems) addFileWithLibraryItem(item);
    // Every record is found or made by now: the lookups by path and identity are let go before
    // the metadata of the new files is read, which is when the import holds the most.
    m_pathToFileMap = {};
    m_uuidToFileMap = {};
    m_pathToFolderMap = {};
    m_pathToLibraryMap = {};
    m_masterFolders = {};
    importFiles(walkedFileCount);

    post(kKTImportOperationDidFinishNotification,
         {
             {kKTImportOperationSkippedCountKey, QVariant::fromValue(m_skippedItemCount)},
             {kKTImportOperationNonUTF8NameCountKey, QVariant::fromValue(m_nonUTF8NameCount)},
             {kKTImportOperationNonUTF8NamesKey, m_nonUTF8Names},
             {kKTImportOperationFolderItemCountKey, QVariant::fromValue(m_folderItemCount)},
             {kKTImportOperationCreatedFilesKey, QVariant::fromValue(m_createdFiles)},
             {kKTImportOperationUpdatedFilesKey, QVariant::fromValue(m_updatedFiles)},
             {kKTImportOperationCreatedFoldersKey, QVariant::fromValue(m_createdFolders)},
             {kKTImportOperationUpdatedFoldersKey, QVariant::fromValue(m_updatedFolders)},
             {kKTImportOperationCreatedLibrariesKey, QVariant::fromValue(m_createdLibraries)},
             {kKTImportOperationUpdatedLibrariesKey, QVariant::fromValue(m_updatedLibraries)},
         });
}

void KTImportOperation::fillLookupMaps() {
    for (const auto &file : m_manager.allFiles()) {
        if (m_givingWay && m_givingWay->fileIDs.contains(file->fileID())) continue;
        m_pathToFileMap.insert(file->filePath(), file);
        if (const QString uuid = file->libraryItemUUID(); !uuid.isEmpty())
            m_uuidToFileMap.insert(uuid, file);
    }
    for (const auto &folder : m_manager.allFolders()) {
        if (m_givingWay && m_givingWay->folderIDs.contains(folder->folderID())) continue;
        enterFolder(folder);
    }
    for (const auto &library : m_manager.allLibraries()) {
        m_pathToLibraryMap.insert(library->libraryPath(), library);
        if (const auto id = library->libraryID()) m_uuidToLibraryMap.insert(*id, library);
    }
}

void KTImportOperation::spellAsTheCatalog(std::vector<KTDirectoryEntry> &topLevel) const {
    if (topLevel.empty()) return;
    // The catalog's places: its root folders and its libraries, under their own spellings; then
    // each path added, as spelled, for the paths added after it.
    std::vector<std::pair<KTPlaceIdentity, QString>> places;
    for (auto it = m_pathToFolderMap.cbegin(); it != m_pathToFolderMap.cend(); ++it) {
        if (!it.value()->parentFolderID() && !it.key().isEmpty())
            places.emplace_back(KTPlaceIdentity(it.key()), it.key());
    }
    for (auto it = m_pathToLibraryMap.cbegin(); it != m_pathToLibraryMap.cend(); ++it) {
        if (!it.key().isEmpty()) places.emplace_back(KTPlaceIdentity(it.key()), it.key());
    }
    const auto joined = [](const QString &path, const QString &below) {
        if (below.isEmpty()) return path;
        return path.endsWith(QLatin1Char('/')) ? path + below : path + QLatin1Char('/') + below;
    };
    QSet<QString> spellings;
    std::vector<KTDirectoryEntry> spelledOnce;
    for (KTDirectoryEntry &entry : topLevel) {
        KTPlaceIdentity added(entry.path);
        QString spelled;
        for (const auto &[place, path] : places) {
            if (const auto below = added.pathBelow(place)) {
                spelled = joined(path, *below);
                break;
            }
        }
        // A folder that holds a root: spelled so that the walk reaches the root by its path.
        for (auto it = places.cbegin(); spelled.isEmpty() && it != places.cend(); ++it) {
            const auto below = it->first.pathBelow(added);
            if (below && !below->isEmpty() && it->second.endsWith(QLatin1Char('/') + *below))
                spelled = it->second.left(it->second.size() - below->size() - 1);
        }
        if (!spelled.isEmpty() && spelled != entry.path) {
            qCInfo(lcLibraries).noquote()
                << QStringLiteral("Adding %1 as %2, as it is held or added already")
                       .arg(entry.path, spelled);
            entry.path = spelled;
        }
        // One place added twice, however spelled, is walked once: twice, it would be counted
        // twice, and two spellings of it would make two roots of one folder.
        if (spellings.contains(entry.path)) continue;
        spellings.insert(entry.path);
        places.emplace_back(std::move(added), entry.path);
        spelledOnce.push_back(std::move(entry));
    }
    topLevel = std::move(spelledOnce);
}

void KTImportOperation::enterFolder(const std::shared_ptr<KTFolder> &folder) {
    m_pathToFolderMap.insert(folder->folderPath(), folder);
    m_uuidToFolderMap.insert(folder->folderID(), folder);
}

KTImportOperation::Properties KTImportOperation::fileProperties(const KTDirectoryEntry &file) {
    Properties properties;
    properties.isRegularFile = true;
    properties.fileSize = file.size;
    properties.typeIdentifier = KTUTType::identifierForRegularFileAtPath(file.path);
    return properties;
}

bool KTImportOperation::scanFolder(const QString &folderPath,
                                   const std::vector<KTDirectoryEntry> &entries) {
    Found found;
    for (const KTDirectoryEntry &entry : entries) {
        if (isCancelled()) break;
        if (entry.kind == KTDirectoryEntry::Kind::RegularFile) {
            if (ktfoundation::isSystemFilePath(entry.path)) continue;
            if (checkFile(fileProperties(entry))) {
                found.files.append(entry.path);
            } else if (mayBeLibraryFile(entry.name) && checkLibrary(entry.path)) {
                found.libraries.append(entry.path);
            }
        } else if (entry.kind == KTDirectoryEntry::Kind::Directory) {
            const FolderContents contents = readFolder(entry);
            if (contents.isPackage) {
                if (checkLibrary(entry.path)) found.libraries.append(entry.path);
            } else if (contents.entries) {
                // A package is never entered, so what it holds was never going to be read.
                noteNonUTF8Entries(entry.path, contents.nonUTF8);
                if (scanFolder(entry.path, *contents.entries)) found.folders.append(entry.path);
            }
        }
        // Anything else (a symbolic link, a device, a FIFO, a socket) is neither file nor
        // folder, and is passed over.
    }
    const bool acceptedAnything =
        !found.files.isEmpty() || !found.folders.isEmpty() || !found.libraries.isEmpty();
    if (acceptedAnything) m_found.insert(folderPath, found);
    return acceptedAnything;
}

KTImportOperation::FolderContents KTImportOperation::readFolder(const KTDirectoryEntry &folder,
                                                                KTListingBound *bound) const {
    // The folder's own listing settles whether it is a package (ktfoundation::isPackageAtPath
    // asks the same two questions), and is walked when it is not one.
    FolderContents contents;
    contents.isPackage = ktfoundation::hasPackageExtension(folder.name);
    if (contents.isPackage) return contents;
    KTError error;
    contents.entries = m_lister(folder.path, &error, &contents.nonUTF8, bound);
    if (bound && bound->cutShort) return contents;
    if (!contents.entries) {
        qCWarning(lcLibraries).noquote() << QStringLiteral("Couldn't read the folder %1: %2")
                                                .arg(folder.path, error.localizedDescription());
        return contents;
    }
    contents.isPackage =
        std::any_of(contents.entries->cbegin(), contents.entries->cend(),
                    [](const auto &e) { return ktfoundation::isPackageMarkerName(e.name); });
    return contents;
}

bool KTImportOperation::checkFile(const Properties &properties) {
    const FileVerdict verdict = fileVerdict(properties);
    if (verdict == FileVerdict::Skipped) ++m_skippedItemCount;
    return verdict == FileVerdict::Taken;
}

KTImportOperation::FileVerdict KTImportOperation::fileVerdict(const Properties &properties) const {
    const QString &type = properties.typeIdentifier;
    if (m_allTypes && (type.isEmpty() || !m_allTypes->contains(type)))
        return FileVerdict::PassedOver;
    if (m_allowedTypes && (type.isEmpty() || !m_allowedTypes->contains(type)))
        return FileVerdict::Skipped;
    if (m_fileSizeMin == 0 && m_fileSizeMax == 0) return FileVerdict::Taken;
    const quint64 size = properties.fileSize.value_or(0);
    if (size >= m_fileSizeMin && (m_fileSizeMax == 0 || size <= m_fileSizeMax))
        return FileVerdict::Taken;
    return FileVerdict::Skipped;
}

void KTImportOperation::noteNonUTF8Entries(const QString &folderPath,
                                           const std::vector<KTNonUTF8Entry> &entries) {
    for (const QString &shownPath : toldNonUTF8Paths(folderPath, entries))
        noteNonUTF8Name(shownPath);
}

QStringList KTImportOperation::toldNonUTF8Paths(const QString &folderPath,
                                                const std::vector<KTNonUTF8Entry> &entries) const {
    QStringList told;
    for (const KTNonUTF8Entry &entry : entries) {
        if (entry.kind == KTDirectoryEntry::Kind::RegularFile) {
            // Judged by its extension alone, as its content cannot be opened by name: a file of
            // a type the walk passes over silently would not have been told of either.
            const qsizetype dot = entry.name.lastIndexOf('.');
            const QString extension =
                dot > 0 ? QString::fromUtf8(entry.name.mid(dot + 1)) : QString();
            const QString type = KTUTType::identifierForExtension(extension);
            if (m_allTypes && (type.isEmpty() || !m_allTypes->contains(type))) continue;
        } else if (entry.kind != KTDirectoryEntry::Kind::Directory) {
            // A link, a device, a FIFO or a socket is passed over whatever its name.
            continue;
        }
        const QString slash =
            folderPath.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
        told.append(folderPath + slash + ktfoundation::escapedFileName(entry.name));
    }
    return told;
}

void KTImportOperation::noteNonUTF8Name(const QString &shownPath) {
    if (m_nonUTF8Names.size() < kNamedNonUTF8Count) m_nonUTF8Names.append(shownPath);
    ++m_nonUTF8NameCount;
}

KTImportOperation::Prospect KTImportOperation::prospectAtURL(
    const QUrl &url, qsizetype entryLimit, const std::function<bool()> &shouldStop) const {
    Prospect prospect;
    auto noteNonUTF8 = [&prospect](const QString &shownPath) {
        if (prospect.nonUTF8Names.size() < kNamedNonUTF8Count)
            prospect.nonUTF8Names.append(shownPath);
        ++prospect.nonUTF8NameCount;
    };
    if (!url.isLocalFile()) return prospect;
    KTError error;
    const QString path = resolvedDroppedPath(QDir::cleanPath(url.toLocalFile()));
    std::optional<KTDirectoryEntry> top = ktfoundation::directoryEntryAtPath(path, &error);
    if (!top) {
        if (error.code() == ENOENT && path.contains(QChar::ReplacementCharacter))
            noteNonUTF8(QDir::cleanPath(ktfoundation::escapedLocalPath(url)));
        return prospect;
    }
    auto notKnown = [&prospect] {
        prospect = Prospect();
        prospect.found = Prospect::Found::NotKnown;
        return prospect;
    };
    // The URL's own entry counts as one; the bound counts each entry the listings read, as they
    // read it, so that no folder, however large, is read past the limit.
    if (entryLimit < 1) return notKnown();
    KTListingBound bound;
    bound.maxEntries = entryLimit - 1;
    bound.shouldStop = shouldStop;
    // Breadth first, so that a photo near the top is found before the walk goes deep.
    std::deque<KTDirectoryEntry> pending;
    pending.push_back(std::move(*top));
    for (bool atTop = true; !pending.empty(); atTop = false) {
        if (shouldStop && shouldStop()) return notKnown();
        const KTDirectoryEntry entry = std::move(pending.front());
        pending.pop_front();
        if (entry.kind == KTDirectoryEntry::Kind::RegularFile) {
            if (ktfoundation::isSystemFilePath(entry.path)) continue;
            // A file named among the URLs is not imported, unless it is a library.
            if ((!atTop && fileVerdict(fileProperties(entry)) == FileVerdict::Taken &&
                 imageSizeAcceptedAtPath(entry.path)) ||
                (mayBeLibraryFile(entry.name) && checkLibrary(entry.path))) {
                prospect.found = Prospect::Found::Something;
                return prospect;
            }
        } else if (entry.kind == KTDirectoryEntry::Kind::Directory) {
            FolderContents contents = readFolder(entry, &bound);
            if (bound.cutShort) return notKnown();
            if (contents.isPackage) {
                if (!checkLibrary(entry.path)) continue;
                prospect.found = Prospect::Found::Something;
                return prospect;
            }
            if (!contents.entries) continue;
            for (const QString &shownPath : toldNonUTF8Paths(entry.path, contents.nonUTF8))
                noteNonUTF8(shownPath);
            for (KTDirectoryEntry &inside : *contents.entries) pending.push_back(std::move(inside));
        }
    }
    return prospect;
}

bool KTImportOperation::checkLibrary(const QString &path) {
    return KTLibrary::isLibraryAtURL(QUrl::fromLocalFile(path));
}

bool KTImportOperation::checkImageSize(const KTImage &file) {
    if (imageSizeAccepted(file)) return true;
    ++m_skippedItemCount;
    return false;
}

bool KTImportOperation::imageSizeAccepted(const KTImage &file) const {
    if (m_imageSizeMin == 0 && m_imageSizeMax == 0) return true;
    const auto info = file.fileInfo();
    const double width = info ? double(info->width().value_or(0)) : 0.0;
    const double height = info ? double(info->height().value_or(0)) : 0.0;
    const double minimum = double(m_imageSizeMin);
    const double maximum = double(m_imageSizeMax);
    return !((m_imageSizeMin != 0 && (width < minimum || height < minimum)) ||
             (m_imageSizeMax != 0 && (width > maximum || height > maximum)));
}

bool KTImportOperation::imageSizeAcceptedAtPath(const QString &path) const {
    if (m_imageSizeMin == 0 && m_imageSizeMax == 0) return true;
    // A record of no catalog, read as a new file of the walk is read: the same sides, so the
    // same verdict. A file gone meanwhile is one the import would leave out too.
    KTImage file(0);
    file.setFileName(QFileInfo(path).fileName());
    file.setFilePath(path);
    file.setMediaSource(KTMediaSource::FileSystem);
    return readNewFile(file, true) && imageSizeAccepted(file);
}

std::shared_ptr<KTFolder> KTImportOperation::folderWithURL(const QUrl &url,
                                                           KTFolderList *createdIntermediate) {
    if (url.isEmpty()) return nullptr;
    const QString path = url.toLocalFile();
    if (auto folder = m_pathToFolderMap.value(path)) return folder;
    if (!createdIntermediate) return nullptr;
    const QString parent = parentPath(path);
    if (parent.isEmpty()) {
        // Every climb from a folder with no catalog folder above it ends at the root of the file
        // system, which has no parent: only a path that is not absolute is a fault.
        if (path != QLatin1String("/")) qCWarning(lcLibraries) << "Couldn't find a parent folder";
        return nullptr;
    }
    const auto parentFolder = folderWithURL(QUrl::fromLocalFile(parent), createdIntermediate);
    if (!parentFolder) return nullptr;
    auto folder = m_manager.createFolderWithURL(url);
    if (!folder) return nullptr;
    createdIntermediate->append(folder);
    parentFolder->addFolder(folder);
    return folder;
}

void KTImportOperation::addFolderWithPath(const QString &path,
                                          const std::shared_ptr<KTFolder> &parent) {
    std::shared_ptr<KTFolder> folder = m_pathToFolderMap.value(path);
    if (folder) {
        if (parent && !folder->parentFolder()) {
            parent->addFolder(folder);
            m_updatedFolders.append(folder);
        }
    } else if ((folder = m_manager.createFolderWithURL(QUrl::fromLocalFile(path)))) {
        if (parent) parent->addFolder(folder);
        enterFolder(folder);
        m_createdFolders.append(folder);
    }

    const Found found = m_found.take(path);
    for (const QString &filePath : found.files) {
        if (isCancelled()) return;
        addFileWithPath(filePath, folder);
    }
    for (const QString &folderPath : found.folders) {
        if (isCancelled()) return;
        addFolderWithPath(folderPath, folder);
    }
    for (const QString &libraryPath : found.libraries) {
        if (isCancelled()) return;
        addLibraryWithPath(libraryPath);
    }
}

void KTImportOperation::addFileWithPath(const QString &path,
                                        const std::shared_ptr<KTFolder> &folder) {
    if (const auto file = m_pathToFileMap.value(path)) {
        if (folder && !file->parentFolder()) {
            folder->addFile(file);
            m_updatedFiles.append(file);
        }
        return;
    }
    const auto file = m_manager.createFileWithPath(path);
    if (!file) return;
    file->setParentFolderID(folder ? std::optional<qint64>(folder->folderID()) : std::nullopt);
    m_pathToFileMap.insert(file->filePath(), file);
    m_createdFiles.append(file);
}

void KTImportOperation::addLibraryWithPath(const QString &path) {
    if (const auto library = m_pathToLibraryMap.value(path)) {
        m_updatedLibraries.append(library);
        return;
    }
    const auto library = m_manager.createLibraryWithURL(QUrl::fromLocalFile(path));
    if (!library) return;
    m_pathToLibraryMap.insert(library->libraryPath(), library);
    if (const auto id = library->libraryID()) m_uuidToLibraryMap.insert(*id, library);
    m_createdLibraries.append(library);
}

void KTImportOperation::scanLibraryItems() {
    for (const auto &item : m_importItems) {
        if (!item) continue;
        // A master that cannot be looked at (a referenced one in a folder not granted yet) is
        // taken as it is; the image-size check may still refuse it once its metadata is read.
        const auto entry = ktfoundation::directoryEntryAtPath(item->masterPath());
        // A folder is no photo: it is left out, told apart from what the filters refused.
        if (entry && entry->kind == KTDirectoryEntry::Kind::Directory) {
            ++m_folderItemCount;
            continue;
        }
        if (entry) {
            Properties properties;
            properties.isRegularFile = entry->kind == KTDirectoryEntry::Kind::RegularFile;
            properties.isDirectory = entry->kind == KTDirectoryEntry::Kind::Directory;
            if (properties.isRegularFile) {
                properties.fileSize = entry->size;
                properties.typeIdentifier = KTUTType::identifierForRegularFileAtPath(entry->path);
            }
            if (!checkFile(properties)) continue;
        }
        m_foundLibraryItems.push_back(item);
    }
}

void KTImportOperation::findFoldersOfMasters() {
    KTPlaceSpelling roots;
    bool rootsKnown = false;
    for (const auto &item : m_foundLibraryItems) {
        if (item->masterPath().isEmpty()) continue;
        const QString directory = QFileInfo(QDir::cleanPath(item->masterPath())).path();
        if (m_masterFolders.contains(directory)) continue;
        MasterFolder master;
        master.folder = m_pathToFolderMap.value(directory);
        if (master.folder) {
            master.path = directory;
            m_masterFolders.insert(directory, master);
            continue;
        }
        if (!rootsKnown) {
            for (auto it = m_pathToFolderMap.cbegin(); it != m_pathToFolderMap.cend(); ++it) {
                if (!it.value()->parentFolderID()) roots.addPlace(it.key());
            }
            rootsKnown = true;
        }
        // Spelled as the catalog spells it, however the library spells it.
        master.path = roots.spelled(directory);
        if (!master.path.isEmpty()) master.folder = m_pathToFolderMap.value(master.path);
        // A folder of a listed tree that the catalog lacks is made below it, as a read of the
        // library makes it, for an item that knows no folder of its master.
        if (!master.path.isEmpty() && !master.folder && !item->folderID()) {
            KTFolderList created;
            master.folder = folderWithURL(QUrl::fromLocalFile(master.path), &created);
            for (const auto &folder : std::as_const(created)) enterFolder(folder);
            m_createdFolders.append(created);
        }
        m_masterFolders.insert(directory, master);
    }
}

void KTImportOperation::addFileWithLibraryItem(const std::shared_ptr<KTLibraryItem> &item) {
    const QFileInfo masterPath(QDir::cleanPath(item->masterPath()));
    const MasterFolder master = m_masterFolders.value(masterPath.path());
    auto plain = m_pathToFileMap.value(item->masterPath());
    if ((!plain || plain->parentLibraryID()) && !master.path.isEmpty())
        plain = m_pathToFileMap.value(QDir(master.path).filePath(masterPath.fileName()));
    if (plain && !plain->parentLibraryID()) {
        m_manager.mergeFileWithLibraryItem(plain, item);
        m_uuidToFileMap.insert(plain->libraryItemUUID(), plain);
        m_updatedFiles.append(plain);
        return;
    }
    if (m_uuidToFileMap.contains(item->uuid())) return;
    const auto file = m_manager.createFileWithLibraryItem(item);
    if (!file) return;
    std::optional<qint64> folderID = item->folderID();
    if (!folderID && master.folder) folderID = master.folder->folderID();
    file->setParentFolderID(folderID);
    file->setParentLibraryID(item->libraryID());
    m_pathToFileMap.insert(file->filePath(), file);
    m_uuidToFileMap.insert(file->libraryItemUUID(), file);
    m_createdFiles.append(file);
}

void KTImportOperation::importFiles(qsizetype walkedFileCount) {
    const qsizetype count = m_createdFiles.size();
    const KTImageList &files = m_createdFiles;
    KTBatchClock clock(m_clock);
    KTImageList batch;
    std::vector<char> present;
    qsizetype vanishedCount = 0;
    QString firstVanished;
    for (qsizetype start = 0; start < count && !isCancelled(); start += kReadChunkSize) {
        const qsizetype end = std::min(count, start + kReadChunkSize);
        // The disk is read on the workers; adopting, filtering and batching stay on this thread
        // in the files' order, so the batches are the same as one reader would make.
        present.assign(size_t(end - start), 0);
        ktplatform::dispatchApply(size_t(end - start), [&](size_t k) {
            if (isCancelled()) return;
            const qsizetype i = start + qsizetype(k);
            present[k] = readNewFile(*files.at(i), i < walkedFileCount) ? kRead : kGone;
        });
        if (isCancelled()) break;
        // A chunk's files join their folders together: a folder may take tens of thousands of
        // new photos, and joining one at a time would look through the folder for each.
        QHash<qint64, QList<std::shared_ptr<KTFile>>> joining;
        for (qsizetype i = start; i < end; ++i) {
            char &state = present[size_t(i - start)];
            if (state == kGone) continue;
            if (!checkImageSize(*files.at(i))) {
                state = kRefused;
                continue;
            }
            if (const auto folderID = files.at(i)->parentFolderID())
                joining[*folderID].append(files.at(i));
        }
        for (auto it = joining.cbegin(); it != joining.cend(); ++it)
            if (const auto folder = m_uuidToFolderMap.value(it.key()))
                folder->addFilesFromArray(it.value());
        for (qsizetype i = start; i < end; ++i) {
            if (isCancelled()) break;
            const auto &file = files.at(i);
            const char state = present[size_t(i - start)];
            if (state == kGone) {
                if (vanishedCount++ == 0) firstVanished = file->filePath();
            } else if (state != kRefused) {
                if (const auto libraryID = file->parentLibraryID())
                    if (const auto library = m_uuidToLibraryMap.value(*libraryID))
                        library->addFile(file);
                batch.append(file);
            }
            if (clock.shouldReport(i == count - 1)) {
                post(kKTImportOperationDidCreateFilesNotification,
                     {{kKTImportOperationCreatedFilesKey, QVariant::fromValue(batch)},
                      {kKTImportOperationProgressKey, double(i + 1) / double(count)}});
                batch.clear();
            }
        }
    }
    if (vanishedCount > 0) {
        qCWarning(lcLibraries).noquote()
            << QStringLiteral(
                   "Left out %1 files that were gone before their metadata was read, "
                   "the first: %2")
                   .arg(vanishedCount)
                   .arg(firstVanished);
    }
}
