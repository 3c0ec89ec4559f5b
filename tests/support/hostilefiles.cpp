#include "support/hostilefiles.h"

#include <array>
#include <iterator>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QtEndian>

#include "support/fixtureimages.h"
#include "support/testutils.h"

namespace hostilefiles {

namespace {

using fixtureimages::quadrantImage;

// The side every huge claim makes: 484 megapixels, under the decoders' absolute pixel limits, so
// only a check of what the file can hold stands between the claim and a 1.9 GB buffer.
constexpr quint32 kHugeSide = 22000;

QByteArray randomBytes(int count, quint32 seed) {
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &byte : bytes) byte = char(generator.bounded(256));
    return bytes;
}

QByteArray encoded(const QImage &image, const char *format, int quality = -1,
                   bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image) ? bytes : QByteArray();
}

QByteArray firstPart(const QByteArray &bytes, int percent) {
    return bytes.left(bytes.size() * percent / 100);
}

void putBE32(QByteArray &bytes, qsizetype at, quint32 value) {
    qToBigEndian(value, bytes.data() + at);
}

quint32 crc32(const QByteArray &bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= uchar(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims width × height (the CRC mended, so that decoders believe it).
QByteArray pngClaiming(quint32 width, quint32 height) {
    QByteArray png = encoded(quadrantImage(64, 48), "png");
    putBE32(png, 16, width);  // IHDR data starts after the signature, length and type
    putBE32(png, 20, height);
    putBE32(png, 29, crc32(png.mid(12, 17)));
    return png;
}

// A little-endian TIFF of one 8-bit gray strip that claims width × height pixels but holds 64
// bytes of them.
QByteArray tiffClaiming(quint32 width, quint32 height) {
    struct Tag {
        quint16 tag, type;
        quint32 count, value;
    };
    const quint32 dataOffset = 8 + 2 + 9 * 12 + 4;
    const Tag tags[] = {{256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, 8},
                        {259, 3, 1, 1},     {262, 3, 1, 1},      {273, 4, 1, dataOffset},
                        {277, 3, 1, 1},     {278, 4, 1, height}, {279, 4, 1, width * height}};
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    auto put16 = [&](quint16 value) { tiff.append(reinterpret_cast<const char *>(&value), 2); };
    auto put32 = [&](quint32 value) { tiff.append(reinterpret_cast<const char *>(&value), 4); };
    put16(quint16(std::size(tags)));
    for (const Tag &tag : tags) {
        put16(tag.tag);
        put16(tag.type);
        put32(tag.count);
        put32(tag.value);
    }
    put32(0);
    tiff.append(QByteArray(64, '\x80'));
    return tiff;
}

// A GIF whose screen and only frame claim width × height pixels, with one pixel's worth of data.
QByteArray gifClaiming(quint16 width, quint16 height) {
    QByteArray gif("GIF89a");
    auto put16 = [&](quint16 value) {
        gif.append(char(value & 0xFF));
        gif.append(char(value >> 8));
    };
    put16(width);
    put16(height);
    gif.append("\x80\x00\x00", 3);              // a global table of two colours
    gif.append("\x00\x00\x00\xFF\xFF\xFF", 6);  // black, white
    gif.append(',');
    put16(0);
    put16(0);
    put16(width);
    put16(height);
    gif.append('\0');
    gif.append("\x02\x02\x44\x01\x00", 5);  // LZW minimum code size 2, one sub-block
    gif.append(';');
    return gif;
}

// A lossless WebP whose bitstream header claims the largest size WebP allows.
QByteArray webpClaimingHuge() {
    QByteArray webp = encoded(quadrantImage(64, 48), "webp", 100);
    const qsizetype chunk = webp.indexOf("VP8L");
    if (chunk < 0) return {};
    // After the chunk header and the 0x2F signature: 14 bits width − 1, 14 bits height − 1.
    const quint32 bits =
        0x3FFFu | (0x3FFFu << 14) | (quint32(uchar(webp[chunk + 12])) & 0xF0u) << 24;
    qToLittleEndian(bits, webp.data() + chunk + 9);
    return webp;
}

// A copy of a HEIF file whose image spatial extents ('ispe') claim width × height.
QByteArray heicClaiming(const QByteArray &heic, quint32 width, quint32 height) {
    QByteArray result = heic;
    for (qsizetype at = result.indexOf("ispe"); at >= 0; at = result.indexOf("ispe", at + 4)) {
        if (at + 16 > result.size()) return {};
        putBE32(result, at + 8, width);  // after the type and version/flags
        putBE32(result, at + 12, height);
    }
    return result;
}

// Sets every ImageWidth and ImageLength of a little-endian TIFF-based file (IFD chain and sub-IFDs)
// to width × height, as a crafted raw file would claim.
bool patchTIFFDimensions(QByteArray &tiff, quint32 width, quint32 height, int depth = 0) {
    if (!tiff.startsWith("II") || depth > 4) return false;
    auto read16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(tiff.constData() + at); };
    auto read32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(tiff.constData() + at); };
    QList<quint32> ifds{read32(4)};
    for (int guard = 0; !ifds.isEmpty() && guard < 16; ++guard) {
        const quint32 ifd = ifds.takeFirst();
        if (ifd == 0 || ifd + 2 > quint32(tiff.size())) continue;
        const quint16 count = read16(ifd);
        for (quint16 i = 0; i < count; ++i) {
            const qsizetype entry = ifd + 2 + i * 12;
            if (entry + 12 > tiff.size()) return false;
            const quint16 tag = read16(entry);
            const quint16 type = read16(entry + 2);
            if (tag == 256 || tag == 257) {
                const quint32 value = tag == 256 ? width : height;
                if (type == 3 && value <= 0xFFFF)
                    qToLittleEndian(quint16(value), tiff.data() + entry + 8);
                else if (type == 4)
                    qToLittleEndian(value, tiff.data() + entry + 8);
                else
                    return false;
            } else if (tag == 330 && read32(entry + 4) == 1) {  // SubIFDs, one of them
                ifds.append(read32(entry + 8));
            }
        }
        const qsizetype next = ifd + 2 + count * 12;
        if (next + 4 <= tiff.size()) ifds.append(read32(next));
    }
    return true;
}

