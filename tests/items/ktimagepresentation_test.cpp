/*
 * Checks how a KTImage presents itself to the user: property rows, texts for single attributes,
 * subtitles and status lines put together from a bit mask, the export dictionary, and pictures
 * drawn from its hash data. Helpers build a complete photo, a file without metadata, a library
 * photo and an image holding raw hash bytes. Tests then change one thing at a time and compare the
 * exact text or pixels. A missing value usually reads as "---" in the rows and attribute texts,
 * whereas the status line leaves it out.
 */
#include <cstring>
#include <vector>

#include <QDateTime>
#include <QImage>
#include <QPainterPath>

#include <gtest/gtest.h>

#include "items/ktfileinfo.h"
#include "items/ktimage.h"
#include "support/ktfakelibrary.h"

namespace {

// The tests run in en_US and UTC (see test_main.cpp).
const QDateTime kCaptureDate(QDate(2014, 7, 1), QTime(12, 30, 5), Qt::UTC);

// A photo from a folder: 4000 × 3000 pixels at 300 × 240 DPI, taken on 1 July 2014.
std::shared_ptr<KTImage> folderPhoto() {
    auto image = KTImage::imageWithID(5);
    image->setMediaType(KTMediaType::Image);
    image->setMediaSource(KTMediaSource::FileSystem);
    image->setFileName(QStringLiteral("IMG_0042.JPG"));
    image->setFilePath(QStringLiteral("/photos/Trip/IMG_0042.JPG"));
    image->setFileType(QStringLiteral("public.jpeg"));
    image->setFileSize(2'300'000);
    image->updateFileInfo([](KTFileInfo &info) {
        info.setWidth(4000);
        info.setHeight(3000);
        // The axes differ so that a test can tell which one a text shows and whether a quarter
        // turn swaps them.
        info.setResolutionX(300);
        info.setResolutionY(240);
        info.setDateTimeOriginal(kCaptureDate);
    });
    return image;
}

// A file of a folder without any picture metadata.
std::shared_ptr<KTImage> bareFile() {
    auto image = KTImage::imageWithID(6);
    image->setMediaType(KTMediaType::Image);
    image->setMediaSource(KTMediaSource::FileSystem);
    image->setFileName(QStringLiteral("scan.png"));
    image->setFilePath(QStringLiteral("/photos/scan.png"));
    image->setFileSize(1500);
    // The only date this file has; it lets tests tell a fallback to the creation date from a real
    // capture date.
    image->setFileCreationDate(kCaptureDate);
    image->setFileInfo(nullptr);
    return image;
}

// A record of a library item with the given source and album and project paths.
std::shared_ptr<KTImage> libraryPhoto(KTMediaSource source, const QString &album,
                                      const QString &project) {
    auto item = std::make_shared<KTFakeLibraryItem>();
    item->source = source;
    item->master = QStringLiteral("/Pictures/L/Masters/a.jpg");
    item->albumPathText = album;
    item->projectPathText = project;
    auto image = KTImage::imageWithID(7);
    image->mergeWithLibraryItem(item);
    // Set after the merge so that the name is this one whatever the merge wrote.
    image->setFileName(QStringLiteral("a.jpg"));
    return image;
}

QStringList labels(const KTImage &image) { return image.properties().allKeys(); }

// The side is the edge length in pixels of a square bitmap. Histogram tests pass 0, since they use
// the same bytes as a row of floats.
std::shared_ptr<KTImage> withHash(const QByteArray &hash, quint64 side, bool gray) {
    auto image = KTImage::imageWithID(8);
    image->setMediaType(KTMediaType::Image);
    image->setHashData(hash);
    image->setBitmapSize(side);
    image->setGrayscale(gray);
    return image;
}

// Packs the bins as raw floats in the machine's own byte order. The array may start uninitialized
// because the copy fills its whole length.
QByteArray floats(const std::vector<float> &bins) {
    QByteArray bytes(qsizetype(bins.size() * sizeof(float)), Qt::Uninitialized);
    std::memcpy(bytes.data(), bins.data(), size_t(bytes.size()));
    return bytes;
}

}  // namespace

