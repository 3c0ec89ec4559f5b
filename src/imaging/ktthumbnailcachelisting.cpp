#include "imaging/ktthumbnailcachelisting.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string_view>

#include <dirent.h>

#include <QFile>

namespace {

std::size_t nameHash(std::string_view name) { return std::hash<std::string_view>{}(name); }

// The hashes of the names in the folder at `path`, sorted; false when it cannot be opened (a
// missing folder holds nothing).
bool listFolder(const QByteArray &path, std::vector<std::size_t> *names) {
    DIR *directory = ::opendir(path.constData());
    if (!directory) return errno == ENOENT || errno == ENOTDIR;
    while (const dirent *entry = ::readdir(directory)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        names->push_back(nameHash(name));
    }
    ::closedir(directory);
    std::sort(names->begin(), names->end());
    return true;
}

}  // namespace

std::shared_ptr<KTThumbnailCacheListing::Folder> KTThumbnailCacheListing::folder(
    const QByteArray &path) {
    std::scoped_lock lock(m_mutex);
    std::shared_ptr<Folder> &entry = m_folders[path];
    if (!entry) entry = std::make_shared<Folder>();
    return entry;
}

bool KTThumbnailCacheListing::mayExist(const QString &cachePath) {
    const QByteArray encoded = QFile::encodeName(cachePath);
    const qsizetype slash = encoded.lastIndexOf('/');
    if (slash < 0 || slash + 1 >= encoded.size()) return true;  // not a file path: don't judge
    const QByteArray folderPath = slash == 0 ? QByteArray("/") : encoded.left(slash);
    const std::shared_ptr<Folder> entry = folder(folderPath);
    std::call_once(entry->listed, [&] { entry->readable = listFolder(folderPath, &entry->names); });
    // A folder that exists but cannot be read lists nothing; its files are looked up as before.
    if (!entry->readable) return true;
    const std::size_t hash = nameHash(
        std::string_view(encoded.constData() + slash + 1, size_t(encoded.size() - slash - 1)));
    return std::binary_search(entry->names.begin(), entry->names.end(), hash);
}

std::size_t KTThumbnailCacheListing::listedFolderCount() const {
    std::scoped_lock lock(m_mutex);
    return m_folders.size();
}
