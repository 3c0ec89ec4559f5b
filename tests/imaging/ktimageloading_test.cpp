/*
 * Exercises image loading from end to end: pictures with a coloured quadrant pattern are encoded,
 * mostly written to a temporary folder, then decoded and checked for size and colours. Sizes show
 * whether scaling and turning were right; colours show which picture was used, since the tests
 * about choosing a source paint the stored thumbnail in a second palette. Broken input is judged
 * by a null result together with the warnings caught in the "kt.imaging" log category. Further
 * tests cover type identifiers, raw bitmaps, JPEG writing and concurrent decoding.
 */
#include "imaging/ktimageloading.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include "imaging/ktimagesource.h"
#include "platform/kterror.h"
#include "support/fixtureimages.h"
#include "support/logcapture.h"
#include "support/testutils.h"

namespace {

using namespace fixtureimages;

// ---- Type tests ----------------------------------------------------------------------------

TEST(KTImageLoadingTest, MediaTypeOfTypeIdentifier) {
    // Identifiers of concrete picture or film formats map to Image or Movie, and the rest to
    // NotDetermined rather than to an error. PDF and camera raw formats count as images.
    const struct {
        const char *identifier;
        KTMediaType mediaType;
    } cases[] = {
        {"", KTMediaType::NotDetermined},
        {"public.jpeg", KTMediaType::Image},
        {"public.png", KTMediaType::Image},
        {"public.tiff", KTMediaType::Image},
        {"com.compuserve.gif", KTMediaType::Image},
        {"com.microsoft.bmp", KTMediaType::Image},
        {"org.webmproject.webp", KTMediaType::Image},
        {"public.heic", KTMediaType::Image},
        {"com.adobe.pdf", KTMediaType::Image},
        {"com.adobe.raw-image", KTMediaType::Image},
        {"com.canon.cr3-raw-image", KTMediaType::Image},
        {"public.mpeg-4", KTMediaType::Movie},
        {"com.apple.quicktime-movie", KTMediaType::Movie},
        {"com.apple.m4v-video", KTMediaType::Movie},
        {"public.avi", KTMediaType::Movie},
        {"public.avchd-mpeg-2-transport-stream", KTMediaType::Movie},
        {"public.3gpp", KTMediaType::Movie},
        {"org.matroska.mkv", KTMediaType::Movie},
        {"public.plain-text", KTMediaType::NotDetermined},
        {"public.movie", KTMediaType::NotDetermined},      // abstract: no file is of this type
        {"public.jpeg-2000", KTMediaType::NotDetermined},  // no decoder of ours reads it
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(ktimaging::mediaTypeOfTypeIdentifier(QString::fromLatin1(c.identifier)),
                  c.mediaType);
    }
}

TEST(KTImageLoadingTest, TypeTestsOnRegisteredTypes) {
    EXPECT_TRUE(ktimaging::isImageType(KTUTType(QStringLiteral("public.jpeg"))));
    EXPECT_FALSE(ktimaging::isRAWImageType(KTUTType(QStringLiteral("public.jpeg"))));
    EXPECT_TRUE(ktimaging::isRAWImageType(KTUTType(QStringLiteral("com.nikon.raw-image"))));
    // The raw test narrows the image test and does not exclude it: a Nikon raw type passes both,
    // so code that treats raw files differently has to ask the raw question first.
    EXPECT_TRUE(ktimaging::isImageType(KTUTType(QStringLiteral("com.nikon.raw-image"))));
    EXPECT_TRUE(ktimaging::isMovieType(KTUTType(QStringLiteral("public.mpeg-4"))));
    EXPECT_FALSE(ktimaging::isImageType(KTUTType(QStringLiteral("public.mpeg-4"))));
}

TEST(KTImageLoadingTest, RawAndJPEGTypeSets) {
    for (const char *raw :
         {"com.adobe.raw-image", "com.canon.cr2-raw-image", "com.canon.cr3-raw-image",
          "com.nikon.raw-image", "com.sony.arw-raw-image", "com.olympus.raw-image",
          "com.panasonic.rw2-raw-image", "com.fuji.raw-image", "com.pentax.raw-image",
          "com.samsung.raw-image", "com.epson.raw-image"}) {
        SCOPED_TRACE(raw);
        EXPECT_TRUE(ktimaging::isRawImageType(QString::fromLatin1(raw)));
        EXPECT_TRUE(ktimaging::isSupportedImageType(QString::fromLatin1(raw)));
    }
    EXPECT_FALSE(ktimaging::isRawImageType(QStringLiteral("public.jpeg")));
    EXPECT_FALSE(ktimaging::isRawImageType(QStringLiteral("public.camera-raw-image")));

    // This set is wider than what can be decoded: public.jpeg-2000 belongs to it, while
    // mediaTypeOfTypeIdentifier gives NotDetermined for it.
    EXPECT_TRUE(ktimaging::isJPEGImageType(QStringLiteral("public.jpeg")));
    EXPECT_TRUE(ktimaging::isJPEGImageType(QStringLiteral("public.jpeg-2000")));
    EXPECT_TRUE(ktimaging::isJPEGImageType(QStringLiteral("com.apple.rjpeg")));
    EXPECT_FALSE(ktimaging::isJPEGImageType(QStringLiteral("public.png")));
    // Exact membership: no conformance walk, no case folding.
    EXPECT_FALSE(ktimaging::isSupportedImageType(QStringLiteral("PUBLIC.JPEG")));
}

// ---- Orientation and sizes -----------------------------------------------------------------

TEST(KTImageLoadingTest, JPEGsDecodeUprightAtTheAskedSize) {
    QTemporaryDir dir;
    const QImage upright = quadrantImage(400, 300);
    // EXIF defines 1 to 8; 0 lies outside and must come out like an upright file. For 5 to 8 the
    // file holds a 300 × 400 picture, so ignoring the tag would show in the size; for 2 to 4 only
    // the quadrant colours give it away.
    for (int orientation : {0, 1, 2, 3, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE(orientation);
        const QString path = dir.filePath(QStringLiteral("o%1.jpg").arg(orientation));
        ASSERT_TRUE(
            testutils::writeFile(path, jpegWithExif(storedForOrientation(upright, orientation),
                                                    {.orientation = orientation})));

        const QImage full = ktimaging::createImageFromURL(QUrl::fromLocalFile(path));
        EXPECT_EQ(full.size(), QSize(400, 300));
        EXPECT_TRUE(hasQuadrants(full, mainPalette()));

        // 400 and 300 are the upright sides, whichever way the file stores them. The longer side
        // is scaled to 128 and the other follows: 300 × 128 / 400 = 96.
        const QImage thumbnail =
            ktimaging::createThumbnailForURL(QUrl::fromLocalFile(path), 128, false, 400, 300);
        EXPECT_EQ(thumbnail.size(), QSize(128, 96));
        EXPECT_TRUE(hasQuadrants(thumbnail, mainPalette()));
    }
}

TEST(KTImageLoadingTest, DecodingOptionsBoundTheSizeAndCanKeepTheStoredOrientation) {
    const QImage upright = quadrantImage(640, 480);
    // Orientation 6 is a quarter turn, so the 640 × 480 picture lies in the file as 480 × 640. The
    // bound of 100 holds for the longer side in both passes: 480 × 100 / 640 = 75, giving 100 × 75
    // when turned and 75 × 100 as stored.
    const QByteArray jpeg = jpegWithExif(storedForOrientation(upright, 6), {.orientation = 6});

    KTImageDecodingOptions options;
    options.thumbnailMaxPixelSize = 100;
    const QImage small = ktimaging::createImageFromData(jpeg, options);
    EXPECT_EQ(small.size(), QSize(100, 75));
    EXPECT_TRUE(hasQuadrants(small, mainPalette()));

    options.createThumbnailWithTransform = false;
    const QImage stored = ktimaging::createImageFromData(jpeg, options);
    EXPECT_EQ(stored.size(), QSize(75, 100));
    EXPECT_TRUE(hasQuadrants(stored, {Qt::green, Qt::white, Qt::red, Qt::blue}));
}

// The shortcut the thumbnail cache decodes its files with must give what the general decoder
// gives with the options it replaces: the stored size, the stored orientation. Other data goes
// the general way; damaged data gives nothing.
TEST(KTImageLoadingTest, JPEGDataDecodesAsStoredLikeTheGeneralDecoder) {
    // No pixel bound is set, so the reference decode keeps the full stored size, 480 × 640 for the
    // orientation 6 case.
    KTImageDecodingOptions asStored;
    asStored.createThumbnailWithTransform = false;
    const QImage upright = quadrantImage(640, 480);
    QByteArray png;
    {
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(upright.save(&buffer, "PNG"));
    }
    const QByteArray cases[] = {
        jpegWithExif(storedForOrientation(upright, 6), {.orientation = 6}),
        jpegData(quadrantImage(128, 96)),
        jpegData(quadrantImage(5, 3).convertToFormat(QImage::Format_Grayscale8)),
        png,
    };
    for (const QByteArray &bytes : cases) {
        const QImage expected = ktimaging::createImageFromData(bytes, asStored);
        // Checked before the comparison, because two null QImages compare equal and a failure on
        // both paths would pass.
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(ktimaging::createImageFromJPEGData(bytes), expected);
    }
    EXPECT_EQ(ktimaging::createImageFromJPEGData(cases[0]).size(), QSize(480, 640));

    LogCapture log("kt.imaging");
    // Half a file, a JPEG signature followed by junk, and no bytes at all: each gives a null image
    // and one warning, hence the 3 below.
    EXPECT_TRUE(ktimaging::createImageFromJPEGData(cases[1].left(cases[1].size() / 2)).isNull());
    EXPECT_TRUE(ktimaging::createImageFromJPEGData(QByteArray("\xFF\xD8\xFF\xE0junk")).isNull());
    EXPECT_TRUE(ktimaging::createImageFromJPEGData(QByteArray()).isNull());
    EXPECT_EQ(log.warnings().size(), 3);
}

TEST(KTImageLoadingTest, ThumbnailOfASmallImageKeepsItsSize) {
    // The 128 is an upper bound, not a target: 60 × 40 already fits and is not enlarged.
    const QImage image =
        ktimaging::createImageFromData(jpegData(quadrantImage(60, 40)), {128, true});
    EXPECT_EQ(image.size(), QSize(60, 40));
}

TEST(KTImageLoadingTest, PNGWithoutMetadataRendersAThumbnail) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.png"));
    ASSERT_TRUE(quadrantImage(300, 200).save(path, "PNG"));
    // No stored thumbnail: asking for one falls back to a rendering.
    const QImage thumbnail =
        ktimaging::createThumbnailForURL(QUrl::fromLocalFile(path), 150, true, 300, 200);
    EXPECT_EQ(thumbnail.size(), QSize(150, 100));
    EXPECT_TRUE(hasQuadrants(thumbnail, mainPalette()));
}

TEST(KTImageLoadingTest, FirstPageOfAPDF) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("document.pdf"));
    {
        // The block ends the painter first and then the writer, in reverse order of declaration,
        // before the thumbnail is asked for. Reading earlier would find an unfinished PDF.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.fillRect(
            QRect(QPoint(0, 0), writer.pageLayout().paintRectPixels(writer.resolution()).size()),
            Qt::red);
    }
    // With both sides 0 there is no image size to compare with, and the bound of 128 alone sets
    // the scale.
    const QImage thumbnail =
        ktimaging::createThumbnailForURL(QUrl::fromLocalFile(path), 128, true, 0, 0);
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_EQ(std::max(thumbnail.width(), thumbnail.height()), 128);
    EXPECT_LT(thumbnail.width(), thumbnail.height());  // A4 is portrait
}

