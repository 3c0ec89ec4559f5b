#pragma once

// Glue for DNG files ("com.adobe.raw-image"): the thumbnail behind createThumbnailForURL and the
// image properties behind the properties reader. Both are re-entrant: any thread; each call
// opens the file on its own and shares nothing.

#include <QImage>
#include <QString>
#include <QVariantMap>

// Options for createRawThumbnailImage.
struct KTRawThumbnailOptions {
    // The longer side of the thumbnail is at most this many pixels; 0 keeps the preview's own
    // size.
    quint32 thumbnailMaxPixelSize = 0;
    // Turn the thumbnail upright as the file's orientation says.
    bool createThumbnailWithTransform = true;
};

namespace ktimaging {

// A thumbnail of the DNG file at `path`: the smallest stored preview that covers the asked
// size, else a rendering of the raw data; scaled to the asked size. Null when the file is not
// a readable DNG (logged).
QImage createRawThumbnailImage(const QString &path, const KTRawThumbnailOptions &options);

// The image-properties dictionary of the DNG file at `path`; an empty map when the glue has
// nothing to say, in which case the caller falls back to the general properties reader.
QVariantMap copyRawImageProperties(const QString &path);

}  // namespace ktimaging
