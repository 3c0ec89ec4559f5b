#pragma once

// Image loading and thumbnails: the free functions through which we identify image
// and movie types, decodes images, makes thumbnails of a bounded size, draws images into plain
// 8-bit bitmaps for hashing and writes JPEG thumbnails to the cache.
//
// Decoders: JPEG through TurboJPEG (scaled while decoding), embedded thumbnails and raw
// previews through exiv2, other camera raw files through LibRaw, HEIC/HEIF/AVIF through
// libheif, PDF (first page) through poppler, everything else through Qt's image plugins.
// The EXIF orientation is applied to every result unless the options say otherwise.
//
// Failures never throw: a missing, damaged or hostile file gives a null QImage (or false) and,
// where the function says so, one line in the log (category kt.imaging). Images larger than
// 100,000 pixels a side or 500 megapixels are refused before their pixels are allocated, and so
// is any header that claims more than its file can hold: a decoder spends up to 64 MB beyond
// the requested output on any file, and more only on a file whose size can back the claim. A
// JPEG scan that ends early stops decoding where its data ends; a PDF page asked for at its own
// size is rendered smaller where 72 dpi would pass that budget.
//
// Thread safety: every function is re-entrant and may be called from any thread; the type sets
// are built once under a one-time guard and only read afterwards.

#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUrl>

#include "foundation/ktuttype.h"
#include "imaging/ktmedia.h"

class KTError;
class KTImageSource;

// How to decode an image.
struct KTImageDecodingOptions {
    // The longer side of the result is at most this many pixels; the decoder scales while
    // decoding where it can (JPEG: DCT scaling, raw: half-size rendering). 0 decodes at the
    // stored size.
    quint32 thumbnailMaxPixelSize = 0;
    // Turn the result upright as the file's orientation says (costs one copy of the pixels
    // when the image is not stored upright).
    bool createThumbnailWithTransform = true;
};

