/*
 * Checks how thumbnails and property dictionaries are read from raw photos, using DNG files that
 * each test writes into a temporary directory. A DNGFixture describes the file, writeFixture puts
 * it on disk, and the resulting path goes to createRawThumbnailImage or copyRawImageProperties.
 * The thumbnail call also takes a pixel limit, where 0 means none, and a flag that asks for the
 * orientation to be applied. Previews are filled with different colours, so the size and a sampled
 * pixel together show which picture was decoded and how it was turned. The directory must outlive
 * the calls, since its destructor deletes the files.
 */
#include "imaging/ktrawimage.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include "imaging/ktimageproperties.h"
#include "support/dngfixture.h"
#include "support/logcapture.h"

namespace {

// Any two of these differ by at least 128 in some channel, far beyond the tolerance of isNear, so
// one is not taken for another after JPEG compression or scaling. The small and the large preview,
// for instance, have red values of 192 and 32.
constexpr QRgb kSmallPreview = 0xffc03020;  // reddish
constexpr QRgb kLargePreview = 0xff20c040;  // greenish
constexpr QRgb kMarker = 0xff2040ff;        // blue

// A 640 × 480 raw image (default crop 600 × 450) with previews of 256 and 1,024 pixels.
testutils::DNGFixture twoPreviewFixture() {
    testutils::DNGFixture fixture;
    fixture.rawSize = {640, 480};
    fixture.defaultCropSize = {600, 450};
    // Both previews and the crop have sides of 4:3, so the limits used in the tests scale to whole
    // numbers: 128 gives 128 × 96.
    fixture.previews = {testutils::markedImage({256, 192}, kSmallPreview, kMarker),
                        testutils::markedImage({1024, 768}, kLargePreview, kMarker)};
    return fixture;
}

// The same with the metadata the property dictionary reads.
testutils::DNGFixture describedFixture() {
    testutils::DNGFixture fixture = twoPreviewFixture();
    fixture.orientation = 6;
    fixture.dateTime = QStringLiteral("2021:06:07 08:09:10");
    fixture.artist = QStringLiteral("Ann Example");
    fixture.originalRawFileName = QStringLiteral("IMG_0001.QRW");
    fixture.profileName = QStringLiteral("Quillary Standard");
    // The zero is expected to be dropped: the property list holds 400 alone.
    fixture.isoSpeedRatings = {0, 400};
    fixture.exposureTime = 0.01;
    fixture.fNumber = 2.8;
    fixture.dateTimeOriginal = QStringLiteral("2021:06:07 08:09:10");
    fixture.latitudeRef = QStringLiteral("N");
    // Degrees, minutes and seconds: 48 + 30/60 + 36/3600 = 48.51, the decimal value the property
    // test expects.
    fixture.latitude[0] = 48;
    fixture.latitude[1] = 30;
    fixture.latitude[2] = 36;
    fixture.xmpRating = QStringLiteral("4");
    fixture.lens = QStringLiteral("Quillary 50mm f/1.8");
    fixture.keywords = {QStringLiteral("harbour"), QStringLiteral("dusk")};
    return fixture;
}

// Returns the path even when the write fails; the failure is recorded with EXPECT_TRUE because the
// ASSERT macros can't be used in a function that returns a value. Two calls with the same name in
// one directory give the same path, so files needed side by side must have different names.
QString writeFixture(const QTemporaryDir &dir, const testutils::DNGFixture &fixture,
                     const QString &name = QStringLiteral("photo.dng")) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(testutils::writeDNG(path, fixture));
    return path;
}

// Compares each colour channel on its own and ignores alpha. The limit is exclusive: a difference
// of 15 passes and 16 fails, which leaves room for the small shifts of lossy compression and
// resampling.
bool isNear(QRgb actual, QRgb expected) {
    return std::abs(qRed(actual) - qRed(expected)) < 16 &&
           std::abs(qGreen(actual) - qGreen(expected)) < 16 &&
           std::abs(qBlue(actual) - qBlue(expected)) < 16;
}

}  // namespace