// `jpeg` with `segment` (marker and payload, length filled in) right after its SOI.
QByteArray withSegment(const QByteArray &jpeg, uchar marker, const QByteArray &payload) {
    QByteArray segment;
    segment.append(char(0xFF));
    segment.append(char(marker));
    const int length = int(payload.size()) + 2;
    segment.append(char(length >> 8));
    segment.append(char(length & 0xFF));
    segment.append(payload);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray exifBlock(const QByteArray &tiff) { return QByteArray("Exif\0\0", 6) + tiff; }

// A little-endian TIFF header followed by one IFD of the given entries (tag, type, count, value)
// at offset 8 and the next-IFD offset; `tail` follows.
QByteArray tiffWithIFD(const QList<std::array<quint32, 4>> &entries, quint32 next,
                       const QByteArray &tail = {}) {
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    auto put16 = [&](quint16 value) { tiff.append(reinterpret_cast<const char *>(&value), 2); };
    auto put32 = [&](quint32 value) { tiff.append(reinterpret_cast<const char *>(&value), 4); };
    put16(quint16(entries.size()));
    for (const auto &entry : entries) {
        put16(quint16(entry[0]));
        put16(quint16(entry[1]));
        put32(entry[2]);
        put32(entry[3]);
    }
    put32(next);
    return tiff + tail;
}

// An ICC profile header of `declaredSize` bytes with `tagCount` tags, of which the first is a
// 'desc' tag at `descOffset`, `descLength` bytes long.
QByteArray iccProfile(quint32 declaredSize, quint32 tagCount, quint32 descOffset,
                      quint32 descLength) {
    QByteArray profile(144, '\0');
    putBE32(profile, 0, declaredSize);
    profile.replace(16, 4, "RGB ");
    profile.replace(36, 4, "acsp");
    putBE32(profile, 128, tagCount);
    profile.replace(132, 4, "desc");
    putBE32(profile, 136, descOffset);
    putBE32(profile, 140, descLength);
    return QByteArray("ICC_PROFILE\0\x01\x01", 14) + profile;
}

QByteArray minimalPDF(int side) {
    return QByteArray(
               "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
               "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
               "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 ") +
           QByteArray::number(side) + ' ' + QByteArray::number(side) +
           "]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
}

qint64 statusField(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.startsWith(field)) continue;
        const QList<QByteArray> parts = line.simplified().split(' ');
        return parts.size() >= 2 ? parts[1].toLongLong() * 1024 : 0;
    }
    return 0;
}

}  // namespace