// ---- Stored thumbnails ---------------------------------------------------------------------

TEST(KTImageLoadingTest, AcceptanceRuleForStoredThumbnails) {
    // Two questions decide: does the thumbnail reach the maximum, and does its shape match the
    // image's? Shapes are compared by side ratio, here 128 / 96 = 1.333: 4016 / 3000 = 1.339 is
    // about 0.4% off and passes, 4200 / 3000 = 1.4 is 5% off and fails. A maximum of 0, or an
    // image side that is not positive, turns the checks off.
    const struct {
        QSize thumbnail;
        quint32 max;
        double imageWidth, imageHeight;
        bool accepted;
    } cases[] = {
        // A 160 × 120 thumbnail scaled to 128 × 96: the image's shape decides.
        {{128, 96}, 128, 4000, 3000, true},
        {{128, 96}, 128, 1600, 900, false},
        {{128, 96}, 128, 4016, 3000, true},   // within 1%
        {{128, 96}, 128, 4200, 3000, false},  // beyond 1%
        // A 100 × 75 thumbnail is smaller than asked: fine only when the image is no bigger.
        {{100, 75}, 128, 4000, 3000, false},
        {{100, 75}, 128, 120, 90, true},
        {{100, 75}, 128, 128, 96, true},
        // Nothing to compare with: accepted as it is.
        {{100, 75}, 0, 4000, 3000, true},
        {{100, 75}, 128, 0, 3000, true},
        {{100, 75}, 128, 4000, -1, true},
        // Only one side needs to reach the maximum.
        {{96, 128}, 128, 3000, 4000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.thumbnail.width() << "x" << c.thumbnail.height() << " max " << c.max
                     << " image " << c.imageWidth << "x" << c.imageHeight);
        EXPECT_EQ(ktimaging::isAcceptableEmbeddedThumbnail(c.thumbnail, c.max, c.imageWidth,
                                                           c.imageHeight),
                  c.accepted);
    }
}

