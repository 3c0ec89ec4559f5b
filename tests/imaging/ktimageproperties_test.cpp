/*
 * Checks the map of properties that is read from image files. The tests write sound, plain or
 * damaged fixtures into a temporary folder of their own and read them back through
 * copyImagePropertiesFromURL; the last one hands profile bytes straight to parseColorProfile. A
 * sound file must give exact values, both at the top level and in the nested Exif, TIFF, GPS, IPTC
 * and ExifAux dictionaries, and must leave out the keys it has no data for. A damaged or missing
 * file must give an empty map and, where the caller passes an error, set it.
 */
#include "imaging/ktimageproperties.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include "imaging/ktimageheader_p.h"
#include "support/logcapture.h"
#include "support/metadatafixtures.h"
#include "support/testutils.h"

namespace {

// A missing key gives an empty map, since value() answers an invalid QVariant and toMap() turns
// that into an empty one. A lost dictionary therefore shows up as failed comparisons of its
// values, not as a crash.
QVariantMap subDictionary(const QVariantMap &properties, const QString &key) {
    return properties.value(key).toMap();
}

// The expected values are those cameraImage() puts in, so a change to that fixture has to be
// followed here and in the HEIC test, which starts from the same one.
TEST(KTImageProperties, CameraJPEGGivesEveryDictionary) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("camera.jpg"));
    ASSERT_TRUE(metadatafixtures::writeJPEG(path, metadatafixtures::cameraImage()));

    KTError error;
    const QVariantMap properties =
        ktimaging::copyImagePropertiesFromURL(QUrl::fromLocalFile(path), &error);
    ASSERT_TRUE(error.isNull()) << error.localizedDescription().toStdString();

    EXPECT_EQ(properties.value(kKTImagePropertyPixelWidth).toLongLong(), 120);
    EXPECT_EQ(properties.value(kKTImagePropertyPixelHeight).toLongLong(), 80);
    EXPECT_DOUBLE_EQ(properties.value(kKTImagePropertyDPIWidth).toDouble(), 300);
    EXPECT_DOUBLE_EQ(properties.value(kKTImagePropertyDPIHeight).toDouble(), 300);
    // For a JPEG the orientation comes through as 6, beside the pixel size; the HEIC test below
    // uses the same fixture and expects 1.
    EXPECT_EQ(properties.value(kKTImagePropertyOrientation).toLongLong(), 6);
    EXPECT_EQ(properties.value(kKTImagePropertyColorModel).toString(), QStringLiteral("RGB"));
    EXPECT_EQ(properties.value(kKTImagePropertyProfileName).toString(),
              QStringLiteral("Quill RGB"));
    EXPECT_EQ(properties.value(kKTImagePropertyDepth).toInt(), 8);

    const QVariantMap exif = subDictionary(properties, kKTImagePropertyExifDictionary);
    // This date and the TIFF one below differ by a day (1 July and 2 July), so mixing up the two
    // tags would fail the test.
    EXPECT_EQ(exif.value(kKTImagePropertyExifDateTimeOriginal).toString(),
              QStringLiteral("2014:07:01 12:30:05"));
    EXPECT_DOUBLE_EQ(exif.value(kKTImagePropertyExifExposureTime).toDouble(), 0.004);
    EXPECT_DOUBLE_EQ(exif.value(kKTImagePropertyExifFNumber).toDouble(), 2.8);
    // Two thirds has no exact binary form, so the division of the stored fraction is compared with
    // a tolerance.
    EXPECT_NEAR(exif.value(kKTImagePropertyExifExposureBiasValue).toDouble(), -2.0 / 3, 1e-12);
    // The ISO speed is a list even when there is just one value; a plain 400 would not do.
    EXPECT_EQ(exif.value(kKTImagePropertyExifISOSpeedRatings).toList(), QVariantList{400});
    EXPECT_EQ(exif.value(kKTImagePropertyExifFlash).toInt(), 16);
    EXPECT_EQ(exif.value(kKTImagePropertyExifLensModel).toString(),
              QStringLiteral("Quill 35mm F1.4"));

    const QVariantMap tiff = subDictionary(properties, kKTImagePropertyTIFFDictionary);
    EXPECT_EQ(tiff.value(kKTImagePropertyTIFFMake).toString(), QStringLiteral("Quillcam"));
    EXPECT_EQ(tiff.value(kKTImagePropertyTIFFDateTime).toString(),
              QStringLiteral("2014:07:02 08:00:00"));

    const QVariantMap gps = subDictionary(properties, kKTImagePropertyGPSDictionary);
    // Exif keeps an angle as degrees, minutes and seconds, which have to be put together: 48° 51'
    // 30.24" is 48 + 51/60 + 30.24/3600 = 48.8584. The tolerance allows for the rounding in that
    // sum.
    EXPECT_NEAR(gps.value(kKTImagePropertyGPSLatitude).toDouble(), 48.8584, 1e-9);
    EXPECT_EQ(gps.value(kKTImagePropertyGPSLatitudeRef).toString(), QStringLiteral("N"));
    EXPECT_NEAR(gps.value(kKTImagePropertyGPSLongitude).toDouble(), 2.2945, 1e-9);
    EXPECT_DOUBLE_EQ(gps.value(kKTImagePropertyGPSAltitude).toDouble(), 35.5);
    EXPECT_EQ(gps.value(kKTImagePropertyGPSAltitudeRef).toInt(), 0);

    const QVariantMap iptc = subDictionary(properties, kKTImagePropertyIPTCDictionary);
    // Comparing lists also checks the order of the keywords, not just their presence.
    EXPECT_EQ(iptc.value(kKTImagePropertyIPTCKeywords).toStringList(),
              (QStringList{QStringLiteral("Paris"), QStringLiteral("tower")}));
    EXPECT_EQ(iptc.value(kKTImagePropertyIPTCStarRating).toInt(), 4);

    const QVariantMap aux = subDictionary(properties, kKTImagePropertyExifAuxDictionary);
    // The lens name is expected here as well as in the Exif dictionary above, so readers of either
    // one find it.
    EXPECT_EQ(aux.value(kKTImagePropertyExifAuxLensModel).toString(),
              QStringLiteral("Quill 35mm F1.4"));
    EXPECT_EQ(aux.value(kKTImagePropertyExifAuxFirmware).toString(), QStringLiteral("1.2.3"));
}

