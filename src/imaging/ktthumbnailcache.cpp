#include "imaging/ktthumbnailcache.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "foundation/ktregularfile.h"
#include "imaging/ktimageloading.h"
#include "imaging/ktthumbnailcachelisting.h"
#include "imaging/ktthumbnailcachewriter.h"
#include "platform/kterror.h"
#include "platform/ktlogging.h"
#include "platform/ktuserdefaults.h"

namespace {

QString firstPath(const KTThumbnailSources &sources, bool mustExist) {
    for (const QString *path :
         {&sources.libraryItemThumbnailPath, &sources.libraryItemPreviewPath, &sources.filePath}) {
        if (path->isEmpty()) continue;
        if (!mustExist || QFileInfo::exists(*path)) return *path;
    }
    return {};
}

// The times of a file, in nanoseconds since the epoch, as stat() gives them.
struct FileTimes {
    qint64 modified = 0;
    qint64 statusChanged = 0;
};

qint64 nanoseconds(const struct timespec &time) {
    return qint64(time.tv_sec) * 1000000000 + qint64(time.tv_nsec);
}

std::optional<FileTimes> fileTimes(const QString &path) {
    struct stat status;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileTimes{nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

// A thumbnail made from the first source that gives one.
QImage makeThumbnail(const KTThumbnailSources &sources, bool preferEmbedded) {
    for (const QString *path :
         {&sources.libraryItemThumbnailPath, &sources.libraryItemPreviewPath, &sources.filePath}) {
        if (path->isEmpty() || !QFileInfo::exists(*path)) continue;
        const QImage thumbnail = ktimaging::createThumbnailForURL(
            QUrl::fromLocalFile(*path), KTThumbnailCache::kThumbnailPixelSize, preferEmbedded,
            sources.imageSizeRotated.width(), sources.imageSizeRotated.height());
        if (!thumbnail.isNull()) return thumbnail;
    }
    return {};
}

// How a cache file is decoded, when read and when just written. We write cache files upright
// and without EXIF data, so there is no orientation to look up: skipping the lookup spares a
// metadata parse per thumbnail, about a sixth of the cost of making one from a stored preview.
// They are JPEGs of ours, so the general source's probing is skipped too.
QImage decodeCacheFileBytes(const QByteArray &bytes) {
    return ktimaging::createImageFromJPEGData(bytes);
}

// The bytes a cache file of ours starts with: the start-of-image marker, then the COM segment of
// the version mark.
QByteArray cacheFileHead() {
    const QByteArray mark(KTThumbnailCache::kCacheFileMark);
    const qsizetype length = mark.size() + 2;
    return QByteArray("\xFF\xD8\xFF\xFE", 4) + char(length >> 8) + char(length & 0xFF) + mark;
}

// A cache file holds a thumbnail of a few kilobytes; anything much larger is not one of ours.
constexpr qint64 kMaxCacheFileBytes = qint64(4) << 20;

// The thumbnail in the cache file at `cachePath`; a null image when the file cannot be read, is
// not of this version or does not decode.
QImage readCacheFile(const QString &cachePath) {
    qint64 size = 0;
    const int fd = ktfoundation::openRegularFile(cachePath, &size);
    if (fd < 0) return {};
    QByteArray bytes;
    if (size > 0 && size <= kMaxCacheFileBytes) {
        bytes.resize(size);
        qint64 done = 0;
        while (done < size) {
            const ssize_t count = ::read(fd, bytes.data() + done, size_t(size - done));
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            done += count;
        }
        bytes.truncate(done);
    }
    ::close(fd);
    if (!bytes.startsWith(cacheFileHead())) return {};
    return decodeCacheFileBytes(bytes);
}

// Writes `thumbnail` to `cachePath` and answers what a later read of the file gives: the
// thumbnail decoded from its JPEG bytes (the thumbnail itself when it could not be encoded).
QImage writeCacheFile(const QImage &thumbnail, const QString &cachePath) {
    QByteArray encoded;
    KTError error;
    if (!ktimaging::writeJPEGImageToPath(thumbnail, cachePath, &encoded, &error,
                                         KTThumbnailCache::kCacheFileMark) &&
        !error.isNull())
        qCWarning(lcImaging).noquote()
            << QStringLiteral("Couldn't cache thumbnail because of an error: %1")
                   .arg(error.localizedDescription());
    if (encoded.isEmpty()) return thumbnail;
    const QImage decoded = decodeCacheFileBytes(encoded);
    return decoded.isNull() ? thumbnail : decoded;
}

// The same as writeCacheFile, with the write left to `writer`.
QImage handCacheFileToWriter(const QImage &thumbnail, const QString &cachePath,
                             KTThumbnailCacheWriter &writer, const timespec &madeAt) {
    KTError error;
    const QByteArray encoded =
        ktimaging::createJPEGDataFromImage(thumbnail, KTThumbnailCache::kCacheFileMark, &error);
    if (encoded.isEmpty()) {
        qCWarning(lcImaging).noquote()
            << QStringLiteral("Couldn't cache thumbnail because of an error: %1")
                   .arg(error.localizedDescription());
        return thumbnail;
    }
    writer.write(cachePath, encoded, madeAt);
    const QImage decoded = decodeCacheFileBytes(encoded);
    return decoded.isNull() ? thumbnail : decoded;
}

}  // namespace

QString KTThumbnailSources::namingSourcePath() const { return firstPath(*this, false); }

QString KTThumbnailSources::existingSourcePath() const { return firstPath(*this, true); }

KTThumbnailCache::KTThumbnailCache(const QString &directoryPath) {
    // A relative folder would put the cache wherever the process happens to run.
    if (!directoryPath.isEmpty() && QDir::isAbsolutePath(directoryPath))
        m_directoryPath = QDir::cleanPath(directoryPath);
}

QString KTThumbnailCache::defaultDirectoryPath() {
    static const QString s_path = [] {
        const QString caches =
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        const QString applicationName = QCoreApplication::applicationName();
        if (caches.isEmpty() || applicationName.isEmpty()) return QString();
        return QDir::cleanPath(caches + QLatin1Char('/') + applicationName +
                               QStringLiteral("/.thumbnails"));
    }();
    return s_path;
}

QString KTThumbnailCache::directoryPathForUserDefaults(const KTUserDefaults &defaults) {
    const QString chosen = defaults.stringForKey(kKTCachePathKey);
    if (!chosen.isEmpty() && QDir::isAbsolutePath(chosen))
        return QDir::cleanPath(chosen + QStringLiteral("/Thumbnails"));
    return defaultDirectoryPath();
}

QString KTThumbnailCache::cachePathForSourcePath(const QString &sourcePath) const {
    // Without a cache folder there is no cache file: never write beside the user's photo.
    if (sourcePath.isEmpty() || !isEnabled()) return {};
    // The source path may come from a photo-library database: after cleaning, the cache file
    // must still lie inside the cache folder.
    const QString path =
        QDir::cleanPath(m_directoryPath + QLatin1Char('/') + sourcePath + QStringLiteral(".JPG"));
    const QString prefix = m_directoryPath.endsWith(QLatin1Char('/'))
                               ? m_directoryPath
                               : m_directoryPath + QLatin1Char('/');
    if (!path.startsWith(prefix) || path.size() <= prefix.size()) {
        qCWarning(lcImaging).noquote()
            << "Refused a thumbnail cache path outside the cache:" << sourcePath;
        return {};
    }
    return path;
}

QString KTThumbnailCache::cachePath(const KTThumbnailSources &sources) const {
    return cachePathForSourcePath(sources.namingSourcePath());
}

bool KTThumbnailCache::isCacheFileCurrent(const QString &cachePath,
                                          const KTThumbnailSources &sources) {
    const std::optional<FileTimes> cache = fileTimes(cachePath);
    if (!cache) return false;
    const std::optional<FileTimes> source = fileTimes(sources.existingSourcePath());
    if (!source) return false;
    return cache->modified >= std::max(source->modified, source->statusChanged);
}

QImage KTThumbnailCache::thumbnail(const KTThumbnailSources &sources, bool preferEmbedded,
                                   KTThumbnailCacheWriter *writer,
                                   KTThumbnailCacheListing *listing) const {
    const QString path = cachePath(sources);
    if (!path.isEmpty() && (!listing || listing->mayExist(path)) &&
        isCacheFileCurrent(path, sources)) {
        const QImage cached = readCacheFile(path);
        if (!cached.isNull()) return cached;
    }
    // Taken before the source is read: a later change of the source makes the file stale.
    timespec madeAt{};
    if (writer) ::clock_gettime(CLOCK_REALTIME, &madeAt);
    const QImage made = makeThumbnail(sources, preferEmbedded);
    if (made.isNull() || path.isEmpty()) return made;
    if (writer) return handCacheFileToWriter(made, path, *writer, madeAt);
    return writeCacheFile(made, path);
}

bool KTThumbnailCache::removeCacheFile(const KTThumbnailSources &sources) const {
    const QString path = cachePath(sources);
    return !path.isEmpty() && QFile::exists(path) && QFile::remove(path);
}
