#include "imaging/ktthumbnailcachewriter.h"

#include "imaging/ktatomicfile_p.h"
#include "platform/kterror.h"
#include "platform/ktlogging.h"

KTThumbnailCacheWriter::KTThumbnailCacheWriter()
    : m_queue(QStringLiteral("Thumbnail cache writer")) {}

KTThumbnailCacheWriter::~KTThumbnailCacheWriter() { waitUntilDone(); }

void KTThumbnailCacheWriter::write(const QString &cachePath, const QByteArray &bytes,
                                   const timespec &madeAt) {
    m_queue.async([cachePath, bytes, madeAt] {
        KTError error;
        if (!ktimaging::writeDataAtomicallyToPath(bytes, cachePath, &error, &madeAt))
            qCWarning(lcImaging).noquote()
                << QStringLiteral("Couldn't cache thumbnail because of an error: %1")
                       .arg(error.localizedDescription());
    });
}

void KTThumbnailCacheWriter::waitUntilDone() { m_queue.waitUntilEmpty(); }
