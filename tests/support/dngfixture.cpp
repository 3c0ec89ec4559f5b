/*
 * Writes small DNG files with libtiff from a DNGFixture, and makes images to serve as their
 * previews. writeDNG runs the sequence: EXIF and GPS directories, then IFD 0, then the sub-IFDs.
 * The helpers share one TIFF handle and set tags on whatever directory is current there, so each
 * must run between the start of its directory and the call that writes it. A failed step makes
 * writeDNG skip the image and directory writes after it and return false.
 */
#include "support/dngfixture.h"

#include <vector>

#include <QFile>
#include <QPainter>

#include <tiffio.h>

namespace testutils {

namespace {

constexpr uint32_t kProfileNameTag = 50936;  // unknown to libtiff: registered below

// libtiff refuses to set a tag it does not know. It also resets its table of known tags when a new
// directory begins, so this has to run after IFD 0 is started and before the name is set. The tag
// takes a zero-terminated string, with no count passed.
void registerProfileName(TIFF *tif) {
    static const TIFFFieldInfo info[] = {{kProfileNameTag, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0,
                                          const_cast<char *>("ProfileName")}};
    TIFFMergeFieldInfo(tif, info, 1);
}

// An empty text leaves the tag out rather than writing an empty string. The UTF-8 bytes live until
// the end of the statement, and libtiff keeps a copy of its own.
void setText(TIFF *tif, uint32_t tag, const QString &text) {
    if (!text.isEmpty()) TIFFSetField(tif, tag, text.toUtf8().constData());
}

// Each new directory starts without tags, so this runs for every image. With as many rows per
// strip as the image has, the whole image is one strip. The compression set here is a default that
// a JPEG preview replaces.
void setCommonImageTags(TIFF *tif, QSize size, uint32_t subfileType) {
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, subfileType);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(size.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(size.height()));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(size.height()));
}

bool writePreview(TIFF *tif, const QImage &preview, bool jpeg) {
    const QImage rgb = preview.convertToFormat(QImage::Format_RGB888);
    setCommonImageTags(tif, rgb.size(), FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    if (jpeg) {
        // The compression comes first because the JPEG settings below exist only once that codec
        // is chosen. With the RGB colour mode the rows are handed over as RGB and the codec turns
        // them into the YCbCr that the file stores.
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(tif, TIFFTAG_JPEGTABLESMODE, 0);  // every strip a whole JPEG stream
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
    } else {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    }
    // Qt pads each row to a multiple of four bytes and libtiff takes only the pixels: at 10 pixels
    // wide a row holds 32 bytes, of which 30 are written. Copying the image's buffer in one piece
    // would shift the rows.
    for (int y = 0; y < rgb.height(); ++y) {
        if (TIFFWriteScanline(tif, const_cast<uchar *>(rgb.constScanLine(y)),
                              static_cast<uint32_t>(y), 0) < 0) {
            return false;
        }
    }
    return true;
}

// Writes the sensor image into the current directory: one 16-bit sample per pixel. Subfile type 0
// marks it as the full-size image, where the previews are marked as reduced ones. The caller still
// has to write the directory.
bool writeRaw(TIFF *tif, const DNGFixture &fixture) {
    setCommonImageTags(tif, fixture.rawSize, 0);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, 32803);  // CFA
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    // The pattern repeats every 2 by 2 pixels and is listed row by row, with 0 for red, 1 for
    // green and 2 for blue.
    const uint16_t repeat[2] = {2, 2};
    const uint8_t pattern[4] = {0, 1, 1, 2};  // R G / G B
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
    const float black[1] = {0.0f};
    // 4095 is the largest 12-bit value, so the samples of 1500 and 1540 written below lie well
    // between black and white.
    const uint32_t white[1] = {4095};
    TIFFSetField(tif, TIFFTAG_BLACKLEVEL, 1, black);
    TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, white);
    // QSize counts as empty when either side is zero or less; then both crop tags stay out.
    // Otherwise the crop starts at the top left corner, and both tags are written together.
    if (!fixture.defaultCropSize.isEmpty()) {
        const float origin[2] = {0.0f, 0.0f};
        const float crop[2] = {static_cast<float>(fixture.defaultCropSize.width()),
                               static_cast<float>(fixture.defaultCropSize.height())};
        TIFFSetField(tif, TIFFTAG_DEFAULTCROPORIGIN, origin);
        TIFFSetField(tif, TIFFTAG_DEFAULTCROPSIZE, crop);
    }
    // One row is reused for the whole image. Even columns hold 1500 and odd ones 1540, so under
    // the pattern above the first row has red 1500 and green 1540, the second green 1500 and blue
    // 1540.
    std::vector<uint16_t> row(static_cast<std::size_t>(fixture.rawSize.width()));
    for (int y = 0; y < fixture.rawSize.height(); ++y) {
        for (std::size_t x = 0; x < row.size(); ++x)
            row[x] = static_cast<uint16_t>(1500 + (x % 2) * 40);
        if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) < 0) return false;
    }
    return true;
}

