/*
 * Checks what an image record answers about its flags, size, dates, rating, paths and thumbnails,
 * from its own file data and from a library item merged into it. Tests fill a record through its
 * setters and updateFileInfo, or through LibraryFixture, whose item is prepared first and then
 * merged. Where both sources hold a value the library's comes first, and the file's fills the
 * gaps. The cache tests share one user default, the cache folder, so each setting lasts only as
 * long as its CachePathSetting object. Thumbnail tests write real JPEG files to a temporary folder
 * and tell by colour, size or file time where a picture came from.
 */
#include "items/ktimage.h"

#include <functional>
#include <limits>
#include <thread>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "imaging/ktimageloading.h"
#include "imaging/ktthumbnailcache.h"
#include "items/ktfileinfo.h"
#include "items/ktfolder.h"
#include "platform/ktuserdefaults.h"
#include "support/ktfakelibrary.h"
#include "support/testutils.h"

namespace {

// Builds a record of type Image because other types may give no size: a movie with the same
// metadata answers 0 by 0. A missing value is passed on as nullopt, not as 0.
std::shared_ptr<KTImage> imageWithMetadata(std::optional<qint64> width,
                                           std::optional<qint64> height,
                                           std::optional<qint64> orientation) {
    auto image = KTImage::imageWithID(1);
    image->setMediaType(KTMediaType::Image);
    image->updateFileInfo([&](KTFileInfo &info) {
        info.setWidth(width);
        info.setHeight(height);
        info.setOrientation(orientation);
    });
    return image;
}

// Sets the DHCachePath user default for one test.
struct CachePathSetting {
    explicit CachePathSetting(const QString &path) {
        KTUserDefaults::standardUserDefaults().setString(kKTCachePathKey, path);
    }
    // The key is removed, not set back to an earlier value, so the tests that follow see the
    // default cache folder again.
    ~CachePathSetting() {
        KTUserDefaults::standardUserDefaults().removeObjectForKey(kKTCachePathKey);
    }
};

// A library item in a library, merged into a new catalog record as the library manager does.
struct LibraryFixture {
    // The three objects are shared, so a test can go on changing `item` after the merge. Values
    // such as the file path are copied into the record by the merge, while others, such as
    // isReferenced, are read from the item each time.
    std::shared_ptr<KTFakeLibrary> library = std::make_shared<KTFakeLibrary>();
    std::shared_ptr<KTFakeLibraryItem> item = std::make_shared<KTFakeLibraryItem>();
    std::shared_ptr<KTImage> image = KTImage::imageWithID(42);

    LibraryFixture() {
        library->path = QStringLiteral("/Pictures/Family.photolibrary");
        library->url = QUrl::fromLocalFile(library->path);
        item->uuidText = QStringLiteral("3:1207");
        item->master = QStringLiteral("/Pictures/Family.photolibrary/Masters/a.jpg");
        item->miniThumbnail = QStringLiteral("/Pictures/Family.photolibrary/Thumbs/a.jpg");
        item->preview = QStringLiteral("/Pictures/Family.photolibrary/Previews/a.jpg");
        item->versionNameText = QStringLiteral("Beach");
    }
    // Kept apart from the constructor so that a test can change the item, or give the record
    // values of its own, before the two meet.
    void merge() {
        image->mergeWithLibraryItem(item);
        image->setParentLibrary(library);
    }
};

}  // namespace

TEST(KTImageTest, ANewRecordKnowsNothingYet) {
    EXPECT_EQ(KTImage::imageWithID(std::nullopt), nullptr);
    const auto image = KTImage::imageWithID(12);
    EXPECT_EQ(image->mediaType(), KTMediaType::NotDetermined);
    EXPECT_EQ(image->mediaSource(), KTMediaSource::NotDetermined);
    EXPECT_TRUE(image->displayFilePath().isEmpty());
    EXPECT_EQ(image->displayFilePathDepth(), 0u);
    EXPECT_TRUE(image->browserItemThumbnailLocations().isEmpty());
    EXPECT_FALSE(image->isLocked());
    EXPECT_FALSE(image->isMarked());
    // Without a library item the id itself, written as text, serves as the UUID.
    EXPECT_EQ(image->browserItemUUID(), QStringLiteral("12"));
    ASSERT_NE(image->fileInfo(), nullptr);
    // The file info exists from the start and carries the record's id, so callers need no null
    // check for a new record.
    EXPECT_EQ(image->fileInfo()->fileID(), 12);
}

