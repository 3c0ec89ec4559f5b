// Orientation, scaling and content sniffing shared by the decoders.
#include <cstring>
#include <string_view>

#include <QPainter>
#include <QTransform>

#include "foundation/ktregularfile.h"
#include "imaging/ktimagedecoders_p.h"

namespace ktimaging {

bool isReadableByPath(const KTImageSource &source, QString *failure) {
    if (source.isInMemory() || ktfoundation::isRegularFile(source.path())) return true;
    if (failure) *failure = QStringLiteral("not a regular file");
    return false;
}

QByteArray inMemoryBytes(const KTImageSource &source) {
    return source.isInMemory() ? source.data() : QByteArray();
}

bool orientationSwapsAxes(int orientation) { return orientation >= 5 && orientation <= 8; }

QImage orientedImage(const QImage &image, int orientation) {
    if (image.isNull()) return image;
    switch (orientation) {
        case 2:
            return image.mirrored(true, false);
        case 3:
            return image.mirrored(true, true);
        case 4:
            return image.mirrored(false, true);
        case 5:
            return image.transformed(QTransform().rotate(90)).mirrored(true, false);
        case 6:
            return image.transformed(QTransform().rotate(90));
        case 7:
            return image.transformed(QTransform().rotate(90)).mirrored(false, true);
        case 8:
            return image.transformed(QTransform().rotate(270));
        default:
            return image;
    }
}

QImage smoothlyScaled(const QImage &image, int width, int height) {
    if (image.isNull()) return image;
    // Qt averages the covered area only for 32-bit (and 64-bit) formats. Others it scales by
    // painting, which when shrinking by less than half interpolates between a few source pixels
    // and skips the rest: fine texture then aliases, and a grey or palette copy of a photo would
    // get other pixels than the photo itself.
    const QImage::Format format = image.format();
    const bool grey = format == QImage::Format_Grayscale8 || format == QImage::Format_Grayscale16 ||
                      ((format == QImage::Format_Indexed8 || format == QImage::Format_Mono ||
                        format == QImage::Format_MonoLSB) &&
                       image.isGrayscale());
    const QImage::Format wide =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const QImage input = format == wide ? image : image.convertToFormat(wide);
    const QImage scaled =
        input.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!grey || scaled.isNull()) return scaled;
    // Back to grey by taking one of the equal channels, so no level changes on the way.
    QImage result(scaled.size(), QImage::Format_Grayscale8);
    if (result.isNull()) return result;
    for (int y = 0; y < scaled.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(scaled.constScanLine(y));
        uchar *out = result.scanLine(y);
        for (int x = 0; x < scaled.width(); ++x) out[x] = uchar(qGreen(in[x]));
    }
    return result;
}

QImage scaledToFit(const QImage &image, quint32 maxPixelSize) {
    if (image.isNull() || maxPixelSize == 0) return image;
    const int longer = std::max(image.width(), image.height());
    if (quint32(longer) <= maxPixelSize) return image;
    const double scale = double(maxPixelSize) / longer;
    const int width = std::max(1, int(std::lround(image.width() * scale)));
    const int height = std::max(1, int(std::lround(image.height() * scale)));
    return smoothlyScaled(image, width, height);
}

QImage opaqueImage(const QImage &image) {
    if (image.isNull()) return image;
    if (image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_RGB32)
        return image;
    if (image.isGrayscale() && !image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_Grayscale8);
    if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB32);
    QImage result(image.size(), QImage::Format_RGB32);
    if (result.isNull()) return result;
    result.fill(Qt::black);
    QPainter painter(&result);
    painter.drawImage(0, 0, image);
    return result;
}

KTImageSourceKind sniffKind(const QByteArray &head) {
    using namespace std::string_view_literals;
    const auto *bytes = reinterpret_cast<const unsigned char *>(head.constData());
    const qsizetype size = head.size();
    // String views, not C strings: several signatures contain zero bytes.
    auto startsWith = [&](qsizetype offset, std::string_view magic) {
        return size >= offset + qsizetype(magic.size()) &&
               std::memcmp(bytes + offset, magic.data(), magic.size()) == 0;
    };

    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return KTImageSourceKind::JPEG;
    if (startsWith(0, "%PDF-")) return KTImageSourceKind::PDF;
    // ISO base media files: HEIF brands go to libheif, Canon CR3 to LibRaw; other brands
    // (movies) are no image.
    if (startsWith(4, "ftyp")) {
        static constexpr std::string_view heifBrands[] = {"heic", "heix", "heim", "heis", "hevc",
                                                          "hevx", "mif1", "msf1", "avif", "avis"};
        for (std::string_view brand : heifBrands)
            if (startsWith(8, brand)) return KTImageSourceKind::HEIF;
        if (startsWith(8, "crx ")) return KTImageSourceKind::Raw;
        return KTImageSourceKind::Unknown;
    }
    // Raw formats with a signature of their own.
    if (startsWith(0, "FUJIFILMCCD-RAW") || startsWith(0, "IIRO") || startsWith(0, "IIRS") ||
        startsWith(0, "MMOR") || startsWith(0, "IIU\0"sv) || startsWith(6, "HEAPCCDR") ||
        startsWith(0, "\0MRM"sv) || startsWith(0, "FOVb"))
        return KTImageSourceKind::Raw;
    if (size >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 0x2A && bytes[3] == 0) ||
                      (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 0x2A) ||
                      (bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 0x2B && bytes[3] == 0) ||
                      (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 0x2B)))
        return KTImageSourceKind::Qt;  // TIFF; the source decides whether it is a camera raw
    if (startsWith(0, "\x89PNG\r\n\x1a\n") || startsWith(0, "GIF87a") || startsWith(0, "GIF89a") ||
        startsWith(0, "BM") || (startsWith(0, "RIFF") && startsWith(8, "WEBP")) ||
        startsWith(0, "icns") ||
        (size >= 4 && bytes[0] == 0 && bytes[1] == 0 && (bytes[2] == 1 || bytes[2] == 2) &&
         bytes[3] == 0))
        return KTImageSourceKind::Qt;
    return KTImageSourceKind::Unknown;
}

}  // namespace ktimaging
