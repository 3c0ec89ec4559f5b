/*
 * Draws four-colour test pictures, encodes them as JPEG, DNG or HEIC bytes, and checks decoded
 * pixels against the expected colours. An upright picture goes through storedForOrientation and
 * then to an encoder with the same orientation number, so a reader that applies the orientation
 * gets the upright picture back, which hasQuadrants can confirm. JPEG is built in memory, with
 * jpegData supplying both the picture and any EXIF thumbnail; DNG and HEIC pass through a
 * temporary file because their writers take a path. Encoders report failure as an empty array, and
 * no state is kept between calls.
 */
#include "support/fixtureimages.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTransform>

#include <libheif/heif.h>
#include <exiv2/exiv2.hpp>

#include "support/dngfixture.h"

namespace fixtureimages {

Palette mainPalette() { return {Qt::red, Qt::green, Qt::blue, Qt::white}; }

// Each colour is the complement of mainPalette's in the same quadrant (red and cyan, white and
// black), so every channel differs by 255 and no sensible tolerance can confuse the two.
Palette thumbnailPalette() { return {Qt::cyan, Qt::magenta, Qt::yellow, Qt::black}; }

QImage quadrantImage(int width, int height, const Palette &palette) {
    QImage image(width, height, QImage::Format_RGB32);
    // Integer halves give the odd column or row to the right or bottom: at width 5, columns 0 and
    // 1 are left and 2 to 4 are right.
    const int halfWidth = width / 2;
    const int halfHeight = height / 2;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QColor &colour = y < halfHeight
                                       ? (x < halfWidth ? palette.topLeft : palette.topRight)
                                       : (x < halfWidth ? palette.bottomLeft : palette.bottomRight);
            line[x] = colour.rgb();
        }
    }
    return image;
}

// Orientations 5 to 8 swap width and height. For 6, a 64 × 48 picture is stored as 48 × 64 with
// the upright top-right colour at top left; the reader's clockwise quarter turn puts it back.
// Values outside 2 to 8, including 0 for no tag, leave the pixels alone.
QImage storedForOrientation(const QImage &upright, int orientation) {
    // Each orientation's inverse: 6 and 8 undo each other, the others undo themselves.
    switch (orientation) {
        case 2:
            return upright.mirrored(true, false);
        case 3:
            return upright.mirrored(true, true);
        case 4:
            return upright.mirrored(false, true);
        case 5:
            return upright.transformed(QTransform().rotate(90)).mirrored(true, false);
        case 6:
            return upright.transformed(QTransform().rotate(270));
        case 7:
            return upright.transformed(QTransform().rotate(90)).mirrored(false, true);
        case 8:
            return upright.transformed(QTransform().rotate(90));
        default:
            return upright;
    }
}

bool hasQuadrants(const QImage &image, const Palette &palette, int tolerance) {
    if (image.isNull()) {
        std::fprintf(stderr, "hasQuadrants: null image\n");
        return false;
    }
    const int w = image.width();
    const int h = image.height();
    // Probes sit at the quadrant centres, away from the colour borders that lossy coding blurs.
    // For 64 × 48 they are (16, 12), (48, 12), (16, 36) and (48, 36).
    const struct {
        const char *name;
        int x, y;
        QColor expected;
    } probes[] = {{"top left", w / 4, h / 4, palette.topLeft},
                  {"top right", 3 * w / 4, h / 4, palette.topRight},
                  {"bottom left", w / 4, 3 * h / 4, palette.bottomLeft},
                  {"bottom right", 3 * w / 4, 3 * h / 4, palette.bottomRight}};
    // A mismatch doesn't end the loop, so one run reports every wrong quadrant, which helps tell a
    // rotation from a flip.
    bool ok = true;
    for (const auto &probe : probes) {
        const QColor actual = image.pixelColor(probe.x, probe.y);
        if (std::abs(actual.red() - probe.expected.red()) > tolerance ||
            std::abs(actual.green() - probe.expected.green()) > tolerance ||
            std::abs(actual.blue() - probe.expected.blue()) > tolerance) {
            std::fprintf(stderr, "hasQuadrants: %s is %s, expected %s\n", probe.name,
                         qPrintable(actual.name()), qPrintable(probe.expected.name()));
            ok = false;
        }
    }
    return ok;
}

QByteArray jpegData(const QImage &image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image)) return {};
    return bytes;
}