QList<Entry> writeCorpus(const QString &folder) {
    const QDir dir(folder);
    const QImage picture = quadrantImage(64, 48);
    const QByteArray jpeg = fixtureimages::jpegData(picture);
    const QByteArray progressive = encoded(picture, "jpeg", 90, true);
    const QByteArray png = encoded(picture, "png");
    const QByteArray tiff = encoded(picture, "tiff");
    const QByteArray webp = encoded(picture, "webp", 80);
    const QByteArray gif = gifClaiming(1, 1);
    const QByteArray dng = fixtureimages::dngData(quadrantImage(32, 24), 64, 48);
    const QByteArray heic = fixtureimages::canWriteHEIC()
                                ? fixtureimages::heicData(picture, 1, 0)
                                : QByteArray(
                                      "\0\0\0\x18"
                                      "ftypheic\0\0\0\0mif1heic\0\0\0\x40meta",
                                      32);
    QByteArray hugeDNG = dng;
    if (!patchTIFFDimensions(hugeDNG, kHugeSide, kHugeSide)) return {};

    // A sound JPEG whose EXIF thumbnail is itself a bomb.
    const QByteArray thumbnailBomb = fixtureimages::withClaimedJPEGSize(jpeg, kHugeSide, kHugeSide);
    const QByteArray exifWithBombThumbnail =
        tiffWithIFD({{0x0112, 3, 1, 1}}, 26,
                    tiffWithIFD({{0x0103, 3, 1, 6},
                                 {0x0201, 4, 1, 8 + 18 + 2 + 3 * 12 + 4},
                                 {0x0202, 4, 1, quint32(thumbnailBomb.size())}},
                                0)
                            .mid(8) +
                        thumbnailBomb);

    const struct {
        const char *name;
        QByteArray bytes;
        Expect expect;
    } files[] = {
        // Cut short.
        {"truncated.jpg", firstPart(jpeg, 60), Expect::Nothing},
        {"truncated-progressive.jpg", firstPart(progressive, 60), Expect::Nothing},
        {"truncated.png", firstPart(png, 60), Expect::Nothing},
        {"truncated.tif", firstPart(tiff, 60), Expect::Nothing},
        {"truncated.webp", firstPart(webp, 60), Expect::Nothing},
        {"truncated.gif", firstPart(gif, 60), Expect::Nothing},
        {"truncated.heic", firstPart(heic, 60), Expect::Nothing},
        {"truncated.dng", firstPart(dng, 30), Expect::Nothing},
        {"truncated.pdf", firstPart(minimalPDF(612), 40), Expect::Nothing},
        // Random bytes, bare and behind each format's signature.
        {"random.jpg", randomBytes(4096, 1), Expect::Nothing},
        {"random.png", randomBytes(4096, 2), Expect::Nothing},
        {"random.tif", randomBytes(4096, 3), Expect::Nothing},
        {"random.webp", randomBytes(4096, 4), Expect::Nothing},
        {"random.gif", randomBytes(4096, 5), Expect::Nothing},
        {"random.heic", randomBytes(4096, 6), Expect::Nothing},
        {"random.dng", randomBytes(4096, 7), Expect::Nothing},
        {"random.cr2", randomBytes(4096, 8), Expect::Nothing},
        {"random.pdf", randomBytes(4096, 9), Expect::Nothing},
        {"signed-random.jpg", QByteArray("\xFF\xD8\xFF\xE0", 4) + randomBytes(4096, 10),
         Expect::Nothing},
        {"signed-random.png", png.left(8) + randomBytes(4096, 11), Expect::Nothing},
        {"signed-random.tif", QByteArray("II*\0", 4) + randomBytes(4096, 12), Expect::Nothing},
        {"signed-random.heic", heic.left(24) + randomBytes(4096, 13), Expect::Nothing},
        {"signed-random.pdf", QByteArray("%PDF-1.4\n") + randomBytes(4096, 14), Expect::Nothing},
        // Any bits make some picture, as in every viewer.
        {"scan-random.jpg", jpeg.left(jpeg.indexOf("\xFF\xDA") + 14) + randomBytes(4096, 15),
         Expect::MaybeImage},
        // Headers that claim enormous pictures.
        {"huge.jpg", fixtureimages::withClaimedJPEGSize(jpeg, kHugeSide, kHugeSide),
         Expect::Nothing},
        {"huge-progressive.jpg",
         fixtureimages::withClaimedJPEGSize(progressive, kHugeSide, kHugeSide), Expect::Nothing},
        {"huge.png", pngClaiming(kHugeSide, kHugeSide), Expect::Nothing},
        {"huge.tif", tiffClaiming(kHugeSide, kHugeSide), Expect::Nothing},
        {"huge.gif", gifClaiming(kHugeSide, kHugeSide), Expect::Nothing},
        {"huge.webp", webpClaimingHuge(), Expect::Nothing},
        {"huge.heic",
         fixtureimages::canWriteHEIC() ? heicClaiming(heic, kHugeSide, kHugeSide) : heic.left(24),
         Expect::Nothing},
        {"huge.dng", hugeDNG, Expect::Nothing},
        {"huge.nef", hugeDNG, Expect::Nothing},
        // A sound page, only large: rendered at the size asked for.
        {"huge.pdf", minimalPDF(14400), Expect::MaybeImage},
        // Crafted metadata in a sound picture.
        {"exif-bad-offset.jpg",
         withSegment(jpeg, 0xE1, exifBlock(QByteArray("II*\0\xF0\xFF\xFF\x7F", 8))),
         Expect::MaybeImage},
        {"exif-loop.jpg",
         withSegment(jpeg, 0xE1, exifBlock(tiffWithIFD({{0x0112, 3, 1, 6}, {0x8769, 4, 1, 8}}, 8))),
         Expect::MaybeImage},
        {"exif-huge-count.jpg",
         withSegment(
             jpeg, 0xE1,
             exifBlock(tiffWithIFD(
                 {{0x010F, 2, 0x7FFFFFFF, 26}, {0x0201, 4, 1, 8}, {0x0202, 4, 1, 0x7FFFFFFF}}, 0))),
         Expect::MaybeImage},
        {"exif-entry-count.jpg",
         withSegment(jpeg, 0xE1, exifBlock(QByteArray("II*\0\x08\0\0\0\xFF\xFF", 10))),
         Expect::MaybeImage},
        {"exif-thumbnail-bomb.jpg", withSegment(jpeg, 0xE1, exifBlock(exifWithBombThumbnail)),
         Expect::MaybeImage},
        {"icc-huge.jpg", withSegment(jpeg, 0xE2, iccProfile(0xFFFFFFFF, 0x7FFFFFFF, 144, 12)),
         Expect::MaybeImage},
        {"icc-bad-offset.jpg", withSegment(jpeg, 0xE2, iccProfile(144, 1, 0xFFFFFF00, 0xFFFF)),
         Expect::MaybeImage},
    };
    QList<Entry> entries;
    for (const auto &file : files) {
        const QString path = dir.filePath(QLatin1String(file.name));
        if (file.bytes.isEmpty() || !testutils::writeFile(path, file.bytes)) return {};
        entries.append({QLatin1String(file.name), path, file.expect, true});
    }
    const QString special = dir.filePath(QStringLiteral("special"));
    if (!dir.mkdir(QStringLiteral("special"))) return {};
    const QStringList specialPaths = testutils::makeSpecialEntries(special);
    if (specialPaths.isEmpty()) return {};
    for (const QString &path : specialPaths)
        entries.append({QDir(folder).relativeFilePath(path), path, Expect::Nothing, false});
    for (const char *device : {"/dev/null", "/dev/zero"})
        entries.append({QLatin1String(device), QLatin1String(device), Expect::Nothing, false});
    return entries;
}

qint64 peakVirtualBytes() { return statusField("VmPeak:"); }

qint64 currentVirtualBytes() { return statusField("VmSize:"); }

}  // namespace hostilefiles
