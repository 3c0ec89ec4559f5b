/*
 * Collects facts about an image without decoding its pixels, by two routes that fill the same
 * struct: a walk over JPEG segments that ends at the frame header, and a QImageReader query for
 * whatever Qt's plugins read. A separate parser takes the colour space and description out of ICC
 * profile bytes. Results start out empty and are filled as facts are found, so a failure shows as
 * an unset field rather than as an error.
 */
#include "imaging/ktimageheader_p.h"

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "foundation/ktregularfile.h"
#include "imaging/ktfilehead_p.h"
#include "imaging/ktimageproperties.h"
#include "imaging/ktjpegsegments_p.h"

namespace ktimaging {

namespace {

quint32 bigEndian16(const uchar *bytes) { return quint32(bytes[0]) << 8 | bytes[1]; }

// Each byte is widened before its shift: a plain uchar promotes to int, where a top byte of 0x80
// or more shifted by 24 would reach the sign bit.
quint32 bigEndian32(const uchar *bytes) {
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
}

bool isStartOfFrame(uchar marker) {
    // SOF0-SOF15 except DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Judges by the count alone: 3 is reported as RGB even when the samples are stored as YCbCr, and
// an unlisted count such as 2 gives an empty text.
QString colorModelOfComponents(int components) {
    switch (components) {
        case 1:
            return kKTImagePropertyColorModelGray;
        case 3:
            return kKTImagePropertyColorModelRGB;
        case 4:
            return kKTImagePropertyColorModelCMYK;
        default:
            return {};
    }
}

void readJFIFDensity(const QByteArray &segment, KTImageHeader &header) {
    // "JFIF\0", version (2), units (1), X density (2), Y density (2).
    if (segment.size() < 12 || !segment.startsWith(QByteArrayLiteral("JFIF\0"))) return;
    const auto *bytes = reinterpret_cast<const uchar *>(segment.constData());
    const uchar units = bytes[7];
    const double x = bigEndian16(bytes + 8);
    const double y = bigEndian16(bytes + 10);
    if (x <= 0 || y <= 0) return;
    // Units 1 means dots per inch and 2 dots per centimetre, so 118 becomes 118 × 2.54 = 299.72.
    // With other units the two numbers give only an aspect ratio, and the density stays invalid.
    if (units == 1)
        header.dotsPerInch = QSizeF(x, y);
    else if (units == 2)
        header.dotsPerInch = QSizeF(x * 2.54, y * 2.54);
}

}  // namespace

KTImageHeader readJPEGImageHeader(const QString &path) {
    KTImageHeader header;
    qint64 size = 0;
    const int descriptor = ktfoundation::openRegularFile(path, &size);
    if (descriptor < 0) return header;
    KTFileHead head(descriptor, size);
    walkJPEGSegments(head, [&header, &head](const JPEGSegment &segment) {
        // fromRawData copies nothing: the payload points into the head's buffer, so it must not be
        // kept after this callback returns.
        const QByteArray payload = QByteArray::fromRawData(
            head.bytes().constData() + segment.payloadOffset, qsizetype(segment.payloadLength));
        if (isStartOfFrame(segment.marker)) {
            // The six bytes are precision (1), height (2), width (2) and component count (1).
            // Height comes first: 01 E0 02 80 means 640 wide and 480 high.
            if (payload.size() < 6) return JPEGWalkStep::Stop;
            const auto *bytes = reinterpret_cast<const uchar *>(payload.constData());
            header.depth = bytes[0];
            const int height = int(bigEndian16(bytes + 1));
            const int width = int(bigEndian16(bytes + 3));
            header.colorModel = colorModelOfComponents(bytes[5]);
            // A zero side leaves the size invalid although depth and colour model are already set,
            // so pixelSize is the field that tells success.
            if (width > 0 && height > 0) header.pixelSize = QSize(width, height);
            return JPEGWalkStep::Stop;
        }
        if (segment.marker == 0xE0) readJFIFDensity(payload, header);
        // A scan before any frame header: there is no size to find.
        if (segment.marker == kJPEGStartOfScan) return JPEGWalkStep::Stop;
        return JPEGWalkStep::Next;
    });
    ::close(descriptor);
    return header;
}

KTImageHeader readImageHeader(const QString &path) {
    KTImageHeader header;
    QFile file;
    if (!ktfoundation::openRegularFile(path, file)) return header;
    // The extension stays the first guess at the format, as when the reader opens by path.
    QImageReader reader(&file, QFileInfo(path).suffix().toLatin1());
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return header;
    header.pixelSize = size;
    const QImage::Format format = reader.imageFormat();
    switch (format) {
        // The size is known but the pixel format is not: depth stays 0 and the colour model empty.
        case QImage::Format_Invalid:
            break;
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
            header.depth = 1;
            header.colorModel = kKTImagePropertyColorModelGray;
            break;
        case QImage::Format_Grayscale8:
        case QImage::Format_Alpha8:
            header.depth = 8;
            header.colorModel = kKTImagePropertyColorModelGray;
            break;
        case QImage::Format_Grayscale16:
            header.depth = 16;
            header.colorModel = kKTImagePropertyColorModelGray;
            break;
        default: {
            const QPixelFormat pixelFormat = QImage::toPixelFormat(format);
            header.colorModel = kKTImagePropertyColorModelRGB;
            header.hasAlpha = pixelFormat.alphaUsage() == QPixelFormat::UsesAlpha;
            const int channels = pixelFormat.channelCount();
            // The red channel stands for all of them: 8 for RGB32, 16 for RGBA64.
            header.depth = channels > 0 ? int(pixelFormat.redSize()) : 0;
            if (format == QImage::Format_Indexed8) header.depth = 8;
            break;
        }
    }
    return header;
}

KTColorProfileInfo parseColorProfile(const QByteArray &profile) {
    KTColorProfileInfo info;
    const qint64 size = profile.size();
    // 132 bytes are the 128-byte profile header and the four-byte tag count after it.
    if (size < 132) return info;
    const auto *bytes = reinterpret_cast<const uchar *>(profile.constData());

    // Read before the tag table, so the early returns below lose the description but keep the
    // colour model.
    const QByteArray space = profile.mid(16, 4);
    if (space == "RGB ")
        info.colorModel = kKTImagePropertyColorModelRGB;
    else if (space == "GRAY")
        info.colorModel = kKTImagePropertyColorModelGray;
    else if (space == "CMYK")
        info.colorModel = kKTImagePropertyColorModelCMYK;
    else if (space == "Lab ")
        info.colorModel = kKTImagePropertyColorModelLab;

    const qint64 tagCount = bigEndian32(bytes + 128);
    // The count comes from the data and may be huge; the loop ends at the first 12-byte entry that
    // runs past the profile.
    for (qint64 i = 0; i < tagCount; ++i) {
        const qint64 entry = 132 + i * 12;
        if (entry + 12 > size) return info;
        if (profile.mid(entry, 4) != "desc") continue;
        const qint64 offset = bigEndian32(bytes + entry + 4);
        const qint64 length = bigEndian32(bytes + entry + 8);
        // Both are 32-bit values held in 64 bits, so the sum cannot wrap. The minimum of 12 covers
        // the read at tag + 8.
        if (offset < 0 || length < 12 || offset + length > size) return info;
        const uchar *tag = bytes + offset;
        const QByteArray type = profile.mid(offset, 4);
        if (type == "desc") {
            // textDescriptionType: an ASCII count (with its NUL), then the text.
            const qint64 count = bigEndian32(tag + 8);
            if (count <= 0 || 12 + count > length) return info;
            QByteArray text = profile.mid(offset + 12, count);
            const qsizetype nul = text.indexOf('\0');
            if (nul >= 0) text.truncate(nul);
            info.description = QString::fromLatin1(text).trimmed();
        } else if (type == "mluc") {
            // multiLocalizedUnicodeType: records of language, country, length and offset of
            // big-endian UTF-16 texts. Take American English, else the first record.
            if (length < 16) return info;
            const qint64 records = bigEndian32(tag + 8);
            const qint64 recordSize = bigEndian32(tag + 12);
            // A record needs 12 bytes for its fields. A size of 0 would also make the loop below
            // revisit one record as often as the count claims.
            if (recordSize < 12) return info;
            qint64 chosen = -1;
            for (qint64 r = 0; r < records; ++r) {
                const qint64 record = 16 + r * recordSize;
                if (record + 12 > length) break;
                if (chosen < 0) chosen = record;
                if (profile.mid(offset + record, 4) == "enUS") {
                    chosen = record;
                    break;
                }
            }
            if (chosen < 0) return info;
            const qint64 textLength = bigEndian32(tag + chosen + 4);
            const qint64 textOffset = bigEndian32(tag + chosen + 8);
            // The text offset counts from the start of the tag, not of the profile. With an odd
            // length the last two-byte read would pass the end of the text.
            if (textOffset + textLength > length || textLength % 2 != 0) return info;
            QString text;
            text.reserve(textLength / 2);
            for (qint64 c = 0; c < textLength; c += 2)
                text.append(QChar(char16_t(bigEndian16(tag + textOffset + c))));
            const qsizetype nul = text.indexOf(QChar(0));
            if (nul >= 0) text.truncate(nul);
            info.description = text.trimmed();
        }
        // The first 'desc' entry decides, even when its type is neither of the two above.
        return info;
    }
    return info;
}

}  // namespace ktimaging
