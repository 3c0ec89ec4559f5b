/*
 * Builds small JPEG and HEIC files with chosen metadata, plain PNGs, and the ICC profiles to
 * embed. A FixtureImage carries size, metadata and profile into the JPEG and HEIC writers. The
 * JPEG path encodes the pixels with Qt in memory and lets exiv2 rewrite those bytes, while the
 * HEIC path has libheif encode the pixels and attaches blocks that exiv2 only serialises. Both
 * touch the disk as their last step and turn an exception into a logged warning and a false
 * result.
 */
#include "support/metadatafixtures.h"

#include <exception>

#include <QBuffer>
#include <QColor>
#include <QDebug>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <libheif/heif.h>
#include <exiv2/exiv2.hpp>

#include "imaging/ktexiv2_p.h"

namespace metadatafixtures {
namespace {

void appendBigEndian32(QByteArray &bytes, quint32 value) {
    char buffer[4];
    // ICC profiles store their numbers big-endian, whatever the byte order of the machine.
    qToBigEndian(value, buffer);
    bytes.append(buffer, 4);
}

void appendBigEndian16(QByteArray &bytes, quint16 value) {
    char buffer[2];
    qToBigEndian(value, buffer);
    bytes.append(buffer, 2);
}

// A header and a tag table with one 'desc' entry whose data is `tag`.
QByteArray iccProfileWithDescriptionTag(const QByteArray &tag, quint32 version) {
    // The 128-byte header starts as zeros and only the fields set below are filled; its first four
    // bytes, the profile size, have to wait until the end.
    QByteArray header(128, '\0');
    qToBigEndian(version, header.data() + 8);
    header.replace(12, 4, "mntr");
    header.replace(16, 4, "RGB ");
    header.replace(20, 4, "XYZ ");
    header.replace(36, 4, "acsp");
    QByteArray profile = header;
    appendBigEndian32(profile, 1);  // Tag count.
    profile.append("desc");
    // Offset of the tag data from the start of the profile: 128 bytes of header, 4 of tag count
    // and one 12-byte table entry, so 144.
    appendBigEndian32(profile, 128 + 4 + 12);
    // The entry holds the tag's own length, without the padding added below.
    appendBigEndian32(profile, quint32(tag.size()));
    profile.append(tag);
    while (profile.size() % 4) profile.append('\0');
    // Set after padding, so the stored size equals the byte count. A 70-byte tag gives 144 + 70 =
    // 214, padded to 216.
    qToBigEndian(quint32(profile.size()), profile.data());
    return profile;
}

}  // namespace

QByteArray iccProfileV2(const QString &description) {
    // The terminating zero belongs to the text and is counted in its length: "Quill RGB" is stored
    // with length 10. Characters outside Latin-1 are lost here; iccProfileV4 keeps them.
    const QByteArray ascii = description.toLatin1() + '\0';
    QByteArray tag("desc");
    appendBigEndian32(tag, 0);
    appendBigEndian32(tag, quint32(ascii.size()));
    tag.append(ascii);
    appendBigEndian32(tag, 0);  // Unicode language code.
    appendBigEndian32(tag, 0);  // Unicode count.
    appendBigEndian16(tag, 0);  // ScriptCode code.
    tag.append(char(0));        // ScriptCode count.
    // The ScriptCode text has a fixed 67-byte field that is present even when its count is 0. With
    // "Quill RGB" the whole tag comes to 100 bytes and the profile to 244.
    tag.append(QByteArray(67, '\0'));
    return iccProfileWithDescriptionTag(tag, 0x02100000);
}

QByteArray iccProfileV4(const QString &description) {
    QByteArray tag("mluc");
    appendBigEndian32(tag, 0);
    // With German in front, a reader that simply takes the first record gets "Profil" instead of
    // `description`, so a test can tell whether the language is looked at.
    appendBigEndian32(tag, 2);   // Records: German first, then American English.
    appendBigEndian32(tag, 12);  // Record size.
    const QString german = QStringLiteral("Profil");
    // Text offsets count from the start of the tag: 16 bytes up to the first record, then two
    // records of 12, so the texts begin at 40.
    const qsizetype textsStart = 16 + 2 * 12;
    tag.append("deDE");
    // Lengths are in bytes, two for each UTF-16 unit: "Profil" takes 12, which puts the English
    // text at 40 + 12 = 52.
    appendBigEndian32(tag, quint32(german.size() * 2));
    appendBigEndian32(tag, quint32(textsStart));
    tag.append("enUS");
    appendBigEndian32(tag, quint32(description.size() * 2));
    appendBigEndian32(tag, quint32(textsStart + german.size() * 2));
    // The order must match the offsets in the records above: German, then the description.
    for (const QString &text : {german, description})
        for (QChar c : text) appendBigEndian16(tag, c.unicode());
    return iccProfileWithDescriptionTag(tag, 0x04300000);
}

bool writeJPEG(const QString &path, const FixtureImage &fixture) {
    // Qt saves Format_Grayscale8 as a JPEG with a single component, so `grayscale` changes the
    // file's structure and not just its colours.
    QImage image(fixture.size,
                 fixture.grayscale ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    image.fill(QColor(90, 140, 200));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // An empty `fixture.size` makes a null image, which cannot be saved, so it ends here with
    // false.
    if (!image.save(&buffer, "JPEG", 90)) return false;

    ktimaging::initializeExiv2();
    try {
        // Opened from memory, so exiv2 changes its own stream and no file exists at `path` until
        // the metadata has been written.
        Exiv2::Image::AutoPtr exivImage = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte *>(jpeg.constData()), long(jpeg.size()));
        Exiv2::ExifData exif;
        // Assigning through the key replaces an earlier Exif value, so the last entry of a
        // repeated key wins. An unknown or malformed key throws and ends in the catch below.
        for (const auto &[key, value] : fixture.exif) exif[key.toStdString()] = value.toStdString();
        Exiv2::IptcData iptc;
        for (const auto &[key, value] : fixture.iptc) {
            // Added one by one because indexing by key would find the first datum again: "Paris"
            // and "tower" under the same Keywords key would leave only "tower".
            Exiv2::Iptcdatum datum{Exiv2::IptcKey(key.toStdString())};
            datum.setValue(value.toStdString());
            iptc.add(datum);
        }
        Exiv2::XmpData xmp;
        for (const auto &[key, value] : fixture.xmp) xmp[key.toStdString()] = value.toStdString();
        exivImage->setExifData(exif);
        exivImage->setIptcData(iptc);
        exivImage->setXmpData(xmp);
        if (!fixture.iccProfile.isEmpty()) {
            Exiv2::DataBuf icc(
                reinterpret_cast<const Exiv2::byte *>(fixture.iccProfile.constData()),
                long(fixture.iccProfile.size()));
            exivImage->setIccProfile(icc);
        }
        exivImage->writeMetadata();
        Exiv2::BasicIo &io = exivImage->io();
        // Reopening puts the read position back at the start; the size is asked after
        // writeMetadata, so it includes the new metadata.
        io.open();
        const Exiv2::DataBuf bytes = io.read(long(io.size()));
        io.close();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return false;
        // A short write counts as failure.
        return file.write(reinterpret_cast<const char *>(bytes.pData_), bytes.size_) ==
               qint64(bytes.size_);
    } catch (const std::exception &exception) {
        qWarning() << "metadatafixtures: cannot write" << path << exception.what();
        return false;
    }
}

bool writeHEIC(const QString &path, const FixtureImage &fixture) {
    ktimaging::initializeExiv2();
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_image *image = nullptr;
    heif_image_handle *handle = nullptr;
    bool written = false;
    try {
        // The chain stops at the first failure and leaves the later pointers null, which the
        // cleanup at the end relies on. Inside the try block nothing returns early, so the cleanup
        // is reached on every path.
        if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code ==
                heif_error_Ok &&
            heif_image_create(fixture.size.width(), fixture.size.height(), heif_colorspace_RGB,
                              heif_chroma_interleaved_RGB, &image)
                    .code == heif_error_Ok &&
            heif_image_add_plane(image, heif_channel_interleaved, fixture.size.width(),
                                 fixture.size.height(), 8)
                    .code == heif_error_Ok) {
            // Rows may be padded, so a row starts at y * stride and not at y * width * 3.
            int stride = 0;
            uint8_t *pixels = heif_image_get_plane(image, heif_channel_interleaved, &stride);
            // A diagonal gradient over the bytes of each row, wrapping at 256: in a 120 by 80
            // image the last byte is 359 + 79 = 438, stored as 182.
            for (int y = 0; y < fixture.size.height(); ++y)
                for (int x = 0; x < fixture.size.width() * 3; ++x)
                    pixels[y * stride + x] = uint8_t(x + y);
            if (!fixture.iccProfile.isEmpty())
                heif_image_set_raw_color_profile(image, "prof", fixture.iccProfile.constData(),
                                                 size_t(fixture.iccProfile.size()));
            // Encoding comes before the metadata because Exif and XMP are attached to the image
            // handle it returns. The colour profile belongs to the pixel image and so had to be
            // set earlier.
            written = heif_context_encode_image(context, image, encoder, nullptr, &handle).code ==
                      heif_error_Ok;
        }
        // Each step runs only if `written` is still true, and an empty list adds no block at all.
        if (written && !fixture.exif.isEmpty()) {
            Exiv2::ExifData exif;
            for (const auto &[key, value] : fixture.exif)
                exif[key.toStdString()] = value.toStdString();
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
            written = heif_context_add_exif_metadata(context, handle, blob.data(), int(blob.size()))
                          .code == heif_error_Ok;
        }
        if (written && !fixture.xmp.isEmpty()) {
            Exiv2::XmpData xmp;
            for (const auto &[key, value] : fixture.xmp)
                xmp[key.toStdString()] = value.toStdString();
            std::string packet;
            Exiv2::XmpParser::encode(packet, xmp);
            written =
                heif_context_add_XMP_metadata(context, handle, packet.data(), int(packet.size()))
                    .code == heif_error_Ok;
        }
        // Everything so far lives in the context; a failure above leaves the file at `path`
        // untouched.
        if (written)
            written =
                heif_context_write_to_file(context, QFile::encodeName(path).constData()).code ==
                heif_error_Ok;
    } catch (const std::exception &exception) {
        qWarning() << "metadatafixtures: cannot write" << path << exception.what();
        written = false;
    }
    // Reached after success, failure and exception alike. The pointers not obtained are still null
    // and are skipped.
    if (handle) heif_image_handle_release(handle);
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    heif_context_free(context);
    return written;
}

