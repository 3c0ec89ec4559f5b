#pragma once

#include <optional>

#include <QByteArray>
#include <QSize>
#include <QString>

// Internals of the image-properties reader: the metadata blocks of a HEIF file (HEIC, AVIF),
// read with libheif in the HEIF module (ktheifmodule_p.h). exiv2 0.27 finds neither the Exif
// block nor the right size in such files as libheif writes them, so its parsers are fed these
// blocks instead.
struct KTHEIFMetadata {
    QSize pixelSize;  // Of the primary image, as libheif reports it.
    int depth = 0;    // Bits per luma sample; 0 when unknown.
    bool hasAlpha = false;
    QByteArray exif;        // A TIFF structure ("II*\0" or "MM\0*" first); empty when none.
    QByteArray xmp;         // An XMP packet; empty when none.
    QByteArray iccProfile;  // Empty when none.
};

namespace ktimaging {

// The metadata of the HEIF file at `path`; nothing when libheif cannot read it. Never throws.
// Any thread.
std::optional<KTHEIFMetadata> readHEIFMetadata(const QString &path);

}  // namespace ktimaging
