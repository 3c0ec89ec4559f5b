#include "imaging/ktthumbnailcache.h"

#include <thread>
#include <vector>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/logcapture.h"
#include "support/testutils.h"

#include "imaging/ktimageloading.h"
#include "imaging/ktthumbnailcachewriter.h"
#include "platform/ktuserdefaults.h"

namespace {

bool savePicture(const QString &path, QSize size, QColor colour) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "PNG");
}

// A cache file as this version writes it: a JPEG that starts with the version mark.
bool saveCacheFile(const QString &path, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return ktimaging::writeJPEGImageToPath(image, path, nullptr, nullptr,
                                           KTThumbnailCache::kCacheFileMark);
}

QString defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Dupehound/.thumbnails");
}

// A cache in `folder`/cache and the photo `folder`/name.
struct Fixture {
    QTemporaryDir folder;
    KTThumbnailCache cache{folder.filePath(QStringLiteral("cache"))};
    KTThumbnailSources sources;

    explicit Fixture(const QString &name = QStringLiteral("IMG_0001.png")) {
        sources.filePath = folder.filePath(name);
        sources.imageSizeRotated = QSizeF(200, 150);
    }
    QString cacheFile() const { return cache.cachePath(sources); }
};

}  // namespace

TEST(KTThumbnailCache, CacheFilesMirrorTheFirstSourceInsideTheFolder) {
    const KTThumbnailCache cache(QStringLiteral("/C/Thumbnails"));
    EXPECT_TRUE(cache.isEnabled());
    EXPECT_EQ(cache.cachePathForSourcePath(QStringLiteral("/P/a.jpg")),
              QStringLiteral("/C/Thumbnails/P/a.jpg.JPG"));
    EXPECT_TRUE(cache.cachePathForSourcePath(QString()).isEmpty());

    struct Case {
        const char *name;
        QString thumbnail, preview, file;
        QString expected;
    };
    const Case cases[] = {
        {"library thumbnail first", QStringLiteral("/L/t.jpg"), QStringLiteral("/L/p.jpg"),
         QStringLiteral("/P/a.jpg"), QStringLiteral("/C/Thumbnails/L/t.jpg.JPG")},
        {"then the preview",
         {},
         QStringLiteral("/L/p.jpg"),
         QStringLiteral("/P/a.jpg"),
         QStringLiteral("/C/Thumbnails/L/p.jpg.JPG")},
        {"then the file",
         {},
         {},
         QStringLiteral("/P/a.jpg"),
         QStringLiteral("/C/Thumbnails/P/a.jpg.JPG")},
        {"no source", {}, {}, {}, {}},
        {"a path that climbs out of the cache",
         QStringLiteral("/L/../../../etc/passwd"),
         {},
         QStringLiteral("/P/a.jpg"),
         {}},
        {"a relative path that climbs out", {}, {}, QStringLiteral("../x.jpg"), {}},
        {"a path that climbs but stays inside",
         {},
         {},
         QStringLiteral("/P/Q/../a.jpg"),
         QStringLiteral("/C/Thumbnails/P/a.jpg.JPG")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KTThumbnailSources sources;
        sources.libraryItemThumbnailPath = c.thumbnail;
        sources.libraryItemPreviewPath = c.preview;
        sources.filePath = c.file;
        EXPECT_EQ(cache.cachePath(sources), c.expected);
    }

    // The folder is cleaned; without one, or with a relative one, the cache is off.
    EXPECT_EQ(KTThumbnailCache(QStringLiteral("/C//T/")).directoryPath(), QStringLiteral("/C/T"));
    KTThumbnailSources file;
    file.filePath = QStringLiteral("/P/a.jpg");
    for (const QString &off : {QString(), QStringLiteral("C"), QStringLiteral("./C")}) {
        SCOPED_TRACE(off.toStdString());
        const KTThumbnailCache disabled(off);
        EXPECT_FALSE(disabled.isEnabled());
        EXPECT_TRUE(disabled.directoryPath().isEmpty());
        EXPECT_TRUE(disabled.cachePath(file).isEmpty());
    }
}

// The folder comes from DHCachePath, which counts only as an absolute path: a relative one is
// ignored and the default folder used.
TEST(KTThumbnailCache, FolderFollowsAnAbsoluteCachePathSettingOnly) {
    QTemporaryDir dir;
    KTUserDefaults defaults(QDir(dir.path()).filePath(QStringLiteral("defaults.conf")));
    ASSERT_FALSE(KTThumbnailCache::defaultDirectoryPath().isEmpty());
    EXPECT_EQ(KTThumbnailCache::defaultDirectoryPath(), defaultFolder());
    EXPECT_EQ(KTThumbnailCache::directoryPathForUserDefaults(defaults), defaultFolder());

    struct Case {
        QString setting;
        QString folder;
    };
    const Case cases[] = {
        {QStringLiteral("/C"), QStringLiteral("/C/Thumbnails")},
        {QStringLiteral("/C/"), QStringLiteral("/C/Thumbnails")},
        {QStringLiteral("/C/D/.."), QStringLiteral("/C/Thumbnails")},
        {QStringLiteral("C"), defaultFolder()},
        {QStringLiteral("./C"), defaultFolder()},
        {QStringLiteral("../C"), defaultFolder()},
        {QStringLiteral("~/C"), defaultFolder()},
        {QString(), defaultFolder()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        defaults.setString(kKTCachePathKey, c.setting);
        EXPECT_EQ(KTThumbnailCache::directoryPathForUserDefaults(defaults), c.folder);
    }
    // A registered default counts like a stored one.
    defaults.removeObjectForKey(kKTCachePathKey);
    defaults.registerDefaults({{kKTCachePathKey, QStringLiteral("relative")}});
    EXPECT_EQ(KTThumbnailCache::directoryPathForUserDefaults(defaults), defaultFolder());
    defaults.registerDefaults({{kKTCachePathKey, QStringLiteral("/R")}});
    EXPECT_EQ(KTThumbnailCache::directoryPathForUserDefaults(defaults),
              QStringLiteral("/R/Thumbnails"));
}

TEST(KTThumbnailCache, ThumbnailsAreMadeFromTheFirstSourceThatGivesOneAndCached) {
    struct Case {
        const char *name;
        bool thumbnail;
        bool preview;
        bool file;
        QSize expected;  // 0 × 0: no thumbnail.
    };
    // Each source has its own size, so the thumbnail shows which one was used.
    const Case cases[] = {
        {"library thumbnail first", true, true, true, QSize(40, 30)},
        {"then the preview", false, true, true, QSize(80, 60)},
        {"then the file, made small", false, false, true, QSize(128, 96)},
        {"library thumbnail without the file", true, false, false, QSize(40, 30)},
        {"nothing", false, false, false, QSize(0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.sources.libraryItemThumbnailPath = f.folder.filePath(QStringLiteral("thumb.png"));
        f.sources.libraryItemPreviewPath = f.folder.filePath(QStringLiteral("preview.png"));
        if (c.thumbnail) {
            ASSERT_TRUE(savePicture(f.sources.libraryItemThumbnailPath, {40, 30}, Qt::red));
        }
        if (c.preview) {
            ASSERT_TRUE(savePicture(f.sources.libraryItemPreviewPath, {80, 60}, Qt::red));
        }
        if (c.file) {
            ASSERT_TRUE(savePicture(f.sources.filePath, {400, 300}, Qt::red));
        }

        const QImage thumbnail = f.cache.thumbnail(f.sources, false);
        EXPECT_EQ(thumbnail.size(), c.expected);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(thumbnail.isNull());
            EXPECT_FALSE(QFileInfo::exists(f.cacheFile()));
            continue;
        }
        // Named after the library thumbnail, whichever source gave the picture.
        EXPECT_TRUE(f.cacheFile().endsWith(QStringLiteral("/thumb.png.JPG")));
        // Written to the cache and handed out as a later read of the file gives it.
        ASSERT_TRUE(QFileInfo::exists(f.cacheFile()));
        EXPECT_EQ(thumbnail, ktimaging::createImageFromURL(QUrl::fromLocalFile(f.cacheFile())));
        EXPECT_EQ(f.cache.thumbnail(f.sources, false), thumbnail);
    }
}

TEST(KTThumbnailCache, CurrentCacheFileIsReadInsteadOfThePhoto) {
    Fixture f;
    ASSERT_TRUE(savePicture(f.sources.filePath, {400, 300}, Qt::red));
    ASSERT_TRUE(saveCacheFile(f.cacheFile(), {16, 16}, Qt::green));
    EXPECT_TRUE(KTThumbnailCache::isCacheFileCurrent(f.cacheFile(), f.sources));
    const QImage thumbnail = f.cache.thumbnail(f.sources, false);
    EXPECT_EQ(thumbnail.size(), QSize(16, 16));
    EXPECT_GT(testutils::middleColour(thumbnail).green(), 200);

    // A cache file that cannot be read is made again.
    ASSERT_TRUE(QFile::resize(f.cacheFile(), 10));
    EXPECT_EQ(f.cache.thumbnail(f.sources, false).size(), QSize(128, 96));
    EXPECT_EQ(ktimaging::createImageFromURL(QUrl::fromLocalFile(f.cacheFile())).size(),
              QSize(128, 96));
}

// How thumbnails are made changes between versions: a cache file without this version's mark
// is made again, however recent it is. See #12
TEST(KTThumbnailCache, CacheFileWithoutTheVersionMarkIsMadeAgain) {
    const auto jpeg = [](QColor colour) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        return bytes;
    };
    // A COM segment of another text right after the start of the image.
    const auto marked = [](const QByteArray &jpeg, const QByteArray &text) {
        const qsizetype length = text.size() + 2;
        return jpeg.left(2) + QByteArray("\xFF\xFE", 2) + char(length >> 8) + char(length & 0xFF) +
               text + jpeg.mid(2);
    };
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"no mark (an earlier version's file)", jpeg(Qt::green)},
        {"an earlier version's mark", marked(jpeg(Qt::green), "DHCache 1")},
        {"the mark not first", marked(marked(jpeg(Qt::green), "DHCache 2"), "Other")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(savePicture(f.sources.filePath, {400, 300}, Qt::red));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(f.cacheFile()).absolutePath()));
        ASSERT_TRUE(testutils::writeFile(f.cacheFile(), c.bytes));
        ASSERT_TRUE(KTThumbnailCache::isCacheFileCurrent(f.cacheFile(), f.sources));

        const QImage thumbnail = f.cache.thumbnail(f.sources, false);
        EXPECT_EQ(thumbnail.size(), QSize(128, 96));
        EXPECT_GT(testutils::middleColour(thumbnail).red(), 200);
        const QByteArray remade = testutils::readAll(f.cacheFile());
        EXPECT_TRUE(remade.startsWith(marked(QByteArray("\xFF\xD8", 2), "DHCache 2")));
        EXPECT_EQ(f.cache.thumbnail(f.sources, false), thumbnail) << "read back as it was made";
    }
}