TEST(KTImagePresentationTest, PropertiesListAPhotosRowsInOrder) {
    const auto image = folderPhoto();
    const auto rows = image->properties();
    const QStringList expected{
        "File name",         "File type",          "File size",        "File label",
        "File created",      "File modified",      "Folder name",      "Rating",
        "Keywords",          "Image size",         "Image DPI",        "Orientation",
        "Capture date",      "Digital zoom ratio", "Editing software", "Exposure",
        "Focal length",      "Exposure bias",      "ISO speed rating", "Flash fired",
        "Exposure mode",     "Exposure program",   "Metering mode",    "Light source",
        "Sensing method",    "Scene capture type", "Camera maker",     "Camera model",
        "Camera lens model", "Camera firmware",    "Color model",      "Color space",
        "Profile name",      "GPS Altitude",       "GPS Latitude",     "GPS Longitude",
    };
    // Compares order as well as content, so the rows must keep the order in which they were added.
    // Rows without a value are listed too: Orientation is there and reads "---".
    EXPECT_EQ(rows.allKeys(), expected);
    EXPECT_EQ(rows.value(QStringLiteral("File name")), QStringLiteral("IMG_0042.JPG"));
    EXPECT_EQ(rows.value(QStringLiteral("File type")), QStringLiteral("JPEG image"));
    // Sizes count in thousands, not 1024s: 2,300,000 bytes are 2.3 MB.
    EXPECT_EQ(rows.value(QStringLiteral("File size")), QStringLiteral("2.3 MB"));
    EXPECT_EQ(rows.value(QStringLiteral("File label")), QStringLiteral("---"));
    EXPECT_EQ(rows.value(QStringLiteral("File created")), QStringLiteral("---"));
    EXPECT_EQ(rows.value(QStringLiteral("Folder name")), QStringLiteral("Trip"));
    EXPECT_EQ(rows.value(QStringLiteral("Image size")), QStringLiteral("4000x3000"));
    EXPECT_EQ(rows.value(QStringLiteral("Image DPI")), QStringLiteral("300.0x240.0"));
    EXPECT_EQ(rows.value(QStringLiteral("Capture date")), KTFileInfo::stringFromDate(kCaptureDate));
    EXPECT_EQ(rows.value(QStringLiteral("Orientation")), QStringLiteral("---"));
}

TEST(KTImagePresentationTest, PropertiesFollowMediaAndSource) {
    auto movie = folderPhoto();
    movie->setMediaType(KTMediaType::Movie);
    // The first nine rows, down to Keywords, are shared with photos; those about the picture and
    // the camera follow only for an image.
    EXPECT_EQ(labels(*movie).last(), QStringLiteral("Keywords")) << "a movie stops there";
    EXPECT_EQ(labels(*movie).size(), 9);

    auto unnamed = bareFile();
    // The name is an exception: when empty, its row goes away instead of showing "---".
    unnamed->setFileName(QString());
    EXPECT_FALSE(labels(*unnamed).contains(QStringLiteral("File name")));

    struct Case {
        KTMediaSource source;
        QString eventLabel;  // empty: no such row
    };
    // For a library item the row after the album takes its label from the source and its value
    // from the last component of the project path. For Lightroom the label is Folder name, yet the
    // value is Paris and not Masters, the folder of the file. An undetermined source has neither
    // an event row nor a folder row.
    const Case cases[] = {
        {KTMediaSource::IPhoto, QStringLiteral("Event name")},
        {KTMediaSource::Aperture, QStringLiteral("Project name")},
        {KTMediaSource::Lightroom, QStringLiteral("Folder name")},
        {KTMediaSource::NotDetermined, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.source));
        const auto image =
            libraryPhoto(c.source, QStringLiteral("Albums/Summer/"), QStringLiteral("2014/Paris"));
        // Repeated after the merge so that the labels surely follow this case's source.
        image->setMediaSource(c.source);
        const auto rows = image->properties();
        const QStringList keys = rows.allKeys();
        const qsizetype album = keys.indexOf(QStringLiteral("Album name"));
        // Six file rows, from name to modification date, come first, which puts the album at index
        // 6. The test stops here on failure because the next row is looked up from this index.
        ASSERT_EQ(album, 6);
        EXPECT_EQ(rows.value(QStringLiteral("Album name")), QStringLiteral("Summer"));
        if (c.eventLabel.isEmpty()) {
            EXPECT_EQ(keys.at(album + 1), QStringLiteral("Rating"));
            EXPECT_FALSE(keys.contains(QStringLiteral("Folder name")));
        } else {
            EXPECT_EQ(keys.at(album + 1), c.eventLabel);
            EXPECT_EQ(rows.value(c.eventLabel), QStringLiteral("Paris"));
        }
    }
    // Without paths the rows stay and show "---", unlike the undetermined source, where the row
    // itself is absent.
    const auto noAlbum = libraryPhoto(KTMediaSource::IPhoto, {}, {});
    EXPECT_EQ(noAlbum->properties().value(QStringLiteral("Album name")), QStringLiteral("---"));
    EXPECT_EQ(noAlbum->properties().value(QStringLiteral("Event name")), QStringLiteral("---"));
}