TEST(KTImageLoadingTest, StoredThumbnailIsUsedOnlyWhenAcceptable) {
    QTemporaryDir dir;
    const QString large = dir.filePath(QStringLiteral("large-thumbnail.jpg"));
    const QString small = dir.filePath(QStringLiteral("small-thumbnail.jpg"));
    // Both files hold the same 400 × 300 picture and differ in their stored thumbnail. Size cannot
    // tell the sources apart, as picture and large thumbnail both scale to 128 × 96; the palette
    // can.
    ASSERT_TRUE(testutils::writeFile(
        large, jpegWithExif(
                   quadrantImage(400, 300),
                   {.orientation = 1, .thumbnail = quadrantImage(160, 120, thumbnailPalette())})));
    ASSERT_TRUE(testutils::writeFile(
        small,
        jpegWithExif(quadrantImage(400, 300),
                     {.orientation = 1, .thumbnail = quadrantImage(100, 75, thumbnailPalette())})));

    // The image size is what the caller states, not the file's real 400 × 300, and acceptance
    // follows the stated size. So the small file's thumbnail is refused for 4000 × 3000, where the
    // picture is rendered instead, and accepted for 120 × 90, where it comes back at its own 100 ×
    // 75 and is not enlarged to 128.
    const struct {
        const char *name;
        QString path;
        bool preferEmbedded;
        double imageWidth, imageHeight;
        QSize size;
        bool fromStoredThumbnail;
    } cases[] = {
        {"4:3 image takes the 160x120 thumbnail", large, true, 4000, 3000, {128, 96}, true},
        {"16:9 image refuses it", large, true, 1600, 900, {128, 96}, false},
        {"without the preference it is not looked at", large, false, 4000, 3000, {128, 96}, false},
        {"100x75 refused for a 4000x3000 image", small, true, 4000, 3000, {128, 96}, false},
        {"100x75 accepted for a 120x90 image", small, true, 120, 90, {100, 75}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage thumbnail = ktimaging::createThumbnailForURL(
            QUrl::fromLocalFile(c.path), 128, c.preferEmbedded, c.imageWidth, c.imageHeight);
        EXPECT_EQ(thumbnail.size(), c.size);
        EXPECT_TRUE(
            hasQuadrants(thumbnail, c.fromStoredThumbnail ? thumbnailPalette() : mainPalette()));
    }
}

TEST(KTImageLoadingTest, StoredThumbnailIsTurnedUpright) {
    QTemporaryDir dir;
    // 6 and 8 are the quarter turns without mirroring, one each way. The thumbnail is stored as
    // 120 × 160 in both files and has to be turned by the picture's tag, then scaled from 160 ×
    // 120 to 128 × 96.
    for (int orientation : {6, 8}) {
        SCOPED_TRACE(orientation);
        const QString path = dir.filePath(QStringLiteral("o%1.jpg").arg(orientation));
        ExifOptions exif;
        exif.orientation = orientation;
        exif.thumbnail =
            storedForOrientation(quadrantImage(160, 120, thumbnailPalette()), orientation);
        ASSERT_TRUE(testutils::writeFile(
            path, jpegWithExif(storedForOrientation(quadrantImage(400, 300), orientation), exif)));

        const QImage thumbnail =
            ktimaging::createThumbnailForURL(QUrl::fromLocalFile(path), 128, true, 400, 300);
        EXPECT_EQ(thumbnail.size(), QSize(128, 96));
        EXPECT_TRUE(hasQuadrants(thumbnail, thumbnailPalette()));
    }
}

TEST(KTImageLoadingTest, EmbeddedThumbnailFromSourceChecksItsSource) {
    LogCapture log("kt.imaging");
    EXPECT_TRUE(
        ktimaging::createEmbeddedThumbnailFromSource(QStringLiteral("x.jpg"), nullptr, 128, 4, 3)
            .isNull());
    EXPECT_TRUE(
        ktimaging::createThumbnailFromSource(QStringLiteral("x.jpg"), nullptr, 128).isNull());
    EXPECT_EQ(log.warnings(),
              QStringList({QStringLiteral("KTImageSource: source cannot be NULL."),
                           QStringLiteral("KTImageSource: source cannot be NULL.")}));

    // A source without a stored thumbnail gives none, silently.
    log.clear();
    // createWithData returns an owning pointer while the thumbnail functions take a plain one, so
    // source has to outlive the call. A missing thumbnail is an ordinary answer, unlike a null
    // source, and must not reach the log.
    const auto source = KTImageSource::createWithData(jpegData(quadrantImage(64, 48)));
    EXPECT_TRUE(
        ktimaging::createEmbeddedThumbnailFromSource(QString(), source.get(), 32, 64, 48).isNull());
    EXPECT_TRUE(log.warnings().isEmpty());
}

// ---- Raw and HEIC --------------------------------------------------------------------------

TEST(KTImageLoadingTest, DNGThumbnailComesFromItsPreview) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.dng"));
    // Only the preview is painted in the thumbnail palette. Its colours in the result, although
    // preferEmbedded is false below, show that a DNG does not need the preference to be served
    // from its preview.
    const QByteArray dng = dngData(quadrantImage(160, 120, thumbnailPalette()), 320, 240);
    ASSERT_FALSE(dng.isEmpty());
    ASSERT_TRUE(testutils::writeFile(path, dng));

    const QImage thumbnail =
        ktimaging::createThumbnailForURL(QUrl::fromLocalFile(path), 128, false, 320, 240);
    EXPECT_EQ(thumbnail.size(), QSize(128, 96));
    EXPECT_TRUE(hasQuadrants(thumbnail, thumbnailPalette()));
}