// Camera file names repeat: a cache file older than the last change of its source (the later of
// the source's modification and status-change times) is made again.
TEST(KTThumbnailCache, StaleCacheFileIsMadeAgain) {
    for (const bool keepsOldDate : {false, true}) {
        SCOPED_TRACE(keepsOldDate ? "old date kept" : "new date");
        Fixture f;
        ASSERT_TRUE(savePicture(f.sources.filePath, {400, 300}, Qt::red));
        EXPECT_GT(testutils::middleColour(f.cache.thumbnail(f.sources, false)).red(), 200);
        const QByteArray redCache = testutils::readAll(f.cacheFile());
        ASSERT_FALSE(redCache.isEmpty());
        EXPECT_TRUE(KTThumbnailCache::isCacheFileCurrent(f.cacheFile(), f.sources))
            << "the photo has not changed since";
        // The photo changes after the cache file was written (made certain by dating the cache
        // file back: file times are coarser than the time a write takes).
        const QDateTime cacheTime = QDateTime::currentDateTime().addSecs(-30);
        ASSERT_TRUE(testutils::setModificationTime(f.cacheFile(), cacheTime));

        ASSERT_TRUE(savePicture(f.sources.filePath, {400, 300}, Qt::blue));
        if (keepsOldDate) {
            ASSERT_TRUE(
                testutils::setModificationTime(f.sources.filePath, cacheTime.addDays(-100)));
        }
        EXPECT_FALSE(KTThumbnailCache::isCacheFileCurrent(f.cacheFile(), f.sources));

        const QImage thumbnail = f.cache.thumbnail(f.sources, false);
        EXPECT_GT(testutils::middleColour(thumbnail).blue(), 200);
        EXPECT_NE(testutils::readAll(f.cacheFile()), redCache);
        EXPECT_TRUE(KTThumbnailCache::isCacheFileCurrent(f.cacheFile(), f.sources));
        EXPECT_EQ(f.cache.thumbnail(f.sources, false), thumbnail);
    }
}

