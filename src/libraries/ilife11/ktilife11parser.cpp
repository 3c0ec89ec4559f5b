/*
 * Reads the database of a photo library into tables of records and builds from them the library's
 * items and its tree of albums. A read runs in a fixed order: readDatabase empties the tables,
 * fills them and links their records, then one item is made for each version with a usable file,
 * then the album nodes are made and pick up those same items by version id. The steps talk to each
 * other only through the member tables, so two reads of one parser must not overlap. Which nodes
 * stand at the top is decided by fetchTopFolders, of which each of the three parsers has its own.
 */
#include "libraries/ilife11/ktilife11parser.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>

#include "foundation/ktaliasrecord.h"
#include "foundation/ktcompare.h"
#include "foundation/ktkeyedarchive.h"
#include "foundation/ktpathutils.h"
#include "foundation/ktsqlitedatabase.h"
#include "foundation/ktsqliteexception.h"
#include "items/ktfileinfo.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktlibrary.h"
#include "platform/ktdispatch.h"
#include "platform/ktdroppableread.h"
#include "platform/ktlogging.h"
#include "platform/ktvolumes.h"

namespace {

QString trILife11Parser(const char *text) {
    return QCoreApplication::translate("KTILife11Parser", text);
}

// Folders nest a few levels deep in real libraries; a table that nests them deeper than this is
// not followed further, so that a crafted chain cannot exhaust the stack.
constexpr int kMaximumFolderDepth = 200;

// `root`/`title`, or the title alone at the top.
QString joinedPath(const QString &root, const QString &title) {
    // An empty root must not leave a leading slash: "Rome" at the top stays "Rome", and under
    // "Trips" it becomes "Trips/Rome".
    if (root.isEmpty()) return title;
    return root + u'/' + title;
}

// A volume's name is joined to a mount folder: it must be one component.
bool isSingleComponent(const QString &name) {
    // A dot or two dots would name the mount folder itself or its parent, and a zero character
    // would end the path early once it is handed to the system as a C string.
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(QChar(0)) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

// Items in list order, each once at its last place, as adding them one by one would leave
// them, without moving keys around in the node's map.
QList<std::shared_ptr<KTLibraryItem>> lastOccurrences(QList<std::shared_ptr<KTLibraryItem>> list) {
    // Walking from the back makes the first meeting with an item its last place; the result is
    // then turned round. A B A C is gathered as C A B and comes out as B A C. Items are compared
    // by address, so two different items with equal values both stay.
    QSet<const KTLibraryItem *> seen;
    QList<std::shared_ptr<KTLibraryItem>> kept;
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        if (!seen.contains(it->get())) {
            seen.insert(it->get());
            kept.append(*it);
        }
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

void sortByDate(KTMutableLibraryItemMap &items) {
    // The version ids come along as keys but are not looked at: the image dates alone decide the
    // order.
    items.sortKeysAndObjectsUsingComparator([](qint64, const std::shared_ptr<KTLibraryItem> &first,
                                               qint64,
                                               const std::shared_ptr<KTLibraryItem> &second) {
        return ktfoundation::compareDate(first->imageDate(), second->imageDate());
    });
}

}  // namespace

// Making and closing.

KTILife11Parser::KTILife11Parser(std::shared_ptr<KTLibrary> library)
    : KTLibraryParser(std::move(library)) {}

// This also runs when openConnections failed in make and the new parser is dropped, so closing has
// to cope with connections that were never opened.
KTILife11Parser::~KTILife11Parser() { closeConnections(); }

// Makes a parser of the class asked for in two steps that may fail, the check of the library and
// the opening of its connections; either failure gives null, and a parser that is returned has its
// connections open. It must be owned by a shared_ptr, because parseLibraryAsync calls
// shared_from_this.
template <typename Parser>
std::shared_ptr<KTLibraryParser> KTILife11Parser::make(const std::shared_ptr<KTLibrary> &library,
                                                       KTError *error) {
    if (!checkLibrary(library, error)) return nullptr;
    std::shared_ptr<Parser> parser(new Parser(library));
    if (!parser->openConnections(error)) return nullptr;
    return parser;
}

std::shared_ptr<KTLibraryParser> KTILife11Parser::makeParser(
    const std::shared_ptr<KTLibrary> &library, KTError *error) {
    return make<KTILife11Parser>(library, error);
}

std::shared_ptr<KTLibraryParser> KTIPhoto9Parser::makeParser(
    const std::shared_ptr<KTLibrary> &library, KTError *error) {
    return make<KTIPhoto9Parser>(library, error);
}

std::shared_ptr<KTLibraryParser> KTAperture3Parser::makeParser(
    const std::shared_ptr<KTLibrary> &library, KTError *error) {
    return make<KTAperture3Parser>(library, error);
}

// A library without a type counts as kind 0 and so gets the wording of projects; only kind 1 gets
// the wording of events.
qint64 KTILife11Parser::libraryKind() const { return library()->libraryType().value_or(0); }

// The icon function is called twice, its flag telling the selected picture from the plain one.
void KTILife11Parser::setIcons(KTLibraryNode &node, QImage (*icon)(qint64, bool)) const {
    node.setIcon(icon(libraryKind(), false));
    node.setIconSelected(icon(libraryKind(), true));
}

// Parsing.

bool KTILife11Parser::readAndBuild(KTLibraryTree &tree, KTError *error) {
    // The items must be built before the albums: the album nodes look their items up in
    // m_versionIDToLibraryItemMap and would find it empty. The caller's tree is filled only at the
    // end, so a failed read leaves it as it came.
    bool success = false;
    try {
        success = readDatabase(error);
        if (success) {
            buildVersionIDToLibraryItemMap();
            buildAlbumUUIDToLibraryAlbumMap();
        }
    } catch (const KTSQLiteException &exception) {
        // Wrong use of a result set (a column position the database did not have) must not end
        // the process from a worker thread: the read fails instead.
        qCWarning(lcLibraries).noquote() << exception.reason();
        ktplatform::setError(error,
                             KTError::withDescription(kKTSQLiteErrorDomain, 0, exception.reason()));
        success = false;
    }
    if (success) {
        // Sorting this late does the albums no harm, since they took their items by id and in the
        // order of their own lists; it orders the list of the whole library.
        sortByDate(m_versionIDToLibraryItemMap);
        // The tree gets copies, because the next read empties the parser's own maps in resetState.
        tree.items = m_versionIDToLibraryItemMap.copy();
        tree.albums = m_albumUUIDToLibraryAlbumMap.copy();
    }
    return success;
}

std::optional<KTLibraryTree> KTILife11Parser::parseLibrary(KTError *error) {
    KTLibraryTree tree;
    if (readAndBuild(tree, error)) return tree;
    // A failed read leaves the library empty rather than showing a tree it could not check.
    const std::shared_ptr<KTLibrary> lib = library();
    // The call waits for the main thread, so the library is already empty when the caller gets its
    // nullopt. After a successful read the library is not touched here; the tree is only returned.
    ktplatform::dispatchMainSync([lib] {
        lib->setItems(KTLibraryItemMap());
        lib->setAlbums(KTLibraryAlbumMap());
    });
    return std::nullopt;
}

void KTILife11Parser::parseLibraryAsync(std::function<void(KTLibraryParseResult)> completion) {
    // Held by both lambdas, this keeps the parser alive through the read and until the completion
    // has run, so the caller may let go of it at once. Unlike parseLibrary, a failed read does not
    // empty the library here: the completion learns of it from the result.
    std::shared_ptr<KTILife11Parser> self = shared_from_this();
    ktplatform::dispatchGlobal(
        KTQueuePriority::Default, [self, completion = std::move(completion)] {
            KTLibraryParseResult result;
            KTLibraryTree tree;
            {
                // Dropped at quit: the result would only go to the palette.
                const KTDroppableRead read;
                // The inner block ends the droppable part together with the read; handing the
                // result on happens outside it.
                result.success = self->readAndBuild(tree, &result.error);
            }
            // After a failure this is still an empty tree, since readAndBuild fills it only on
            // success.
            result.tree = std::move(tree);
            ktplatform::dispatchMain([self, completion, result = std::move(result)] {
                // An empty completion is allowed, and the result is then simply let go.
                if (completion) completion(result);
            });
        });
}

// A parser may read more than once, and records gone from the database must not live on from the
// last read. The folders on the path are cleared too: a walk ended by an exception never reaches
// leaveFolder, and the uuids it left would be taken for loops by the next walk.
void KTILife11Parser::resetState() {
    m_albumIDToAlbumMap = {};
    m_albumUUIDToAlbumMap.clear();
    m_folderUUIDToFolderMap = {};
    m_masterIDToMasterMap = {};
    m_versionIDToVersionMap = {};
    m_volumeUUIDToVolumeMap = {};
    m_versionIDToLibraryItemMap.removeAllObjects();
    m_albumUUIDToLibraryAlbumMap.removeAllObjects();
    m_foldersOnPath.clear();
}

bool KTILife11Parser::readDatabase(KTError *error) {
    // The order below matters: first the tables, then what refers to records already fetched
    // (paths, membership, keywords), then what is worked out from the full tables. The first fetch
    // that fails ends the read.
    resetState();
    QElapsedTimer clock;
    clock.start();
    // Counts from the start of the whole read, so the logged times are running totals: 0.5 after
    // one step and 1.2 after the next mean that the second took 0.7 seconds.
    const auto seconds = [&] { return double(clock.nsecsElapsed()) / 1e9; };
    const auto log = [](const QString &line) { qCInfo(lcLibraries).noquote() << line; };
    const auto fail = [&] {
        log(QStringLiteral("Read full database in %1 seconds").arg(seconds(), 0, 'f', 4));
        return false;
    };

    // Album records live in the map by id, while the uuid map gives only the id. A lookup by uuid
    // therefore takes two steps, as in fetchAlbumWithUUID.
    if (!fetchAlbumUUIDToAlbumMap(m_albumUUIDToAlbumMap, m_albumIDToAlbumMap, error)) return fail();
    log(QStringLiteral("Fetched %1 albums in %2 seconds")
            .arg(m_albumIDToAlbumMap.size())
            .arg(seconds(), 0, 'f', 4));
    if (!fetchFolderUUIDToFolderMap(m_folderUUIDToFolderMap, error)) return fail();
    log(QStringLiteral("Fetched %1 folders in %2 seconds")
            .arg(m_folderUUIDToFolderMap.size())
            .arg(seconds(), 0, 'f', 4));
    if (!fetchMasterIDToMasterMap(m_masterIDToMasterMap, error)) return fail();
    log(QStringLiteral("Fetched %1 masters in %2 seconds")
            .arg(m_masterIDToMasterMap.size())
            .arg(seconds(), 0, 'f', 4));
    if (!fetchVersionIDToVersionMap(m_versionIDToVersionMap, error)) return fail();
    log(QStringLiteral("Fetched %1 versions in %2 seconds")
            .arg(m_versionIDToVersionMap.size())
            .arg(seconds(), 0, 'f', 4));
    // Completes the version records fetched just before, so it cannot come earlier. The number
    // logged after it is that of the versions, not of the paths found.
    if (!fetchPathsForVersions(m_versionIDToVersionMap, error)) return fail();
    log(QStringLiteral("Fetched %1 versionPaths in %2 seconds")
            .arg(m_versionIDToVersionMap.size())
            .arg(seconds(), 0, 'f', 4));

    QHash<qint64, QList<qint64>> versionIDToAlbumIDs, albumIDToVersionIDs;
    // The answer is kept and not acted on at once: whatever was read of the membership is merged
    // and logged first, and only then does a failure end the read.
    const bool membershipRead =
        fetchVersionIDToAlbumIDs(versionIDToAlbumIDs, albumIDToVersionIDs, error);
    log(QStringLiteral("Fetched %1 versionIDToAlbumIDs, %2 albumIDToVersionIDs within %3 seconds")
            .arg(versionIDToAlbumIDs.size())
            .arg(albumIDToVersionIDs.size())
            .arg(seconds(), 0, 'f', 4));
    for (auto it = versionIDToAlbumIDs.cbegin(); it != versionIDToAlbumIDs.cend(); ++it) {
        // The membership table may name a version or an album that was not fetched; such an entry
        // is passed over.
        if (KTILife11Version *version = m_versionIDToVersionMap.find(it.key()))
            version->albumIDs = it.value();
    }
    for (auto it = albumIDToVersionIDs.cbegin(); it != albumIDToVersionIDs.cend(); ++it) {
        // This is the list fetchItemsForAlbum walks later, so its order becomes the order of the
        // album's items.
        if (KTILife11Album *album = m_albumIDToAlbumMap.find(it.key()))
            album->versionIDs = it.value();
    }
    log(QStringLiteral("MERGED %1 versions %2 albums within %3 seconds")
            .arg(versionIDToAlbumIDs.size())
            .arg(albumIDToVersionIDs.size())
            .arg(seconds(), 0, 'f', 4));
    if (!membershipRead) return fail();

    if (!fetchVolumeUUIDToVolumeMap(m_volumeUUIDToVolumeMap, error)) return fail();
    log(QStringLiteral("Fetched %1 volumes within %2 seconds")
            .arg(m_volumeUUIDToVolumeMap.size())
            .arg(seconds(), 0, 'f', 4));
    QHash<qint64, QString> keywordNames;
    if (!fetchKeywordIDToKeywordMap(keywordNames, error)) return fail();
    log(QStringLiteral("Fetched %1 keywords within %2 seconds")
            .arg(keywordNames.size())
            .arg(seconds(), 0, 'f', 4));
    QHash<qint64, QList<qint64>> versionKeywordIDs;
    if (!fetchVersionIDToKeywordIDsMap(versionKeywordIDs, error)) return fail();
    log(QStringLiteral("Fetched %1 versionKeywords within %2 seconds")
            .arg(versionKeywordIDs.size())
            .arg(seconds(), 0, 'f', 4));
    for (auto it = versionKeywordIDs.cbegin(); it != versionKeywordIDs.cend(); ++it) {
        KTILife11Version *version = m_versionIDToVersionMap.find(it.key());
        if (!version) continue;
        QStringList names;
        for (const qint64 keywordID : it.value()) {
            // An id without a keyword gives an empty name, which is left out. With the ids 3, 7
            // and 9 and names for 3 and 9 only, the version gets two keywords, in that order.
            const QString name = keywordNames.value(keywordID);
            if (!name.isEmpty()) names.append(name);
        }
        if (!names.isEmpty()) version->keywords = names;
    }
    log(QStringLiteral("Merged %1 versions and %2 keywords within %3 seconds")
            .arg(versionKeywordIDs.size())
            .arg(keywordNames.size())
            .arg(seconds(), 0, 'f', 4));

    // Volumes come before masters, because the path of a referenced file is joined to the
    // volumePath set here.
    updateVolumeURLs();
    log(QStringLiteral("UPDATED %1 volumes within %2 seconds")
            .arg(m_volumeUUIDToVolumeMap.size())
            .arg(seconds(), 0, 'f', 4));
    updateMasterPaths();
    log(QStringLiteral("UPDATED %1 masters within %2 seconds")
            .arg(m_masterIDToMasterMap.size())
            .arg(seconds(), 0, 'f', 4));
    // This step stores pointers to records inside the tables, so no record may be added or removed
    // after it until the next read starts over.
    buildFolderTreeHierarchy();
    log(QStringLiteral("BUILT folder tree hierarchy within %1 seconds").arg(seconds(), 0, 'f', 4));
    log(QStringLiteral("Read full database in %1 seconds").arg(seconds(), 0, 'f', 4));
    return true;
}

// Where the files are.

void KTILife11Parser::updateVolumeURLs() {
    // Finds where each volume of the database is mounted now, by the uuid of its disk first and by
    // its name second. Both sides of the uuid are put in upper case, so that "ab12" and "AB12"
    // meet. A mounted volume without a uuid is not in this map, but can still be found by name.
    QHash<QString, QString> mountPointByUUID;
    for (const KTMountedVolume &mounted : ktplatform::mountedVolumes()) {
        if (!mounted.uuid.isEmpty())
            mountPointByUUID.insert(mounted.uuid.toUpper(), mounted.mountPoint);
    }
    for (const QString &uuid : m_volumeUUIDToVolumeMap.order) {
        KTILife11Volume &volume = *m_volumeUUIDToVolumeMap.find(uuid);
        // A volume that is not placed below keeps this empty path, which updateMasterPaths takes
        // to mean that its files cannot be reached.
        volume.volumePath.clear();
        if (!volume.diskUUID.isEmpty()) {
            const QString mountPoint = mountPointByUUID.value(volume.diskUUID.toUpper());
            if (!mountPoint.isEmpty()) {
                volume.volumePath = mountPoint;
                continue;
            }
            // A uuid that is not mounted does not settle the matter: after the warning the name is
            // still tried.
            qCWarning(lcLibraries).noquote()
                << QStringLiteral("No mounted volume for diskUuid: %1").arg(volume.diskUUID);
        } else {
            qCWarning(lcLibraries).noquote()
                << QStringLiteral("No diskUuid for uuid: %1").arg(volume.uuid);
        }
        // A name that is not one plain component would lead outside the mount folders.
        if (!isSingleComponent(volume.name)) {
            qCWarning(lcLibraries).noquote()
                << QStringLiteral("No volumeName for uuid: %1").arg(volume.uuid);
            continue;
        }
        // When no mounted volume has the name, the usual mount folder is assumed: a disk called
        // "Photos" gets "/Volumes/Photos/". So a path that is not empty does not prove that the
        // volume is there.
        const QString mountPoint = ktplatform::mountPointForVolumeName(volume.name);
        volume.volumePath =
            mountPoint.isEmpty() ? QStringLiteral("/Volumes/%1/").arg(volume.name) : mountPoint;
    }
}

void KTILife11Parser::updateMasterPaths() {
    // Gives each master the path of its file from the first source that has one: the image path on
    // its volume for a referenced file, the image path in the Masters folder for one the library
    // holds, and last the stored alias. A master left without a path gets no item in
    // newLibraryItemFromVersion.
    const QString libraryPath = library()->libraryPath();
    const QString masters = libraryPath + QStringLiteral("/Masters");
    // A master is a file strictly inside its base, also with links followed: a "Masters" that
    // links to another folder, or a link inside it, would give items of files the library does
    // not hold, which a move through the writer would then copy.
    const QString resolvedMasters = ktfoundation::resolvedBasePath(libraryPath, masters);
    // Each base is resolved once and remembered, so a thousand masters on one volume cost one
    // resolution. The alias step below uses the same cache for its mount points.
    QHash<QString, QString> resolvedVolumes;
    const auto resolvedVolume = [&](const QString &volumePath) {
        auto it = resolvedVolumes.find(volumePath);
        if (it == resolvedVolumes.end())
            it = resolvedVolumes.insert(volumePath,
                                        ktfoundation::resolvedBasePath(volumePath, volumePath));
        return it.value();
    };
    for (const qint64 masterID : m_masterIDToMasterMap.order) {
        KTILife11Master &master = *m_masterIDToMasterMap.find(masterID);
        master.masterPath.clear();
        if (!master.imagePath.isEmpty()) {
            // A master without this value counts as held by the library.
            if (master.fileIsReference.value_or(0) != 0) {
                const KTILife11Volume *volume =
                    master.fileVolumeUUID.isNull()
                        ? nullptr
                        : m_volumeUUIDToVolumeMap.find(master.fileVolumeUUID);
                // No uuid, an unknown volume and a volume without a path are told apart only for
                // the log. In each case the path stays empty and the alias below still gets its
                // turn.
                if (master.fileVolumeUUID.isNull()) {
                    qCWarning(lcLibraries).noquote()
                        << QStringLiteral("No fileVolumeUUID for masterID: %1, imagePath: %2")
                               .arg(master.modelID)
                               .arg(master.imagePath);
                } else if (!volume || volume->volumePath.isEmpty()) {
                    qCWarning(lcLibraries).noquote()
                        << QStringLiteral("No volumeURL for volumeUuid: %1, imagePath: %2")
                               .arg(volume ? volume->uuid : master.fileVolumeUUID)
                               .arg(master.imagePath);
                } else if (const auto path = ktfoundation::fileInsideBase(
                               volume->volumePath, resolvedVolume(volume->volumePath),
                               master.imagePath)) {
                    master.masterPath = *path;
                } else {
                    qCWarning(lcLibraries).noquote()
                        << QStringLiteral("Image path outside its volume for masterID: %1")
                               .arg(master.modelID);
                }
            } else if (const auto path = ktfoundation::fileInsideBase(masters, resolvedMasters,
                                                                      master.imagePath)) {
                master.masterPath = *path;
            } else {
                qCWarning(lcLibraries).noquote()
                    << QStringLiteral("Image path outside the library for masterID: %1")
                           .arg(master.modelID);
            }
            // A path found from the image path wins; the alias is read only when there is none.
            if (!master.masterPath.isEmpty()) continue;
        }
        if (master.fileAliasData.isEmpty()) continue;
        // The alias names the volume and the path on it; the file counts only on a volume
        // mounted here.
        KTILife11FileAlias alias;
        // The alias record is packed in a keyed archive, so the bytes are taken out first and then
        // parsed. A failure at any stage leaves alias.filePath empty and ends in the one warning
        // below.
        if (const auto bytes = ktfoundation::fileAliasBytesFromKeyedArchive(master.fileAliasData)) {
            if (const auto record = ktfoundation::parseAliasRecord(*bytes)) {
                const QString mountPoint =
                    isSingleComponent(record->volumeName)
                        ? ktplatform::mountPointForVolumeName(record->volumeName)
                        : QString();
                // Unlike updateVolumeURLs, no folder under /Volumes is assumed here: a volume that
                // is not mounted gives no path.
                if (!mountPoint.isEmpty()) {
                    alias.filePath =
                        ktfoundation::fileInsideBase(mountPoint, resolvedVolume(mountPoint),
                                                     record->pathOnVolume)
                            .value_or(QString());
                }
            }
        }
        if (alias.filePath.isEmpty()) {
            qCWarning(lcLibraries).noquote()
                << QStringLiteral("Couldn't resolve the alias of masterID: %1").arg(master.modelID);
            continue;
        }
        // Cleaning removes doubled slashes and dot components, so "/Volumes/A//b/./c.jpg" becomes
        // "/Volumes/A/b/c.jpg".
        master.masterPath = QDir::cleanPath(alias.filePath);
    }
}

void KTILife11Parser::buildFolderTreeHierarchy() {
    // Groups the children by the uuid of their parent in one pass over each table, then hands
    // every folder its three groups. Searching the tables anew for each folder would cost folders
    // times records.
    QHash<QString, QList<const KTILife11Album *>> albumsByFolder;
    QHash<QString, QList<const KTILife11Folder *>> foldersByParent;
    QHash<QString, QList<const KTILife11Version *>> versionsByProject;
    m_albumIDToAlbumMap.forEach([&](const KTILife11Album &album) {
        if (!album.folderUUID.isNull()) albumsByFolder[album.folderUUID].append(&album);
    });
    m_folderUUIDToFolderMap.forEach([&](const KTILife11Folder &folder) {
        if (!folder.parentFolderUUID.isNull())
            foldersByParent[folder.parentFolderUUID].append(&folder);
    });
    m_versionIDToVersionMap.forEach([&](const KTILife11Version &version) {
        if (!version.projectUUID.isNull()) versionsByProject[version.projectUUID].append(&version);
    });
    for (const QString &uuid : m_folderUUIDToFolderMap.order) {
        KTILife11Folder &folder = *m_folderUUIDToFolderMap.find(uuid);
        // A folder nobody names as parent gets empty lists. A group whose uuid belongs to no
        // folder is never taken up, so its records hang nowhere in the tree, though versions among
        // them still give items to the library's whole list.
        folder.albums = albumsByFolder.value(uuid);
        folder.folders = foldersByParent.value(uuid);
        folder.versions = versionsByProject.value(uuid);
    }
}

// Items.

std::shared_ptr<KTLibraryItem> KTILife11Parser::newLibraryItemFromVersion(
    const KTILife11Version *version, const KTILife11Master *master) const {
    // The version brings the name, the previews, the size and the user's choices; the master
    // brings the file. Without a master, or with one whose path could not be found, there is
    // nothing to show, and the version is left out of the items.
    if (!version || !master || master->masterPath.isEmpty()) return nullptr;
    std::shared_ptr<KTLibraryItem> item = KTLibraryItem::itemWithLibrary(library().get());
    if (!item) return nullptr;
    item->setMediaType(master->mediaType());
    item->setVersionID(version->modelID);
    item->setVersionUUID(version->uuid);
    item->setVersionName(version->name);
    item->setVersionNumber(version->versionNumber);
    item->setMasterID(master->modelID);
    item->setMasterUUID(master->uuid);
    item->setMasterName(master->name);
    item->setMasterPath(master->masterPath);
    item->setFullSizePreviewPath(version->fullSizePreviewPath);
    item->setThumbnailPath(version->thumbnailPath);
    item->setMiniThumbnailPath(version->miniThumbnailPath);
    item->setImageWidth(version->processedWidth);
    item->setImageHeight(version->processedHeight);
    if (version->imageDate.isValid()) {
        // The wall-clock time of the capture, shown as a local time.
        const int localOffset = version->imageDate.toLocalTime().offsetFromUtc();
        // The offset is that of the capture's own moment, so summer time counts. In a zone two
        // hours ahead, a stored 10:00 UTC has the offset 7200; taking it off gives 08:00 UTC,
        // which reads 10:00 as a local time.
        item->setImageDate(version->imageDate.addSecs(-localOffset));
    }
    item->setKeywords(version->keywords);
    // The label, like the flagged, hidden and referenced marks below, is set only when the
    // database has a value; otherwise the item keeps its own default.
    if (version->colorLabelIndex) item->setLabel(int(*version->colorLabelIndex));
    item->setRating(version->mainRating);
    if (version->isFlagged) item->setFlagged(*version->isFlagged != 0);
    if (version->isHidden) item->setHidden(*version->isHidden != 0);
    if (master->fileIsReference) item->setReferenced(*master->fileIsReference != 0);
    // A rating of -1 stands for a rejected photo. The rating itself was passed on above unchanged,
    // -1 included.
    item->setRejected(version->mainRating == -1);
    return item;
}

void KTILife11Parser::buildVersionIDToLibraryItemMap() {
    // The number of versions is the most items there can be; fetchAllItems adds fewer when files
    // could not be found.
    KTMutableLibraryItemMap items(qsizetype(m_versionIDToVersionMap.size()));
    fetchAllItems(items);
    m_versionIDToLibraryItemMap = std::move(items);
}

void KTILife11Parser::fetchAllItems(KTMutableLibraryItemMap &items) const {
    // Versions may share one master. Each still gets an item of its own, since the key is the
    // version's id and not the master's.
    m_versionIDToVersionMap.forEach([&](const KTILife11Version &version) {
        const std::shared_ptr<KTLibraryItem> item =
            newLibraryItemFromVersion(&version, m_masterIDToMasterMap.find(version.masterID));
        if (item) items.addObject(item, version.modelID);
    });
}

// The tree.

void KTILife11Parser::buildAlbumUUIDToLibraryAlbumMap() {
    // The items and the folder hierarchy must be complete by now: the nodes made from here on only
    // refer to them. The map is built aside and moved in when it is whole.
    KTMutableLibraryAlbumMap top;
    fetchTopFolders(top);
    m_albumUUIDToLibraryAlbumMap = std::move(top);
}

void KTILife11Parser::fetchTopFolders(KTMutableLibraryAlbumMap &top) {
    // Up to three nodes stand at the top, each only when the database has its folder or album. The
    // keys "Projects" and "Albums" are fixed while the titles are translated, so finding a node by
    // key does not depend on the language.
    const bool iPhoto = libraryKind() == 1;
    if (auto projects =
            fetchFolderWithUUID(QStringLiteral("AllProjectsItem"),
                                iPhoto ? trILife11Parser("Events") : trILife11Parser("Projects"))) {
        setIcons(*projects, &KTLibraryManager::projectsImageForType);
        fetchFoldersOfFolder(*projects);
        fetchProjectsOfFolder(*projects);
        fetchAlbumsOfFolder(*projects);
        // Sorted only after the last fetch, since the sort goes down through all nodes below;
        // anything added later would stay unsorted.
        sortAllItemsInAlbum(*projects);
        top.addObject(projects, QStringLiteral("Projects"));
    }
    if (auto albums =
            fetchFolderWithUUID(QStringLiteral("TopLevelAlbums"), trILife11Parser("Albums"))) {
        setIcons(*albums, &KTLibraryManager::folderImageForType);
        fetchFoldersOfFolder(*albums);
        fetchProjectsOfFolder(*albums);
        fetchAlbumsOfFolder(*albums);
        sortAllItemsInAlbum(*albums);
        top.addObject(albums, QStringLiteral("Albums"));
    }
    if (auto lastImport =
            fetchAlbumWithUUID(QStringLiteral("lastImportAlbum"), trILife11Parser("Last Import"))) {
        setIcons(*lastImport, &KTLibraryManager::lastImportImageForType);
        // This node came filled from fetchAlbumWithUUID, and its key is its uuid instead of a
        // name.
        top.addObject(lastImport, lastImport->uuid());
    }
}

void KTIPhoto9Parser::fetchTopFolders(KTMutableLibraryAlbumMap &top) {
    // Both top nodes are made from this one folder: the events take its projects, the albums node
    // takes its albums and plain folders. The two nodes therefore carry the same uuid, and only
    // their keys tell them apart in the map.
    const QString allProjects = QStringLiteral("AllProjectsItem");
    if (auto events = fetchFolderWithUUID(allProjects, trILife11Parser("Events"))) {
        setIcons(*events, &KTLibraryManager::projectsImageForType);
        fetchProjectsOfFolder(*events);
        top.addObject(events, QStringLiteral("Events"));
    }
    if (auto albums = fetchFolderWithUUID(allProjects, trILife11Parser("Albums"))) {
        setIcons(*albums, &KTLibraryManager::folderImageForType);
        fetchAlbumsOfFolder(*albums);
        fetchFoldersOfFolder(*albums);
        top.addObject(albums, QStringLiteral("Albums"));
        const QString lastImportUUID = QStringLiteral("lastImportAlbum");
        // The last import was fetched as one of the ordinary albums. It is taken out of them and
        // put at the top, so that it does not show twice.
        if (auto lastImport = albums->albumWithUUID(lastImportUUID)) {
            lastImport->setTitle(trILife11Parser("Last Import"));
            // fetchAlbumsOfFolder had given it a path below the albums node, such as
            // "Albums/Name"; at the top its path is the title alone.
            lastImport->setRelativePath(trILife11Parser("Last Import"));
            setIcons(*lastImport, &KTLibraryManager::lastImportImageForType);
            albums->removeAlbumWithUUID(lastImportUUID);
            top.addObject(lastImport, lastImportUUID);
        }
    }
}

void KTAperture3Parser::fetchTopFolders(KTMutableLibraryAlbumMap &top) {
    auto projects = fetchFolderWithUUID(QStringLiteral("AllProjectsItem"));
    // Without this folder the top stays empty, which is not an error: the read still succeeds with
    // its items.
    if (!projects) return;
    projects->setTitle(QString());
    // The empty path makes joinedPath give the children their bare title, "Trips" and not
    // "Projects/Trips". It has to be set before the fetches below, which build the children's
    // paths from it.
    projects->setRelativePath(QStringLiteral(""));
    setIcons(*projects, &KTLibraryManager::projectsImageForType);
    fetchFoldersOfFolder(*projects);
    fetchProjectsOfFolder(*projects);
    fetchAlbumsOfFolder(*projects);
    // The projects node only served to gather: its children become the top nodes, and it is not
    // added itself.
    top.addEntriesFromCollection(projects->albums());
}

std::shared_ptr<KTLibraryAlbum> KTILife11Parser::libraryProjectFromFolder(
    const KTILife11Folder &folder, const QString &rootPath) const {
    std::shared_ptr<KTLibraryAlbum> node = KTLibraryAlbum::makeAlbum(folder.uuid, library());
    if (!node) return nullptr;
    // The title is the project's own name, else its minImageDate as a date text, else a fixed text
    // by kind of library. The same title ends the relative path, so the paths of everything below
    // depend on it.
    QString title = folder.name;
    if (title.isEmpty() && folder.minImageDate.isValid())
        title = KTFileInfo::mediumDateStringFromDate(folder.minImageDate);
    if (title.isEmpty())
        title = libraryKind() == 1 ? trILife11Parser("Untitled Event")
                                   : trILife11Parser("Untitled Project");
    node->setTitle(title);
    node->setRelativePath(joinedPath(rootPath, title));
    setIcons(*node, &KTLibraryManager::projectImageForType);
    return node;
}

std::shared_ptr<KTLibraryAlbum> KTILife11Parser::libraryFolderFromFolder(
    const KTILife11Folder &folder, const QString &rootPath) const {
    std::shared_ptr<KTLibraryAlbum> node = KTLibraryAlbum::makeAlbum(folder.uuid, library());
    if (!node) return nullptr;
    const QString title = folder.name.isEmpty() ? trILife11Parser("Untitled Folder") : folder.name;
    node->setTitle(title);
    node->setRelativePath(joinedPath(rootPath, title));
    setIcons(*node, &KTLibraryManager::folderImageForType);
    return node;
}

std::shared_ptr<KTLibraryAlbum> KTILife11Parser::fetchFolderWithUUID(const QString &uuid,
                                                                     const QString &title) {
    const KTILife11Folder *folder = m_folderUUIDToFolderMap.find(uuid);
    if (!folder) return nullptr;
    std::shared_ptr<KTLibraryAlbum> node = folder->isProject()
                                               ? libraryProjectFromFolder(*folder, QString())
                                               : libraryFolderFromFolder(*folder, QString());
    // A null title keeps what the folder's record gave. A title that is given also replaces the
    // path, so the nodes below start from the translated name.
    if (node && !title.isNull()) {
        node->setTitle(title);
        node->setRelativePath(title);
    }
    return node;
}

std::shared_ptr<KTLibraryAlbum> KTILife11Parser::fetchAlbumWithUUID(const QString &uuid,
                                                                    const QString &title) {
    const auto id = m_albumUUIDToAlbumMap.constFind(uuid);
    if (id == m_albumUUIDToAlbumMap.constEnd()) return nullptr;
    const KTILife11Album *album = m_albumIDToAlbumMap.find(*id);
    if (!album) return nullptr;
    std::shared_ptr<KTLibraryAlbum> node = KTLibraryAlbum::makeAlbum(album->uuid, library());
    if (!node) return nullptr;
    node->setTitle(album->name);
    if (!title.isNull()) {
        node->setTitle(title);
        node->setRelativePath(title);
    }
    // The path must be set before this call, which copies the node's uuid and path into its items.
    fetchItemsForAlbum(*node);
    return node;
}

bool KTILife11Parser::enterFolder(const QString &uuid) {
    // The set holds the folders from the top of the walk down to the one in hand, not all that
    // were ever visited, so a folder may be entered again once it was left. A true answer must be
    // paired with leaveFolder. After a false one nothing was added, and leaving would take off a
    // folder that is still being walked.
    if (m_foldersOnPath.contains(uuid)) {
        qCWarning(lcLibraries).noquote()
            << QStringLiteral("Folder inside itself in RKFolder table: %1").arg(uuid);
        return false;
    }
    // With 200 folders on the path the next one is refused; with 199 it still goes in.
    if (m_foldersOnPath.size() >= kMaximumFolderDepth) {
        qCWarning(lcLibraries).noquote()
            << QStringLiteral("Folders nested too deep in RKFolder table at: %1").arg(uuid);
        return false;
    }
    m_foldersOnPath.insert(uuid);
    return true;
}

void KTILife11Parser::leaveFolder(const QString &uuid) { m_foldersOnPath.remove(uuid); }

void KTILife11Parser::fetchFoldersOfFolder(KTLibraryAlbum &node) {
    // The folder's record is found again by the node's uuid, so this works only for nodes made
    // from a folder. Plain folders are followed here to any depth enterFolder allows, each child
    // being filled with its own folders, projects and albums before it joins its parent.
    const KTILife11Folder *folder = m_folderUUIDToFolderMap.find(node.uuid());
    if (!folder || !enterFolder(folder->uuid)) return;
    QList<std::shared_ptr<KTLibraryAlbum>> children;
    for (const KTILife11Folder *child : folder->folders) {
        // Projects are left to fetchProjectsOfFolder. A child already on the path is the folder
        // itself or one above it: if A holds B and B names A as a child, A is passed over below B
        // before a node is made for it.
        if (child->isProject() || m_foldersOnPath.contains(child->uuid)) continue;
        std::shared_ptr<KTLibraryAlbum> childNode =
            libraryFolderFromFolder(*child, node.relativePath());
        if (!childNode) continue;
        fetchFoldersOfFolder(*childNode);
        fetchProjectsOfFolder(*childNode);
        fetchAlbumsOfFolder(*childNode);
        children.append(childNode);
    }
    // The folder must be off the path before returning: callers go on to fetchProjectsOfFolder for
    // the same node, which enters the same uuid and would take it for a loop.
    leaveFolder(folder->uuid);
    node.addAlbumsFromArray(children);
}

void KTILife11Parser::fetchProjectsOfFolder(KTLibraryAlbum &node) {
    const KTILife11Folder *folder = m_folderUUIDToFolderMap.find(node.uuid());
    if (!folder || !enterFolder(folder->uuid)) return;
    QList<std::shared_ptr<KTLibraryAlbum>> children;
    for (const KTILife11Folder *child : folder->folders) {
        if (!child->isProject() || m_foldersOnPath.contains(child->uuid)) continue;
        // Empty means that no version names the project. Versions whose files were not found still
        // count, so a project can be listed without items. A project lacking the flag is listed
        // either way.
        if (child->isHiddenWhenEmpty.value_or(0) != 0 && child->versions.isEmpty()) continue;
        std::shared_ptr<KTLibraryAlbum> childNode =
            libraryProjectFromFolder(*child, node.relativePath());
        if (!childNode) continue;
        // A project can hold folders and albums of its own. Its photos come last, from the
        // versions that name it as their project, not from an album's list.
        fetchFoldersOfFolder(*childNode);
        fetchAlbumsOfFolder(*childNode);
        fetchItemsForFolder(*childNode);
        children.append(childNode);
    }
    leaveFolder(folder->uuid);
    node.addAlbumsFromArray(children);
}

void KTILife11Parser::fetchAlbumsOfFolder(KTLibraryAlbum &node) {
    const KTILife11Folder *folder = m_folderUUIDToFolderMap.find(node.uuid());
    // Albums hold no folders, so nothing leads back here from below and enterFolder is not needed.
    if (!folder) return;
    QList<std::shared_ptr<KTLibraryAlbum>> children;
    for (const KTILife11Album *album : folder->albums) {
        std::shared_ptr<KTLibraryAlbum> albumNode =
            KTLibraryAlbum::makeAlbum(album->uuid, library());
        if (!albumNode) continue;
        const QString title =
            album->name.isNull() ? trILife11Parser("Untitled Album") : album->name;
        albumNode->setTitle(title);
        albumNode->setRelativePath(joinedPath(node.relativePath(), title));
        setIcons(*albumNode, &KTLibraryManager::albumImageForType);
        // Called after the title and path are set, because the items take the album's path from
        // the node.
        fetchItemsForAlbum(*albumNode);
        children.append(albumNode);
    }
    node.addAlbumsFromArray(children);
}

void KTILife11Parser::fetchItemsForAlbum(KTLibraryAlbum &node) {
    const auto id = m_albumUUIDToAlbumMap.constFind(node.uuid());
    if (id == m_albumUUIDToAlbumMap.constEnd()) return;
    const KTILife11Album *album = m_albumIDToAlbumMap.find(*id);
    if (!album) return;
    QList<std::shared_ptr<KTLibraryItem>> found;
    for (const qint64 versionID : album->versionIDs) {
        // The items are shared and not copied: the one object in the library's whole list goes
        // into each album that lists its version. A version that got no item is passed over.
        std::shared_ptr<KTLibraryItem> item = m_versionIDToLibraryItemMap.value(versionID);
        if (!item) continue;
        // An item has room for one album only, so the album filled last stays: a version in X and
        // then in Y ends with the uuid and path of Y, though both nodes hold it.
        item->setAlbumUUID(node.uuid());
        item->setAlbumPath(node.relativePath());
        found.append(item);
    }
    node.addItemsFromArray(lastOccurrences(std::move(found)));
}

void KTILife11Parser::fetchItemsForFolder(KTLibraryAlbum &node) {
    const KTILife11Folder *folder = m_folderUUIDToFolderMap.find(node.uuid());
    if (!folder) return;
    QList<std::shared_ptr<KTLibraryItem>> found;
    // Works like fetchItemsForAlbum, but from the versions buildFolderTreeHierarchy gave the
    // folder, and it writes only the project's uuid and path, leaving those of the album alone.
    for (const KTILife11Version *version : folder->versions) {
        std::shared_ptr<KTLibraryItem> item = m_versionIDToLibraryItemMap.value(version->modelID);
        if (!item) continue;
        item->setProjectUUID(node.uuid());
        item->setProjectPath(node.relativePath());
        found.append(item);
    }
    node.addItemsFromArray(lastOccurrences(std::move(found)));
}

void KTILife11Parser::sortAllItemsInAlbum(KTLibraryNode &node) {
    node.sortItemsByDate();
    node.sortAlbumsByTitle();
    // The recursion goes as deep as the tree does, and enterFolder has already bounded that while
    // the tree was built.
    for (qint64 i = 0; i < node.numberOfAlbums(); ++i) sortAllItemsInAlbum(*node.albumAtIndex(i));
}

namespace ktlibraries {

void registerILife11ParserMakers() {
    // Makers are registered under a text, not a type, so this text has to stay as it is even if
    // the class is renamed.
    registerParserMaker(QStringLiteral("KTILife11Parser"), &KTILife11Parser::makeParser);
    registerParserMaker(QStringLiteral("KTIPhoto9Parser"), &KTIPhoto9Parser::makeParser);
    registerParserMaker(QStringLiteral("KTAperture3Parser"), &KTAperture3Parser::makeParser);
}

}  // namespace ktlibraries
