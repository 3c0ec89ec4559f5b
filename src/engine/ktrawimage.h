#pragma once

#include <QImage>
#include <QString>
#include <QVariantMap>

// The DNG reader: thumbnails and image properties of DNG files, which the general image
// decoders are not trusted with. Previews stored in the file are preferred to rendering the raw
// data; the property dictionary has the shape described in engine/ktimageproperties.h.
// Thread safety: any thread; every call builds its own decoder objects and shares nothing.

// How createRawThumbnailImage makes its thumbnail.
struct KTRawThumbnailOptions {
    // The longest side the thumbnail may have, in pixels; 0 asks for the main image's size.
    quint32 maximumPixelSize = 0;
    // Turn the thumbnail upright for the orientation recorded in the file.
    bool createThumbnailWithTransform = false;
};

// A thumbnail of the DNG at `path` whose longer side is at most the options' maximum: the
// smallest stored preview that reaches the maximum, else the raw data rendered. A null image
// when the file is not a DNG that can be read; the failure is logged in one line. Never throws.
QImage createRawThumbnailImage(const QString &path, const KTRawThumbnailOptions &options);

// The property dictionary of the DNG at `path`, or an empty map when the file is not a DNG that
// can be read. Reads metadata only. Never throws.
QVariantMap copyRawImageProperties(const QString &path);
