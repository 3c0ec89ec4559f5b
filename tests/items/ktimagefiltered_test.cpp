/*
 * Checks the answers a KTImage gives through its filteredX, filterIsX and autoLockX getters, the
 * values that filter and lock rules read. The first tests build an image in memory, fill its file
 * info or file type, and compare the getters with expected numbers and names. Another attaches a
 * fake library item, then removes it, to show which source answers first. The last two reach the
 * same getters by name through the key path tables and evaluate parsed rules against an image.
 * Each test builds its own images, so they can run in any order.
 */
#include <QDateTime>

#include <gtest/gtest.h>

#include "items/ktautolockitem.h"
#include "items/ktfileinfo.h"
#include "items/ktfiltereditem.h"
#include "items/ktimage.h"
#include "platform/ktdate.h"
#include "support/ktfakelibrary.h"

namespace {

// Sets the media type as well as the size, because canvas format and resolution depend on it: a
// movie with a perfectly good size still answers -1 and 0.
std::shared_ptr<KTImage> imageOfSize(qint64 width, qint64 height) {
    auto image = KTImage::imageWithID(1);
    image->setMediaType(KTMediaType::Image);
    image->updateFileInfo([&](KTFileInfo &info) {
        info.setWidth(width);
        info.setHeight(height);
    });
    return image;
}

// An Aperture item in project Trip, album "Albums/Summer", in the library Family.aplibrary.
struct ApertureItem {
    // Held as members so that the library and the item live as long as the fixture, whether or not
    // the image owns them.
    std::shared_ptr<KTFakeLibrary> library = std::make_shared<KTFakeLibrary>();
    std::shared_ptr<KTFakeLibraryItem> item = std::make_shared<KTFakeLibraryItem>();
    std::shared_ptr<KTImage> image = KTImage::imageWithID(7);

    ApertureItem() {
        library->path = QStringLiteral("/Pictures/Family.aplibrary");
        library->url = QUrl::fromLocalFile(library->path + QLatin1Char('/'));
        item->source = KTMediaSource::Aperture;
        // The last folder here is 2014, the folder name expected later; the fixture sets no file
        // path directly.
        item->master = QStringLiteral("/Pictures/Family.aplibrary/Masters/2014/IMG_1.JPG");
        item->projectPathText = QStringLiteral("2014/Trip");
        // Ends in a slash while the project path does not. Both must yield their last real
        // component, Summer and Trip, not an empty piece after the slash.
        item->albumPathText = QStringLiteral("Albums/Summer/");
        item->keywordList = QStringList{QStringLiteral("Paris"), QStringLiteral("Seine")};
        item->ratingValue = 4;
        item->labelValue = 2;
        item->isFlagged = true;
        item->isReferenced = true;
        image->mergeWithLibraryItem(item);
        image->setParentLibrary(library);
        // Name and type are set after the merge, so they hold whatever the merge itself wrote.
        image->setFileName(QStringLiteral("IMG_1.JPG"));
        image->setFileType(QStringLiteral("public.jpeg"));
    }
};

}  // namespace

TEST(KTImageFilteredTest, AnItemWithoutMetadataAnswersTheDefaults) {
    const auto image = KTImage::imageWithID(3);
    // Removes the file info object altogether, which is a harder case than an info object with
    // unset fields: the getters have nothing to ask.
    image->setFileInfo(nullptr);
    EXPECT_EQ(image->filteredRating(), 0);
    EXPECT_EQ(image->filteredFileLabel(), 0);
    EXPECT_EQ(image->filteredExposureTime(), 0.0);
    EXPECT_EQ(image->filteredFNumber(), 0.0);
    EXPECT_EQ(image->filteredFocalLength(), 0.0);
    EXPECT_EQ(image->filteredISOSpeedRating(), 0.0);
    EXPECT_FALSE(image->filteredIsFlashFired());
    EXPECT_EQ(image->filteredCameraMaker(), QString());
    EXPECT_EQ(image->filteredCameraModel(), QString());
    EXPECT_EQ(image->filteredCameraLensModel(), QString());
    EXPECT_EQ(image->filteredEditingSoftware(), QString());
    EXPECT_EQ(image->filteredProfileName(), QString());
    // An unknown date answers a real, very early date instead of an invalid one, so a rule can
    // still compare it.
    EXPECT_EQ(image->filteredCaptureDate(), ktplatform::distantPast());
    EXPECT_EQ(image->filteredFileCreationDate(), ktplatform::distantPast());
    EXPECT_LT(image->filteredCaptureDate(), QDateTime::fromSecsSinceEpoch(-62135596800LL))
        << "before year 1 of the proleptic Gregorian calendar";
    EXPECT_TRUE(image->filteredKeywords().isEmpty());
    EXPECT_EQ(image->filteredFolderName(), QString());
    EXPECT_EQ(image->filteredAlbumName(), QString());
    EXPECT_EQ(image->filteredLibraryName(), QString());
    // Zero cannot mean "unknown" here because it is the code for landscape, hence -1.
    EXPECT_EQ(image->filteredCanvasFormat(), -1);
    EXPECT_EQ(image->filteredImageResolution(), 0u);
    EXPECT_FALSE(image->filterIsFlagged());
}

