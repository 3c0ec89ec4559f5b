/*
 * Repacks pixels between packed X, R, G, B bytes, packed R, G, B bytes and the 32-bit words of a
 * QImage. Sizes given as doubles pass through bitmapShape before any pixel is touched, and a
 * refused size ends the call. An image of unknown format goes through createXRGBImage first, since
 * createXRGBBitmapFromImage gives an empty array for formats other than the two 32-bit ones.
 */
#include "imaging/ktimageconvert.h"

#include <cstdint>

#include "imaging/ktimagemath_p.h"

namespace ktimaging {

bool convertXRGBToRGBBitmap(const void *source, void *destination, double width, double height) {
    ktimagemath::BitmapShape shape;
    if (!source || !destination) return false;
    if (!ktimagemath::bitmapShape(false, width, height, &shape)) return false;

    const auto *src = static_cast<const std::uint8_t *>(source);
    auto *dst = static_cast<std::uint8_t *>(destination);
    const std::size_t pixels = shape.pixelCount();
    for (std::size_t i = 0; i < pixels; ++i) {
        // Pixel 2, for example, moves from source bytes 9, 10 and 11 to destination bytes 6, 7 and
        // 8.
        dst[3 * i] = src[4 * i + 1];
        dst[3 * i + 1] = src[4 * i + 2];
        dst[3 * i + 2] = src[4 * i + 3];
    }
    return true;
}

QImage createXRGBImage(const QImage &image) {
    if (image.isNull()) return {};
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)
        return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage createImageFromXRGBBitmap(const QByteArray &bitmap, double width, double height) {
    ktimagemath::BitmapShape shape;
    if (!ktimagemath::bitmapShape(false, width, height, &shape)) return {};
    // A longer array is accepted and its surplus ignored; a shorter one would be read past its
    // end.
    if (std::size_t(bitmap.size()) < shape.length()) return {};
    QImage image(int(shape.width), int(shape.height), QImage::Format_RGB32);
    if (image.isNull()) return {};
    const auto *src = reinterpret_cast<const std::uint8_t *>(bitmap.constData());
    for (std::size_t y = 0; y < shape.height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
        const std::uint8_t *row = src + y * shape.bytesPerRow();
        // qRgb composes each word by value, so byte order does not matter, and sets the top byte
        // to 255.
        for (std::size_t x = 0; x < shape.width; ++x)
            line[x] = qRgb(row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]);
    }
    return image;
}

QByteArray createXRGBBitmapFromImage(const QImage &image) {
    if (image.isNull()) return {};
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        return {};
    // As qsizetype, the width keeps the size product out of int, which 30,000 × 30,000 × 4 would
    // overflow.
    const qsizetype width = image.width();
    QByteArray bitmap(width * image.height() * 4, Qt::Uninitialized);
    auto *out = reinterpret_cast<std::uint8_t *>(bitmap.data());
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (qsizetype x = 0; x < width; ++x) {
            *out++ = std::uint8_t(qAlpha(line[x]));
            *out++ = std::uint8_t(qRed(line[x]));
            *out++ = std::uint8_t(qGreen(line[x]));
            *out++ = std::uint8_t(qBlue(line[x]));
        }
    }
    return bitmap;
}

}  // namespace ktimaging
