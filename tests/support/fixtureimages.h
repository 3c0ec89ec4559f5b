#pragma once

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>

// Fixture pictures for tests that decode images: generated here, so no binary files are kept.
//
// The pictures are "quadrant images": four flat colours, one per quadrant, so that a test can
// tell from the decoded pixels whether a rotation or flip was applied correctly, and whether a
// thumbnail came from the stored thumbnail (its own palette) or from the main image.
namespace fixtureimages {

struct Palette {
    QColor topLeft;
    QColor topRight;
    QColor bottomLeft;
    QColor bottomRight;
};

// Red, green, blue, white.
Palette mainPalette();
// Cyan, magenta, yellow, black: for stored thumbnails and previews.
Palette thumbnailPalette();

// An upright quadrant image of width × height.
QImage quadrantImage(int width, int height, const Palette &palette = mainPalette());
// The pixels a file must store so that applying EXIF `orientation` shows `upright`.
QImage storedForOrientation(const QImage &upright, int orientation);
// True when the centre of each quadrant of `image` has the palette's colour, each channel
// within `tolerance`. Explains a mismatch on stderr.
bool hasQuadrants(const QImage &image, const Palette &palette, int tolerance = 48);

// `image` encoded by Qt's JPEG writer (independent of the code under test).
QByteArray jpegData(const QImage &image, int quality = 90);

struct ExifOptions {
    int orientation = 0;  // 0: no orientation tag
    QImage thumbnail{};   // stored as the EXIF thumbnail (JPEG) when not null
    QString make = QStringLiteral("Dupehound");
    QString model{};               // no model tag when empty
    QDateTime captured{};          // the three date tags when valid
    bool pixelDimensions = false;  // PixelXDimension and PixelYDimension of the image
    int quality = 90;
    int thumbnailQuality = 90;
};
// A JPEG of `image` (pixels as stored) carrying the EXIF data asked for, written with exiv2.
QByteArray jpegWithExif(const QImage &image, const ExifOptions &exif);
// A copy of `jpeg` whose frame header claims width × height pixels.
QByteArray withClaimedJPEGSize(const QByteArray &jpeg, quint16 width, quint16 height);

// A small DNG: an 8-bit RGB preview of `preview` in the first IFD (skipped when null) and a
// 16-bit CFA raw image of rawWidth × rawHeight in a sub-IFD, with the EXIF orientation given.
QByteArray dngData(const QImage &preview, int rawWidth, int rawHeight, int orientation = 1);

// Whether libheif can encode HEVC here.
bool canWriteHEIC();
// A HEIC of `stored` with the orientation given and, when thumbnailSize > 0, a stored
// thumbnail whose longer side is thumbnailSize. Empty on failure.
QByteArray heicData(const QImage &stored, int orientation, int thumbnailSize);

}  // namespace fixtureimages