TEST(KTImageLoadingTest, OtherRawFilesTryTheirStoredPreviewFirst) {
    QTemporaryDir dir;
    // A TIFF-based raw file with a stored preview, under a raw name that is not DNG.
    const QString path = dir.filePath(QStringLiteral("photo.nef"));
    // The stored sides are 240 × 320 with orientation 6, hence 320 × 240 upright, which is what
    // the call below states. The preview is stored turned as well.
    ASSERT_TRUE(testutils::writeFile(
        path, dngData(storedForOrientation(quadrantImage(160, 120, thumbnailPalette()), 6), 240,
                      320, 6)));

    // Even without the preference, and upright.
    const QImage thumbnail =
        ktimaging::createThumbnailForURL(QUrl::fromLocalFile(path), 128, false, 320, 240);
    EXPECT_EQ(thumbnail.size(), QSize(128, 96));
    EXPECT_TRUE(hasQuadrants(thumbnail, thumbnailPalette()));
}

TEST(KTImageLoadingTest, RawWithoutPreviewIsRendered) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.nef"));
    // A null QImage leaves out the preview, so preferEmbedded finds nothing and the raw picture
    // itself has to be rendered, scaled to 64 on its longer side.
    ASSERT_TRUE(testutils::writeFile(path, dngData(QImage(), 320, 240)));
    const QImage thumbnail =
        ktimaging::createThumbnailForURL(QUrl::fromLocalFile(path), 64, true, 320, 240);
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_EQ(std::max(thumbnail.width(), thumbnail.height()), 64);
}

TEST(KTImageLoadingTest, HEICDecodesUprightWithItsStoredThumbnail) {
    // Writing the fixture needs an HEVC encoder, which not every libheif installation has. Without
    // one there is no file to test, so the test is skipped instead of failed.
    if (!canWriteHEIC()) GTEST_SKIP() << "libheif has no HEVC encoder here";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.heic"));
    const QByteArray heic = heicData(storedForOrientation(quadrantImage(256, 192), 6), 6, 128);
    ASSERT_FALSE(heic.isEmpty());
    ASSERT_TRUE(testutils::writeFile(path, heic));

    const QImage full = ktimaging::createImageFromURL(QUrl::fromLocalFile(path));
    EXPECT_EQ(full.size(), QSize(256, 192));
    EXPECT_TRUE(hasQuadrants(full, mainPalette()));
    // No bound and no turn: the file shows its stored sides.
    EXPECT_EQ(ktimaging::createImageFromURL(QUrl::fromLocalFile(path), {0, false}).size(),
              QSize(192, 256));

    const QImage thumbnail =
        ktimaging::createThumbnailForURL(QUrl::fromLocalFile(path), 100, true, 256, 192);
    EXPECT_EQ(thumbnail.size(), QSize(100, 75));
    EXPECT_TRUE(hasQuadrants(thumbnail, mainPalette()));
}

// ---- Bitmaps -------------------------------------------------------------------------------

