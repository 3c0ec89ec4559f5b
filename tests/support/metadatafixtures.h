#pragma once

#include <utility>

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

// Writers of small image files with chosen metadata, for tests and benchmarks. They depend only
// on Qt Gui and exiv2 (no test framework), so a benchmark can compile them in.
namespace metadatafixtures {

// Metadata as exiv2 keys and texts in exiv2's own value syntax, e.g.
// {"Exif.Photo.ExposureTime", "1/250"}, {"Exif.GPSInfo.GPSLatitude", "48/1 51/1 3024/100"},
// {"Iptc.Application2.Keywords", "beach"} (repeat the key for more keywords),
// {"Xmp.xmp.Rating", "4"}, {"Xmp.dc.subject", "sea"} (each entry adds to the bag).
using Entries = QList<std::pair<QString, QString>>;

struct FixtureImage {
    QSize size{64, 48};
    Entries exif;
    Entries iptc;
    Entries xmp;
    QByteArray iccProfile;  // Embedded when not empty.
    bool grayscale = false;
};

// Writes a JPEG of `fixture.size` (a flat colour) with the metadata. Returns false on any failure.
bool writeJPEG(const QString &path, const FixtureImage &fixture);

// Writes a HEIC (HEVC in HEIF) of `fixture.size` with the Exif, XMP and ICC profile of `fixture`
// (HEIF has no IPTC block). Returns false when libheif has no HEVC encoder or on any failure.
bool writeHEIC(const QString &path, const FixtureImage &fixture);

// Metadata as a camera writes it: make, model, dates, exposure, lens, ISO, flash, GPS,
// orientation 6, keywords and a rating. The values are the ones the tests expect.
FixtureImage cameraImage();

// A PNG without any metadata.
bool writePNG(const QString &path, const QSize &size);

// A minimal ICC profile (version 2, 'desc' tag) naming itself `description`, colour space RGB.
QByteArray iccProfileV2(const QString &description);
// The same with a version 4 'mluc' description.
QByteArray iccProfileV4(const QString &description);

}  // namespace metadatafixtures
