#pragma once

#include <QByteArray>
#include <QSize>
#include <QSizeF>
#include <QString>

// Internals of the image-properties reader: what an image's header says without decoding it,
// and what its ICC colour profile says. All functions are re-entrant: any thread.

namespace ktimaging {

struct KTImageHeader {
    QSize pixelSize;     // Invalid when the header cannot be read.
    QSizeF dotsPerInch;  // Invalid when the header has no absolute density.
    int depth = 0;       // Bits per component; 0 when unknown.
    bool hasAlpha = false;
    QString colorModel;  // One of the kKTImagePropertyColorModel texts, or empty.
};

// Walks the JPEG markers up to the first frame header: size, components, precision and the JFIF
// density. Reads only the headers; a file that ends or breaks before the frame header gives an
// invalid size.
KTImageHeader readJPEGImageHeader(const QString &path);

// Any format Qt's image plugins read, from the plugin's header parse.
KTImageHeader readImageHeader(const QString &path);

struct KTColorProfileInfo {
    QString description;  // The profile's 'desc' text; empty when absent or malformed.
    QString colorModel;   // From the profile's data colour space; empty when not one we name.
};

// Parses an ICC profile (version 2 'desc' or version 4 'mluc' description). Bounds-checked:
// malformed or truncated data gives empty fields.
KTColorProfileInfo parseColorProfile(const QByteArray &profile);

}  // namespace ktimaging