TEST(KTImageProperties, XmpFillsWhatIptcAndExifLack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("xmp.jpg"));
    metadatafixtures::FixtureImage fixture;
    fixture.grayscale = true;
    // The subject is given twice on purpose: both entries must arrive as separate keywords, in
    // this order, without the second replacing the first.
    fixture.xmp = {{QStringLiteral("Xmp.dc.subject"), QStringLiteral("sea")},
                   {QStringLiteral("Xmp.dc.subject"), QStringLiteral("boat")},
                   {QStringLiteral("Xmp.aux.Lens"), QStringLiteral("Aux Lens 50")},
                   {QStringLiteral("Xmp.xmp.Rating"), QStringLiteral("-1")}};
    ASSERT_TRUE(metadatafixtures::writeJPEG(path, fixture));

    const QVariantMap properties = ktimaging::copyImagePropertiesFromURL(QUrl::fromLocalFile(path));
    const QVariantMap iptc = subDictionary(properties, kKTImagePropertyIPTCDictionary);
    EXPECT_EQ(iptc.value(kKTImagePropertyIPTCKeywords).toStringList(),
              (QStringList{QStringLiteral("sea"), QStringLiteral("boat")}));
    // A rating of -1 must pass through with its sign, neither raised to 0 nor dropped as out of
    // range.
    EXPECT_EQ(iptc.value(kKTImagePropertyIPTCStarRating).toInt(), -1);
    EXPECT_EQ(subDictionary(properties, kKTImagePropertyExifAuxDictionary)
                  .value(kKTImagePropertyExifAuxLensModel)
                  .toString(),
              QStringLiteral("Aux Lens 50"));
    EXPECT_EQ(properties.value(kKTImagePropertyColorModel).toString(), QStringLiteral("Gray"));
    // XMP values fill the IPTC and ExifAux dictionaries only; they must not bring an Exif
    // dictionary or an orientation into being. contains() is used because value() would hide the
    // difference between an absent key and an empty value.
    EXPECT_FALSE(properties.contains(kKTImagePropertyExifDictionary));
    EXPECT_FALSE(properties.contains(kKTImagePropertyOrientation));
}