// Both files go through the same cases, so the choice must not depend on how the previews are
// stored. At 128 the 256 preview suffices and is halved; at 512 it is too small, so the 1,024 one
// is halved instead.
TEST(KTRawImage, ChoosesTheSmallestSufficientPreview) {
    QTemporaryDir dir;
    testutils::DNGFixture fixture = twoPreviewFixture();
    const QString uncompressed = writeFixture(dir, fixture, QStringLiteral("uncompressed.dng"));
    fixture.jpegPreviews = true;
    const QString jpeg = writeFixture(dir, fixture, QStringLiteral("jpeg.dng"));
    struct Case {
        quint32 maximum;
        QSize size;
        QRgb colour;
    };
    const Case cases[] = {
        {128, {128, 96}, kSmallPreview},
        {256, {256, 192}, kSmallPreview},
        {512, {512, 384}, kLargePreview},
        // More than the main image (600 after its crop): lowered to 600 for the choice, so
        // the 1,024 preview is still used rather than rendering the raw data.
        {2000, {1024, 768}, kLargePreview},
        // No limit: the smallest preview at its own size.
        {0, {256, 192}, kSmallPreview},
    };
    for (const QString &path : {uncompressed, jpeg}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << path.toStdString() << " at " << c.maximum);
            const QImage image = ktimaging::createRawThumbnailImage(path, {c.maximum, true});
            // A null image has no pixels to sample, so the test stops here before pixel() is
            // called.
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), c.size);
            // The centre lies away from the marked corner, so it shows the fill colour of the
            // preview.
            EXPECT_TRUE(isNear(image.pixel(image.width() / 2, image.height() / 2), c.colour));
        }
    }
}

// The request of 256 equals the preview's longer side, so nothing is scaled and the marked corner
// lands on an exact pixel. With orientation 6 the stored 256 × 192 becomes 192 × 256, and the
// top-left pixel moves to the last column of the first row, (191, 0).
TEST(KTRawImage, TurnsThePreviewUpright) {
    struct Case {
        int orientation;
        bool transform;
        QSize size;
        QPoint marker;  // the corner the stored top-left pixels end up in
    };
    const Case cases[] = {
        {6, true, {192, 256}, {191, 0}},    // rotated a quarter turn clockwise
        {8, true, {192, 256}, {0, 255}},    // a quarter turn counter-clockwise
        {3, true, {256, 192}, {255, 191}},  // half a turn
        {6, false, {256, 192}, {0, 0}},     // as stored when no transform is asked for
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation);
        QTemporaryDir dir;
        testutils::DNGFixture fixture;
        fixture.rawSize = {640, 480};
        fixture.previews = {testutils::markedImage({256, 192}, kSmallPreview, kMarker)};
        fixture.orientation = c.orientation;
        const QImage image =
            ktimaging::createRawThumbnailImage(writeFixture(dir, fixture), {256, c.transform});
        // The size has to hold before the marker is read: its coordinates can lie on the edge of
        // the expected image and would fall outside one that was not turned, as (0, 255) does in
        // 256 × 192.
        ASSERT_EQ(image.size(), c.size);
        EXPECT_TRUE(isNear(image.pixel(c.marker), kMarker));
        EXPECT_TRUE(isNear(image.pixel(c.size.width() / 2, c.size.height() / 2), kSmallPreview));
    }
}

// With no preview to choose, the picture comes from the raw data itself. The first case shrinks
// 256 × 192 to a quarter of each side; the second, with 100 below the limit of 128, must not be
// enlarged. Sizes are compared here, not colours.
TEST(KTRawImage, RendersTheRawDataWithoutPreviews) {
    struct Case {
        QSize raw;
        quint32 maximum;
        QSize size;
    };
    const Case cases[] = {
        {{256, 192}, 64, {64, 48}},   // limited to the request
        {{100, 80}, 128, {100, 80}},  // small enough: its own size
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maximum);
        QTemporaryDir dir;
        testutils::DNGFixture fixture;
        fixture.rawSize = c.raw;
        const QImage image =
            ktimaging::createRawThumbnailImage(writeFixture(dir, fixture), {c.maximum, true});
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
    }
}

TEST(KTRawImage, DamagedFilesGiveNoImageAndOneLogLine) {
    QTemporaryDir dir;
    const QString valid = writeFixture(dir, twoPreviewFixture());
    QFile file(valid);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    struct Case {
        const char *name;
        QByteArray content;
    };
    // The length 4 keeps the zero byte that ends the TIFF mark; without it the constructor would
    // stop before that byte. The fill then stands where the directory offset belongs, giving
    // 0x7f7f7f7f, far past the end of a 4,004-byte file.
    const Case cases[] = {
        {"garbage after a TIFF header", QByteArray("II*\0", 4) + QByteArray(4000, '\x7f')},
        {"cut after its first directory", bytes.left(2000)},
        {"empty", QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("damaged.dng"));
        QFile damaged(path);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(c.content);
        // Closing flushes QFile's buffer; the loader is given the path, not this object, and could
        // otherwise find less than the whole content.
        damaged.close();

        // A new capture for each case, so that the count covers one thumbnail call. The property
        // call comes after the count, and whatever it logs is not part of the check.
        LogCapture log("kt.imaging");
        EXPECT_TRUE(ktimaging::createRawThumbnailImage(path, {128, true}).isNull());
        EXPECT_EQ(log.warnings().size(), 1) << log.warnings().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(ktimaging::copyRawImageProperties(path).isEmpty());
    }
    // An empty path and a missing file must give a null image too; their log output is not
    // checked.
    EXPECT_TRUE(ktimaging::createRawThumbnailImage(QString(), {128, true}).isNull());
    EXPECT_TRUE(
        ktimaging::createRawThumbnailImage(dir.filePath(QStringLiteral("missing.dng")), {128, true})
            .isNull());
}

