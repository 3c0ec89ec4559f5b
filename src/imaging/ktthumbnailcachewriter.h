#pragma once

#include <ctime>

#include <QByteArray>
#include <QString>

#include "platform/ktserialqueue.h"

// Writes the files of the thumbnail cache on a thread of its own, one after the other, for the
// threads that make many thumbnails at once (a comparison's preload). Those threads then neither
// wait for the writes nor contend for the cache folder's lock with each other; only their own
// look-ups of cache files meet one writer. Each file is written atomically (KTThumbnailCache's
// rules), with its modification time set to the moment its thumbnail began to be made, so that
// a photo that changes while its thumbnail waits to be written still counts as newer than it.
//
// Threads: any thread may hand in writes. Destroying the writer waits for its writes.
class KTThumbnailCacheWriter {
public:
    KTThumbnailCacheWriter();
    ~KTThumbnailCacheWriter();
    KTThumbnailCacheWriter(const KTThumbnailCacheWriter &) = delete;
    KTThumbnailCacheWriter &operator=(const KTThumbnailCacheWriter &) = delete;

    // Queues `bytes` to be written to `cachePath`, stamped with `madeAt` (CLOCK_REALTIME). A
    // write that fails is logged and leaves no file behind.
    void write(const QString &cachePath, const QByteArray &bytes, const timespec &madeAt);

    // Returns when every write handed in so far has been done.
    void waitUntilDone();

private:
    KTSerialQueue m_queue;
};
