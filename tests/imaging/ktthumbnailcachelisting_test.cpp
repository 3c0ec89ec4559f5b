/*
 * Pins down the listing as a snapshot: the first question about a folder fixes what it held, and
 * later questions about that folder get their answer from that, whatever has changed on disk
 * since. The first test asks about one path after another, then changes the folder behind the
 * listing's back. The second puts the same questions from eight threads. The last hands a listing
 * to the thumbnail cache and checks by size and colour whether a picture was read from a cache
 * file or made anew.
 */
#include "imaging/ktthumbnailcachelisting.h"

#include <atomic>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/testutils.h"

#include "imaging/ktimageloading.h"
#include "imaging/ktthumbnailcache.h"

namespace {

// Makes the parent folders first, because opening a file for writing does not create them. The
// result of mkpath is not looked at: if the folder is missing, the open fails and false is
// returned.
bool touch(const QString &path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

}  // namespace

TEST(KTThumbnailCacheListing, AnswersWhatEachFolderHeldWhenFirstListed) {
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("cache/P"));
    ASSERT_TRUE(touch(folder + QStringLiteral("/a.jpg.JPG")));
    ASSERT_TRUE(touch(folder + QStringLiteral("/é 1.jpg.JPG")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));

    KTThumbnailCacheListing listing;
    const struct {
        QString path;
        bool mayExist;
    } cases[] = {
        {folder + QStringLiteral("/a.jpg.JPG"), true},
        {folder + QStringLiteral("/é 1.jpg.JPG"), true},
        {folder + QStringLiteral("/b.jpg.JPG"), false},
        {folder + QStringLiteral("/A.JPG.JPG"), false},  // names are told apart by case
        {folder + QStringLiteral("/sub/a.jpg.JPG"), false},
        {root.filePath(QStringLiteral("cache/missing/a.jpg.JPG")), false},
        {root.filePath(QStringLiteral("cache/P/a.jpg.JPG/x.JPG")), false},  // a file, not a folder
        {QStringLiteral("no-folder.JPG"), true},  // not an absolute file path: not judged
    };
    for (const auto &c : cases)
        EXPECT_EQ(listing.mayExist(c.path), c.mayExist) << qPrintable(c.path);

    // The listing is what the folders held then: later files are not in it, removed ones stay.
    ASSERT_TRUE(touch(folder + QStringLiteral("/b.jpg.JPG")));
    // True therefore means only that the file was there at listing time, so a caller must still
    // cope with a file that cannot be opened.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/a.jpg.JPG")));
    EXPECT_FALSE(listing.mayExist(folder + QStringLiteral("/b.jpg.JPG")));
    EXPECT_TRUE(listing.mayExist(folder + QStringLiteral("/a.jpg.JPG")));
    // A new listing reads the folder afresh and sees b.jpg.JPG, so the snapshot belongs to the
    // object and is not shared between objects.
    EXPECT_TRUE(KTThumbnailCacheListing().mayExist(folder + QStringLiteral("/b.jpg.JPG")));
}

TEST(KTThumbnailCacheListing, ThreadsShareOneListingOfEachFolder) {
    QTemporaryDir root;
    constexpr int kFiles = 200;
    for (const char *name : {"one", "two"})
        for (int i = 0; i < kFiles; i += 2)
            ASSERT_TRUE(
                touch(root.filePath(QStringLiteral("%1/%2.JPG").arg(QLatin1String(name)).arg(i))));

    KTThumbnailCacheListing listing;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Four threads ask about each folder at once. The index is captured by value because the loop
    // goes on changing it; the rest is captured by reference and has to outlive the join below.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            const QString folder =
                root.filePath(t % 2 ? QStringLiteral("one") : QStringLiteral("two"));
            // Only even numbers were created, so 100 of the 200 names are expected to exist, and a
            // lost or half-built listing would show up as wrong answers.
            for (int i = 0; i < kFiles; ++i)
                if (listing.mayExist(QStringLiteral("%1/%2.JPG").arg(folder).arg(i)) !=
                    (i % 2 == 0))
                    ++wrong;
        });
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Eight threads asked about two folders, and the count stays at two.
    EXPECT_EQ(listing.listedFolderCount(), 2u);
}

// A run that lists the cache reads the cache files that were there and makes the others, without
// reading a file that appeared after the listing (another run's, which it then replaces).
TEST(KTThumbnailCacheListing, ThumbnailsReadOnlyTheListedCacheFiles) {
    QTemporaryDir root;
    const KTThumbnailCache cache(root.filePath(QStringLiteral("cache")));
    const auto sourcesOf = [&](const QString &name) {
        KTThumbnailSources sources;
        sources.filePath = root.filePath(name);
        sources.imageSizeRotated = QSizeF(400, 300);
        QImage photo(400, 300, QImage::Format_RGB32);
        photo.fill(Qt::red);
        EXPECT_TRUE(photo.save(sources.filePath, "PNG"));
        return sources;
    };
    const auto saveCacheFile = [&](const KTThumbnailSources &sources) {
        // Size and colour mark this picture as the cached one: it is 16x16 and green, while a
        // thumbnail made from the photo is 128x96 and red.
        QImage green(16, 16, QImage::Format_RGB32);
        green.fill(Qt::green);
        ASSERT_TRUE(ktimaging::writeJPEGImageToPath(green, cache.cachePath(sources), nullptr,
                                                    nullptr, KTThumbnailCache::kCacheFileMark));
    };
    const KTThumbnailSources listed = sourcesOf(QStringLiteral("listed.png"));
    const KTThumbnailSources later = sourcesOf(QStringLiteral("later.png"));
    saveCacheFile(listed);

    KTThumbnailCacheListing listing;
    // This question makes the listing read the folder, so it has to come before the cache file of
    // the later photo is saved.
    EXPECT_TRUE(listing.mayExist(cache.cachePath(listed)));
    saveCacheFile(later);

    const QImage fromCache = cache.thumbnail(listed, false, nullptr, &listing);
    EXPECT_EQ(fromCache.size(), QSize(16, 16));
    EXPECT_GT(testutils::middleColour(fromCache).green(), 200);
    // The green file is on disk by now, but the listing does not hold it, so the thumbnail is made
    // from the photo: 400x300 scaled to a longer side of 128 gives 128x96.
    const QImage made = cache.thumbnail(later, false, nullptr, &listing);
    EXPECT_EQ(made.size(), QSize(128, 96));
    EXPECT_GT(testutils::middleColour(made).red(), 200);
    EXPECT_EQ(ktimaging::createImageFromURL(QUrl::fromLocalFile(cache.cachePath(later))).size(),
              QSize(128, 96));
}