// Only the folder that directly holds the file counts. A file in the root has a folder with an
// empty name, and a bare file name lies in the current directory, written as a dot. The accented
// folder checks that names outside ASCII come through unchanged.
TEST(KTImageFilteredTest, FolderNameIsTheLastFolderOfThePath) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/photos/Trip 12/IMG_1.JPG"), QStringLiteral("Trip 12")},
        {QStringLiteral("/IMG_1.JPG"), QString()},
        {QStringLiteral("/photos/\u00C9t\u00E9/a.jpg"), QStringLiteral("\u00C9t\u00E9")},
        {QStringLiteral("IMG_1.JPG"), QStringLiteral(".")},
    };
    for (const auto &[path, folder] : cases) {
        auto image = KTImage::imageWithID(1);
        image->setFilePath(path);
        EXPECT_EQ(image->filteredFolderName(), folder) << path.toStdString();
    }
}

// The codes are 0 for landscape, 1 for portrait, 2 for square and -1 when a side is missing.
// Orientation is applied before comparing the sides: 4000 x 3000 with orientation 6 stands as 3000
// x 4000 and so answers 1.
TEST(KTImageFilteredTest, CanvasFormatAndSizesFollowTheUprightSize) {
    struct Case {
        const char *name;
        qint64 width, height;
        std::optional<qint64> orientation;
        qint64 format;
    };
    const Case cases[] = {
        {"square", 3000, 3000, std::nullopt, 2},   {"landscape", 4000, 3000, std::nullopt, 0},
        {"portrait", 3000, 4000, std::nullopt, 1}, {"landscape turned a quarter", 4000, 3000, 6, 1},
        {"no height", 4000, 0, std::nullopt, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = imageOfSize(c.width, c.height);
        image->updateFileInfo([&](KTFileInfo &info) { info.setOrientation(c.orientation); });
        EXPECT_EQ(image->filteredCanvasFormat(), c.format);
    }
    // Orientation 8 is the other quarter turn, so width and height swap here too.
    const auto turned = imageOfSize(4000, 3000);
    turned->updateFileInfo([](KTFileInfo &info) { info.setOrientation(8); });
    EXPECT_EQ(turned->filteredImageWidth(), 3000u);
    EXPECT_EQ(turned->filteredImageHeight(), 4000u);

    // The size is valid, so the -1 and 0 can come only from the media type.
    const auto movie = imageOfSize(1920, 1080);
    movie->setMediaType(KTMediaType::Movie);
    EXPECT_EQ(movie->filteredCanvasFormat(), -1);
    EXPECT_EQ(movie->filteredImageResolution(), 0u);

    // The two axes differ on purpose: 300 and 240 have to come back as the single value 240.
    const auto scanned = imageOfSize(100, 100);
    scanned->updateFileInfo([](KTFileInfo &info) {
        info.setResolutionX(300);
        info.setResolutionY(240);
    });
    EXPECT_EQ(scanned->filteredImageResolution(), 240u);
}

// Values are rounded to one decimal by their decimal reading. The stored 1.15 lies just under the
// half and would give 1.1 if taken exactly, yet 1.2 is expected. 2.849999 really reads below the
// half and gives 2.8, and -1.25 moves away from zero to -1.3.
TEST(KTImageFilteredTest, FNumberAndFocalLengthRoundHalvesAwayFromZeroAsTheyReadInDecimal) {
    struct Case {
        double value, rounded;
    };
    // 1.15, 2.675 and 0.35 are stored a little below their decimal reading, 2.85 a little above.
    const Case cases[] = {{2.84, 2.8}, {2.85, 2.9}, {1.15, 1.2},     {2.675, 2.7},
                          {0.35, 0.4}, {5.6, 5.6},  {2.849999, 2.8}, {22, 22},
                          {0.05, 0.1}, {0.04, 0.0}, {35.95, 36.0},   {-1.25, -1.3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const auto image = KTImage::imageWithID(1);
        image->updateFileInfo([&](KTFileInfo &info) {
            info.setFNumber(c.value);
            info.setFocalLength(c.value);
        });
        // Compares exactly, so the getter must return the same double as the one-decimal literal,
        // not just a close one.
        EXPECT_EQ(image->filteredFNumber(), c.rounded);
        EXPECT_EQ(image->filteredFocalLength(), c.rounded);
    }
}

TEST(KTImageFilteredTest, LibraryValuesComeFirstAndNamesAreLastComponents) {
    ApertureItem fixture;
    KTImage &image = *fixture.image;
    // Each name is the last component of its path, and the library name also loses its extension:
    // Family.aplibrary gives Family.
    EXPECT_EQ(image.autoLockProjectName(), QStringLiteral("Trip"));
    EXPECT_EQ(image.autoLockAlbumName(), QStringLiteral("Summer"));
    EXPECT_EQ(image.autoLockLibraryName(), QStringLiteral("Family"));
    EXPECT_EQ(image.autoLockFolderName(), QStringLiteral("2014"));
    EXPECT_EQ(image.autoLockRating(), 4);
    EXPECT_EQ(image.autoLockFileLabel(), 2);
    EXPECT_EQ(image.autoLockKeywords(),
              QStringList({QStringLiteral("Paris"), QStringLiteral("Seine")}));
    EXPECT_TRUE(image.filterIsFlagged());
    EXPECT_TRUE(image.filterIsReferenced());
    EXPECT_FALSE(image.filterIsRejected());
    EXPECT_TRUE(image.autoLockIsJPEGFile());
    EXPECT_FALSE(image.autoLockIsRAWFile());

    // Without the library item's values the metadata answers.
    image.setRepresentedLibraryItem(nullptr);
    image.updateFileInfo([](KTFileInfo &info) {
        info.setRating(1);
        info.setKeywords(QStringList{QStringLiteral("Lyon")});
        // In EXIF the lowest bit of this value says that the flash fired, and 25 is odd.
        info.setFlash(25);
        // With several ratings the first one, 400, is the answer.
        info.setISOSpeedRatings(QList<double>{400, 800});
    });
    EXPECT_EQ(image.filteredRating(), 1);
    EXPECT_EQ(image.filteredKeywords(), QStringList{QStringLiteral("Lyon")});
    EXPECT_TRUE(image.filteredIsFlashFired());
    EXPECT_EQ(image.filteredISOSpeedRating(), 400.0);
    EXPECT_EQ(image.filteredProjectName(), QString());
}

TEST(KTImageFilteredTest, FileTypesAnswerTheTypeTests) {
    struct Case {
        const char *type;
        bool jpeg, raw, image, video;
    };
    // JPEG and RAW exclude each other but both count as images. Plain text fails all four tests,
    // so an unrelated type is not taken for an image by default.
    const Case cases[] = {
        {"public.jpeg", true, false, true, false},
        {"com.canon.cr2-raw-image", false, true, true, false},
        {"com.apple.quicktime-movie", false, false, false, true},
        {"public.plain-text", false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const auto image = KTImage::imageWithID(1);
        image->setFileType(QString::fromLatin1(c.type));
        EXPECT_EQ(image->filteredIsJPEGFile(), c.jpeg);
        EXPECT_EQ(image->filteredIsRAWFile(), c.raw);
        EXPECT_EQ(image->filteredIsImageFile(), c.image);
        EXPECT_EQ(image->filteredIsVideoFile(), c.video);
    }
}

TEST(KTImageFilteredTest, KeyPathTablesNameTheInterfacesValues) {
    const auto &lock = ktitems::autoLockItemKeyPathTable();
    // The comparison includes the order, so a value added to the table must be added here at the
    // same place.
    EXPECT_EQ(lock.keyPaths(),
              QStringList({"autoLockFileName", "autoLockFileLabel", "autoLockRating",
                           "autoLockKeywords", "autoLockIsJPEGFile", "autoLockIsRAWFile",
                           "autoLockIsVideoFile", "autoLockFolderName", "autoLockAlbumName",
                           "autoLockProjectName", "autoLockLibraryName"}));
    const auto &filtered = ktitems::filteredItemKeyPathTable();
    // Only the count and both ends are pinned down; a reordering in the middle would pass.
    EXPECT_EQ(filtered.keyPaths().size(), 35);
    EXPECT_EQ(filtered.keyPaths().constFirst(), QStringLiteral("filteredFileName"));
    EXPECT_EQ(filtered.keyPaths().constLast(), QStringLiteral("filteredEditingSoftware"));

    ApertureItem fixture;
    fixture.image->updateFileInfo([](KTFileInfo &info) { info.setFNumber(2.85); });
    EXPECT_EQ(lock.value(*fixture.image, QStringLiteral("autoLockProjectName")),
              QVariant(QStringLiteral("Trip")));
    // The table reads through the getter, so the stored 2.85 arrives rounded to 2.9.
    EXPECT_EQ(filtered.value(*fixture.image, QStringLiteral("filteredFNumber")), QVariant(2.9));
    // A name belonging to the other table yields an invalid QVariant.
    EXPECT_FALSE(lock.value(*fixture.image, QStringLiteral("filteredRating")).isValid());
}

TEST(KTImageFilteredTest, StoredRulesEvaluateAgainstAnItem) {
    ApertureItem fixture;
    const auto &lock = ktitems::autoLockItemKeyPathTable();
    struct Case {
        const char *rule;
        bool locks;
    };
    // [c] ignores case and [d] accents, so "paris" finds Paris, and ANY needs one matching
    // keyword. In the OR rule the label is 2, not 3, but Summer ends with "mer". The last rule
    // parses, yet a text operator on a numeric rating evaluates to false.
    const Case cases[] = {
        {"ANY autoLockKeywords CONTAINS[cd] \"paris\"", true},
        {"ANY autoLockKeywords CONTAINS[cd] \"lyon\"", false},
        {"autoLockRating >= 3", true},
        {"autoLockFileName BEGINSWITH[c] \"img\"", true},
        {"autoLockProjectName == \"Trip\" AND autoLockIsJPEGFile == YES", true},
        {"autoLockLibraryName ==[c] \"family\" AND NOT autoLockIsVideoFile == YES", true},
        {"autoLockFileLabel == 3 OR autoLockAlbumName ENDSWITH \"mer\"", true},
        {"autoLockRating CONTAINS \"4\"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        const auto rule = lock.predicateWithFormat(QString::fromUtf8(c.rule));
        // Must stop the test on failure, since the rule is dereferenced next.
        ASSERT_TRUE(rule);
        EXPECT_EQ(lock.evaluate(*rule, *fixture.image), c.locks);
    }
    EXPECT_FALSE(lock.predicateWithFormat(QStringLiteral("filteredRating >= 3")))
        << "the lock rule may name only its own values";
    // The cast counts seconds from the start of 2001, which is 978307200 in Unix time. That makes
    // -62135769600, two days before year 1: the distant past answered for an image without a
    // capture date.
    const auto filterRule = ktitems::filteredItemKeyPathTable().predicateWithFormat(QStringLiteral(
        "filteredRating >= 3 AND filteredCaptureDate == CAST(-63114076800, \"NSDate\")"));
    ASSERT_TRUE(filterRule);
    EXPECT_TRUE(ktitems::filteredItemKeyPathTable().evaluate(*filterRule, *fixture.image));
}
