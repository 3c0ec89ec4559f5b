#pragma once

#include <memory>

#include <QImage>
#include <QSizeF>
#include <QVariantMap>

#include "engine/ktimageserviceprotocol.h"

// The image service, in process: reads a request message, resolves the bookmarks of its
// "readLocations" in order and answers the first thumbnail one of them gives. Images go through
// ktimaging::createThumbnailForURL at the read options' maximum pixel size, upright, preferring
// a stored thumbnail that suits the "imageSize"; movies give a frame near their start. Files
// are only read. The work runs on the shared worker pool; the answer comes back on the GUI
// thread as a QImage.
//
// A request prepared ahead (prepareThumbnailWithOptions) starts on the pool at once, so that the
// pool works on the next thumbnail while the GUI thread takes the previous one: the read that
// follows answers from it, without another trip to the pool.
//
// Threads: readThumbnailWithOptions and prepareThumbnailWithOptions on the GUI thread;
// thumbnailForMessage on any thread.
class KTImageService : public KTImageServiceProtocol {
public:
    void readThumbnailWithOptions(const QVariantMap &message, ThumbnailReply reply) override;
    void prepareThumbnailWithOptions(const QVariantMap &message) override;

    // The work of one request, on the calling thread: the thumbnail, or null when no location
    // gave one (unreadable bookmark, missing or damaged file).
    static QImage thumbnailForMessage(const QVariantMap &message);
    // The thumbnail of the file at `path` as a request reads it (a stored thumbnail that suits
    // `imageSize` preferred; a movie's frame), on the calling thread; null when it gives none.
    static QImage thumbnailOfFile(const QString &path, quint32 maxPixelSize,
                                  const QSizeF &imageSize = QSizeF());

private:
    struct Prepared;
    // The request prepared last; null when there is none or its read has come.
    std::shared_ptr<Prepared> m_prepared;
};
