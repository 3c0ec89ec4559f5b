/*
 * Queues thumbnail files and writes them in batches on the threads that hand them in. m_writing,
 * guarded by m_mutex, keeps one writer at a time: write() or waitUntilDone() sets it and takes the
 * queue, then writeBatches() writes and clears it. The files are written without the lock, so
 * other threads can go on queueing meanwhile.
 */
#include "imaging/ktthumbnailcachewriter.h"

#include <exception>

#include "platform/ktatomicfile.h"
#include "platform/kterror.h"
#include "platform/ktlogging.h"

KTThumbnailCacheWriter::~KTThumbnailCacheWriter() { waitUntilDone(); }

void KTThumbnailCacheWriter::write(const QString &cachePath, const QByteArray &bytes,
                                   const timespec &madeAt) {
    std::vector<File> batch;
    {
        std::scoped_lock lock(m_mutex);
        m_queued.push_back({cachePath, bytes, madeAt});
        // While another thread writes, the queue may grow past 16 files; that thread then takes
        // them all as one batch.
        if (m_writing || m_queued.size() < kBatchSize) return;
        batch.swap(m_queued);
        m_writing = true;
    }
    writeBatches(std::move(batch), false);
}

void KTThumbnailCacheWriter::waitUntilDone() {
    std::vector<File> batch;
    {
        std::unique_lock lock(m_mutex);
        // Files still queued after this wait are too few to fill a batch, so no thread would write
        // them until more came.
        m_writingEnded.wait(lock, [this] { return !m_writing; });
        if (m_queued.empty()) return;
        batch.swap(m_queued);
        m_writing = true;
    }
    writeBatches(std::move(batch), true);
}

void KTThumbnailCacheWriter::writeBatches(std::vector<File> batch, bool drain) {
    for (;;) {
        for (const File &file : batch) {
            KTError error;
            try {
                if (ktplatform::writeFileAtomically(file.cachePath, file.bytes, &error,
                                                    {.durable = false,
                                                     .makeFolders = true,
                                                     .modified = &file.madeAt,
                                                     .followLinks = false}))
                    continue;
            } catch (const std::exception &exception) {
                // The batch must still end, or every later write and wait would hang on it.
                error = KTError::withDescription(kKTErrorDomain, 1,
                                                 QString::fromLocal8Bit(exception.what()));
            }
            qCWarning(lcImaging).noquote()
                << QStringLiteral("Couldn't cache thumbnail because of an error: %1")
                       .arg(error.localizedDescription());
        }
        batch.clear();
        // The queue is checked and m_writing cleared under one lock: a file queued by another
        // thread is either seen here or finds m_writing false.
        std::scoped_lock lock(m_mutex);
        if (m_queued.empty() || (!drain && m_queued.size() < kBatchSize)) {
            m_writing = false;
            m_writingEnded.notify_all();
            return;
        }
        batch.swap(m_queued);
    }
}