TEST(KTImageLoadingTest, BitmapDataLayouts) {
    QImage gray(8, 6, QImage::Format_Grayscale8);
    gray.fill(QColor(90, 90, 90));

    // Colour output has four bytes a pixel in the order X, R, G, B, so 4 × 3 pixels make 48 bytes.
    // A gray source must fill R, G and B alike; X, at offset i, is not looked at. The tolerance of
    // 1 leaves room for rounding.
    const QByteArray colour =
        ktimaging::createImageBitmapData(gray, false, 4.9, 3.2);  // truncated to 4 × 3
    ASSERT_EQ(colour.size(), 4 * 3 * 4);
    for (qsizetype i = 0; i < colour.size(); i += 4) {
        EXPECT_EQ(uchar(colour[i + 1]), uchar(colour[i + 2]));
        EXPECT_EQ(uchar(colour[i + 2]), uchar(colour[i + 3]));
        EXPECT_NEAR(uchar(colour[i + 1]), 90, 1);
    }

    QImage red(5, 5, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QByteArray xrgb = ktimaging::createImageBitmapData(red, false, 2, 2);
    ASSERT_EQ(xrgb.size(), 16);
    EXPECT_EQ(uchar(xrgb[1]), 255);  // X, R, G, B
    EXPECT_EQ(uchar(xrgb[2]), 0);
    EXPECT_EQ(uchar(xrgb[3]), 0);

    // One byte a pixel without padding: 7 × 3 = 21. QImage rounds each 8-bit line up to a multiple
    // of four bytes, 8 × 3 = 24 here, so its lines cannot be handed out as one block.
    const QByteArray luminance =
        ktimaging::createImageBitmapData(red, true, 7, 3);  // rows packed: 7 bytes
    EXPECT_EQ(luminance.size(), 21);

    // A null picture, a zero side and a size of 10^18 pixels each give an empty array. The last is
    // beyond what memory could hold and has to be turned down by its size.
    EXPECT_TRUE(ktimaging::createImageBitmapData(QImage(), true, 4, 4).isEmpty());
    EXPECT_TRUE(ktimaging::createImageBitmapData(red, true, 0, 4).isEmpty());
    EXPECT_TRUE(ktimaging::createImageBitmapData(red, true, 1e9, 1e9).isEmpty());
}

// See #12: grey and palette pictures were shrunk by interpolating between a few pixels (Qt
// averages the covered area only for 32-bit formats), and colour went to grey in linear light.
// A picture must give the same bitmap whatever format holds it, and grey is the luma of the
// stored values.
TEST(KTImageLoadingTest, BitmapAveragesAndGreysAlikeInEveryFormat) {
    // Fine stripes, shrunk by less than half: interpolation would pick stripes, not average them.
    QImage rgb(150, 113, QImage::Format_RGB32);
    // One pixel in three is light, and y / 2 shifts the stripes by one pixel after two rows, so
    // they run diagonally. An output pixel covers about 1.5 input pixels a side.
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            rgb.setPixel(x, y, (x + y / 2) % 3 ? qRgb(40, 40, 40) : qRgb(220, 220, 220));
    const QByteArray expected = ktimaging::createImageBitmapData(rgb, true, 100, 75);
    ASSERT_EQ(expected.size(), 100 * 75);
    // Averaging keeps the mean level of the stripes, (2 × 40 + 220) / 3 = 100.
    double sum = 0;
    // Read through uchar because char may be signed, and 220 would then count as 220 − 256 = −36.
    for (const char level : expected) sum += uchar(level);
    EXPECT_NEAR(sum / expected.size(), 100, 2);
    // The picture holds just two greys, so the single-channel and palette copies lose no colour. A
    // difference of more than one level would therefore come from the scaling or the grey
    // conversion, not from the format's limits.
    for (const QImage::Format format :
         {QImage::Format_Grayscale8, QImage::Format_Indexed8, QImage::Format_RGB888,
          QImage::Format_ARGB32, QImage::Format_Grayscale16}) {
        SCOPED_TRACE(int(format));
        const QByteArray bitmap =
            ktimaging::createImageBitmapData(rgb.convertToFormat(format), true, 100, 75);
        ASSERT_EQ(bitmap.size(), expected.size());
        int worst = 0;
        for (qsizetype i = 0; i < bitmap.size(); ++i)
            worst = std::max(worst, std::abs(int(uchar(bitmap[i])) - int(uchar(expected[i]))));
        EXPECT_LE(worst, 1);
    }

    // Saturated colours: 0.299 R + 0.587 G + 0.114 B of the stored values.
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(200, 100, 50)};
    // Rounded to the nearest level: 0.299 × 255 = 76.2, 0.587 × 255 = 149.7, 0.114 × 255 = 29.1,
    // and for the mixed colour 59.8 + 58.7 + 5.7 = 124.2.
    const int lumas[] = {76, 150, 29, 124};
    for (int i = 0; i < 4; ++i) {
        QImage flat(8, 8, QImage::Format_RGB32);
        flat.fill(colours[i]);
        const QByteArray grey = ktimaging::createImageBitmapData(flat, true, 4, 4);
        ASSERT_EQ(grey.size(), 16);
        EXPECT_EQ(uchar(grey[5]), lumas[i]) << i;
    }
}

TEST(KTImageLoadingTest, BitmapCompositesTransparencyOntoBlack) {
    QImage clear(4, 4, QImage::Format_ARGB32);
    // Alpha is 0 throughout, so nothing but the black ground remains. 4 × 4 pixels of four bytes
    // make 64, and offset 1 is a pixel's red byte.
    clear.fill(Qt::transparent);
    const QByteArray bitmap = ktimaging::createImageBitmapData(clear, false, 4, 4);
    ASSERT_EQ(bitmap.size(), 64);
    for (qsizetype i = 0; i < bitmap.size(); i += 4) EXPECT_EQ(uchar(bitmap[i + 1]), 0);
}

TEST(KTImageLoadingTest, PixelDataCopiesTheImageBytes) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The copy takes the image's lines as they are held in memory, so its size is sizeInBytes(): 2
    // lines of 3 × 4 bytes, 24 in all. createImageBitmapData, by contrast, scales, converts and
    // packs.
    const QByteArray bytes = ktimaging::copyImagePixelData(image);
    EXPECT_EQ(bytes.size(), image.sizeInBytes());
    EXPECT_EQ(std::memcmp(bytes.constData(), image.constBits(), size_t(bytes.size())), 0);
    EXPECT_TRUE(ktimaging::copyImagePixelData(QImage()).isEmpty());
}