// Many threads making thumbnails leave the files to one writer: a file is there once the writer
// is done, holds what the thumbnail handed out was decoded from, and is dated when its
// thumbnail began to be made, not when it was written.
TEST(KTThumbnailCache, WriterWritesTheFilesByTheTimeItIsDone) {
    Fixture f;
    ASSERT_TRUE(savePicture(f.sources.filePath, {400, 300}, Qt::red));
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QImage thumbnail;
    qint64 made = 0;
    {
        KTThumbnailCacheWriter writer;
        thumbnail = f.cache.thumbnail(f.sources, false, &writer);
        made = QDateTime::currentMSecsSinceEpoch();
        writer.waitUntilDone();
        ASSERT_TRUE(QFileInfo::exists(f.cacheFile()));
    }
    EXPECT_EQ(thumbnail.size(), QSize(128, 96));
    EXPECT_TRUE(testutils::readAll(f.cacheFile()).startsWith("\xFF\xD8\xFF\xFE"));
    EXPECT_EQ(thumbnail, ktimaging::createImageFromURL(QUrl::fromLocalFile(f.cacheFile())));
    const qint64 stamped = QFileInfo(f.cacheFile()).lastModified().toMSecsSinceEpoch();
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, made);
    // Current, so the next thumbnail is the file read back.
    EXPECT_TRUE(KTThumbnailCache::isCacheFileCurrent(f.cacheFile(), f.sources));
    EXPECT_EQ(f.cache.thumbnail(f.sources, false), thumbnail);
}

