#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

// Writes small synthetic DNG files for the raw-image tests: a 16-bit CFA raw image (RGGB),
// optional previews, and the metadata the raw-image glue reads (TIFF tags, EXIF, GPS and an XMP
// packet). Any thread; no shared state.
namespace testutils {

struct DNGFixture {
    // The raw CFA image, filled with a flat mid-gray scene.
    QSize rawSize{64, 48};
    // DefaultCropSize of the raw image; empty for none.
    QSize defaultCropSize;
    // Reduced-resolution previews (NewSubfileType 1), stored as uncompressed 8-bit RGB. The
    // first goes into IFD 0 with the raw image as the first sub-IFD; the others follow the raw
    // image as further sub-IFDs, in this order. Without previews the raw image is IFD 0.
    QList<QImage> previews;
    // Store the previews as baseline JPEG (one complete JPEG stream a strip, as DNG converters
    // write them) instead of uncompressed.
    bool jpegPreviews = false;
    // IFD 0 metadata.
    int orientation = 1;
    QString make = QStringLiteral("Quillary");
    QString model = QStringLiteral("Q1");
    QString dateTime;  // "YYYY:MM:DD hh:mm:ss" or empty
    QString artist;
    QString copyright;
    QString software;
    QString originalRawFileName;
    QString profileName;
    // EXIF.
    QList<int> isoSpeedRatings;  // empty: no tag
    double exposureTime = 0;     // 0: no tag
    double fNumber = 0;          // 0: no tag
    QString dateTimeOriginal;
    // GPS (degrees, minutes, seconds); no GPS directory when latitudeRef is empty.
    QString latitudeRef;
    double latitude[3] = {0, 0, 0};
    // XMP.
    QString xmpRating;     // xmp:Rating as written, empty for none
    QString lens;          // aux:Lens
    QStringList keywords;  // xmp:Keywords
};

// Writes `fixture` to `path`; false when libtiff fails.
bool writeDNG(const QString &path, const DNGFixture &fixture);

// A `size` image of `colour` with a `marker`-coloured square of size/8 in its top-left corner,
// so that tests can tell where the image's first pixels ended up.
QImage markedImage(QSize size, QRgb colour, QRgb marker);

}  // namespace testutils
