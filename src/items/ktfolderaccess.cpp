// The library manager's linking of referenced masters to catalog folders, and the folder-access
// grant. There is no sandbox here: a folder that can be read is granted at once, without a
// panel; the notifications around the grant are posted all the same.
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>

#include "foundation/ktpathutils.h"
#include "foundation/ktplacespelling.h"
#include "items/ktfolder.h"
#include "items/ktlibraryiteminterface.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktnotificationcenter.h"

namespace {

std::optional<quint64> deviceNumber(const QString &path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
    return quint64(status.st_dev);
}

}  // namespace

void KTLibraryManager::processReferencedLibraryItems(
    const std::vector<std::shared_ptr<KTLibraryItemInterface>> &items) {
    auto itemsByFolder = splitLibraryItemsByFolders(items);
    QStringList folderPaths;
    for (const auto &[path, folderItems] : itemsByFolder) folderPaths.append(path);
    // A root folder the catalog holds but did not find at launch is found here again: its saved
    // photos become the library's, as those of a listed root do, and no second root is made.
    listPlacesTakenBack(takeBackHeldFoldersOfPhotos(folderPaths));
    // A library may spell its masters' folders otherwise than the catalog (through a link, a
    // bind mount): they are looked up as the catalog spells them, or each read would make a
    // second root of a listed folder.
    itemsByFolder = spelledAsTheCatalog(std::move(itemsByFolder));
    folderPaths.clear();
    for (const auto &[path, folderItems] : itemsByFolder) folderPaths.append(path);
    const auto pathsByVolume = splitFolderPathsByVolumes(folderPaths);

    // First pass: one catalog folder (found, made below one, or granted) over each volume's
    // masters, so the user is asked at most once per volume.
    for (const auto &[volume, paths] : pathsByVolume) {
        const std::optional<QString> common = ktfoundation::commonPathForPaths(paths);
        if (!common || common->isEmpty() || folderWithPath(*common)) continue;
        KTFolderList created;
        const QUrl commonURL = QUrl::fromLocalFile(*common);
        if (!folderWithURL(commonURL, &created)) {
            const QUrl granted = acquireAccessToFolderAtURL(commonURL);
            if (!granted.isEmpty()) {
                if (auto root = createFolderWithURL(granted)) created.append(root);
            }
        }
        if (!created.isEmpty()) addFolders(created);
    }

    // Second pass: each item learns the folder of its master's directory.
    for (const auto &[volume, paths] : pathsByVolume) {
        for (const QString &path : paths) {
            auto folder = folderWithPath(path);
            if (!folder) {
                KTFolderList created;
                folder = folderWithURL(QUrl::fromLocalFile(path), &created);
                if (!created.isEmpty()) addFolders(created);
            }
            if (!folder) continue;
            for (const auto &item : itemsByFolder.at(path)) {
                item->setFolderID(folder->folderID());
                item->setFolderURL(folder->securityScopedURL());
            }
        }
    }
}

std::map<QString, std::vector<std::shared_ptr<KTLibraryItemInterface>>>
KTLibraryManager::spelledAsTheCatalog(
    std::map<QString, std::vector<std::shared_ptr<KTLibraryItemInterface>>> itemsByFolder) {
    // The roots are looked at on disk only for a path the catalog does not hold by its text.
    std::optional<KTPlaceSpelling> roots;
    std::map<QString, std::vector<std::shared_ptr<KTLibraryItemInterface>>> spelled;
    for (auto &[path, folderItems] : itemsByFolder) {
        QString catalogPath = path;
        if (!containsFolderWithPath(path)) {
            if (!roots) {
                roots.emplace();
                for (const auto &folder : allFolders()) {
                    if (!folder->parentFolderID()) roots->addPlace(folder->folderPath());
                }
            }
            if (const QString found = roots->spelled(path); !found.isEmpty()) catalogPath = found;
        }
        auto &joined = spelled[catalogPath];
        joined.insert(joined.end(), folderItems.begin(), folderItems.end());
    }
    return spelled;
}

QUrl KTLibraryManager::acquireAccessToFolderAtURL(const QUrl &url) {
    const QFileInfo folder(url.toLocalFile());
    if (url.isEmpty() || !folder.exists()) return {};
    post(kKTLibraryManagerWillShowGrantAccess);
    // An unreadable folder counts as declined: the user could not have granted it either.
    QUrl granted;
    if (folder.isDir() && folder.isReadable() && QDir(folder.filePath()).isReadable())
        granted = url;
    if (granted.isEmpty())
        post(kKTLibraryManagerDidShowGrantAccess);
    else
        post(kKTLibraryManagerDidShowGrantAccess, {{kKTLibraryManagerURLKey, granted}});
    return granted;
}

std::map<QString, std::vector<std::shared_ptr<KTLibraryItemInterface>>>
KTLibraryManager::splitLibraryItemsByFolders(
    const std::vector<std::shared_ptr<KTLibraryItemInterface>> &items) {
    std::map<QString, std::vector<std::shared_ptr<KTLibraryItemInterface>>> byFolder;
    for (const auto &item : items) {
        if (!item) continue;
        const QString master = item->masterPath();
        if (master.isEmpty()) continue;
        byFolder[QFileInfo(QDir::cleanPath(master)).path()].push_back(item);
    }
    return byFolder;
}

std::map<quint64, QStringList> KTLibraryManager::splitFolderPathsByVolumes(
    const QStringList &paths) {
    std::function<std::optional<quint64>(const QString &)> volumeIdentifier;
    {
        std::scoped_lock lock(m_mutex);
        volumeIdentifier = m_volumeIdentifier ? m_volumeIdentifier : deviceNumber;
    }
    std::map<quint64, QStringList> byVolume;
    for (const QString &path : paths) {
        if (const auto volume = volumeIdentifier(path)) byVolume[*volume].append(path);
    }
    return byVolume;
}