// All eight calls read the same file, and blockingMapped returns the results in input order once
// the last is done. The expected 96 × 128 comes from the 256 × 192 preview, which fits the limit
// as 128 × 96 and stands upright as 96 × 128 under orientation 6.
TEST(KTRawImage, CallsRunAtOnceOnSeveralThreads) {
    QTemporaryDir dir;
    const QString path = writeFixture(dir, describedFixture());
    const QList<QString> paths(8, path);
    const QList<QSize> sizes = QtConcurrent::blockingMapped(paths, [](const QString &p) {
        return ktimaging::createRawThumbnailImage(p, {128, true}).size();
    });
    const QList<qsizetype> counts = QtConcurrent::blockingMapped(
        paths, [](const QString &p) { return ktimaging::copyRawImageProperties(p).size(); });
    EXPECT_EQ(sizes, QList<QSize>(8, QSize(96, 128)));
    // The exact number is left open; the calls merely have to agree.
    EXPECT_EQ(counts, QList<qsizetype>(8, counts.first()));
}

TEST(KTRawImage, PropertiesOfTheMainImage) {
    QTemporaryDir dir;
    const QString path = writeFixture(dir, describedFixture());
    const QVariantMap properties = ktimaging::copyRawImageProperties(path);

    EXPECT_EQ(properties.value(kKTImagePropertyFileSize).toLongLong(), QFileInfo(path).size());
    // Width and height are those of the stored picture after the crop: orientation 6 is reported
    // on its own and does not swap them.
    EXPECT_EQ(properties.value(kKTImagePropertyPixelWidth).toUInt(), 600u);  // default crop
    EXPECT_EQ(properties.value(kKTImagePropertyPixelHeight).toUInt(), 450u);
    EXPECT_EQ(properties.value(kKTImagePropertyColorModel), kKTImagePropertyColorModelRGB);
    EXPECT_EQ(properties.value(kKTImagePropertyProfileName).toString(),
              QStringLiteral("Quillary Standard"));
    EXPECT_EQ(properties.value(kKTImagePropertyOrientation).toUInt(), 6u);
    EXPECT_EQ(properties.value(kKTImagePropertyDepth).toUInt(), 16u);
    // The key is left out altogether, not set to false.
    EXPECT_FALSE(properties.contains(kKTImagePropertyIsFloat));

    const QVariantMap exif = properties.value(kKTImagePropertyExifDictionary).toMap();
    EXPECT_EQ(exif.value(kKTImagePropertyExifISOSpeedRatings).toList(), QVariantList{qint64{400}});
    // EXIF stores exposure times and f-numbers as fractions, so the values are compared with a
    // tolerance.
    EXPECT_NEAR(exif.value(kKTImagePropertyExifExposureTime).toDouble(), 0.01, 1e-6);
    EXPECT_NEAR(exif.value(kKTImagePropertyExifFNumber).toDouble(), 2.8, 1e-6);
    EXPECT_EQ(exif.value(kKTImagePropertyExifDateTimeOriginal).toString(),
              QStringLiteral("2021:06:07 08:09:10"));
    // The four ASCII characters are packed into one number, the first in the highest byte: '0' is
    // 0x30, '2' is 0x32 and '3' is 0x33.
    EXPECT_EQ(exif.value(kKTImagePropertyExifVersion).toUInt(), 0x30323330u);  // "0230"
    EXPECT_FALSE(exif.contains(kKTImagePropertyExifFocalLength));

    const QVariantMap aux = properties.value(kKTImagePropertyExifAuxDictionary).toMap();
    EXPECT_EQ(aux.value(kKTImagePropertyExifAuxLensModel).toString(),
              QStringLiteral("Quillary 50mm f/1.8"));
    EXPECT_FALSE(aux.contains(kKTImagePropertyExifAuxFirmware));

    const QVariantMap gps = properties.value(kKTImagePropertyGPSDictionary).toMap();
    EXPECT_NEAR(gps.value(kKTImagePropertyGPSLatitude).toDouble(), 48.51, 1e-9);
    EXPECT_EQ(gps.value(kKTImagePropertyGPSLatitudeRef).toString(), QStringLiteral("N"));
    // Packed the same way, but from plain byte values instead of characters: 2, 3, 0, 0.
    EXPECT_EQ(gps.value(kKTImagePropertyGPSVersion).toUInt(), 0x02030000u);
    EXPECT_FALSE(gps.contains(kKTImagePropertyGPSLongitude));

    const QVariantMap iptc = properties.value(kKTImagePropertyIPTCDictionary).toMap();
    EXPECT_EQ(iptc.value(kKTImagePropertyIPTCStarRating).toInt(), 4);
    // The extra parentheses keep the preprocessor from splitting the macro's argument at the comma
    // inside the braces. The order of the keywords counts as well.
    EXPECT_EQ(iptc.value(kKTImagePropertyIPTCKeywords).toStringList(),
              (QStringList{QStringLiteral("harbour"), QStringLiteral("dusk")}));

    const QVariantMap tiff = properties.value(kKTImagePropertyTIFFDictionary).toMap();
    // The document name is the original raw file name stored in the DNG, not the photo.dng it is
    // read from.
    EXPECT_EQ(tiff.value(kKTImagePropertyTIFFDocumentName).toString(),
              QStringLiteral("IMG_0001.QRW"));
    EXPECT_EQ(tiff.value(kKTImagePropertyTIFFOrientation).toUInt(), 6u);
    EXPECT_EQ(tiff.value(kKTImagePropertyTIFFPhotometricInterpretation).toUInt(), 32803u);
    EXPECT_EQ(tiff.value(kKTImagePropertyTIFFCompression).toUInt(), 1u);
    EXPECT_EQ(tiff.value(kKTImagePropertyTIFFDateTime).toString(),
              QStringLiteral("2021:06:07 08:09:10"));
    EXPECT_EQ(tiff.value(kKTImagePropertyTIFFArtist).toString(), QStringLiteral("Ann Example"));
    EXPECT_EQ(tiff.value(kKTImagePropertyTIFFMake).toString(), QStringLiteral("Quillary"));
    EXPECT_FALSE(tiff.contains(kKTImagePropertyTIFFCopyright));
}