// ---- Writing -------------------------------------------------------------------------------

TEST(KTImageLoadingTest, WritingAThumbnailCreatesTheFolderChain) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a/b/c/thumbnail.jpg"));
    // Both outputs are optional and left out in the second write below. On success error stays
    // null and encoded holds the very bytes that reached the file.
    QByteArray encoded;
    KTError error;
    ASSERT_TRUE(ktimaging::writeJPEGImageToPath(quadrantImage(128, 96), path, &encoded, &error))
        << qPrintable(error.localizedDescription());
    EXPECT_TRUE(error.isNull());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), encoded);
    EXPECT_TRUE(hasQuadrants(ktimaging::createImageFromData(encoded), mainPalette()));
    // Nothing but the thumbnail is left in the folder.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("a/b/c"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("thumbnail.jpg")});

    // Writing again replaces the file.
    ASSERT_TRUE(ktimaging::writeJPEGImageToPath(quadrantImage(64, 64), path));
    EXPECT_EQ(ktimaging::createImageFromURL(QUrl::fromLocalFile(path)).size(), QSize(64, 64));
}

// Each thread keeps its encoder's output buffer between images: an image encoded after a
// larger or a smaller one, or after one too large for the kept buffer, comes out the same.
TEST(KTImageLoadingTest, EncodingDoesNotDependOnTheImagesEncodedBefore) {
    const QImage images[] = {quadrantImage(128, 96), quadrantImage(16, 16),
                             quadrantImage(1200, 900),
                             quadrantImage(96, 128).convertToFormat(QImage::Format_Grayscale8)};
    QList<QByteArray> first;
    for (const QImage &image : images) first.append(ktimaging::createJPEGDataFromImage(image));
    // Going backwards changes what was encoded just before: 16 × 16 first came after 128 × 96 and
    // now comes after 1200 × 900. Whole byte arrays are compared, so leftovers of a larger image
    // in the kept buffer would show.
    for (int i = 3; i >= 0; --i) {
        SCOPED_TRACE(i);
        const QByteArray again = ktimaging::createJPEGDataFromImage(images[i]);
        EXPECT_FALSE(again.isEmpty());
        EXPECT_EQ(again, first[i]);
        EXPECT_EQ(ktimaging::createImageFromData(again).size(), images[i].size());
    }
}

TEST(KTImageLoadingTest, FailedWriteStillHandsOutTheEncodedBytes) {
    QTemporaryDir dir;
    // A plain file sits where the folder would have to be, so the folder chain cannot be created,
    // whatever the user's permissions are.
    ASSERT_TRUE(testutils::writeFile(dir.filePath(QStringLiteral("file")), "not a folder"));
    QByteArray encoded;
    KTError error;
    EXPECT_FALSE(ktimaging::writeJPEGImageToPath(quadrantImage(32, 32),
                                                 dir.filePath(QStringLiteral("file/thumbnail.jpg")),
                                                 &encoded, &error));
    EXPECT_FALSE(error.isNull());
    // A failed write must not cost the caller the encoded picture: the bytes can still be used
    // although nothing was stored.
    EXPECT_FALSE(encoded.isEmpty());

    EXPECT_FALSE(ktimaging::writeJPEGImageToPath(QImage(), dir.filePath(QStringLiteral("x.jpg"))));
    EXPECT_FALSE(ktimaging::writeJPEGImageToPath(quadrantImage(8, 8), QString()));
}

// ---- Bad input -----------------------------------------------------------------------------

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // The generator starts anew from a fixed seed, so equal sizes give equal bytes: random.jpg,
    // random.cr2 and random.heic share their content and differ in name only.
    QRandomGenerator generator(20240611);
    for (char &byte : bytes) byte = char(generator.bounded(256));
    return bytes;
}

TEST(KTImageLoadingTest, BrokenFilesGiveNoImageAndOneLogLine) {
    QTemporaryDir dir;
    const QByteArray jpeg = jpegWithExif(quadrantImage(800, 600),
                                         {.orientation = 1, .thumbnail = quadrantImage(160, 120)});
    // Lengths are spelled out for literals with zero bytes, where the plain constructor would stop
    // at the first zero. II*\0 and MM\0* are the little- and big-endian TIFF headers, so those
    // files look like TIFF-based raws until the random part starts. The HEIC header is one box of
    // 0x18 = 24 bytes. huge.jpg is a small file claiming 60000 × 60000 = 3.6 billion pixels, which
    // must be refused.
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty.jpg", QByteArray("")},
        {"truncated.jpg", jpeg.left(jpeg.size() * 2 / 3)},
        {"header-only.jpg", jpeg.left(400)},
        {"random.jpg", randomBytes(5000)},
        {"random.cr2", randomBytes(5000)},
        {"random.nef", QByteArray("II*\0", 4) + randomBytes(5000)},
        {"random.heic", randomBytes(5000)},
        {"random.dng", QByteArray("MM\0*", 4) + randomBytes(5000)},
        {"random.png", randomBytes(5000)},
        {"random.pdf", QByteArray("%PDF-1.4\n") + randomBytes(5000)},
        {"heic-header.heic", QByteArray("\0\0\0\x18"
                                        "ftypheic\0\0\0\0mif1heic",
                                        24) +
                                 randomBytes(100)},
        {"huge.jpg", withClaimedJPEGSize(jpegData(quadrantImage(64, 64)), 60000, 60000)},
    };
    LogCapture log("kt.imaging");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(testutils::writeFile(path, c.bytes));

        log.clear();
        EXPECT_TRUE(ktimaging::createImageFromURL(QUrl::fromLocalFile(path)).isNull());
        EXPECT_EQ(log.warnings().size(), 1) << qPrintable(log.warnings().join(QLatin1Char('\n')));

        // Both settings must end in a single warning. With the preference on, a stored thumbnail
        // is looked for before the picture is rendered, and the two attempts together may not
        // report the same broken file twice.
        for (bool preferEmbedded : {false, true}) {
            log.clear();
            const QImage thumbnail = ktimaging::createThumbnailForURL(
                QUrl::fromLocalFile(path), 128, preferEmbedded, 800, 600);
            // The truncated JPEG still holds its intact EXIF thumbnail.
            if (preferEmbedded && QByteArray(c.name) == "truncated.jpg") {
                EXPECT_FALSE(thumbnail.isNull());
                // This skips the log check too: how many warnings a rescued thumbnail causes is
                // left open.
                continue;
            }
            EXPECT_TRUE(thumbnail.isNull());
            EXPECT_EQ(log.warnings().size(), 1)
                << qPrintable(log.warnings().join(QLatin1Char('\n')));
        }

        log.clear();
        EXPECT_TRUE(ktimaging::createImageFromData(c.bytes).isNull());
        // Decoding from memory may stay silent; a second line is not allowed.
        EXPECT_LE(log.warnings().size(), 1);
    }
}

