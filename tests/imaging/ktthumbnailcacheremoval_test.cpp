#include "imaging/ktthumbnailcacheremoval.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "imaging/ktthumbnailcache.h"
#include "support/testutils.h"

namespace {

using testutils::writeFile;

// The start of a cache file of the given mark, followed by a little of a picture.
QByteArray cacheFileBytes(const QByteArray &mark) {
    const qsizetype length = mark.size() + 2;
    return QByteArray("\xFF\xD8\xFF\xFE", 4) + char(length >> 8) + char(length & 0xFF) + mark +
           QByteArray("\xFF\xD9", 2);
}

// A chosen cache folder may hold the user's own files: only ours go, and the folders they leave
// empty; links are not followed.
TEST(KTThumbnailCacheRemoval, ChosenFolderKeepsTheUsersFiles) {
    QTemporaryDir root;
    const QString cache = root.filePath("Chosen/Thumbnails");
    ASSERT_TRUE(QDir().mkpath(cache + "/home/me/Photos"));
    ASSERT_TRUE(QDir().mkpath(cache + "/Mine"));
    ASSERT_TRUE(QDir().mkpath(root.filePath("Elsewhere")));
    const QByteArray ours = cacheFileBytes(KTThumbnailCache::kCacheFileMark);
    ASSERT_TRUE(writeFile(cache + "/home/me/Photos/a.jpg.JPG", ours));
    ASSERT_TRUE(writeFile(cache + "/home/me/Photos/b.jpg.JPG", cacheFileBytes("DHCache 1")));
    // The user's: a picture that is no cache file of ours, even under our naming, and another.
    ASSERT_TRUE(writeFile(cache + "/Mine/holiday.JPG", QByteArray("\xFF\xD8\xFF\xE0 user", 9)));
    ASSERT_TRUE(writeFile(cache + "/Mine/notes.txt", "keep"));
    ASSERT_TRUE(writeFile(root.filePath("Elsewhere/c.jpg.JPG"), ours));
    ASSERT_TRUE(QFile::link(root.filePath("Elsewhere"), cache + "/link"));

    EXPECT_TRUE(ktimaging::emptyThumbnailCacheDirectory(cache));
    EXPECT_FALSE(QFileInfo::exists(cache + "/home"));
    EXPECT_TRUE(QFileInfo::exists(cache + "/Mine/holiday.JPG"));
    EXPECT_TRUE(QFileInfo::exists(cache + "/Mine/notes.txt"));
    EXPECT_TRUE(QFileInfo::exists(root.filePath("Elsewhere/c.jpg.JPG")));
}

TEST(KTThumbnailCacheRemoval, FolderOfOnlyOurFilesGoesWholeAndMissingIsNoFailure) {
    QTemporaryDir root;
    const QString cache = root.filePath("Chosen/Thumbnails");
    ASSERT_TRUE(QDir().mkpath(cache + "/x"));
    ASSERT_TRUE(
        writeFile(cache + "/x/a.jpg.JPG", cacheFileBytes(KTThumbnailCache::kCacheFileMark)));
    EXPECT_TRUE(ktimaging::emptyThumbnailCacheDirectory(cache));
    EXPECT_FALSE(QFileInfo::exists(cache));
    EXPECT_TRUE(QFileInfo::exists(root.filePath("Chosen")));
    EXPECT_TRUE(ktimaging::emptyThumbnailCacheDirectory(cache));
}

TEST(KTThumbnailCacheRemoval, DefaultFolderGoesWhole) {
    const QString cache = KTThumbnailCache::defaultDirectoryPath();
    ASSERT_FALSE(cache.isEmpty());
    ASSERT_TRUE(QDir().mkpath(cache + "/x"));
    ASSERT_TRUE(writeFile(cache + "/x/other.bin", "anything"));
    EXPECT_TRUE(ktimaging::emptyThumbnailCacheDirectory(cache));
    EXPECT_FALSE(QFileInfo::exists(cache));
}

}  // namespace
