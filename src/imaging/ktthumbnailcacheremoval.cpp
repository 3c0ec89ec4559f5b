#include "imaging/ktthumbnailcacheremoval.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "imaging/ktthumbnailcache.h"

namespace ktimaging {

namespace {

// The start of every cache file we wrote, of any version: the start-of-image marker, the COM
// marker, two length bytes, then the mark's text up to its version number.
bool isOurCacheFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(64);
    static const QByteArray s_markStem = [] {
        QByteArray mark(KTThumbnailCache::kCacheFileMark);
        return mark.left(mark.lastIndexOf(' ') + 1);
    }();
    return head.size() >= 4 + s_markStem.size() && head.startsWith("\xFF\xD8\xFF\xFE") &&
           head.mid(6, s_markStem.size()) == s_markStem;
}

// Removes our cache files below `path`, then `path` and the folders below it that are empty
// afterwards. False when a file of ours stayed.
bool removeOurFiles(const QString &path) {
    bool removedAll = true;
    const QFileInfoList entries = QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                           QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink()) continue;
        if (entry.isDir()) {
            removedAll = removeOurFiles(entry.filePath()) && removedAll;
        } else if (entry.isFile() && entry.fileName().endsWith(QStringLiteral(".JPG")) &&
                   isOurCacheFile(entry.filePath())) {
            removedAll = QFile::remove(entry.filePath()) && removedAll;
        }
    }
    // Fails, as it should, while anything is left in the folder.
    QDir().rmdir(path);
    return removedAll;
}

}  // namespace

bool emptyThumbnailCacheDirectory(const QString &directoryPath) {
    if (directoryPath.isEmpty()) return true;
    const QFileInfo info(directoryPath);
    if (!info.exists() && !info.isSymLink()) return true;
    const QString path = QDir::cleanPath(directoryPath);
    // A link in place of the folder is removed as a link: what it points to is not ours.
    if (info.isSymLink() || !info.isDir()) return QFile::remove(path);
    if (path == KTThumbnailCache::defaultDirectoryPath()) return QDir(path).removeRecursively();
    return removeOurFiles(path);
}

}  // namespace ktimaging