FixtureImage cameraImage() {
    FixtureImage fixture;
    // Not square, so that orientation 6, a quarter turn, shows in the dimensions: stored as 120 by
    // 80, displayed as 80 by 120.
    fixture.size = QSize(120, 80);
    // The three dates differ, so a reader that picks the wrong one is noticed. Rationals stay
    // unreduced: 28/10 is f/2.8 and 355/10 is 35.5 m. The latitude is 48 + 51/60 + 30.24/3600 =
    // 48.8584 degrees north, the longitude 2 + 17/60 + 40.2/3600 = 2.2945 degrees east.
    fixture.exif = {
        {QStringLiteral("Exif.Image.Make"), QStringLiteral("Quillcam")},
        {QStringLiteral("Exif.Image.Model"), QStringLiteral("QC-5 Mark II")},
        {QStringLiteral("Exif.Image.Software"), QStringLiteral("Firmware 1.2.3")},
        {QStringLiteral("Exif.Image.Orientation"), QStringLiteral("6")},
        {QStringLiteral("Exif.Image.XResolution"), QStringLiteral("300/1")},
        {QStringLiteral("Exif.Image.YResolution"), QStringLiteral("300/1")},
        {QStringLiteral("Exif.Image.ResolutionUnit"), QStringLiteral("2")},
        {QStringLiteral("Exif.Image.DateTime"), QStringLiteral("2014:07:02 08:00:00")},
        {QStringLiteral("Exif.Photo.DateTimeOriginal"), QStringLiteral("2014:07:01 12:30:05")},
        {QStringLiteral("Exif.Photo.DateTimeDigitized"), QStringLiteral("2014:07:01 12:30:06")},
        {QStringLiteral("Exif.Photo.ExposureTime"), QStringLiteral("1/250")},
        {QStringLiteral("Exif.Photo.FNumber"), QStringLiteral("28/10")},
        {QStringLiteral("Exif.Photo.ExposureProgram"), QStringLiteral("3")},
        {QStringLiteral("Exif.Photo.ISOSpeedRatings"), QStringLiteral("400")},
        {QStringLiteral("Exif.Photo.ExposureBiasValue"), QStringLiteral("-2/3")},
        {QStringLiteral("Exif.Photo.MeteringMode"), QStringLiteral("5")},
        {QStringLiteral("Exif.Photo.LightSource"), QStringLiteral("0")},
        {QStringLiteral("Exif.Photo.Flash"), QStringLiteral("16")},
        {QStringLiteral("Exif.Photo.FocalLength"), QStringLiteral("35/1")},
        {QStringLiteral("Exif.Photo.ColorSpace"), QStringLiteral("1")},
        {QStringLiteral("Exif.Photo.SensingMethod"), QStringLiteral("2")},
        {QStringLiteral("Exif.Photo.ExposureMode"), QStringLiteral("0")},
        {QStringLiteral("Exif.Photo.WhiteBalance"), QStringLiteral("0")},
        {QStringLiteral("Exif.Photo.DigitalZoomRatio"), QStringLiteral("1/1")},
        {QStringLiteral("Exif.Photo.SceneCaptureType"), QStringLiteral("0")},
        {QStringLiteral("Exif.Photo.LensModel"), QStringLiteral("Quill 35mm F1.4")},
        {QStringLiteral("Exif.GPSInfo.GPSVersionID"), QStringLiteral("2 2 0 0")},
        {QStringLiteral("Exif.GPSInfo.GPSLatitudeRef"), QStringLiteral("N")},
        {QStringLiteral("Exif.GPSInfo.GPSLatitude"), QStringLiteral("48/1 51/1 3024/100")},
        {QStringLiteral("Exif.GPSInfo.GPSLongitudeRef"), QStringLiteral("E")},
        {QStringLiteral("Exif.GPSInfo.GPSLongitude"), QStringLiteral("2/1 17/1 4020/100")},
        {QStringLiteral("Exif.GPSInfo.GPSAltitudeRef"), QStringLiteral("0")},
        {QStringLiteral("Exif.GPSInfo.GPSAltitude"), QStringLiteral("355/10")},
    };
    // The same key twice makes two keywords.
    fixture.iptc = {
        {QStringLiteral("Iptc.Application2.Keywords"), QStringLiteral("Paris")},
        {QStringLiteral("Iptc.Application2.Keywords"), QStringLiteral("tower")},
    };
    fixture.xmp = {
        {QStringLiteral("Xmp.xmp.Rating"), QStringLiteral("4")},
        {QStringLiteral("Xmp.aux.Firmware"), QStringLiteral("1.2.3")},
    };
    fixture.iccProfile = iccProfileV2(QStringLiteral("Quill RGB"));
    return fixture;
}

bool writePNG(const QString &path, const QSize &size) {
    QImage image(size, QImage::Format_RGB32);
    // An empty size gives a null image: filling it does nothing and saving it returns false.
    image.fill(Qt::darkGreen);
    return image.save(path, "PNG");
}

}  // namespace metadatafixtures