TEST(KTImageTest, FlagsChangeOneBitAndKeepTheRest) {
    const auto image = KTImage::imageWithID(1);
    image->setMarked(true);
    EXPECT_EQ(image->fileFlags(), 2) << "no flags read as 0";

    // Bit 1 is the lock, bit 2 the mark, and 4 stands for a bit that neither setter owns. Marking
    // gives 4 + 2 = 6. Locking then drops the mark and gives 5, and unlocking gives 4: the mark
    // does not come back by itself.
    image->setFileFlags(4);
    image->setMarked(true);
    EXPECT_EQ(image->fileFlags(), 6);
    image->setLocked(true);
    image->setLocked(false);
    EXPECT_EQ(image->fileFlags(), 4);
    image->setMarked(true);
    EXPECT_TRUE(image->isBrowserItemMarked());
    EXPECT_FALSE(image->isBrowserItemLocked());
}

// A locked photo is never marked, however its flags come: a lock takes the mark, a mark is not
// taken by a locked record, and flags read with both are kept locked only.
TEST(KTImageTest, ALockedPhotoIsNeverMarked) {
    const struct {
        const char *name;
        std::function<void(KTImage &)> set;
        // The expected flags after the setters ran. Only bit 2 is ever dropped for the lock: 3
        // becomes 1, and 7 becomes 5 because bit 4 is kept.
        qint64 flags;
    } cases[] = {
        {"flags read locked and marked", [](KTImage &i) { i.setFileFlags(3); }, 1},
        {"with other bits", [](KTImage &i) { i.setFileFlags(7); }, 5},
        {"marked, then locked",
         [](KTImage &i) {
             i.setMarked(true);
             i.setLocked(true);
         },
         1},
        {"locked, then marked",
         [](KTImage &i) {
             i.setLocked(true);
             i.setMarked(true);
         },
         1},
        {"unlocked, then marked",
         [](KTImage &i) {
             i.setFileFlags(1);
             i.setLocked(false);
             i.setMarked(true);
         },
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = KTImage::imageWithID(1);
        // Each case starts from a fresh record with no flags, so nothing carries over from the
        // case before.
        c.set(*image);
        EXPECT_EQ(image->fileFlags(), c.flags);
        EXPECT_EQ(image->isMarked(), (c.flags & KTFile::kMarkedFlag) != 0);
    }
}

TEST(KTImageTest, FlagsSetOnTwoThreadsBothStick) {
    const auto image = KTImage::imageWithID(1);
    image->setFileFlags(4);
    // Each ends on its own bit: the mark cleared, the lock set.
    std::thread marker([&] {
        // The last round is i = 1001, an odd number, so this thread ends by clearing the mark.
        for (int i = 1; i <= 1001; ++i) image->setMarked(i % 2 == 0);
    });
    // The last round is i = 1000, an even number, so the lock ends up set. With the untouched bit
    // 4 that makes 4 + 1 = 5. If a setter read the flags and wrote them back in separate steps,
    // one thread could undo the other's bit with an old value.
    for (int i = 0; i <= 1000; ++i) image->setLocked(i % 2 == 0);
    // Both threads must be done before the flags are read, or the result would depend on timing.
    marker.join();
    EXPECT_EQ(image->fileFlags(), 5);
}

TEST(KTImageTest, ImageSizeFollowsTheOrientationOfTheMetadataOnly) {
    struct Case {
        const char *name;
        std::optional<qint64> orientation;
        // `size` is the size as stored, and `rotated` is the size as shown, with the sides swapped
        // when the orientation turns the picture a quarter.
        QSizeF size, rotated;
    };
    const Case cases[] = {
        {"orientation 6 turns a quarter", 6, QSizeF(4000, 3000), QSizeF(3000, 4000)},
        {"orientation 4 does not", 4, QSizeF(4000, 3000), QSizeF(4000, 3000)},
        {"no orientation", std::nullopt, QSizeF(4000, 3000), QSizeF(4000, 3000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = imageWithMetadata(4000, 3000, c.orientation);
        EXPECT_EQ(image->imageSize(), c.size);
        EXPECT_EQ(image->imageSizeRotated(), c.rotated);
        EXPECT_EQ(image->browserItemImageSize(), c.rotated);
    }

    const auto movie = imageWithMetadata(4000, 3000, 1);
    // The metadata still says 4000 by 3000, but a movie does not report it as an image size.
    movie->setMediaType(KTMediaType::Movie);
    EXPECT_EQ(movie->imageSize(), QSizeF(0, 0));

    // The library's size wins when both sides are known, and is never turned.
    const auto image = imageWithMetadata(4000, 3000, 6);
    auto item = std::make_shared<KTFakeLibraryItem>();
    item->width = 1600;
    // One missing side makes the library's size unusable as a whole: 1600 is not combined with the
    // file's height of 3000.
    item->height = 0;
    image->setRepresentedLibraryItem(item);
    EXPECT_EQ(image->imageSize(), QSizeF(4000, 3000)) << "a zero height falls back";
    item->height = 1200;
    // The record still has orientation 6, which would swap the file's own size, yet 1600 by 1200
    // comes back as it is. The height set a line above counts at once, without another merge.
    EXPECT_EQ(image->imageSizeRotated(), QSizeF(1600, 1200));
}

TEST(KTImageTest, ResolutionDefaultsTo72) {
    // Orientation 8 is a quarter turn too, so the horizontal and vertical resolutions change
    // places in imageDPIRotated.
    const auto image = imageWithMetadata(10, 10, 8);
    EXPECT_EQ(image->imageDPI(), QSizeF(72, 72));
    image->updateFileInfo([](KTFileInfo &info) {
        info.setResolutionX(300);
        info.setResolutionY(150);
    });
    EXPECT_EQ(image->imageDPI(), QSizeF(300, 150));
    EXPECT_EQ(image->imageDPIRotated(), QSizeF(150, 300));
    // Each axis falls back by itself: a vertical 0 becomes 72 while the horizontal 300 stays.
    image->updateFileInfo([](KTFileInfo &info) { info.setResolutionY(0); });
    EXPECT_EQ(image->imageDPI(), QSizeF(300, 72));
}

TEST(KTImageTest, CacheFilesMirrorTheSourceInsideTheCacheFolder) {
    const CachePathSetting setting(QStringLiteral("/C"));
    EXPECT_EQ(KTImage::cachedThumbnailsDirectoryPath(), QStringLiteral("/C/Thumbnails"));

    const auto image = KTImage::imageWithID(1);
    EXPECT_TRUE(image->cachedThumbnailPath().isEmpty()) << "no source, no cache file";
    image->setFilePath(QStringLiteral("/P/a.jpg"));
    // The whole source path is repeated below the cache folder, so two photos with the same name
    // in different folders get different cache files. The added ending comes after the old one,
    // which is kept.
    EXPECT_EQ(image->cachedThumbnailPath(), QStringLiteral("/C/Thumbnails/P/a.jpg.JPG"));

    struct Case {
        const char *name;
        QString miniThumbnail, preview;
        QString expected;
    };
    const Case cases[] = {
        {"mini thumbnail first", QStringLiteral("/L/t.jpg"), QStringLiteral("/L/p.jpg"),
         QStringLiteral("/C/Thumbnails/L/t.jpg.JPG")},
        {"then the preview",
         {},
         QStringLiteral("/L/p.jpg"),
         QStringLiteral("/C/Thumbnails/L/p.jpg.JPG")},
        {"a path that climbs out of the cache", QStringLiteral("/L/../../../etc/passwd"), {}, {}},
        {"a relative path that climbs out", QStringLiteral("../x.jpg"), {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new item replaces the one from the case before. The record keeps its own path /P/a.jpg
        // throughout, but with an item set the cache path follows the item's files, and a path
        // that climbs out gives an empty answer instead of falling back to the photo. From
        // /C/Thumbnails/L, three steps up would lead to the root and on to /etc/passwd.
        auto item = std::make_shared<KTFakeLibraryItem>();
        item->miniThumbnail = c.miniThumbnail;
        item->preview = c.preview;
        image->setRepresentedLibraryItem(item);
        EXPECT_EQ(image->cachedThumbnailPath(), c.expected);
    }
}

TEST(KTImageTest, DefaultCacheFolderIsInTheUsersCaches) {
    // No CachePathSetting is made here, so the test needs the key to be unset. The default folder
    // ends in .thumbnails, while a folder from the setting gets Thumbnails.
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    EXPECT_EQ(KTImage::cachedThumbnailsDirectoryPath(),
              caches + QStringLiteral("/Dupehound/.thumbnails"));
}

// A relative cache folder would depend on where the application runs: it is ignored.
TEST(KTImageTest, RelativeCachePathSettingIsIgnored) {
    const QString defaultFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
        QStringLiteral("/Dupehound/.thumbnails");
    for (const QString &relative : {QStringLiteral("C"), QStringLiteral("./C"),
                                    QStringLiteral("../C"), QStringLiteral("C/")}) {
        SCOPED_TRACE(relative.toStdString());
        const CachePathSetting setting(relative);
        EXPECT_EQ(KTImage::cachedThumbnailsDirectoryPath(), defaultFolder);
        const auto image = KTImage::imageWithID(1);
        image->setFilePath(QStringLiteral("/P/a.jpg"));
        // The cache files must follow the same fallback as the folder, so the path of a single
        // photo is checked as well.
        EXPECT_EQ(image->cachedThumbnailPath(), defaultFolder + QStringLiteral("/P/a.jpg.JPG"));
    }
}

// Camera file names repeat: a cache file older than the photo's last change is made again from
// the photo, also when the new photo kept an old modification date (its status-change time
// still shows it is new).
TEST(KTImageTest, StaleCacheFileIsMadeAgain) {
    // The first round replaces the photo with a new date, the second with a date older than the
    // cache file.
    for (const bool keepsOldDate : {false, true}) {
        SCOPED_TRACE(keepsOldDate ? "old date kept" : "new date");
        QTemporaryDir folder;
        // The cache lies inside the temporary folder, so its files go away with it and no round
        // finds those of another.
        const CachePathSetting setting(folder.filePath(QStringLiteral("cache")));
        const QString photo = folder.filePath(QStringLiteral("IMG_0001.jpg"));
        QImage red(200, 100, QImage::Format_RGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(photo, "JPEG"));
        const auto image = KTImage::imageWithID(1);
        image->setMediaType(KTMediaType::Image);
        image->setFilePath(photo);
        image->setFileURL(QUrl::fromLocalFile(photo));

        // The first thumbnail is made from the photo and written to the cache.
        const QString cacheFile = image->cachedThumbnailPath();
        ASSERT_FALSE(QFile::exists(cacheFile));
        // JPEG is lossy, so colours are compared with limits instead of exact values.
        EXPECT_GT(testutils::middleColour(image->newImageThumbnail()).red(), 200);
        const QByteArray redCache = testutils::readAll(cacheFile);
        ASSERT_FALSE(redCache.isEmpty()) << "the thumbnail was written to the cache";
        // Read back, not made again, while current.
        const QDateTime later = QDateTime::currentDateTime().addSecs(60);
        ASSERT_TRUE(testutils::setModificationTime(cacheFile, later));
        EXPECT_GT(testutils::middleColour(image->newImageThumbnail()).red(), 200);
        EXPECT_EQ(QFileInfo(cacheFile).lastModified().toSecsSinceEpoch(), later.toSecsSinceEpoch());

        // Another photo at the same name, after the cache file was written.
        const QDateTime cacheTime = QDateTime::currentDateTime().addSecs(-30);
        ASSERT_TRUE(testutils::setModificationTime(cacheFile, cacheTime));
        QImage blue(200, 100, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        ASSERT_TRUE(blue.save(photo, "JPEG"));
        if (keepsOldDate) {
            // The photo now looks 100 days older than the cache file by its modification date.
            // Setting that date does not set back the status-change time, which is still about now
            // and so later than the cache file's date.
            ASSERT_TRUE(testutils::setModificationTime(photo, cacheTime.addDays(-100)));
        }

        const QImage thumbnail = image->newImageThumbnail();
        // Both limits matter: plenty of blue and hardly any red shows the new photo, not the old
        // cache file.
        EXPECT_GT(testutils::middleColour(thumbnail).blue(), 200);
        EXPECT_LT(testutils::middleColour(thumbnail).red(), 50);
        const QByteArray blueCache = testutils::readAll(cacheFile);
        EXPECT_NE(blueCache, redCache) << "the cache file was made again";
        EXPECT_GT(testutils::middleColour(QImage::fromData(blueCache)).blue(), 200);
    }
}

TEST(KTImageTest, ThumbnailsComeFromTheCacheFirst) {
    QTemporaryDir folder;
    const CachePathSetting setting(folder.filePath(QStringLiteral("cache")));
    const QString photo = folder.filePath(QStringLiteral("P/a.jpg"));
    QImage red(200, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    // QImage::save does not create folders, so P has to exist before the photo is written.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(photo).path()));
    ASSERT_TRUE(red.save(photo, "JPEG"));

    const auto image = KTImage::imageWithID(1);
    image->setMediaType(KTMediaType::Image);
    image->setFilePath(photo);
    image->setFileURL(QUrl::fromLocalFile(photo));

    // Without a cache file the photo itself is made small.
    const QImage fromFile = image->imageThumbnail();
    ASSERT_FALSE(fromFile.isNull());
    // The photo is 200 by 100, so a longer side of at most 128 means it was scaled down.
    EXPECT_LE(std::max(fromFile.width(), fromFile.height()), 128);

    const QString cacheFile = image->cachedThumbnailPath();
    // The cached picture differs from the photo on purpose. A thumbnail made from the red 200 by
    // 100 photo could not be 16 by 16, so that size can only come from the cache file.
    QImage blue(16, 16, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(ktimaging::writeJPEGImageToPath(blue, cacheFile, nullptr, nullptr,
                                                KTThumbnailCache::kCacheFileMark));
    EXPECT_EQ(image->newImageThumbnail().size(), QSize(16, 16));

    image->uncacheImageThumbnail();
    EXPECT_FALSE(QFile::exists(cacheFile));
    image->uncacheImageThumbnail();  // nothing left to delete: no harm

    image->setMediaType(KTMediaType::Movie);
    // The photo is still there and readable, but a movie record gives no thumbnail from it.
    EXPECT_TRUE(image->imageThumbnail().isNull());
    image->setFileURL(QUrl::fromLocalFile(folder.filePath(QStringLiteral("gone.jpg"))));
    EXPECT_TRUE(image->newImageThumbnail().isNull());
}

TEST(KTImageTest, MergingALibraryItem) {
    LibraryFixture f;
    // Set before the merge to show that it survives: this item brings no metadata, so the 640 read
    // from the file must stay.
    f.image->updateFileInfo([](KTFileInfo &info) { info.setWidth(640); });
    f.item->type = KTMediaType::Movie;
    f.item->source = KTMediaSource::Aperture;
    f.merge();
    EXPECT_EQ(f.image->filePath(), f.item->master);
    EXPECT_EQ(f.image->fileURL(), QUrl::fromLocalFile(f.item->master));
    EXPECT_EQ(f.image->mediaType(), KTMediaType::Movie);
    EXPECT_EQ(f.image->mediaSource(), KTMediaSource::Aperture);
    EXPECT_EQ(f.image->libraryItemUUID(), QStringLiteral("3:1207"));
    EXPECT_EQ(f.image->representedLibraryItem(), f.item);
    EXPECT_TRUE(f.image->fileName().isEmpty()) << "the name waits for the next reload";
    EXPECT_EQ(f.image->fileInfo()->width(), 640) << "an item without metadata leaves it";

    auto withMetadata = std::make_shared<KTFakeLibraryItemWithMetadata>();
    withMetadata->metadata.setWidth(1024);
    // Holds the info object as it was before the next merge. The record then answers 1024 while
    // this pointer still answers 640, so the merge has to put a new object in place and not edit
    // the shared one. A reader on another thread can rely on that.
    const auto snapshot = f.image->fileInfo();
    f.image->mergeWithLibraryItem(withMetadata);
    EXPECT_EQ(f.image->fileInfo()->width(), 1024);
    EXPECT_EQ(snapshot->width(), 640) << "a snapshot in a reader's hands never changes";
}

// See #12: a rating of 2^40 from a catalog or a library built 2^40 stars.
TEST(KTImageTest, RatingsOutsideZeroToFiveAreClamped) {
    const struct {
        qint64 stored;
        qint64 expected;
        // One star for each point after clamping; a rating of 0 is written as three dashes.
        const char *stars;
    } cases[] = {
        {qint64(1) << 40, 5, "\u2605\u2605\u2605\u2605\u2605"},
        {std::numeric_limits<qint64>::max(), 5, "\u2605\u2605\u2605\u2605\u2605"},
        {6, 5, "\u2605\u2605\u2605\u2605\u2605"},
        {-1, 0, "---"},
        {std::numeric_limits<qint64>::min(), 0, "---"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        // First the setter of the file info by itself, then the same stored value coming in
        // through a library item. Both ways have to clamp, because either source may hold any
        // 64-bit number.
        KTFileInfo info(1);
        info.setRating(c.stored);
        EXPECT_EQ(info.rating(), c.expected);
        EXPECT_EQ(info.ratingString(), QString::fromUtf8(c.stars));

        LibraryFixture f;
        f.item->ratingValue = c.stored;
        f.merge();
        EXPECT_EQ(f.image->imageRating(), c.expected);
        EXPECT_EQ(f.image->libraryItemRating(), c.expected);
    }
}

TEST(KTImageTest, LibraryValuesComeFirstAndFallBackToTheFile) {
    LibraryFixture f;
    f.image->setFileName(QStringLiteral("a.jpg"));
    f.image->setFileLabel(4);
    f.image->updateFileInfo([](KTFileInfo &info) {
        info.setDateTimeDigitized(QDateTime(QDate(2014, 7, 1), QTime(12, 30, 5)));
        info.setRating(3);
        info.setKeywords(QStringList{QStringLiteral("sea")});
    });
    // Nothing is merged yet, so each answer comes from the record, even though the fixture's item
    // already has a version name.
    EXPECT_EQ(f.image->imageName(), QStringLiteral("a.jpg"));
    EXPECT_EQ(f.image->imageDate(), QDateTime(QDate(2014, 7, 1), QTime(12, 30, 5)));
    EXPECT_EQ(f.image->imageRating(), 3);
    EXPECT_EQ(f.image->imageLabel(), 4);
    EXPECT_EQ(f.image->imageKeywords(), QStringList{QStringLiteral("sea")});
    EXPECT_EQ(f.image->libraryItemVersionName(), QString());

    // Each value differs from the record's own, so an answer shows which side it came from: rating
    // 5 against 3, label 1 against 4.
    f.item->date = QDateTime(QDate(2015, 1, 2), QTime(8, 0));
    f.item->ratingValue = 5;
    f.item->labelValue = 1;
    f.item->keywordList = QStringList{QStringLiteral("beach")};
    f.item->isFlagged = true;
    f.merge();
    EXPECT_EQ(f.image->browserItemTitle(), QStringLiteral("Beach"));
    EXPECT_EQ(f.image->browserItemDate(), f.item->date);
    EXPECT_EQ(f.image->browserItemRating(), 5);
    EXPECT_EQ(f.image->browserItemLabel(), 1);
    EXPECT_EQ(f.image->browserItemKeywords(), QStringList{QStringLiteral("beach")});
    EXPECT_TRUE(f.image->isBrowserItemFlagged());
    EXPECT_FALSE(f.image->isBrowserItemHidden());
    // The preview picture is offered for previewing, not the master file.
    EXPECT_EQ(f.image->previewItemURL(), QUrl::fromLocalFile(f.item->preview));
    EXPECT_EQ(f.image->previewItemTitle(), QStringLiteral("Beach"));
}

// The browser's date falls back from the picture's date to the file's creation date and then to
// its modification date; an original date that is there but not valid hides the digitized one.
TEST(KTImageTest, BrowserItemDateFallsBackInOrder) {
    const QDateTime original(QDate(2010, 1, 1), QTime(1, 0));
    const QDateTime digitized(QDate(2011, 1, 1), QTime(1, 0));
    const QDateTime created(QDate(2012, 1, 1), QTime(1, 0));
    const QDateTime modified(QDate(2013, 1, 1), QTime(1, 0));
    struct Case {
        const char *name;
        // Optional, because missing and invalid are different cases: nullopt lets the digitized
        // date take its place, while an empty QDateTime counts as present and sends the browser
        // straight to the creation date.
        std::optional<QDateTime> original, digitized;
        QDateTime created, modified, expected;
    };
    const Case cases[] = {
        {"all", original, digitized, created, modified, original},
        {"digitized only", std::nullopt, digitized, created, modified, digitized},
        {"invalid original", QDateTime(), digitized, created, modified, created},
        {"no metadata date", std::nullopt, std::nullopt, created, modified, created},
        {"modification only", std::nullopt, std::nullopt, {}, modified, modified},
        {"none", std::nullopt, std::nullopt, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = KTImage::imageWithID(1);
        image->setFileCreationDate(c.created);
        image->setFileModificationDate(c.modified);
        // Without a metadata date the file info is left as a new record has it, so those cases
        // also cover a record whose metadata was never read.
        if (c.original || c.digitized)
            image->updateFileInfo([&](KTFileInfo &info) {
                info.setDateTimeOriginal(c.original);
                info.setDateTimeDigitized(c.digitized);
            });
        EXPECT_EQ(image->browserItemDate(), c.expected);
    }
    // A library item without a date leaves the record's own.
    LibraryFixture f;
    f.image->setFileCreationDate(created);
    f.merge();
    // The merge must not replace a known date with the item's missing one.
    EXPECT_EQ(f.image->browserItemDate(), created);
}

TEST(KTImageTest, DisplayPathsForFoldersAndLibraries) {
    const auto file = KTImage::imageWithID(1);
    file->setMediaSource(KTMediaSource::FileSystem);
    file->setFilePath(QStringLiteral("/Users/a/Pictures/x.jpg"));
    EXPECT_EQ(file->displayFilePath(), QStringLiteral("/Users/a/Pictures/x.jpg"));
    // The path has four names, and the root counts as one more level: 4 + 1 = 5. An empty path has
    // depth 0.
    EXPECT_EQ(file->displayFilePathDepth(), 5u);

    struct Case {
        const char *name;
        QString album, project, versionName, fileName;
        // Built as library path, then album or else project, then version name or else file name.
        // Empty parts are left out together with their slash, as in the last case.
        QString expected;
    };
    const QString library = QStringLiteral("/Pictures/Family.photolibrary");
    const Case cases[] = {
        {"project when the album is empty",
         {},
         QStringLiteral("Trip"),
         QStringLiteral("Beach"),
         {},
         library + QStringLiteral("/Trip/Beach")},
        {"album before project",
         QStringLiteral("Best/Summer"),
         QStringLiteral("Trip"),
         QStringLiteral("Beach"),
         {},
         library + QStringLiteral("/Best/Summer/Beach")},
        {"file name without a version name",
         {},
         {},
         {},
         QStringLiteral("IMG_1.JPG"),
         library + QStringLiteral("/IMG_1.JPG")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LibraryFixture f;
        f.item->albumPathText = c.album;
        f.item->projectPathText = c.project;
        f.item->versionNameText = c.versionName;
        f.image->setFileName(c.fileName);
        f.merge();
        EXPECT_EQ(f.image->displayFilePath(), c.expected);
    }

    LibraryFixture orphan;
    // Only half of what merge() does: the item is set but the parent library is not. The path
    // starts with the library's, so without one there is nothing to show, although the item has
    // names and a master path.
    orphan.image->mergeWithLibraryItem(orphan.item);
    EXPECT_TRUE(orphan.image->displayFilePath().isEmpty()) << "no library, no path";
}

TEST(KTImageTest, ThumbnailLocationsBestFirst) {
    const QUrl rootURL = QUrl::fromLocalFile(QStringLiteral("/Photos"));
    auto root = KTFolder::folderWithID(1), child = KTFolder::folderWithID(2);
    root->setSecurityScopedURL(rootURL);
    root->addFolder(child);
    const auto file = KTImage::imageWithID(1);
    file->setMediaType(KTMediaType::Image);
    file->setFilePath(QStringLiteral("/Photos/2014/a.jpg"));
    // The file lies two levels below the folder that holds the URL, so the access URL in its
    // location is passed down from the root through `child`.
    child->addFile(file);
    EXPECT_EQ(file->browserItemThumbnailLocations(),
              (QList<KTThumbnailLocation>{{QStringLiteral("/Photos/2014/a.jpg"), rootURL}}));
    // The path and folder are unchanged, so the empty list comes from the media type alone.
    file->setMediaType(KTMediaType(2));
    EXPECT_TRUE(file->browserItemThumbnailLocations().isEmpty());

    LibraryFixture f;
    f.merge();
    const QUrl libraryURL = f.library->url;
    // The smallest picture comes first and the master last. All three lie inside the library, so
    // its URL gives access to each of them.
    EXPECT_EQ(f.image->browserItemThumbnailLocations(),
              (QList<KTThumbnailLocation>{{f.item->miniThumbnail, libraryURL},
                                          {f.item->preview, libraryURL},
                                          {f.item->master, libraryURL}}));

    // A referenced master lives outside the library: only its own folder grants access.
    f.item->isReferenced = true;
    EXPECT_EQ(f.image->browserItemThumbnailLocations(),
              (QList<KTThumbnailLocation>{{f.item->miniThumbnail, libraryURL},
                                          {f.item->preview, libraryURL}}));
    f.item->masterFolderURL = QUrl::fromLocalFile(QStringLiteral("/Elsewhere"));
    // Once its folder is known the master returns to its last place, now with that folder's URL
    // instead of the library's.
    EXPECT_EQ(f.image->browserItemThumbnailLocations().last(),
              (KTThumbnailLocation{f.item->master, f.item->masterFolderURL}));
}

TEST(KTImageTest, OperationAnswersOfALibraryFileAndOfAFolderFile) {
    LibraryFixture f;
    // The library, the file and the library item's version have different ids, 3, 42 and 1207, so
    // an answer taken from the wrong object shows up.
    f.library->id = 3;
    f.library->version = QStringLiteral("9.3");
    f.item->source = KTMediaSource::IPhoto;
    f.item->versionIDValue = 1207;
    f.merge();
    f.library->addFile(f.image);
    EXPECT_EQ(f.image->operationFileID(), 42);
    EXPECT_EQ(f.image->operationFilePath(), f.item->master);
    EXPECT_EQ(f.image->operationParentLibraryID(), 3);
    EXPECT_EQ(f.image->operationParentLibraryURL(), f.library->url);
    EXPECT_EQ(f.image->operationParentLibraryVersion(), "9.3");
    EXPECT_EQ(f.image->operationLibraryItemVersionID(), 1207);
    EXPECT_EQ(f.image->operationLibraryItemUUID(), "3:1207");
    EXPECT_EQ(f.image->operationMediaSource(), KTMediaSource::IPhoto);

    // A file outside any library still has a path and a media source. The answers about a library
    // are nullopt or empty, so a caller has to check them before use.
    const auto folderFile = KTImage::imageWithID(5);
    folderFile->setMediaSource(KTMediaSource::FileSystem);
    folderFile->setFilePath(QStringLiteral("/photos/a.jpg"));
    EXPECT_EQ(folderFile->operationFilePath(), "/photos/a.jpg");
    EXPECT_EQ(folderFile->operationParentLibraryID(), std::nullopt);
    EXPECT_TRUE(folderFile->operationParentLibraryURL().isEmpty());
    EXPECT_TRUE(folderFile->operationParentLibraryVersion().isEmpty());
    EXPECT_TRUE(folderFile->operationLibraryItemUUID().isEmpty());
    EXPECT_EQ(folderFile->operationMediaSource(), KTMediaSource::FileSystem);
}