namespace ktimaging {

// Type tests on type identifiers (exact membership of the identifier string).
//
// Every type one of our decoders reads, plus "com.adobe.pdf".
bool isSupportedImageType(const QString &typeIdentifier);
// The readable types that conform to "public.camera-raw-image" (DNG among them).
bool isRawImageType(const QString &typeIdentifier);
// The JPEG and JPEG 2000 types and "com.apple.rjpeg".
bool isJPEGImageType(const QString &typeIdentifier);
// The movie types we handle (QuickTime, MPEG-4, M4V, AVI, AVCHD, 3GPP, Matroska, MPEG).
bool isSupportedMovieType(const QString &typeIdentifier);
// Image for a supported image type, else Movie for a supported movie type, else NotDetermined
// (also for "").
KTMediaType mediaTypeOfTypeIdentifier(const QString &typeIdentifier);

// The same tests on a registered type (the registry itself knows nothing of decoders).
inline bool isImageType(const KTUTType &type) {
    return isSupportedImageType(type.typeIdentifier());
}
inline bool isRAWImageType(const KTUTType &type) { return isRawImageType(type.typeIdentifier()); }
inline bool isMovieType(const KTUTType &type) {
    return isSupportedMovieType(type.typeIdentifier());
}

// The sets behind the tests above.
const QSet<QString> &supportedImageTypeIdentifiers();
const QSet<QString> &rawImageTypeIdentifiers();
const QSet<QString> &jpegImageTypeIdentifiers();
const QSet<QString> &supportedMovieTypeIdentifiers();

// Decodes the first image of the file at the file URL `url`. Null when the URL names no local
// file (logged), the file
// cannot be opened (not logged), its content is unknown or damaged, or it holds no image
// (logged).
QImage createImageFromURL(const QUrl &url, const KTImageDecodingOptions &options = {});
// The same for an encoded image in memory. Null for null data (logged).
QImage createImageFromData(const QByteArray &data, const KTImageDecodingOptions &options = {});
// A JPEG in memory at its stored size and as stored, not turned upright: the image
// createImageFromData gives for it with the options {0, false}, without the general source's
// probing, which costs about a third of decoding a thumbnail-sized JPEG. Other data goes through
// createImageFromData.
QImage createImageFromJPEGData(const QByteArray &data);

// A copy of the image's bytes (rows as QImage stores them, bytesPerLine() apart); empty for a
// null image.
QByteArray copyImagePixelData(const QImage &image);

// The image drawn scaled (aspect ratio not kept) into a plain 8-bit bitmap of
// trunc(width) × trunc(height) pixels, rows packed without padding: gray, 1 byte a pixel (colour
// pixels as their luma, 0.299 R + 0.587 G + 0.114 B of the stored values); colour, 4 bytes a
// pixel in the order X, R, G, B (X is 0xFF and carries no information). When shrinking, each
// bitmap pixel is the mean of the image area it covers. Transparency is composited onto black.
// Empty for a null image or a size that is empty or over the pixel limits.
QByteArray createImageBitmapData(const QImage &image, bool grayscale, double width, double height);

// A thumbnail of the file at the file URL `url` whose longer side is at most `maxPixelSize`,
// upright. DNG files ("com.adobe.raw-image") go to createRawThumbnailImage (imaging/ktrawimage.h)
// and to nothing else. Other files try their stored thumbnail first when `preferEmbedded` is set or
// when they are camera raw files (accepted by the rule of isAcceptableEmbeddedThumbnail against
// `imageWidth` × `imageHeight`, the upright image size), else render one from the full image.
// Null when the URL names no local file, the file has no type, or nothing can be decoded (one log
// line).
QImage createThumbnailForURL(const QUrl &url, quint32 maxPixelSize, bool preferEmbedded,
                             double imageWidth, double imageHeight);

// The thumbnail stored in the source (EXIF thumbnail, raw preview, HEIF thumbnail), scaled to
// at most `maxPixelSize` and upright, when one is acceptable (see
// isAcceptableEmbeddedThumbnail); null otherwise. Logs a null source or a source that could
// not be read. `path` is used for messages only.
QImage createEmbeddedThumbnailFromSource(const QString &path, const KTImageSource *source,
                                         quint32 maxPixelSize, double imageWidth,
                                         double imageHeight);
// A rendering of the source's full image, upright, whose longer side is at most `maxPixelSize`
// (0: the stored size). Logs the same failures as above and a decoder failure.
QImage createThumbnailFromSource(const QString &path, const KTImageSource *source,
                                 quint32 maxPixelSize);

// The acceptance rule for a stored thumbnail of `thumbnailSize` (already scaled to at most
// `maxPixelSize` and upright) for an image of `imageWidth` × `imageHeight`:
// - accepted when `maxPixelSize` is 0 or the image size is not positive;
// - when both sides are below `maxPixelSize`, accepted only if the image itself is no larger
//   than `maxPixelSize` (a thumbnail smaller than asked is refused when the image can give more);
// - otherwise accepted when its aspect ratio matches the image's within 1%
//   (|a − t| / (a + t) ≤ 0.01), so a thumbnail cropped or padded to another shape is refused.
bool isAcceptableEmbeddedThumbnail(const QSize &thumbnailSize, quint32 maxPixelSize,
                                   double imageWidth, double imageHeight);

// Encodes the image as JPEG (TurboJPEG, quality 75, 4:2:0) and writes it to `path` atomically
// (a temporary file in the same folder, renamed over the path; no sync per file), creating the
// folder chain first; a symbolic link at `path` is replaced, never followed (the path is a cache
// file's, and a link there may point at anything). False for a null image or empty path (no
// error), or when encoding, creating the folders or writing fails (error in `*error` when
// given). Whenever the encoding succeeded, the JPEG bytes are handed out through `outData` (when
// given), even when writing failed. A non-empty `comment` (at most 65,533 bytes) is stored as a
// COM segment right after the start-of-image marker.
// The bytes writeJPEGImageToPath writes for `image` and `comment`, without writing them: empty
// for a null image, or when encoding fails (error in `*error` when given).
QByteArray createJPEGDataFromImage(const QImage &image, const QByteArray &comment = QByteArray(),
                                   KTError *error = nullptr);

[[nodiscard]] bool writeJPEGImageToPath(const QImage &image, const QString &path,
                                        QByteArray *outData = nullptr, KTError *error = nullptr,
                                        const QByteArray &comment = QByteArray());

}  // namespace ktimaging
