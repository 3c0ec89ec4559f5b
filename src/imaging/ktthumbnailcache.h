#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QtGlobal>

class KTThumbnailCacheListing;
class KTThumbnailCacheWriter;
class KTUserDefaults;

// User-defaults keys of the thumbnails (the only definitions of these key strings).
//
// The folder that holds the thumbnail cache: the cache lies in "<value>/Thumbnails". Only an
// absolute path counts; an empty or relative one leaves the default folder in use.
inline const QString kKTCachePathKey = QStringLiteral("DHCachePath");
// Prefer the thumbnails stored inside image files to rendering the pictures (registered as true
// at launch).
inline const QString kKTUseFastBitmapGeneratorKey = QStringLiteral("DHUseFastBitmapGenerator");

// What the thumbnail of an item is made from, in the order tried: the photo library's
// thumbnail, the library's preview, the file itself. Empty strings stand for "none".
struct KTThumbnailSources {
    QString libraryItemThumbnailPath;
    QString libraryItemPreviewPath;
    QString filePath;
    // The picture's size, rotated upright; decides which embedded thumbnails are accepted.
    QSizeF imageSizeRotated;

    // The first path that is set: the one the cache file is named after.
    QString namingSourcePath() const;
    // The first path whose file exists: the one a cache file must not be older than.
    QString existingSourcePath() const;
};

// The one thumbnail cache of the application: small thumbnails kept as JPEG files in a cache
// folder, so that the comparisons and the browser need not decode the photos again. Both the
// item's thumbnail (KTImage) and the hash generator go through it, so they follow one set of
// rules and can never disagree about which thumbnail stands for a photo:
//
//  - Size: every thumbnail is at most kThumbnailPixelSize pixels on its longer side.
//  - Sources, in order: the library's thumbnail, the library's preview, the file; each only when
//    its path is set and the file exists, stopping at the first that gives an image.
//  - Cache path: the first source path that is set, with ".JPG" added, mirrored below the cache
//    folder ("/P/a.jpg" → "<folder>/P/a.jpg.JPG"). A path that, once cleaned, does not lie
//    inside the folder (a ".." that climbs out) names no cache file: nothing is read or written
//    outside the folder.
//  - Freshness: a cache file is used only when its modification time is not older than the last
//    change of the first source that exists (the later of that file's modification and
//    status-change times; the status-change time cannot be set back, so a photo copied over an
//    old name with its old date kept still counts as new). Camera file names repeat, and a stale
//    thumbnail would make a new photo look like a copy of an old one. A stale or unreadable
//    cache file is made again.
//  - Version: every cache file we write starts with the JPEG comment kCacheFileMark. How a
//    thumbnail is made and drawn has changed between versions; a file without today's mark (an
//    older version's, or one not ours) counts as stale, so an old thumbnail never stands for a
//    photo under today's rules.
//  - Writing: a thumbnail that was made is written to its cache file (atomically; a symbolic
//    link at the cache file's path is replaced, not followed, so its target is never written)
//    and handed out as decoded from the JPEG bytes, so that a fresh thumbnail equals the one read
//    back from the cache later.
//
// A value: a cache is its folder. A cache without a folder (or with a relative one) is off: it
// names no cache file and makes every thumbnail from its sources.
//
// Threads: any thread; the object is immutable. Several threads may write one cache file at
// once: each write replaces the file whole.
class KTThumbnailCache {
public:
    // The longer side of every thumbnail, in pixels.
    static constexpr quint32 kThumbnailPixelSize = 128;
    // The text of the COM segment that follows the start-of-image marker of every cache file of
    // this version. Raise the number whenever the pixels of a thumbnail would change.
    static constexpr char kCacheFileMark[] = "DHCache 2";

    // A cache in `directoryPath` (cleaned); off when the path is empty or relative.
    explicit KTThumbnailCache(const QString &directoryPath = QString());

    // The cache folder; empty when the cache is off.
    QString directoryPath() const { return m_directoryPath; }
    bool isEnabled() const { return !m_directoryPath.isEmpty(); }

    // The default cache folder: "<user's caches>/<application name>/.thumbnails", computed once
    // per process; empty when either is not available.
    static QString defaultDirectoryPath();
    // The cache folder the settings in `defaults` choose: "<DHCachePath>/Thumbnails" for an
    // absolute DHCachePath, else the default folder.
    static QString directoryPathForUserDefaults(const KTUserDefaults &defaults);

    // The cache file of a thumbnail made from `sourcePath`, or of `sources`; empty when there is
    // no source path, the cache is off or the path would leave the folder.
    QString cachePathForSourcePath(const QString &sourcePath) const;
    QString cachePath(const KTThumbnailSources &sources) const;

    // Whether the file at `cachePath` may stand for `sources` (see Freshness above; the version
    // mark is checked when the file is read). False when the cache file or every source is
    // missing.
    static bool isCacheFileCurrent(const QString &cachePath, const KTThumbnailSources &sources);

    // The thumbnail of `sources`, or a null image when no source gives one: the cache file when
    // it is current, carries the version mark and is readable, else one made from the sources
    // (`preferEmbedded`: try the thumbnail stored inside the file first), which is then written to
    // the cache file: before this returns, or with `writer` by that writer (the file is there once
    // its waitUntilDone() returned). With `listing`, a cache file whose name the listing did not
    // find is taken as absent without looking it up.
    QImage thumbnail(const KTThumbnailSources &sources, bool preferEmbedded,
                     KTThumbnailCacheWriter *writer = nullptr,
                     KTThumbnailCacheListing *listing = nullptr) const;

    // Deletes the cache file of `sources`; true when there was one and it is gone.
    bool removeCacheFile(const KTThumbnailSources &sources) const;

private:
    QString m_directoryPath;
};
