#pragma once

#include <QImage>
#include <QSet>
#include <QString>

class KTCacheListener;
class KTSharedCache;

// The in-memory cache of decoded thumbnails that the views share, keyed by browserItemUUID:
// the group "KTImageCacheGroup" of KTSharedCache, trimmed by a thread of its own. Every 60
// seconds the thread looks whether the group holds more than its maximum and, if so, drops the
// least recently used images that no listener shows. The thread starts with the first use of
// the class and ends when the process exits or stopCleaningThread() is called. An insertion that
// takes the group more than a margin (an eighth of the maximum, at least 16) past its maximum
// trims at once on the inserting thread, so the group stays bounded between the periodic trims.
//
// Threads: any thread; locks internally.
class KTImageCache {
public:
    KTImageCache() = delete;

    static constexpr const char *kCacheGroupName = "KTImageCacheGroup";

    // Stores `image` under `key`; may trim on the calling thread (see above), which asks the
    // listeners for their keys in use.
    static void cacheImage(const QImage &image, const QString &key);
    // The image under `key`; the read counts as a use and so saves it from the next trim when
    // others are older.
    static QImage cachedImageForKey(const QString &key);
    static void uncacheImageForKey(const QString &key);
    static void uncacheImagesForKeys(const QSet<QString> &keys);
    static void uncacheAllImages();

    // Listeners are not owned; see KTSharedCache. Null is ignored.
    static void addCacheListener(KTCacheListener *listener);
    static void removeCacheListener(KTCacheListener *listener);

    static quint64 maxCachedImages();
    static void setMaxCachedImages(quint64 count);

    // One trim (KTSharedCache::removeOldObjects), whatever the count.
    static void removeOldImages();
    // What the trimming thread does on each wake: a trim when the group holds more images than
    // its maximum. True when it trimmed.
    static bool removeOldImagesIfNeeded();

    // Ends the trimming thread and waits for it; later uses of the class do not start it again.
    static void stopCleaningThread();

    // The group behind the class.
    static KTSharedCache &cache();
};