// Encodes the pixels first, then has exiv2 add the tags to that JPEG in memory. The pixels are not
// turned to suit exif.orientation; the caller passes them as stored.
QByteArray jpegWithExif(const QImage &image, const ExifOptions &exif) {
    const QByteArray plain = jpegData(image, exif.quality);
    try {
        Exiv2::Image::AutoPtr file = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte *>(plain.constData()), long(plain.size()));
        file->readMetadata();
        Exiv2::ExifData &data = file->exifData();
        data["Exif.Image.Make"] = exif.make.toStdString();
        if (!exif.model.isEmpty()) data["Exif.Image.Model"] = exif.model.toStdString();
        // The integer type selects the EXIF value type: uint16_t writes a SHORT here, and uint32_t
        // writes a LONG for the dimensions below.
        if (exif.orientation > 0) data["Exif.Image.Orientation"] = uint16_t(exif.orientation);
        if (exif.captured.isValid()) {
            const std::string date =
                exif.captured.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
            data["Exif.Image.DateTime"] = date;
            data["Exif.Photo.DateTimeOriginal"] = date;
            data["Exif.Photo.DateTimeDigitized"] = date;
        }
        if (exif.pixelDimensions) {
            data["Exif.Photo.PixelXDimension"] = uint32_t(image.width());
            data["Exif.Photo.PixelYDimension"] = uint32_t(image.height());
        }
        if (!exif.thumbnail.isNull()) {
            const QByteArray thumbnail = jpegData(exif.thumbnail, exif.thumbnailQuality);
            Exiv2::ExifThumb(data).setJpegThumbnail(
                reinterpret_cast<const Exiv2::byte *>(thumbnail.constData()),
                long(thumbnail.size()));
        }
        file->writeMetadata();
        Exiv2::BasicIo &io = file->io();
        // Writing can leave the position anywhere, so rewind before reading the whole file back.
        // The returned array copies the bytes, as the DataBuf frees its own.
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf written = io.read(long(io.size()));
        return QByteArray(reinterpret_cast<const char *>(written.pData_), qsizetype(written.size_));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "jpegWithExif: %s\n", e.what());
        return {};
    }
}

// Changes only the four size bytes; the compressed data still holds the original picture. Returns
// an empty array if the markers don't line up or no frame header is found.
QByteArray withClaimedJPEGSize(const QByteArray &jpeg, quint16 width, quint16 height) {
    QByteArray result = jpeg;
    // Walk the markers to the first start-of-frame (SOF0…SOF15 but DHT, JPG and DAC).
    qsizetype i = 2;
    while (i + 9 < result.size()) {
        // The uchar casts matter because char may be signed, and 0xFF would then compare as −1.
        if (uchar(result[i]) != 0xFF) return {};
        const uchar marker = uchar(result[i + 1]);
        const int length = (uchar(result[i + 2]) << 8) | uchar(result[i + 3]);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            // The frame header holds marker, length and a precision byte, then height before
            // width, both big-endian. A height of 22000 (0x55F0) is written as 0x55, 0xF0.
            result[i + 5] = char(height >> 8);
            result[i + 6] = char(height & 0xFF);
            result[i + 7] = char(width >> 8);
            result[i + 8] = char(width & 0xFF);
            return result;
        }
        // The length counts its own two bytes but not the marker's two. Jumping whole segments
        // also skips an EXIF thumbnail's own frame header.
        i += 2 + length;
    }
    return {};
}

QByteArray dngData(const QImage &preview, int rawWidth, int rawHeight, int orientation) {
    testutils::DNGFixture fixture;
    fixture.rawSize = QSize(rawWidth, rawHeight);
    if (!preview.isNull()) fixture.previews = {preview};
    fixture.orientation = orientation;
    fixture.make = QStringLiteral("Dupehound");
    fixture.model = QStringLiteral("Fixture");
    // The folder is deleted on return, so the bytes must be read before then. QFile is declared
    // later and therefore closes first.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fixture.dng"));
    if (!testutils::writeDNG(path, fixture)) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

bool canWriteHEIC() { return heif_have_encoder_for_format(heif_compression_HEVC) != 0; }

// Doesn't rotate anything: `stored` must already suit `orientation`, which is only recorded in the
// file.
QByteArray heicData(const QImage &stored, int orientation, int thumbnailSize) {
    if (!canWriteHEIC()) return {};
    const QImage rgb = stored.convertToFormat(QImage::Format_RGB888);
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_image *image = nullptr;
    heif_encoding_options *options = heif_encoding_options_alloc();
    QByteArray result;
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("fixture.heic")));

    auto ok = [](const heif_error &error) {
        if (error.code == heif_error_Ok) return true;
        std::fprintf(stderr, "heicData: %s\n", error.message);
        return false;
    };
    // The chain stops at the first failing call, and ok() prints its message. There is no return
    // between the allocations and the releases at the end, so a failure still frees whatever was
    // created.
    if (ok(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder)) &&
        ok(heif_encoder_set_lossy_quality(encoder, 90)) &&
        ok(heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB,
                             heif_chroma_interleaved_RGB, &image)) &&
        ok(heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8))) {
        int stride = 0;
        uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        // Copied row by row because both sides may pad their rows differently: at width 33 a row
        // has 99 bytes of pixels, but QImage aligns it to 100 and libheif reports its own stride.
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
        // heif_orientation numbers its values 1 to 8 as EXIF does, so a cast is enough.
        options->image_orientation = heif_orientation(orientation);
        heif_image_handle *handle = nullptr;
        if (ok(heif_context_encode_image(context, image, encoder, options, &handle))) {
            bool thumbnailOk = true;
            // The thumbnail is attached to the main image's handle, so it has to be encoded before
            // the file is written and the handle released. If it fails, nothing is written and the
            // result stays empty.
            if (thumbnailSize > 0)
                thumbnailOk = ok(heif_context_encode_thumbnail(context, image, handle, encoder,
                                                               options, thumbnailSize, nullptr));
            if (thumbnailOk && ok(heif_context_write_to_file(context, path.constData()))) {
                QFile file(dir.filePath(QStringLiteral("fixture.heic")));
                if (file.open(QIODevice::ReadOnly)) result = file.readAll();
            }
            heif_image_handle_release(handle);
        }
    }
    heif_encoding_options_free(options);
    // Image and encoder are still null if an earlier step failed.
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    heif_context_free(context);
    return result;
}

}  // namespace fixtureimages