TEST(KTRawImage, AbsentMetadataIsLeftOut) {
    QTemporaryDir dir;
    testutils::DNGFixture fixture;  // no EXIF values, GPS or XMP beyond the defaults
    const QVariantMap properties = ktimaging::copyRawImageProperties(writeFixture(dir, fixture));
    // An empty map would satisfy the checks for absent keys below, so a failed read has to be
    // ruled out first.
    ASSERT_FALSE(properties.isEmpty());
    EXPECT_EQ(properties.value(kKTImagePropertyPixelWidth).toUInt(), 64u);  // no crop: whole
    EXPECT_FALSE(properties.contains(kKTImagePropertyProfileName));
    const QVariantMap exif = properties.value(kKTImagePropertyExifDictionary).toMap();
    EXPECT_FALSE(exif.contains(kKTImagePropertyExifISOSpeedRatings));
    EXPECT_FALSE(exif.contains(kKTImagePropertyExifExposureTime));
    // For GPS the key has to exist with an empty dictionary. The IPTC check below is looser: a
    // missing key also turns into an empty map.
    EXPECT_TRUE(properties.contains(kKTImagePropertyGPSDictionary));
    EXPECT_TRUE(properties.value(kKTImagePropertyGPSDictionary).toMap().isEmpty());
    EXPECT_TRUE(properties.value(kKTImagePropertyIPTCDictionary).toMap().isEmpty());
}

TEST(KTRawImage, StarRatingOnlyFromOneToFive) {
    struct Case {
        const char *rating;
        int expected;  // 0: left out
    };
    const Case cases[] = {{"0", 0}, {"-1", 0}, {"1", 1}, {"5", 5}, {"6", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rating);
        QTemporaryDir dir;
        testutils::DNGFixture fixture;
        fixture.xmpRating = QString::fromLatin1(c.rating);
        const QVariantMap iptc = ktimaging::copyRawImageProperties(writeFixture(dir, fixture))
                                     .value(kKTImagePropertyIPTCDictionary)
                                     .toMap();
        EXPECT_EQ(iptc.value(kKTImagePropertyIPTCStarRating, 0).toInt(), c.expected);
        // The check above reads a missing key as 0, so it can't tell a left-out rating from a
        // stored 0; this one can. For "6" the key must be absent, for "5" present.
        EXPECT_EQ(iptc.contains(kKTImagePropertyIPTCStarRating), c.expected != 0);
    }
}
