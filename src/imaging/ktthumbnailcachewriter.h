#pragma once

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <vector>

#include <QByteArray>
#include <QString>

// Writes the files of the thumbnail cache in batches, one batch at a time, for the threads that
// make many thumbnails at once (a comparison's preload). Those threads then do not contend for
// the cache folder's lock with each other (file create and rename), and none waits for a write
// of its own: the thread that hands in the write that fills a batch writes that batch (and any
// that filled meanwhile), unless another one is writing already, in which case the files wait for
// that one. No thread of its own: on a busy machine a writer thread would get too little time and
// leave a queue of files for the end, and waking it for every file costs more than a write.
//
// Each file is written atomically (KTThumbnailCache's rules), with its modification time set to
// the moment its thumbnail began to be made, so that a photo that changes while its thumbnail
// waits to be written still counts as newer than it. A symbolic link at a file's path is replaced,
// never followed. Files are written in the order handed in.
//
// Threads: any thread may hand in writes. Destroying the writer waits for its writes.
class KTThumbnailCacheWriter {
public:
    // Files handed in before a thread writes them as one batch.
    static constexpr std::size_t kBatchSize = 16;

    KTThumbnailCacheWriter() = default;
    ~KTThumbnailCacheWriter();
    KTThumbnailCacheWriter(const KTThumbnailCacheWriter &) = delete;
    KTThumbnailCacheWriter &operator=(const KTThumbnailCacheWriter &) = delete;

    // Queues `bytes` to be written to `cachePath`, stamped with `madeAt` (CLOCK_REALTIME); writes
    // the queued files when they fill a batch and no other thread is writing. A write that fails
    // is logged and leaves no file behind.
    void write(const QString &cachePath, const QByteArray &bytes, const timespec &madeAt);

    // Returns when every write handed in so far has been done; writes what is still queued on
    // the calling thread.
    void waitUntilDone();

private:
    struct File {
        QString cachePath;
        QByteArray bytes;
        timespec madeAt;
    };

    // Writes `batch`, then, while the queue holds a full batch (or `drain` is set and it holds
    // anything), takes it and writes it too. Called with m_writing set by the caller, without
    // the lock; clears m_writing under the lock when it returns.
    void writeBatches(std::vector<File> batch, bool drain);

    std::mutex m_mutex;
    std::condition_variable m_writingEnded;
    std::vector<File> m_queued;  // Guarded by m_mutex.
    bool m_writing = false;      // Guarded by m_mutex: a thread is writing a batch.
};