// Files are written by the threads that hand them in, a batch at a time: whatever the number
// handed in, from however many threads, every file is there once the writer is done, with the
// bytes and the date it was handed with; a path handed in twice keeps the later bytes; a write
// that fails is logged and holds up neither the writes after it nor the wait.
TEST(KTThumbnailCache, WriterWritesEveryBatchAndWhatIsLeftOver) {
    QTemporaryDir folder;
    ASSERT_TRUE(testutils::writeFile(folder.filePath(QStringLiteral("file")), "not a folder"));
    const auto pathOf = [&](int thread, int file) {
        return folder.filePath(QStringLiteral("t%1/f%2.JPG").arg(thread).arg(file));
    };
    const auto bytesOf = [](int thread, int file) {
        return QByteArray::number(thread) + '/' + QByteArray::number(file);
    };
    const timespec madeAt{1700000000, 0};
    for (const int perThread : {1, int(KTThumbnailCacheWriter::kBatchSize) * 3 + 5}) {
        SCOPED_TRACE(perThread);
        LogCapture log("kt.imaging");
        KTThumbnailCacheWriter writer;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                for (int f = 0; f < perThread; ++f) writer.write(pathOf(t, f), "old", madeAt);
                for (int f = 0; f < perThread; ++f)
                    writer.write(pathOf(t, f), bytesOf(t, f), madeAt);
            });
        }
        writer.write(folder.filePath(QStringLiteral("file/f.JPG")), "lost", madeAt);
        for (std::thread &thread : threads) thread.join();
        writer.waitUntilDone();
        for (int t = 0; t < 4; ++t) {
            for (int f = 0; f < perThread; ++f) {
                ASSERT_EQ(testutils::readAll(pathOf(t, f)), bytesOf(t, f));
                EXPECT_EQ(QFileInfo(pathOf(t, f)).lastModified().toSecsSinceEpoch(), 1700000000);
            }
        }
        EXPECT_EQ(log.warnings().size(), 1);
        writer.write(pathOf(9, perThread), "after", madeAt);
    }
    EXPECT_EQ(testutils::readAll(pathOf(9, 1)), "after");  // written when the writer went
}