TEST(KTImageLoadingTest, MissingFilesAndEmptyArguments) {
    LogCapture log("kt.imaging");
    EXPECT_TRUE(ktimaging::createImageFromURL(QUrl::fromLocalFile(QString())).isNull());
    EXPECT_EQ(log.warnings(), QStringList{QStringLiteral("KTImageSource: URL cannot be nil")});

    log.clear();
    EXPECT_TRUE(ktimaging::createImageFromData(QByteArray()).isNull());
    EXPECT_EQ(log.warnings(), QStringList{QStringLiteral("KTImageSource: data cannot be nil")});

    log.clear();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("album.jpg"));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(ktimaging::createImageFromURL(QUrl::fromLocalFile(folder)).isNull());
    EXPECT_TRUE(
        ktimaging::createThumbnailForURL(QUrl::fromLocalFile(folder), 128, true, 4, 3).isNull());
    EXPECT_TRUE(
        ktimaging::createImageFromURL(QUrl::fromLocalFile(QStringLiteral("/nonexistent/photo.jpg")))
            .isNull());
    EXPECT_TRUE(ktimaging::createThumbnailForURL(
                    QUrl::fromLocalFile(QStringLiteral("/nonexistent/photo.jpg")), 128, true, 4, 3)
                    .isNull());
    // createImageFromURL logged a warning for this same URL above; the thumbnail function returns
    // null without one.
    EXPECT_TRUE(
        ktimaging::createThumbnailForURL(QUrl::fromLocalFile(QString()), 128, true, 4, 3).isNull());
    // Covers the five calls since the last clear: a folder named like a picture, a missing file
    // and, for thumbnails, an empty URL are ordinary outcomes and stay out of the log.
    EXPECT_TRUE(log.warnings().isEmpty());
}

TEST(KTImageLoadingTest, DecodersRunOnManyThreadsAtOnce) {
    QTemporaryDir dir;
    QStringList paths;
    // Hands the result back instead of asserting, because GoogleTest's ASSERT macros return void
    // and cannot be used in a function with a return value.
    auto add = [&](const QString &name, const QByteArray &bytes) {
        paths.append(dir.filePath(name));
        return testutils::writeFile(paths.last(), bytes);
    };
    // Embedded thumbnails and previews use the main palette in this test, so one colour check fits
    // each file, whichever source its thumbnail comes from.
    ASSERT_TRUE(add(QStringLiteral("a.jpg"),
                    jpegWithExif(storedForOrientation(quadrantImage(320, 240), 6),
                                 {.orientation = 6,
                                  .thumbnail = storedForOrientation(quadrantImage(160, 120), 6)})));
    ASSERT_TRUE(add(QStringLiteral("b.jpg"), jpegData(quadrantImage(320, 240))));
    ASSERT_TRUE(add(QStringLiteral("c.nef"), dngData(quadrantImage(160, 120), 320, 240)));
    ASSERT_TRUE(add(QStringLiteral("d.dng"), dngData(quadrantImage(160, 120), 320, 240)));
    ASSERT_TRUE(quadrantImage(320, 240).save(dir.filePath(QStringLiteral("e.png"))));
    paths.append(dir.filePath(QStringLiteral("e.png")));
    if (canWriteHEIC()) {
        ASSERT_TRUE(add(QStringLiteral("f.heic"), heicData(quadrantImage(320, 240), 1, 128)));
    }

    QStringList work;
    // Five files, six with HEIC, repeated eight times give 40 or 48 jobs. Rounds are laid end to
    // end, so neighbouring jobs open different files.
    for (int round = 0; round < 8; ++round) work += paths;
    // blockingMapped waits for the whole list and returns results in input order, so
    // thumbnails.at(i) belongs to work.at(i). The lambda shares no state, and the checks run
    // afterwards on the test's own thread.
    const QList<QImage> thumbnails = QtConcurrent::blockingMapped(work, [](const QString &path) {
        return ktimaging::createThumbnailForURL(QUrl::fromLocalFile(path), 64, true, 320, 240);
    });
    for (qsizetype i = 0; i < thumbnails.size(); ++i) {
        SCOPED_TRACE(qPrintable(work.at(i)));
        EXPECT_EQ(thumbnails.at(i).size(), QSize(64, 48));
        EXPECT_TRUE(hasQuadrants(thumbnails.at(i), mainPalette()));
    }
}