TEST(KTImagePresentationTest, AttributeTexts) {
    auto image = folderPhoto();
    struct Label {
        std::optional<int> label;
        QString text;
    };
    // Labels 0 and 8 lie just outside the named range and read the same as no label. Both
    // quotation marks are the closing one, and the comparison expects exactly that.
    const Label labelCases[] = {
        {1, QStringLiteral("\u201DRed\u201D")},
        {3, QStringLiteral("\u201DYellow\u201D")},
        {7, QStringLiteral("\u201DGray\u201D")},
        {0, QStringLiteral("---")},
        {8, QStringLiteral("---")},
        {std::nullopt, QStringLiteral("---")},
    };
    for (const Label &c : labelCases) {
        image->setFileLabel(c.label);
        EXPECT_EQ(image->imageLabelString(), c.text) << c.label.value_or(-1);
    }

    EXPECT_EQ(image->imageRatingString(), QStringLiteral("---"));
    image->updateFileInfo([](KTFileInfo &info) {
        info.setRating(3);
        info.setKeywords(QStringList{QStringLiteral("Paris"), QStringLiteral("Seine")});
        // Orientation 6 is a quarter turn, so both pairs swap: 4000x3000 reads 3000x4000, and 300
        // by 240 DPI reads 240 by 300.
        info.setOrientation(6);
    });
    EXPECT_EQ(image->imageRatingString(), QStringLiteral("\u2605\u2605\u2605"));
    EXPECT_EQ(image->imageKeywordsString(), QStringLiteral("Paris, Seine"));
    EXPECT_EQ(image->imageSizeString(), QStringLiteral("3000x4000")) << "turned a quarter";
    EXPECT_EQ(image->imageDPIString(), QStringLiteral("240.0x300.0"));
    // An empty list must read like a missing one, not as an empty text.
    image->updateFileInfo([](KTFileInfo &info) { info.setKeywords(QStringList()); });
    EXPECT_EQ(image->imageKeywordsString(), QStringLiteral("---"));

    auto movie = folderPhoto();
    movie->setMediaType(KTMediaType::Movie);
    EXPECT_EQ(movie->imageSizeString(), QStringLiteral("---"));
    EXPECT_EQ(movie->imageDPIString(), QStringLiteral("---"));

    auto file = bareFile();
    EXPECT_EQ(file->fileTypeString(), QStringLiteral("---"));
    // A type the system has no description for is shown by its identifier, which tells the user
    // more than "---".
    file->setFileType(QStringLiteral("com.example.unregistered"));
    EXPECT_EQ(file->fileTypeString(), QStringLiteral("com.example.unregistered"));
    EXPECT_EQ(file->creationDateString(), KTFileInfo::stringFromDate(kCaptureDate));
    EXPECT_EQ(file->modificationDateString(), QStringLiteral("---"));
    EXPECT_EQ(file->fileSizeString(), QStringLiteral("1.5 kB"));
    file->setFileSize(std::nullopt);
    EXPECT_EQ(file->fileSizeString(), QStringLiteral("---"));
    // The file has a creation date, but this text does not borrow it; the status line does.
    EXPECT_EQ(file->imageDateString(), QStringLiteral("---"));
    // The root folder is shown as a slash here, while filteredFolderName answers an empty name for
    // such a path.
    file->setFilePath(QStringLiteral("/top.jpg"));
    EXPECT_EQ(file->folderNameString(), QStringLiteral("/"));
    file->setFilePath(QString());
    EXPECT_EQ(file->folderNameString(), QStringLiteral("---"));
    // An invalid date gives an empty text at this level; the "---" is put in by the callers that
    // build attribute texts.
    EXPECT_EQ(KTImage::stringFromDate(QDateTime()), QString());
}