TEST(KTImageProperties, HEICMetadataComesThroughItsOwnBlocks) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("phone.heic"));
    metadatafixtures::FixtureImage fixture = metadatafixtures::cameraImage();
    fixture.size = QSize(64, 48);
    // A false result is taken to mean that libheif has no encoder here. The skip leaves the whole
    // test, including the cut files at its end, which are made from this one.
    if (!metadatafixtures::writeHEIC(path, fixture)) GTEST_SKIP() << "no HEVC encoder";

    KTError error;
    const QVariantMap properties =
        ktimaging::copyImagePropertiesFromURL(QUrl::fromLocalFile(path), &error);
    ASSERT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    EXPECT_EQ(properties.value(kKTImagePropertyPixelWidth).toLongLong(), 64);
    EXPECT_EQ(properties.value(kKTImagePropertyPixelHeight).toLongLong(), 48);
    // The size is reported upright, so the Exif orientation 6 must not turn it again.
    EXPECT_EQ(properties.value(kKTImagePropertyOrientation).toLongLong(), 1);
    EXPECT_EQ(properties.value(kKTImagePropertyProfileName).toString(),
              QStringLiteral("Quill RGB"));
    EXPECT_EQ(subDictionary(properties, kKTImagePropertyExifDictionary)
                  .value(kKTImagePropertyExifDateTimeOriginal)
                  .toString(),
              QStringLiteral("2014:07:01 12:30:05"));
    EXPECT_NEAR(subDictionary(properties, kKTImagePropertyGPSDictionary)
                    .value(kKTImagePropertyGPSLatitude)
                    .toDouble(),
                48.8584, 1e-9);
    EXPECT_EQ(subDictionary(properties, kKTImagePropertyIPTCDictionary)
                  .value(kKTImagePropertyIPTCStarRating)
                  .toInt(),
              4);

    // A HEIF file cut short is refused like any broken file.
    QFile file(path);
    // The bytes are taken from the file just read successfully, so a refusal below can only come
    // from the cut.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray heic = file.readAll();
    // The cast gives both lengths the same type, without which the braced list could not be
    // deduced. One cut comes near the start of the file, the other halfway through.
    for (const qsizetype length : {qsizetype(40), heic.size() / 2}) {
        SCOPED_TRACE(length);
        const QString cut = dir.filePath(QStringLiteral("cut.heic"));
        ASSERT_TRUE(testutils::writeFile(cut, heic.left(length)));
        EXPECT_TRUE(ktimaging::copyImagePropertiesFromURL(QUrl::fromLocalFile(cut)).isEmpty());
    }
}

TEST(KTImageProperties, PNGWithoutMetadataHasOnlyHeaderFields) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.png"));
    ASSERT_TRUE(metadatafixtures::writePNG(path, QSize(33, 21)));

    KTError error;
    const QVariantMap properties =
        ktimaging::copyImagePropertiesFromURL(QUrl::fromLocalFile(path), &error);
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(properties.value(kKTImagePropertyPixelWidth).toLongLong(), 33);
    EXPECT_EQ(properties.value(kKTImagePropertyPixelHeight).toLongLong(), 21);
    EXPECT_EQ(properties.value(kKTImagePropertyColorModel).toString(), QStringLiteral("RGB"));
    // Absent data must mean an absent key. An orientation of 1 or an empty dictionary filled in as
    // a default would fail here.
    for (const QString &key : {kKTImagePropertyExifDictionary, kKTImagePropertyTIFFDictionary,
                               kKTImagePropertyGPSDictionary, kKTImagePropertyIPTCDictionary,
                               kKTImagePropertyExifAuxDictionary, kKTImagePropertyOrientation,
                               kKTImagePropertyProfileName, kKTImagePropertyDPIWidth}) {
        EXPECT_FALSE(properties.contains(key)) << key.toStdString();
    }
}