TEST(KTImageLoadingTest, ContentDecidesOverAWrongExtension) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("really-a-png.jpg"));
    // The format is named because QImage::save would otherwise pick JPEG from the suffix.
    ASSERT_TRUE(quadrantImage(80, 60).save(path, "PNG"));
    EXPECT_TRUE(
        hasQuadrants(ktimaging::createImageFromURL(QUrl::fromLocalFile(path)), mainPalette()));
    EXPECT_EQ(ktimaging::createThumbnailForURL(QUrl::fromLocalFile(path), 40, true, 80, 60).size(),
              QSize(40, 30));
}

// A JPEG with `prefix` inserted right after its start-of-image marker.
QByteArray jpegWithSegmentsFirst(const QByteArray &jpeg, const QByteArray &prefix) {
    // The first two bytes are the marker FF D8, which has to stay in front, so jpeg must hold at
    // least those two.
    return jpeg.left(2) + prefix + jpeg.mid(2);
}

// Builds one JPEG segment: FF, the marker, a two-byte length with the high byte first, then
// filler. The length counts its own two bytes but not the marker: a body of 65000 gives 65002 =
// 0xFDEA, written as FD EA. bodySize may not exceed 65533, or the length would no longer fit into
// 16 bits.
QByteArray segment(unsigned char marker, qsizetype bodySize) {
    const qsizetype length = bodySize + 2;
    QByteArray bytes;
    bytes += char(0xFF);
    bytes += char(marker);
    bytes += char(length >> 8);
    bytes += char(length & 0xFF);
    bytes += QByteArray(bodySize, 'x');
    return bytes;
}

// The header is found by walking its segments, past large metadata blocks, fill bytes and
// comments; a file whose segments cannot be walked is still read the slow way or refused.
TEST(KTImageLoadingTest, JPEGHeaderIsFoundPastLargeMetadataSegments) {
    const QByteArray plain = jpegData(quadrantImage(80, 60), 90);
    // Each block is 65004 bytes with its marker, so 8 × 65004 = 520032 bytes have to be stepped
    // over before the picture's own segments begin.
    QByteArray bigMetadata;
    for (int i = 0; i < 8; ++i) bigMetadata += segment(0xE2, 65000);  // half a megabyte of "ICC"
    struct Case {
        const char *name;
        QByteArray bytes;
        KTImageSourceStatus status;
    };
    // In the fill case mid(1) drops the comment's own FF, since the last of the three FF bytes
    // takes its place: FF FF are fill, FF FE is the marker. The last case keeps 100 bytes of a
    // segment whose length field claims 5002, with nothing after it, so the walk would end beyond
    // the file.
    const Case cases[] = {
        {"plain", plain, KTImageSourceStatus::Complete},
        {"large APP2 blocks", jpegWithSegmentsFirst(plain, bigMetadata),
         KTImageSourceStatus::Complete},
        {"fill bytes and a comment",
         jpegWithSegmentsFirst(plain, QByteArray("\xFF\xFF\xFF", 3) + segment(0xFE, 10).mid(1)),
         KTImageSourceStatus::Complete},
        {"segment runs past the end", plain.left(2) + segment(0xE1, 5000).left(100),
         KTImageSourceStatus::InvalidData},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("%1.jpg").arg(QLatin1String(c.name)));
        ASSERT_TRUE(testutils::writeFile(path, c.bytes));
        const auto source = KTImageSource::createWithURL(QUrl::fromLocalFile(path));
        // A JPEG with a broken header still yields a source, and kind() says JPEG for it as well.
        // The failure is found in status(), not in a null pointer.
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->kind(), KTImageSourceKind::JPEG);
        EXPECT_EQ(source->status(), c.status);
        if (c.status != KTImageSourceStatus::Complete) continue;
        EXPECT_EQ(source->pixelSize(), QSize(80, 60));
        EXPECT_TRUE(
            hasQuadrants(ktimaging::createImageFromURL(QUrl::fromLocalFile(path)), mainPalette()));
    }
}

}  // namespace

// The metadata reader parses the header the image source read when it opened the file: a stored
// thumbnail and the orientation still come out when half a megabyte of other segments comes
// first, so that the header runs far past the first read.
TEST(KTImageLoadingTest, StoredThumbnailIsFoundPastLargeMetadataSegments) {
    ExifOptions exif;
    exif.orientation = 6;
    // Thumbnail and picture are both stored turned, but in different palettes. A 128 × 96 result
    // in the thumbnail's colours shows that both the tag and the stored thumbnail were found and
    // the picture was not rendered instead.
    exif.thumbnail = storedForOrientation(quadrantImage(160, 120, thumbnailPalette()), 6);
    const QByteArray withExif =
        jpegWithExif(storedForOrientation(quadrantImage(400, 300), 6), exif);
    QByteArray bigMetadata;
    for (int i = 0; i < 8; ++i) bigMetadata += segment(0xE2, 65000);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("late-exif.jpg"));
    // The blocks go in front of the EXIF segment, which therefore starts at byte 2 + 520032 =
    // 520034 or later.
    ASSERT_TRUE(testutils::writeFile(path, jpegWithSegmentsFirst(withExif, bigMetadata)));

    const QImage thumbnail =
        ktimaging::createThumbnailForURL(QUrl::fromLocalFile(path), 128, true, 400, 300);
    EXPECT_EQ(thumbnail.size(), QSize(128, 96));
    EXPECT_TRUE(hasQuadrants(thumbnail, thumbnailPalette()));
    // The full decode reads the rest of the file through the descriptor the source opened.
    const QImage decoded = ktimaging::createImageFromURL(QUrl::fromLocalFile(path));
    EXPECT_EQ(decoded.size(), QSize(400, 300));
    EXPECT_TRUE(hasQuadrants(decoded, mainPalette()));
}