TEST(KTThumbnailCache, FreshnessIsJudgedAgainstTheFirstSourceThatExists) {
    Fixture f;
    f.sources.libraryItemThumbnailPath = f.folder.filePath(QStringLiteral("thumb.png"));
    ASSERT_TRUE(savePicture(f.sources.filePath, {400, 300}, Qt::red));
    ASSERT_TRUE(saveCacheFile(f.cacheFile(), {16, 16}, Qt::green));
    // The library thumbnail is missing: the file decides.
    EXPECT_TRUE(KTThumbnailCache::isCacheFileCurrent(f.cacheFile(), f.sources));
    ASSERT_TRUE(
        testutils::setModificationTime(f.cacheFile(), QDateTime::currentDateTime().addSecs(-30)));
    ASSERT_TRUE(savePicture(f.sources.libraryItemThumbnailPath, {40, 30}, Qt::blue));
    EXPECT_FALSE(KTThumbnailCache::isCacheFileCurrent(f.cacheFile(), f.sources));

    // No cache file, or no source at all: nothing is current.
    EXPECT_FALSE(
        KTThumbnailCache::isCacheFileCurrent(f.folder.filePath(QStringLiteral("none")), f.sources));
    KTThumbnailSources missing;
    missing.filePath = f.folder.filePath(QStringLiteral("missing.png"));
    ASSERT_TRUE(
        testutils::setModificationTime(f.cacheFile(), QDateTime::currentDateTime().addSecs(60)));
    EXPECT_FALSE(KTThumbnailCache::isCacheFileCurrent(f.cacheFile(), missing));
}

TEST(KTThumbnailCache, CacheThatIsOffWritesNothing) {
    Fixture f;
    ASSERT_TRUE(savePicture(f.sources.filePath, {400, 300}, Qt::red));
    const KTThumbnailCache off;
    EXPECT_EQ(off.thumbnail(f.sources, false).size(), QSize(128, 96));
    EXPECT_FALSE(QFileInfo::exists(f.cacheFile()));
    EXPECT_FALSE(off.removeCacheFile(f.sources));
    EXPECT_EQ(QDir(f.folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("IMG_0001.png")});
}

TEST(KTThumbnailCache, RemovingTheCacheFile) {
    Fixture f;
    ASSERT_TRUE(savePicture(f.sources.filePath, {400, 300}, Qt::red));
    ASSERT_FALSE(f.cache.thumbnail(f.sources, false).isNull());
    ASSERT_TRUE(QFileInfo::exists(f.cacheFile()));
    EXPECT_TRUE(f.cache.removeCacheFile(f.sources));
    EXPECT_FALSE(QFileInfo::exists(f.cacheFile()));
    EXPECT_FALSE(f.cache.removeCacheFile(f.sources)) << "nothing left to delete";
    EXPECT_TRUE(QFileInfo::exists(f.sources.filePath));
}

// #89: a link planted at a cache file's path had the thumbnail written over the file it names.
// The cache puts its file in the link's place, whether it writes the file itself or hands it to
// a writer.
TEST(KTThumbnailCache, ALinkAtACacheFilesPathIsReplacedNotFollowed) {
    for (const bool handedToWriter : {false, true}) {
        SCOPED_TRACE(handedToWriter);
        Fixture f;
        ASSERT_TRUE(savePicture(f.sources.filePath, {400, 300}, Qt::red));
        const QString usersFile = f.folder.filePath(QStringLiteral("notes.txt"));
        ASSERT_TRUE(testutils::writeFile(usersFile, "the user's"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(f.cacheFile()).absolutePath()));
        ASSERT_TRUE(QFile::link(usersFile, f.cacheFile()));
        {
            KTThumbnailCacheWriter writer;
            EXPECT_FALSE(
                f.cache.thumbnail(f.sources, false, handedToWriter ? &writer : nullptr).isNull());
        }
        EXPECT_FALSE(QFileInfo(f.cacheFile()).isSymLink());
        EXPECT_TRUE(testutils::readAll(f.cacheFile()).startsWith("\xFF\xD8\xFF\xFE"));
        EXPECT_EQ(testutils::readAll(usersFile), "the user's");
    }
}
