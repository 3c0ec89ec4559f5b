#pragma once

// Internals of image loading shared by the decoder files of src/imaging. Every function here
// is re-entrant (any thread), never throws, and reports a failure as a null result plus a short
// reason in `*failure` (when given) that the caller writes to the log once.

#include <optional>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "imaging/ktimagesource.h"

namespace ktimaging {

// Images larger than this are refused before anything is allocated for their pixels.
inline constexpr qint64 kMaxPixelSide = 100'000;
inline constexpr qint64 kMaxPixelCount = 500'000'000;
// Encoded files read into memory (JPEG) are refused above this size.
inline constexpr qint64 kMaxEncodedBytes = qint64(1) << 30;

// The limits are inline so that the modules of ktmoduleloader_p.h, which link nothing of ours,
// apply the same ones.

// True when an image of width × height pixels is within the limits above (and not empty).
inline bool isAcceptablePixelSize(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width <= kMaxPixelSide && height <= kMaxPixelSide &&
           width * height <= kMaxPixelCount;
}
// The log text for a refused size.
inline QString tooLargeReason(qint64 width, qint64 height) {
    return QStringLiteral("image of %1 × %2 pixels is too large").arg(width).arg(height);
}

// A header's pixel size is a claim: a file of a few hundred bytes can claim 22,000 pixels a side.
// A decoder spends up to kDecodeBudgetBytes on any file, and more only on a file large enough to
// hold that many pixels: kMaxDecodedBytesPerFileByte is beyond what any real picture's compression
// reaches (deflate at its best, flat Huffman-coded JPEG scans, a flat HEVC frame), so pictures
// that honestly need the memory still decode, while a header that lies is refused before
// anything is allocated for it.
inline constexpr qint64 kDecodeBudgetBytes = qint64(64) << 20;
inline constexpr qint64 kMaxDecodedBytesPerFileByte = 4096;
// True when a decoder may allocate `workingBytes` (pixels, coefficients, the output) for a file
// of `fileBytes`.
inline bool isWithinDecodeBudget(qint64 workingBytes, qint64 fileBytes) {
    if (workingBytes <= kDecodeBudgetBytes) return true;
    // Divided rather than multiplied: a file size times the factor could overflow.
    return fileBytes > 0 && (workingBytes - 1) / kMaxDecodedBytesPerFileByte < fileBytes;
}
// The log text for a refused claim.
inline QString beyondBudgetReason(qint64 width, qint64 height, qint64 fileBytes) {
    return QStringLiteral("%1 bytes cannot hold an image of %2 × %3 pixels")
        .arg(fileBytes)
        .arg(width)
        .arg(height);
}

// Whether a library that opens files by path may be given `source`: bytes in memory, or a path
// that still names a regular file (it may have been swapped for a FIFO since the source was
// made). Sets `*failure` when not. Asked before a decoder's module is loaded, so that what the
// library would never read loads nothing.
bool isReadableByPath(const KTImageSource &source, QString *failure);
// The bytes a library reads when `source` has no file; empty for a file.
QByteArray inMemoryBytes(const KTImageSource &source);

// The image turned upright for an EXIF orientation (1…8; other values leave it as it is).
QImage orientedImage(const QImage &image, int orientation);
// True when the orientation swaps width and height (5…8).
bool orientationSwapsAxes(int orientation);
// The image resampled to width × height (aspect ratio not kept): when shrinking, each result
// pixel is the mean of the source area it covers, whatever the image's format. Grey images come
// out as Format_Grayscale8, images with alpha as Format_ARGB32_Premultiplied, others as
// Format_RGB32.
QImage smoothlyScaled(const QImage &image, int width, int height);
// The image smoothly scaled (smoothlyScaled) so that its longer side is at most `maxPixelSize`,
// aspect ratio kept; the image itself when it already fits or when `maxPixelSize` is 0.
QImage scaledToFit(const QImage &image, quint32 maxPixelSize);
// A copy in Format_RGB32 (or Format_Grayscale8 for gray input), with any transparency
// composited onto black, for encoders and bitmaps that have no alpha.
QImage opaqueImage(const QImage &image);

// The content kind a buffer's first bytes announce, or Unknown.
KTImageSourceKind sniffKind(const QByteArray &head);

// The result of reading a source's header.
struct Probe {
    KTImageSourceStatus status = KTImageSourceStatus::InvalidData;
    int count = 0;
    QSize pixelSize;
    QString failure;
};

// JPEG (ktjpegdecoder.cpp, TurboJPEG).
Probe probeJPEG(const QByteArray &data);
// Decodes with the smallest DCT scaling factor whose result still covers `maxPixelSize` on the
// longer side (full size for 0). The result is neither resampled nor oriented.
QImage decodeJPEG(const QByteArray &data, quint32 maxPixelSize, QString *failure);
// Encodes at `quality` (1…100) with 4:2:0 chroma subsampling (gray images stay gray).
QByteArray encodeJPEG(const QImage &image, int quality, QString *failure);

// Camera raw (ktrawdecoder.cpp, LibRaw).
Probe probeRaw(const KTImageSource &source);
// An image as stored in a file, with the EXIF orientation it still needs.
struct StoredImage {
    QImage image;
    int orientation = 1;
};
// The preview LibRaw finds in the file, scaled while decoding where the format allows;
// no image when there is none.
StoredImage decodeRawPreview(const KTImageSource &source, quint32 maxPixelSize, QString *failure);
// Renders the raw data (at half size when that still covers `maxPixelSize`); upright unless
// `applyTransform` is false.
QImage renderRaw(const KTImageSource &source, quint32 maxPixelSize, bool applyTransform,
                 QString *failure);

// HEIF, HEIC and AVIF (ktheifdecoder.cpp, libheif through the HEIF module). libheif applies the
// file's rotation and mirroring itself; thumbnails always come out upright.
Probe probeHEIF(const KTImageSource &source);
QImage decodeHEIFThumbnail(const KTImageSource &source, QString *failure);
QImage decodeHEIF(const KTImageSource &source, bool applyTransform, QString *failure);

// PDF, first page (ktpdfdecoder.cpp, poppler through the PDF module).
Probe probePDF(const KTImageSource &source);
// The first page rendered so that its longer side is `maxPixelSize` (72 dpi for 0).
QImage renderPDF(const KTImageSource &source, quint32 maxPixelSize, QString *failure);

// Qt's image plugins (ktqtdecoder.cpp).
Probe probeQt(const KTImageSource &source);
// Decodes the first image, scaled while reading to at most `maxPixelSize` (0 = full size),
// turned upright when `applyTransform` is set.
QImage decodeWithQt(const KTImageSource &source, quint32 maxPixelSize, bool applyTransform,
                    QString *failure);

}  // namespace ktimaging