// Holds only the properties that are set; with none of the three the result is empty and the
// caller leaves the XMP tag out. The values are put into the XML as they stand, so they must be
// valid XML text.
QByteArray xmpPacket(const DNGFixture &fixture) {
    if (fixture.xmpRating.isEmpty() && fixture.lens.isEmpty() && fixture.keywords.isEmpty()) {
        return {};
    }
    QString body;
    if (!fixture.xmpRating.isEmpty()) {
        body += QStringLiteral("<xmp:Rating>%1</xmp:Rating>").arg(fixture.xmpRating);
    }
    if (!fixture.lens.isEmpty())
        body += QStringLiteral("<aux:Lens>%1</aux:Lens>").arg(fixture.lens);
    if (!fixture.keywords.isEmpty()) {
        body += QStringLiteral("<xmp:Keywords><rdf:Bag>");
        for (const QString &keyword : fixture.keywords) {
            body += QStringLiteral("<rdf:li>%1</rdf:li>").arg(keyword);
        }
        body += QStringLiteral("</rdf:Bag></xmp:Keywords>");
    }
    return QStringLiteral(
               "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
               "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
               "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
               "xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\">%1</rdf:Description>"
               "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>")
        .arg(body)
        .toUtf8();
}

// Fills IFD 0 with the tags that describe the whole file, whichever image ends up in it. The EXIF
// and GPS directories must already be written, since their offsets are stored here.
void setMainTags(TIFF *tif, const DNGFixture &fixture, int subIfdCount, uint64_t exifOffset,
                 uint64_t gpsOffset) {
    registerProfileName(tif);
    const uint8_t version[4] = {1, 4, 0, 0};
    const uint8_t backward[4] = {1, 1, 0, 0};
    TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, backward);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Quillary Q1");
    const float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float neutral[3] = {1, 1, 1};
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);  // D65
    TIFFSetField(tif, TIFFTAG_ORIENTATION, fixture.orientation);
    // The two resolutions differ, so a reader that mixes them up gives a visibly wrong answer.
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 240.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    setText(tif, TIFFTAG_MAKE, fixture.make);
    setText(tif, TIFFTAG_MODEL, fixture.model);
    setText(tif, TIFFTAG_DATETIME, fixture.dateTime);
    setText(tif, TIFFTAG_ARTIST, fixture.artist);
    setText(tif, TIFFTAG_COPYRIGHT, fixture.copyright);
    setText(tif, TIFFTAG_SOFTWARE, fixture.software);
    setText(tif, kProfileNameTag, fixture.profileName);
    if (!fixture.originalRawFileName.isEmpty()) {
        // This tag is an array of bytes with a count, not a string, so the closing zero is added
        // by hand and counted: "Q1.RAW" is stored as 7 bytes.
        const QByteArray name = fixture.originalRawFileName.toUtf8() + '\0';
        TIFFSetField(tif, TIFFTAG_ORIGINALRAWFILENAME, static_cast<uint16_t>(name.size()),
                     name.constData());
    }
    const QByteArray xmp = xmpPacket(fixture);
    if (!xmp.isEmpty()) {
        TIFFSetField(tif, TIFFTAG_XMLPACKET, static_cast<uint32_t>(xmp.size()), xmp.constData());
    }
    TIFFSetField(tif, TIFFTAG_EXIFIFD, exifOffset);
    // Offset 0 stands for no GPS directory; no directory can lie there, as the file's header does.
    if (gpsOffset) TIFFSetField(tif, TIFFTAG_GPSIFD, gpsOffset);
    if (subIfdCount > 0) {
        // The zeros are placeholders. libtiff makes the next subIfdCount directories written after
        // this one its sub-IFDs and fills in their offsets, so the count must match what writeDNG
        // writes afterwards.
        std::vector<uint64_t> offsets(static_cast<std::size_t>(subIfdCount), 0);
        TIFFSetField(tif, TIFFTAG_SUBIFD, static_cast<uint16_t>(subIfdCount), offsets.data());
    }
}

// Writes the custom directory being built and frees its values, which libtiff would otherwise
// keep when the next directory is created.
bool writeCustomDirectory(TIFF *tif, uint64_t *offset) {
    const bool ok = TIFFWriteCustomDirectory(tif, offset) != 0;
    TIFFFreeDirectory(tif);
    return ok;
}

