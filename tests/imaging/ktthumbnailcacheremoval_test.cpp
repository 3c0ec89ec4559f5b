#include "imaging/ktthumbnailcacheremoval.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "imaging/ktthumbnailcache.h"
#include "support/asordinaryuser.h"
#include "support/fixtureimages.h"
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

// A name that is not UTF-8 (a photo copied from an old disk, with a Latin-1 name) cannot be spelt
// as a QString and back: the cache must still remove the file by its bytes.
bool writeFileNamed(const QString &directory, const QByteArray &name, const QByteArray &bytes) {
    const QByteArray path = QFile::encodeName(directory) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

// Emptying leaves nothing of a cache of any names, a read-only file and folder links among them,
// follows no link, and the cache makes and reads thumbnails again afterwards.
TEST(KTThumbnailCacheRemoval, EmptiedCacheHoldsNothingOfOursAndStaysUsable) {
    QTemporaryDir root;
    const QString photo = root.filePath("Elsewhere/photo.jpg");
    ASSERT_TRUE(QDir().mkpath(root.filePath("Elsewhere")));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(writeFile(photo, fixtureimages::jpegData(image)));
    const QByteArray ours = cacheFileBytes(KTThumbnailCache::kCacheFileMark);
    const QByteArray latin1Name("Ferien-\xe4.jpg.JPG");

    for (const QString &cache :
         {KTThumbnailCache::defaultDirectoryPath(), root.filePath("Chosen/Thumbnails")}) {
        SCOPED_TRACE(cache.toStdString());
        const QString folder = cache + "/home/me/Photos";
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(writeFile(folder + QStringLiteral("/IMG_%1.JPG.JPG").arg(i), ours));
        ASSERT_TRUE(writeFileNamed(folder, latin1Name, ours));
        ASSERT_TRUE(writeFile(folder + "/locked.jpg.JPG", ours));
        ASSERT_TRUE(QFile::setPermissions(folder + "/locked.jpg.JPG", QFile::ReadOwner));
        ASSERT_TRUE(QFile::link(root.filePath("Elsewhere"), folder + "/link"));

        EXPECT_TRUE(ktimaging::emptyThumbnailCacheDirectory(cache));
        EXPECT_FALSE(QFileInfo::exists(folder + "/IMG_7.JPG.JPG"));
        EXPECT_NE(::access((QFile::encodeName(folder) + '/' + latin1Name).constData(), F_OK), 0)
            << "the file with a Latin-1 name is still there";
        EXPECT_FALSE(QFileInfo::exists(folder + "/locked.jpg.JPG"));
        EXPECT_TRUE(QFileInfo::exists(photo));

        const KTThumbnailCache thumbnails(cache);
        KTThumbnailSources sources;
        sources.filePath = photo;
        EXPECT_FALSE(thumbnails.thumbnail(sources, false).isNull());
        EXPECT_TRUE(QFileInfo::exists(thumbnails.cachePath(sources)));
        EXPECT_FALSE(thumbnails.thumbnail(sources, false).isNull());
        EXPECT_TRUE(ktimaging::emptyThumbnailCacheDirectory(cache));
        EXPECT_FALSE(QFileInfo::exists(thumbnails.cachePath(sources)));
    }
}

// #89: a chosen cache folder that is a link was never emptied, and nothing said so. The
// thumbnails went into the folder the link names: ours go from there, with the folders they
// leave empty; the link, the folder it names and the user's files and empty folders there stay.
// A link that names no folder led no thumbnail anywhere.
TEST(KTThumbnailCacheRemoval, AChosenFolderThatIsALinkIsEmptiedWhereItLeads) {
    QTemporaryDir root;
    const QString elsewhere = root.filePath("Elsewhere");
    const QString cache = root.filePath("Chosen/Thumbnails");
    const QByteArray ours = cacheFileBytes(KTThumbnailCache::kCacheFileMark);
    ASSERT_TRUE(QDir().mkpath(root.filePath("Chosen")));
    ASSERT_TRUE(QDir().mkpath(elsewhere + "/Mine/Empty"));
    ASSERT_TRUE(writeFile(elsewhere + "/home/me/Photos/a.jpg.JPG", ours));
    ASSERT_TRUE(writeFile(elsewhere + "/b.jpg.JPG", ours));
    ASSERT_TRUE(writeFile(elsewhere + "/Mine/notes.txt", "keep"));
    ASSERT_TRUE(QFile::link(elsewhere, cache));

    ktimaging::KTCacheEmptying emptying = ktimaging::emptyThumbnailCache(cache);
    EXPECT_TRUE(emptying.removedAll);
    EXPECT_TRUE(emptying.removedAny);
    EXPECT_TRUE(emptying.error.isNull());
    EXPECT_TRUE(QFileInfo(cache).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(elsewhere + "/home"));
    EXPECT_FALSE(QFileInfo::exists(elsewhere + "/b.jpg.JPG"));
    EXPECT_EQ(testutils::readAll(elsewhere + "/Mine/notes.txt"), "keep");
    EXPECT_TRUE(QFileInfo(elsewhere + "/Mine/Empty").isDir());

    // Again: nothing of ours is left to go, and the emptying says so.
    emptying = ktimaging::emptyThumbnailCache(cache);
    EXPECT_TRUE(emptying.removedAll);
    EXPECT_FALSE(emptying.removedAny);

    for (const QString &named : {elsewhere + "/Mine/notes.txt", root.filePath("gone")}) {
        SCOPED_TRACE(named.toStdString());
        ASSERT_TRUE(QFile::remove(cache));
        ASSERT_TRUE(QFile::link(named, cache));
        emptying = ktimaging::emptyThumbnailCache(cache);
        EXPECT_TRUE(emptying.removedAll);
        EXPECT_FALSE(emptying.removedAny);
        EXPECT_TRUE(QFileInfo(cache).isSymLink());
    }
    EXPECT_EQ(testutils::readAll(elsewhere + "/Mine/notes.txt"), "keep");
}

// A file of ours that cannot go (its folder turned read-only) is named with the reason; the
// rest goes.
TEST(KTThumbnailCacheRemoval, WhatStaysIsNamedWithTheReason) {
    QTemporaryDir root;
    const QString cache = root.filePath("Chosen/Thumbnails");
    const QByteArray ours = cacheFileBytes(KTThumbnailCache::kCacheFileMark);
    ASSERT_TRUE(writeFile(cache + "/goes/a.jpg.JPG", ours));
    ASSERT_TRUE(writeFile(cache + "/locked/b.jpg.JPG", ours));
    // Open to the ordinary user the test becomes, but for the locked folder.
    for (const QString &folder : {root.path(), root.filePath("Chosen"), cache, cache + "/goes"})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(cache + "/locked").constData(), 0555), 0);

    ktimaging::KTCacheEmptying emptying;
    {
        testutils::AsOrdinaryUser user;
        emptying = ktimaging::emptyThumbnailCache(cache);
    }
    EXPECT_FALSE(emptying.removedAll);
    EXPECT_TRUE(emptying.removedAny);
    EXPECT_EQ(emptying.error.code(), EACCES);
    EXPECT_EQ(emptying.error.userInfo().value(kKTFilePathErrorKey).toString(),
              cache + "/locked/b.jpg.JPG");
    EXPECT_FALSE(QFileInfo::exists(cache + "/goes"));
    EXPECT_TRUE(QFileInfo::exists(cache + "/locked/b.jpg.JPG"));
}

}  // namespace