TEST(KTImagePresentationTest, BrowserSubtitleJoinsTheMaskedParts) {
    auto image = folderPhoto();
    image->updateFileInfo([](KTFileInfo &info) { info.setRating(2); });
    const QString date = QStringLiteral("Jul 1, 2014");
    // Pins down the date format first, so that a different locale fails here and not in each case
    // below.
    ASSERT_EQ(KTFileInfo::mediumDateStringFromDate(kCaptureDate), date);
    struct Case {
        qint32 mask;
        QString text;
    };
    // Bit 2 is the pixel size, 4 the DPI, 8 the date, 16 the rating and 32 the file size; 1, 64
    // and 128 add nothing. The parts appear in a fixed order, date, pixel size, file size, rating,
    // whatever the mask. DPI is attached to the pixel size, so bit 4 alone gives an empty text.
    const Case cases[] = {
        {2 | 4 | 8, date + QStringLiteral("  4000x3000@240 DPI")},
        {4, QString()},
        {2, QStringLiteral("4000x3000")},
        {8 | 16, date + QStringLiteral("  2\u2605")},
        {32 | 2, QStringLiteral("4000x3000  2.3 MB")},
        {0xffff, date + QStringLiteral("  4000x3000@240 DPI  2.3 MB  2\u2605")},
        {1 | 64 | 128, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(image->browserItemSubtitleWithMask(c.mask), c.text) << c.mask;

    auto movie = folderPhoto();
    movie->setMediaType(KTMediaType::Movie);
    EXPECT_EQ(movie->browserItemSubtitleWithMask(2 | 4), QString()) << "no size, no DPI";
    auto unsized = bareFile();
    unsized->setFileSize(std::nullopt);
    // A missing file size shows as 0 bytes here, not as "---", and the missing rating is left out.
    EXPECT_EQ(unsized->browserItemSubtitleWithMask(32 | 16), QStringLiteral("0 bytes"));
}

TEST(KTImagePresentationTest, StatusLineShowsOnlyWhatTheItemHas) {
    const auto file = bareFile();
    // The mask asks for everything, but pixel size, ISO and exposure are absent and leave no empty
    // separators behind. The date is the creation date, standing in for the missing capture date.
    EXPECT_EQ(file->infoStringWithMask(0xffff), QStringLiteral("scan.png | 1.5 kB | 7/1/14"));

    auto photo = folderPhoto();
    photo->updateFileInfo([](KTFileInfo &info) {
        info.setISOSpeedRatings(QList<double>{200});
        // Shown as a fraction of a second: 1 / 0.004 = 250.
        info.setExposureTime(0.004);
        info.setFNumber(2.8);
    });
    EXPECT_EQ(photo->infoStringWithMask(0xffff),
              QStringLiteral("IMG_0042.JPG | 2.3 MB | 4000 x 3000 | 7/1/14 | ISO 200 | "
                             "1/250 sec at f/2.8"));
    // These bits are not those of the subtitle: here 8 is the pixel size and 128 the exposure with
    // the aperture, whereas in the subtitle 8 is the date and 128 means nothing.
    EXPECT_EQ(photo->infoStringWithMask(8 | 128),
              QStringLiteral("4000 x 3000 | 1/250 sec at f/2.8"));
    EXPECT_EQ(photo->infoStringWithMask(0), QString());
}

TEST(KTImagePresentationTest, ExportDictionary) {
    auto image = folderPhoto();
    EXPECT_EQ(image->dictionaryRepresentationForExport(),
              (QVariantMap{{QStringLiteral("path"), image->filePath()}}));
    // The mark is written only when set; the unmarked image above has no such key, not a false
    // value.
    image->setMarked(true);
    EXPECT_EQ(image->dictionaryRepresentationForExport(),
              (QVariantMap{{QStringLiteral("path"), image->filePath()},
                           {QStringLiteral("isMarked"), true}}));
    // Without a path there is nothing to export, so the dictionary is empty even though the image
    // is still marked.
    image->setFilePath(QString());
    EXPECT_TRUE(image->dictionaryRepresentationForExport().isEmpty());
}

TEST(KTImagePresentationTest, BitmapFingerprintPicture) {
    // 2 × 2 gray: 10 20 / 30 40.
    const QImage gray = withHash(QByteArray("\x0a\x14\x1e\x28", 4), 2, true)->bitmapDataThumbnail();
    ASSERT_FALSE(gray.isNull());
    EXPECT_EQ(gray.size(), QSize(2, 2));
    // pixel() takes column before row: (1, 0) is the second byte, 0x14 or 20, and (0, 1) the
    // third, 0x1e or 30.
    EXPECT_EQ(qGray(gray.pixel(1, 0)), 20);
    EXPECT_EQ(qGray(gray.pixel(0, 1)), 30);

    // 2 × 2 RGB, rows of 6 bytes with no padding between them.
    const QByteArray rgb("\xff\x00\x00\x00\xff\x00\x00\x00\xff\x10\x20\x30", 12);
    const QImage colour = withHash(rgb, 2, false)->bitmapDataThumbnail();
    ASSERT_FALSE(colour.isNull());
    EXPECT_EQ(colour.pixel(1, 0), qRgb(0, 255, 0));
    // The first pixel of the second row, at byte 6. QImage normally pads rows to a multiple of 4
    // bytes, and reading with 8 bytes per row would start this row two bytes too late and give
    // other colours.
    EXPECT_EQ(colour.pixel(0, 1), qRgb(0, 0, 255));
    EXPECT_EQ(colour.pixel(1, 1), qRgb(0x10, 0x20, 0x30));

    // A 16-byte digest is no 48 × 48 bitmap: reading it as one would run past its end.
    EXPECT_TRUE(withHash(QByteArray(16, 'x'), 48, false)->bitmapDataThumbnail().isNull());
    EXPECT_TRUE(withHash(QByteArray(), 2, true)->bitmapDataThumbnail().isNull());
    auto movie = withHash(rgb, 2, false);
    movie->setMediaType(KTMediaType::Movie);
    EXPECT_TRUE(movie->bitmapDataThumbnail().isNull());
}

TEST(KTImagePresentationTest, HistogramPathHasOneStrokePerBinButTheFirst) {
    // Four bins over a width of 128 stand 32 apart, so bin 1 is at (32 + 0.5) / 128. The path is
    // scaled to the unit square, and heights are relative to the largest bin. Bin 0 supplies that
    // maximum of 5 although it is not drawn itself.
    const auto image = withHash(floats({5, 1, 2, 0}), 0, false);
    const QPainterPath path = image->bezierPathHistogram();
    // Three bins drawn: move, line, and the closing line back for each.
    ASSERT_EQ(path.elementCount(), 9);
    struct Stroke {
        double x, top;
    };
    const Stroke strokes[] = {
        {32.5 / 128, 25.5 / 128},  // trunc(128 × 1/5) = 25
        {64.5 / 128, 51.5 / 128},  // trunc(128 × 2/5) = 51
        {96.5 / 128, 0.5 / 128},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Three elements belong to each stroke: the first is its foot, the second its top, and the
        // third returns to the foot.
        const auto start = path.elementAt(3 * i);
        const auto end = path.elementAt(3 * i + 1);
        EXPECT_TRUE(start.isMoveTo());
        EXPECT_DOUBLE_EQ(start.x, strokes[i].x);
        EXPECT_DOUBLE_EQ(start.y, 0.0);
        EXPECT_DOUBLE_EQ(end.x, strokes[i].x);
        EXPECT_DOUBLE_EQ(end.y, strokes[i].top);
    }

    // With no bin above zero there is no maximum to divide by, so the path stays empty. A single
    // bin also gives nothing, since the first one is skipped.
    EXPECT_TRUE(withHash(floats({0, 0, 0}), 0, false)->bezierPathHistogram().isEmpty());
    EXPECT_TRUE(withHash(floats({3}), 0, false)->bezierPathHistogram().isEmpty());
    EXPECT_TRUE(withHash(QByteArray(), 0, false)->bezierPathHistogram().isEmpty());
}

TEST(KTImagePresentationTest, HistogramPictureBarsStandOnTheBottomEdge) {
    // Eight bins: bin 1 is half the largest, drawn in pixel column 16 (off the grid).
    const QImage picture =
        withHash(floats({1, 0.5f, 0, 0, 0, 0, 0, 0}), 0, false)->histogramsThumbnail();
    ASSERT_EQ(picture.size(), QSize(128, 128));
    EXPECT_TRUE(picture.hasAlphaChannel());
    // 0.3 of 255 is 76.5; the tolerance allows for rounding while painting.
    EXPECT_NEAR(qAlpha(picture.pixel(16, 127)), 77, 2) << "white at 0.3 over nothing";
    // Image rows count downwards from the top, so a bar of 64 pixels covers the rows from about 63
    // to 127. Row 70 lies inside it and row 10 above it.
    EXPECT_GT(qAlpha(picture.pixel(16, 70)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(16, 10)), 0) << "the bar grows up, not down";
    EXPECT_EQ(qAlpha(picture.pixel(10, 10)), 0);
}

TEST(KTImagePresentationTest, AnEmptyHistogramPictureHasTheGridOnly) {
    // No bars can be drawn, yet the result is a picture with its grid, not a null image.
    const QImage picture = withHash(floats({0, 0, 0, 0}), 0, false)->histogramsThumbnail();
    ASSERT_FALSE(picture.isNull());
    int gridPixels = 0;
    int gapPixels = 0;
    for (int y = 0; y < 128; ++y) {
        // Column 32 carries a vertical grid line. As there are no bars, a pixel here is either a
        // grid dot, with 0.14 of 255 or about 36, or fully transparent.
        const int alpha = qAlpha(picture.pixel(32, y));
        if (alpha > 0) {
            ++gridPixels;
            EXPECT_NEAR(alpha, 36, 2) << "white at 0.14, row " << y;
        } else {
            ++gapPixels;
        }
    }
    // Of 128 rows about 64 should be lit. The loose bound of 50 leaves the exact dot pattern open
    // but rejects a solid or a missing line.
    EXPECT_GT(gridPixels, 50) << "dotted, about half on";
    EXPECT_GT(gapPixels, 50);
    // Horizontal lines lie 32.5, 64.5 and 96.5 up from the bottom edge: rows 95, 63 and 31.
    for (const int row : {95, 63, 31}) {
        int lit = 0;
        for (int x = 0; x < 128; ++x) lit += qAlpha(picture.pixel(x, row)) > 0;
        EXPECT_GT(lit, 50) << row;
    }
    EXPECT_EQ(qAlpha(picture.pixel(10, 10)), 0);
    // Row 32 would carry a line if the 32.5 were measured from the top edge.
    EXPECT_EQ(qAlpha(picture.pixel(10, 32)), 0);

    // Has a usable histogram, so the null picture follows from the media type alone.
    auto movie = withHash(floats({0, 1}), 0, false);
    movie->setMediaType(KTMediaType::Movie);
    EXPECT_TRUE(movie->histogramsThumbnail().isNull());
}
