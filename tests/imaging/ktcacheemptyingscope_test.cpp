#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "imaging/ktthumbnailcache.h"
#include "imaging/ktthumbnailcacheremoval.h"
#include "support/testutils.h"

// What emptying the thumbnail cache reaches: in a folder the user chose, only what the program
// made; and how far it goes once asked to stop.

namespace cacheemptyingscope {

using testutils::writeFile;

// A cache file of ours: the start of a JPEG and our mark.
QByteArray ourCacheFile() {
    const QByteArray mark(KTThumbnailCache::kCacheFileMark);
    const qsizetype length = mark.size() + 2;
    return QByteArray("\xFF\xD8\xFF\xFE", 4) + char(length >> 8) + char(length & 0xFF) + mark +
           QByteArray("\xFF\xD9", 2);
}

qsizetype filesBelow(const QString &folder) {
    qsizetype count = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        ++count;
    }
    return count;
}

// The user's own empty folders in a chosen cache folder, beside our files or among them, stay,
// and so do the folders that hold them; the folders our files alone filled go. A file or a link
// of the user's where the chosen cache folder would be is no folder of ours, and stays.
TEST(KTCacheEmptyingScope, AChosenFolderKeepsTheUsersOwnEmptyFoldersAndFiles) {
    QTemporaryDir root;
    const QString cache = root.filePath(QStringLiteral("Chosen/Thumbnails"));
    const QStringList usersFolders = {cache + "/Empty", cache + "/home/me/Photos/Empty too",
                                      cache + "/Nested/Empty"};
    for (const QString &folder : usersFolders) ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeFile(cache + "/home/me/Photos/a.jpg.JPG", ourCacheFile()));
    ASSERT_TRUE(writeFile(cache + "/home/me/Other/b.jpg.JPG", ourCacheFile()));

    EXPECT_TRUE(ktimaging::emptyThumbnailCacheDirectory(cache));
    EXPECT_FALSE(QFileInfo::exists(cache + "/home/me/Photos/a.jpg.JPG"));
    EXPECT_FALSE(QFileInfo::exists(cache + "/home/me/Other"));
    for (const QString &folder : usersFolders)
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();

    struct Case {
        const char *name;
        bool link;
    };
    for (const Case &test : {Case{"a file", false}, Case{"a link", true}}) {
        SCOPED_TRACE(test.name);
        const QString place = root.filePath(QStringLiteral("Mine/Thumbnails"));
        ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("Mine"))));
        QFile::remove(place);
        if (test.link) {
            ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("Chosen")), place));
        } else {
            ASSERT_TRUE(writeFile(place, "the user's"));
        }
        EXPECT_TRUE(ktimaging::emptyThumbnailCacheDirectory(place));
        EXPECT_TRUE(QFileInfo(place).isSymLink() == test.link && QFileInfo::exists(place));
        if (!test.link) {
            EXPECT_EQ(testutils::readAll(place), "the user's");
        }
    }
}

// Asked to stop, the emptying removes nothing more after the answer, in our default folder as in
// a chosen one, and says that it left something; emptied again it goes on from there.
TEST(KTCacheEmptyingScope, EmptyingStopsWhereItIsAsked) {
    QTemporaryDir root;
    for (const QString &cache :
         {KTThumbnailCache::defaultDirectoryPath(), root.filePath(QStringLiteral("Chosen/T"))}) {
        SCOPED_TRACE(cache.toStdString());
        constexpr int kFiles = 30;
        for (int i = 0; i < kFiles; ++i)
            ASSERT_TRUE(writeFile(cache + QStringLiteral("/P%1/p%2.jpg.JPG").arg(i % 3).arg(i),
                                  ourCacheFile()));
        for (const int answeredNo : {0, 10}) {
            SCOPED_TRACE(answeredNo);
            const qsizetype before = filesBelow(cache);
            int asked = 0;
            EXPECT_FALSE(ktimaging::emptyThumbnailCacheDirectory(
                cache, [&] { return ++asked > answeredNo; }));
            // Each answer lets one file or folder go at most.
            EXPECT_EQ(asked, answeredNo + 1);
            EXPECT_GE(filesBelow(cache), before - answeredNo);
            EXPECT_GT(filesBelow(cache), 0);
        }
        EXPECT_TRUE(ktimaging::emptyThumbnailCacheDirectory(cache));
        EXPECT_FALSE(QFileInfo::exists(cache));
    }
}

}  // namespace cacheemptyingscope