// exiv2 and Qt's plugins read no PDF; its first page, which the thumbnail shows, gives the size
// (in points, as at 72 dpi), with no log line. A damaged one is a fault, and says so.
TEST(KTImageProperties, PDFGivesItsFirstPageSizeQuietly) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("letter.pdf"));
    {
        // The block matters: the painter is destroyed before the writer, in reverse order of
        // declaration, and both are gone before the file is read. Until then the PDF is not
        // complete on disk.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A5));
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, 100, 100), Qt::blue);
    }
    // The capture starts after the PDF is written and spans both reads, so the single warning
    // counted at the end belongs to the broken file alone.
    LogCapture log("kt.imaging");
    KTError error;
    const QVariantMap properties =
        ktimaging::copyImagePropertiesFromURL(QUrl::fromLocalFile(path), &error);
    EXPECT_TRUE(error.isNull());
    // A5 is 148 × 210 mm. At 72 points to 25.4 mm that is 419.5 × 595.3, in whole points 420 ×
    // 595.
    EXPECT_EQ(properties.value(kKTImagePropertyPixelWidth).toLongLong(), 420);
    EXPECT_EQ(properties.value(kKTImagePropertyPixelHeight).toLongLong(), 595);
    EXPECT_TRUE(log.warnings().isEmpty()) << log.warnings().join('\n').toStdString();

    const QString broken = dir.filePath(QStringLiteral("broken.pdf"));
    // The text has the signature of a PDF but no objects, so it is known as a PDF and then fails
    // to open.
    ASSERT_TRUE(testutils::writeFile(broken, "%PDF-1.4\nnothing more"));
    EXPECT_TRUE(
        ktimaging::copyImagePropertiesFromURL(QUrl::fromLocalFile(broken), &error).isEmpty());
    EXPECT_FALSE(error.isNull());
    // This has to be an ASSERT, because first() below must not be called on an empty list.
    ASSERT_EQ(log.warnings().size(), 1);
    EXPECT_TRUE(log.warnings().first().contains("not a readable PDF document"))
        << log.warnings().first().toStdString();
}