// Writes the EXIF directory and returns its place in the file through offset. libtiff's create
// calls return 0 on success, unlike most of its others. No ISO values, an exposure time or
// aperture of zero or less, or an empty date leave their tags out.
bool writeExif(TIFF *tif, const DNGFixture &fixture, uint64_t *offset) {
    if (TIFFCreateEXIFDirectory(tif) != 0) return false;
    const char exifVersion[4] = {'0', '2', '3', '0'};
    TIFFSetField(tif, EXIFTAG_EXIFVERSION, exifVersion);
    if (!fixture.isoSpeedRatings.isEmpty()) {
        // The tag takes a list with its count, so several ISO values can be stored; each one is
        // cut to 16 bits.
        std::vector<uint16_t> iso;
        for (int value : fixture.isoSpeedRatings) iso.push_back(static_cast<uint16_t>(value));
        TIFFSetField(tif, EXIFTAG_ISOSPEEDRATINGS, static_cast<uint16_t>(iso.size()), iso.data());
    }
    if (fixture.exposureTime > 0) TIFFSetField(tif, EXIFTAG_EXPOSURETIME, fixture.exposureTime);
    if (fixture.fNumber > 0) TIFFSetField(tif, EXIFTAG_FNUMBER, fixture.fNumber);
    setText(tif, EXIFTAG_DATETIMEORIGINAL, fixture.dateTimeOriginal);
    return writeCustomDirectory(tif, offset);
}

// Writes a GPS directory with the latitude and its reference, and returns its place through
// offset.
bool writeGPS(TIFF *tif, const DNGFixture &fixture, uint64_t *offset) {
    if (TIFFCreateGPSDirectory(tif) != 0) return false;
    const uint8_t version[4] = {2, 3, 0, 0};
    TIFFSetField(tif, GPSTAG_VERSIONID, version);
    TIFFSetField(tif, GPSTAG_LATITUDEREF, fixture.latitudeRef.toLatin1().constData());
    // libtiff keeps GPS rationals as float or double depending on its version.
    const TIFFField *field = TIFFFieldWithTag(tif, GPSTAG_LATITUDE);
    // TIFFSetField has variable arguments and cannot check the type of the array. Passing floats
    // where it reads doubles would give wrong numbers and read past the end, so the size of the
    // field's element picks the array.
    if (field && TIFFFieldSetGetSize(field) == 8) {
        TIFFSetField(tif, GPSTAG_LATITUDE, fixture.latitude);
    } else {
        const float latitude[3] = {static_cast<float>(fixture.latitude[0]),
                                   static_cast<float>(fixture.latitude[1]),
                                   static_cast<float>(fixture.latitude[2])};
        TIFFSetField(tif, GPSTAG_LATITUDE, latitude);
    }
    return writeCustomDirectory(tif, offset);
}

}  // namespace

bool writeDNG(const QString &path, const DNGFixture &fixture) {
    // "w" empties a file that is already there; "l" makes it little-endian on every machine.
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "wl");
    if (!tif) return false;

    // The EXIF and GPS directories go first, so that IFD 0 can point at them when it is written.
    uint64_t exifOffset = 0, gpsOffset = 0;
    bool ok = writeExif(tif, fixture, &exifOffset);
    // Without a latitude reference there is no GPS directory, and gpsOffset stays 0.
    if (!fixture.latitudeRef.isEmpty()) ok = ok && writeGPS(tif, fixture, &gpsOffset);
    // Leaves the custom directories behind and starts an ordinary one, which becomes IFD 0.
    ok = ok && TIFFCreateDirectory(tif) == 0;

    // IFD 0 is the first preview when there is one, else the raw image.
    const bool previewFirst = !fixture.previews.isEmpty();
    // One preview sits in IFD 0 and the raw image takes its place among the sub-IFDs, so the count
    // equals the number of previews. Three previews give the raw image and two previews below IFD
    // 0.
    const int subIfds = previewFirst ? static_cast<int>(fixture.previews.size()) : 0;
    setMainTags(tif, fixture, subIfds, exifOffset, gpsOffset);
    ok = ok && (previewFirst ? writePreview(tif, fixture.previews.first(), fixture.jpegPreviews)
                             : writeRaw(tif, fixture));
    // Writing a directory also begins the next one, empty, so the raw image below needs no call to
    // create its own.
    ok = ok && TIFFWriteDirectory(tif);
    if (previewFirst) {
        ok = ok && writeRaw(tif, fixture) && TIFFWriteDirectory(tif);
        // Starts at 1, as the first preview is already in IFD 0.
        for (qsizetype i = 1; ok && i < fixture.previews.size(); ++i) {
            ok = writePreview(tif, fixture.previews[i], fixture.jpegPreviews) &&
                 TIFFWriteDirectory(tif);
        }
    }
    TIFFClose(tif);
    return ok;
}

// Fills an image with one colour and puts a square of another in the top left corner, which shows
// how the image was turned: after a quarter turn clockwise the square is at the top right.
QImage markedImage(QSize size, QRgb colour, QRgb marker) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    // An eighth of the shorter side, and at least one pixel: 640 by 480 gives 60, while 5 by 4
    // would give 0 and gets 1.
    const int side = std::max(1, std::min(size.width(), size.height()) / 8);
    painter.fillRect(0, 0, side, side, QColor(marker));
    return image;
}

}  // namespace testutils