TEST(KTImageProperties, BrokenFilesGiveAnEmptyMapAndAnError) {
    QTemporaryDir dir;
    QByteArray camera;
    {
        const QString path = dir.filePath(QStringLiteral("source.jpg"));
        ASSERT_TRUE(metadatafixtures::writeJPEG(path, metadatafixtures::cameraImage()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        camera = file.readAll();
    }
    QByteArray randomBytes;
    // The bytes look random but are the same in each run. The remainder stays between 0 and 250,
    // so no 0xFF occurs and nothing in them can pass for a JPEG marker. The largest product, 4095
    // × 7919, is about 32 million and fits an int.
    for (int i = 0; i < 4096; ++i) randomBytes.append(char((i * 7919 + 13) % 251));

    // The name becomes the file's name, so the same bytes are tried under JPEG, raw and PNG
    // suffixes.
    struct Case {
        const char *name;
        QByteArray bytes;
    } const cases[] = {
        {"empty.jpg", QByteArray()},
        {"truncated-in-exif.jpg", camera.left(300)},
        {"only-start-marker.jpg", camera.left(2)},
        {"random.jpg", randomBytes},
        {"random.cr2", randomBytes},
        {"random.dng", randomBytes},
        {"random.png", randomBytes},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(testutils::writeFile(path, c.bytes));
        // A new error for each case, so that one set by an earlier file cannot satisfy the check.
        KTError error;
        EXPECT_TRUE(
            ktimaging::copyImagePropertiesFromURL(QUrl::fromLocalFile(path), &error).isEmpty());
        EXPECT_FALSE(error.isNull());
    }

    KTError error;
    EXPECT_TRUE(ktimaging::copyImagePropertiesFromURL(
                    QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.jpg"))), &error)
                    .isEmpty());
    EXPECT_FALSE(error.isNull());
}

TEST(KTImageProperties, EveryTruncationOfAJPEGIsReadSafely) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.jpg"));
    ASSERT_TRUE(metadatafixtures::writeJPEG(source, metadatafixtures::cameraImage()));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray camera = file.readAll();
    // FF C0 starts the baseline frame header, which holds the picture's width and height.
    // indexOf() gives -1 when there is none, and then no length would meet the condition in the
    // loop; hence the ASSERT.
    const qsizetype frameHeader = camera.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frameHeader, 0);

    // Cuts through the EXIF, XMP, ICC and frame segments and the image data; the sanitizer
    // build checks that none of them reads out of bounds.
    const QString path = dir.filePath(QStringLiteral("cut.jpg"));
    // Steps of 11 bytes keep the number of files down while still landing inside the segments. The
    // whole file is never among them.
    for (qsizetype length = 0; length < camera.size(); length += 11) {
        SCOPED_TRACE(length);
        ASSERT_TRUE(testutils::writeFile(path, camera.left(length)));
        const QVariantMap properties =
            ktimaging::copyImagePropertiesFromURL(QUrl::fromLocalFile(path));
        // A cut at exactly frameHeader keeps the bytes before the marker and none of it, so the
        // size cannot be known yet. Just after the marker the size may still be missing, so longer
        // cuts may give either result.
        if (length <= frameHeader) {
            EXPECT_TRUE(properties.isEmpty());
        }
        // Whatever is returned from a cut file must still be right: a map with a wrong or missing
        // width is a failure, an empty one is not.
        if (!properties.isEmpty()) {
            EXPECT_EQ(properties.value(kKTImagePropertyPixelWidth).toInt(), 120);
        }
    }
}

TEST(KTImageProperties, ColorProfileDescriptionOfBothVersions) {
    // The two versions of the format store the description differently, version 2 as plain text
    // and version 4 as a table of localized UTF-16 strings, so each needs its own way through the
    // parser.
    const auto v2 =
        ktimaging::parseColorProfile(metadatafixtures::iccProfileV2(QStringLiteral("Display P3")));
    EXPECT_EQ(v2.description, QStringLiteral("Display P3"));
    EXPECT_EQ(v2.colorModel, QStringLiteral("RGB"));
    const auto v4 =
        ktimaging::parseColorProfile(metadatafixtures::iccProfileV4(QStringLiteral("sRGB v4")));
    EXPECT_EQ(v4.description, QStringLiteral("sRGB v4"));

    // Every prefix that cuts the description tag parses to nothing, without reading past the
    // end (the sanitizer build checks that).
    const QByteArray profile = metadatafixtures::iccProfileV4(QStringLiteral("Cut"));
    // The end of the first tag in the profile. The header takes 128 bytes and the tag count 4, so
    // the first entry starts at 132 with its signature, followed by the offset at 136 and the size
    // at 140, both big-endian. The description has to be the fixture's first tag for this to hold.
    const qsizetype tagEnd = qFromBigEndian<quint32>(profile.constData() + 136) +
                             qFromBigEndian<quint32>(profile.constData() + 140);
    // tagEnd itself is left out, since a prefix of that length holds the whole tag.
    for (qsizetype length = 0; length < tagEnd; ++length) {
        const QByteArray prefix = profile.left(length);
        EXPECT_TRUE(ktimaging::parseColorProfile(prefix).description.isEmpty()) << length;
    }
}

}  // namespace
