#include "engine/kthashgenerator.h"
#include "engine/ktsmallfilebatch.h"

#include <atomic>
#include <memory>
#include <numeric>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "imaging/kthashdistance.h"
#include "imaging/ktimageloading.h"
#include "imaging/ktthumbnailcache.h"
#include "items/ktimage.h"
#include "platform/ktuserdefaults.h"
#include "support/fixtureimages.h"
#include "support/hostilefiles.h"
#include "support/photofixtures.h"
#include "support/testutils.h"

namespace {

QByteArray randomHashedBytes(qsizetype length, quint32 seed) {
    QByteArray bytes(length, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qsizetype i = 0; i < length; ++i) bytes[i] = char(generator.bounded(256));
    return bytes;
}

QByteArray md5(const QByteArray &bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

// The fast digests of `paths`, digested side by side in one call, in the order of `paths`; with
// `sizesKnown`, each file's size as it is now is handed in.
std::vector<std::optional<QByteArray>> fastDigestsTogether(KTHashGenerator &generator,
                                                           const QStringList &paths,
                                                           bool sizesKnown = false) {
    std::vector<std::optional<QByteArray>> digests(size_t(paths.size()));
    std::vector<int> calls(size_t(paths.size()));
    qsizetype next = 0;
    generator.generateFastFileHashes(
        [&]() -> std::optional<KTHashGenerator::FileToDigest> {
            if (next == paths.size()) return std::nullopt;
            const qsizetype number = next++;
            const QFileInfo info(paths[number]);
            return KTHashGenerator::FileToDigest{
                number, paths[number],
                sizesKnown && info.isFile() ? std::optional<qint64>(info.size()) : std::nullopt};
        },
        [&](qsizetype number, std::optional<QByteArray> digest) {
            ++calls[size_t(number)];
            digests[size_t(number)] = std::move(digest);
        });
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i], 1) << qPrintable(paths[int(i)]);
    return digests;
}

// ---- File digest ----------------------------------------------------------------------------

TEST(KTHashGeneratorFileHash, FastModeDigestsWholeFileOrThreeSlices) {
    struct Case {
        qsizetype size;
        bool fast;
        // Offsets of the 65,536-byte slices; empty means the whole file.
        std::vector<qsizetype> slices;
    };
    const Case cases[] = {
        {0, true, {}},
        {1, true, {}},
        {65536, true, {}},
        {196607, true, {}},
        // Exactly three slices that tile the file: the same as the whole file.
        {196608, true, {}},
        {196608, true, {0, 65536, 131072}},
        {196609, true, {0, 65536, 131073}},
        {1000000, true, {0, 467232, 934464}},
        {1000000, false, {}},
    };
    QTemporaryDir folder;
    KTHashGenerator generator;
    // The fast digests are also made side by side, several files at once, and must not differ.
    QStringList fastPaths;
    QList<QByteArray> fastExpected;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " fast " << c.fast);
        const QString path = folder.filePath(QStringLiteral("file-%1").arg(c.size));
        const QByteArray bytes = randomHashedBytes(c.size, quint32(c.size));
        ASSERT_TRUE(testutils::writeFile(path, bytes));

        QByteArray expected;
        if (c.slices.empty()) {
            expected = md5(bytes);
        } else {
            QByteArray sliced;
            for (qsizetype offset : c.slices) sliced += bytes.mid(offset, 65536);
            expected = md5(sliced);
        }
        const std::optional<QByteArray> digest = generator.generateFileHash(path, c.fast);
        ASSERT_TRUE(digest.has_value());
        EXPECT_EQ(digest->toHex(), expected.toHex());
        if (c.fast) {
            fastPaths.append(path);
            fastExpected.append(expected);
        }
    }
    const std::vector<std::optional<QByteArray>> together =
        fastDigestsTogether(generator, fastPaths);
    for (qsizetype i = 0; i < fastPaths.size(); ++i) {
        SCOPED_TRACE(qPrintable(fastPaths[i]));
        ASSERT_TRUE(together[size_t(i)].has_value());
        EXPECT_EQ(together[size_t(i)]->toHex(), fastExpected[i].toHex());
    }
}

TEST(KTHashGeneratorFileHash, UnreadablePathsGiveNoHash) {
    QTemporaryDir folder;
    KTHashGenerator generator;
    EXPECT_FALSE(generator.generateFileHash(QString(), true));
    EXPECT_FALSE(generator.generateFileHash(folder.filePath(QStringLiteral("missing")), true));
    EXPECT_FALSE(generator.generateFileHash(folder.path(), false));
    // Side by side, the unreadable ones give none and leave the readable one its digest.
    const QString readable = folder.filePath(QStringLiteral("readable"));
    ASSERT_TRUE(testutils::writeFile(readable, QByteArray("bytes")));
    const std::vector<std::optional<QByteArray>> together = fastDigestsTogether(
        generator,
        {QString(), folder.filePath(QStringLiteral("missing")), readable, folder.path()});
    EXPECT_FALSE(together[0]);
    EXPECT_FALSE(together[1]);
    EXPECT_EQ(together[2], md5("bytes"));
    EXPECT_FALSE(together[3]);
}

// A size handed in with the path is held to: the file of that size gets the digest it gets
// without one, a file that grew or shrank since gets none, and so does anything in its place that
// is no regular file, at once.
TEST(KTHashGeneratorFileHash, SideBySideDigestsHoldFilesToTheSizeHandedIn) {
    QTemporaryDir folder;
    const QStringList special = testutils::makeSpecialEntries(folder.path());
    ASSERT_FALSE(special.isEmpty());
    struct Case {
        qsizetype size;    // of the file written; -1 for the special entries
        qint64 knownSize;  // handed in
        bool digested;
    };
    const Case cases[] = {
        {1, 1, true},
        {5000, 5000, true},
        {5000, 4999, false},
        {5000, 5001, false},
        {196608, 196608, true},
        {300000, 300000, true},
        {300000, 299999, false},
        {300000, 300001, false},
        {300000, 5000, false},
        {-1, 0, false},
        {-1, 1, false},
        {-1, 5000, false},
        {-1, 300000, false},
    };
    // Small files of known sizes are read in batches where the kernel allows, and on their own
    // otherwise; both hold them to their sizes.
    for (const bool inBatches : {true, false}) {
        SCOPED_TRACE(inBatches ? "in batches" : "one by one");
        KTHashGenerator generator;
        generator.setReadsSmallFilesInBatchesForTesting(inBatches);
        for (const Case &c : cases) {
            QStringList paths;
            QList<QByteArray> expected;
            if (c.size < 0) {
                paths = special;
            } else {
                paths.append(
                    folder.filePath(QStringLiteral("file-%1-%2").arg(c.size).arg(c.knownSize)));
                ASSERT_TRUE(
                    testutils::writeFile(paths[0], randomHashedBytes(c.size, quint32(c.size))));
                expected.append(generator.generateFileHash(paths[0], true).value_or(QByteArray()));
            }
            for (qsizetype i = 0; i < paths.size(); ++i) {
                SCOPED_TRACE(testing::Message()
                             << qPrintable(paths[i]) << " known size " << c.knownSize);
                std::optional<QByteArray> digest;
                int calls = 0;
                bool handedOut = false;
                const auto digestAll = [&] {
                    generator.generateFastFileHashes(
                        [&]() -> std::optional<KTHashGenerator::FileToDigest> {
                            if (std::exchange(handedOut, true)) return std::nullopt;
                            return KTHashGenerator::FileToDigest{0, paths[i], c.knownSize};
                        },
                        [&](qsizetype, std::optional<QByteArray> result) {
                            ++calls;
                            digest = std::move(result);
                        });
                };
                ASSERT_TRUE(testutils::finishesPromptly(digestAll,
                                                        special.filter(QStringLiteral("/pipe."))))
                    << "still blocked";
                EXPECT_EQ(calls, 1);
                EXPECT_EQ(digest.has_value(), c.digested);
                if (c.digested && digest) {
                    EXPECT_EQ(digest->toHex(), expected[i].toHex());
                }
            }
        }
    }
}

// Files whose bytes are not in the page cache are opened and read ahead of the lanes; each still
// gets its own digest, or none when it cannot be read or is not the size handed in, once.
TEST(KTHashGeneratorFileHash, SideBySideDigestsOfFilesFromTheDisk) {
    QTemporaryDir folder;
    QStringList paths;
    std::vector<std::optional<qint64>> knownSizes;
    QList<QByteArray> expected;  // empty: no digest
    KTHashGenerator generator;
    for (int i = 0; i < 100; ++i) {
        const qsizetype size = i == 50 ? 300000 : 1 + (i * 977) % 20000;
        const QByteArray bytes = randomHashedBytes(size, quint32(i));
        paths.append(folder.filePath(QStringLiteral("file-%1").arg(i)));
        ASSERT_TRUE(testutils::writeFile(paths.last(), bytes));
        // Every seventh is handed in with a size it does not have, every eleventh is missing.
        const bool sizeKnown = i % 5 != 0;
        const bool wrongSize = sizeKnown && i % 7 == 3;
        knownSizes.push_back(sizeKnown ? std::optional<qint64>(size + (wrongSize ? 1 : 0))
                                       : std::nullopt);
        if (i % 11 == 4) {
            ASSERT_TRUE(QFile::remove(paths.last()));
            expected.append(QByteArray());
        } else {
            expected.append(wrongSize ? QByteArray()
                                      : *generator.generateFileHash(paths.last(), true));
        }
    }
    // Written out and dropped from the page cache, so that the digests read them from the disk.
    bool evicted = false;
    for (const QString &path : std::as_const(paths)) {
        const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (descriptor < 0) continue;
        ::fdatasync(descriptor);
        ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
        char byte = 0;
        iovec span{&byte, 1};
        evicted =
            evicted || (::preadv2(descriptor, &span, 1, 0, RWF_NOWAIT) < 0 && errno == EAGAIN);
        ::close(descriptor);
    }
    if (!evicted) GTEST_SKIP() << "the page cache kept the files";
    // With hardly a descriptor to spare, the files opened ahead leave the others waiting for
    // their turn, not failing.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit saved = limit;
    limit.rlim_cur =
        rlim_t(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files).size() + 4);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);

    std::vector<int> calls(size_t(paths.size()));
    std::vector<std::optional<QByteArray>> digests(size_t(paths.size()));
    qsizetype next = 0;
    generator.generateFastFileHashes(
        [&]() -> std::optional<KTHashGenerator::FileToDigest> {
            if (next == paths.size()) return std::nullopt;
            const qsizetype number = next++;
            return KTHashGenerator::FileToDigest{number, paths[number], knownSizes[size_t(number)]};
        },
        [&](qsizetype number, std::optional<QByteArray> digest) {
            ++calls[size_t(number)];
            digests[size_t(number)] = std::move(digest);
        });
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(qPrintable(paths[i]));
        EXPECT_EQ(calls[size_t(i)], 1);
        EXPECT_EQ(digests[size_t(i)].value_or(QByteArray()).toHex(), expected[i].toHex());
    }
}

// Many files of known sizes over several folders, small and large mixed, some handed in with a
// wrong size, some missing, some not files: read in batches or one by one, every file gets the
// digest it gets on its own, or none, once. Every folder holds the same names, the small files
// with the same sizes, with other bytes, so that a file opened in the wrong folder shows.
// Whether the page cache holds the first page of the open file. Asked through a mapping, which
// reads nothing: a read, even one that must not wait, would start reading the file in.
static bool firstPageIsCached(int descriptor) {
    const long page = ::sysconf(_SC_PAGESIZE);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || status.st_size == 0) return false;
    void *mapped = ::mmap(nullptr, size_t(page), PROT_READ, MAP_SHARED, descriptor, 0);
    if (mapped == MAP_FAILED) return true;
    unsigned char resident = 0;
    const bool cached = ::mincore(mapped, size_t(page), &resident) == 0 && (resident & 1) != 0;
    ::munmap(mapped, size_t(page));
    return cached;
}

TEST(KTHashGeneratorFileHash, SideBySideDigestsOfManyFilesOfKnownSizes) {
    QTemporaryDir root;
    ASSERT_EQ(::mkfifo(QFile::encodeName(root.filePath(QStringLiteral("fifo"))).constData(), 0600),
              0);
    QStringList paths;
    std::vector<std::optional<qint64>> knownSizes;
    QList<QByteArray> expected;  // empty: no digest
    KTHashGenerator reference;
    // About a batched file's limit and about the three slices' size.
    const qsizetype largeSizes[] = {65535, 65536, 65537, 196607, 196608, 196609, 400000};
    constexpr int kFilesAFolder = 40;
    for (int i = 0; i < 6 * kFilesAFolder; ++i) {
        const int inFolder = i % kFilesAFolder;
        const QString folder = root.filePath(QStringLiteral("f%1").arg(i / kFilesAFolder));
        ASSERT_TRUE(QDir().mkpath(folder));
        QString path = folder + QStringLiteral("/file-%1").arg(inFolder);
        qsizetype size = inFolder % 9 == 4 ? largeSizes[(inFolder / 9 + i / kFilesAFolder) % 7]
                                           : 1 + (inFolder * 7919) % 30000;
        if (i % 37 == 5) {  // now and then one in a folder of its own
            path = root.filePath(QStringLiteral("alone-%1").arg(i));
            size = 100 + i;
        }
        paths.append(path);
        if (i % 41 == 7) {  // missing
            knownSizes.push_back(size);
            expected.append(QByteArray());
            continue;
        }
        if (i % 53 == 11) {  // the FIFO, handed in as if it were a file of that size
            paths.last() = root.filePath(QStringLiteral("fifo"));
            knownSizes.push_back(size);
            expected.append(QByteArray());
            continue;
        }
        ASSERT_TRUE(testutils::writeFile(path, randomHashedBytes(size, quint32(i))));
        const bool wrongSize = i % 13 == 6;
        knownSizes.push_back(size + (wrongSize ? (i % 2 ? 1 : -1) : 0));
        expected.append(wrongSize ? QByteArray() : *reference.generateFileHash(path, true));
    }
    // In batches from memory; in batches with a file here and there from the disk, each read on
    // its own; in batches from the disk, where the batches hand the files over to the reading
    // one by one; and one by one.
    enum class Mode { Batches, BatchesWithSomeFromTheDisk, BatchesFromTheDisk, OneByOne };
    for (const Mode mode : {Mode::Batches, Mode::BatchesWithSomeFromTheDisk,
                            Mode::BatchesFromTheDisk, Mode::OneByOne}) {
        SCOPED_TRACE(int(mode));
        // Files the page cache was seen to let go of.
        qsizetype evicted = 0;
        if (mode == Mode::BatchesFromTheDisk || mode == Mode::BatchesWithSomeFromTheDisk) {
            for (qsizetype i = 0; i < paths.size(); ++i) {
                if (mode == Mode::BatchesWithSomeFromTheDisk && i % 19 != 4) continue;
                const QString &path = paths[i];
                const int descriptor =
                    ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
                if (descriptor < 0) continue;
                ::fdatasync(descriptor);
                ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
                if (!firstPageIsCached(descriptor)) ++evicted;
                ::close(descriptor);
            }
        }
        KTHashGenerator generator;
        generator.setReadsSmallFilesInBatchesForTesting(mode != Mode::OneByOne);
        std::vector<int> calls(size_t(paths.size()));
        std::vector<std::optional<QByteArray>> digests(size_t(paths.size()));
        qsizetype next = 0;
        const auto digestAll = [&] {
            generator.generateFastFileHashes(
                [&]() -> std::optional<KTHashGenerator::FileToDigest> {
                    if (next == paths.size()) return std::nullopt;
                    const qsizetype number = next++;
                    return KTHashGenerator::FileToDigest{number, paths[number],
                                                         knownSizes[size_t(number)]};
                },
                [&](qsizetype number, std::optional<QByteArray> digest) {
                    ++calls[size_t(number)];
                    digests[size_t(number)] = std::move(digest);
                });
        };
        ASSERT_TRUE(
            testutils::finishesPromptly(digestAll, {root.filePath(QStringLiteral("fifo"))}));
        for (qsizetype i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(testing::Message() << i << " " << qPrintable(paths[i]));
            EXPECT_EQ(calls[size_t(i)], 1);
            EXPECT_EQ(digests[size_t(i)].value_or(QByteArray()).toHex(), expected[i].toHex());
        }
        // A file here and there from the disk leaves the batches going; a tree from the disk is
        // handed to the reading for the disk, though each batch read starts its files' reading.
        if (mode == Mode::Batches || mode == Mode::BatchesWithSomeFromTheDisk) {
            EXPECT_FALSE(generator.handedFilesToDiskReadingForTesting());
        }
        if (mode == Mode::BatchesFromTheDisk && evicted > paths.size() / 2 &&
            KTSmallFileBatch(1).isAvailable()) {
            EXPECT_TRUE(generator.handedFilesToDiskReadingForTesting());
        }
    }
}

// Files of one folder after one another are opened relative to it; the digests are those of
// the files named, whichever folder came before, and a FIFO or folder among them gives none.
TEST(KTHashGeneratorFileHash, SideBySideDigestsFollowTheFoldersOfThePaths) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("a/sub")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("b")));
    const auto path = [&](const char *name) { return root.filePath(QLatin1String(name)); };
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("a/fifo")).constData(), 0600), 0);
    // The same names in both folders, with different contents.
    QHash<QString, QByteArray> contents;
    for (const char *name : {"a/1", "a/2", "a/3", "b/1", "b/2"}) {
        contents[path(name)] = QByteArray(name).repeated(1000);
        ASSERT_TRUE(testutils::writeFile(path(name), contents[path(name)]));
    }
    KTHashGenerator generator;
    const QStringList order = {path("a/1"),   path("a/2"),    path("b/1"), path("a/3"),
                               path("a/2"),   path("a/fifo"), path("b/2"), path("b/1"),
                               path("a/sub"), path("a/1")};
    // With their sizes known, the small files are read in batches that span the folders.
    for (const bool sizesKnown : {false, true}) {
        SCOPED_TRACE(sizesKnown ? "sizes known" : "sizes asked");
        const std::vector<std::optional<QByteArray>> digests =
            fastDigestsTogether(generator, order, sizesKnown);
        for (qsizetype i = 0; i < order.size(); ++i) {
            SCOPED_TRACE(qPrintable(order[i]));
            if (contents.contains(order[i]))
                EXPECT_EQ(digests[size_t(i)], md5(contents[order[i]]));
            else
                EXPECT_FALSE(digests[size_t(i)]);
        }
    }
}

// A file that changes size between the size query and the reads must give no digest rather
// than a digest of whatever part of it could still be read.
TEST(KTHashGeneratorFileHash, FileChangingWhileReadGivesNoHash) {
    struct Case {
        const char *name;
        bool fast;
        qsizetype newSize;
    };
    const Case cases[] = {
        {"fast, shrunk below the last slice", true, 900000},
        {"fast, shrunk to nothing", true, 0},
        {"whole, shrunk", false, 500000},
        {"whole, grown", false, 1200000},
    };
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("changing"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testutils::writeFile(path, randomHashedBytes(1000000, 7)));
        KTHashGenerator generator;
        generator.setFileOpenedHookForTesting([&](const QString &opened) {
            EXPECT_EQ(opened, path);
            ASSERT_TRUE(QFile::resize(path, c.newSize));
        });
        EXPECT_FALSE(generator.generateFileHash(path, c.fast));
        if (c.fast) {
            ASSERT_TRUE(testutils::writeFile(path, randomHashedBytes(1000000, 7)));
            EXPECT_FALSE(fastDigestsTogether(generator, {path}).front());
        }
        // The same generator digests the file as it now is.
        generator.setFileOpenedHookForTesting({});
        const std::optional<QByteArray> digest = generator.generateFileHash(path, false);
        ASSERT_TRUE(digest.has_value());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(*digest, md5(file.readAll()));
    }
}

// A file small enough to be digested whole in fast mode is read in one go when digested side
// by side with others; one that shrinks or grows under the reader still gives no digest.
TEST(KTHashGeneratorFileHash, SmallFileChangingWhileDigestedSideBySideGivesNoHash) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("changing"));
    for (const qsizetype newSize : {qsizetype(0), qsizetype(50000), qsizetype(100001),
                                    qsizetype(196607), qsizetype(400000)}) {
        SCOPED_TRACE(testing::Message() << "resized to " << newSize);
        ASSERT_TRUE(testutils::writeFile(path, randomHashedBytes(100000, 3)));
        KTHashGenerator generator;
        generator.setFileOpenedHookForTesting(
            [&](const QString &) { ASSERT_TRUE(QFile::resize(path, newSize)); });
        EXPECT_FALSE(fastDigestsTogether(generator, {path}).front());
        // Handed in with the size it had, read in a batch: no digest either.
        ASSERT_TRUE(testutils::writeFile(path, randomHashedBytes(100000, 3)));
        EXPECT_FALSE(fastDigestsTogether(generator, {path}, true).front());
    }
}

// ---- Photo hashes ---------------------------------------------------------------------------

// A 200 × 150 picture with a gradient and a few shapes, so that blur and equalization change it.
QImage testPicture(QColor accent) {
    QImage image(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x, y, (x + y) / 2));
    QPainter painter(&image);
    painter.fillRect(40, 30, 60, 50, accent);
    painter.setBrush(Qt::white);
    painter.drawEllipse(120, 60, 50, 50);
    return image;
}

bool savePicture(const QImage &image, const QString &path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path, "PNG");
}

// A photo item in `folder`.
KTHashGenerator::Source photoSource(const QTemporaryDir &folder, const QString &name) {
    KTHashGenerator::Source source;
    source.mediaType = KTMediaType::Image;
    source.filePath = folder.filePath(name);
    source.imageSizeRotated = QSizeF(200, 150);
    return source;
}

// The thumbnail cache of the tests: `folder`/cache.
KTThumbnailCache testCache(const QTemporaryDir &folder) {
    return KTThumbnailCache(folder.filePath(QStringLiteral("cache")));
}

// The cache file of `source` in the test cache: its path mirrored under `folder`/cache.
QString cacheFileOf(const QTemporaryDir &folder, const KTHashGenerator::Source &source) {
    const QString path = testCache(folder).cachePath(source);
    EXPECT_EQ(path,
              folder.filePath(QStringLiteral("cache")) + source.filePath + QStringLiteral(".JPG"));
    return path;
}

// A generator that caches its thumbnails in the test cache.
void setCaching(KTHashGenerator &generator, const QTemporaryDir &folder) {
    generator.setShouldCacheThumbnails(true);
    generator.setThumbnailCache(testCache(folder));
}

void setColourBitmap(KTHashGenerator &generator) {
    generator.setBitmapSize(QSizeF(48, 48));
    generator.setBlurSize(3);
    generator.setBlurred(true);
    generator.setEqualized(true);
}

TEST(KTHashGeneratorPhotoHash, HashesHaveTheDocumentedShape) {
    struct Case {
        const char *name;
        bool histogram;
        bool grayscale;
        bool blurred;
        bool equalized;
        unsigned truncateBits;
        qsizetype length;
    };
    const Case cases[] = {
        {"colour bitmap", false, false, false, false, 0, 48 * 48 * 3},
        {"colour bitmap, blurred and equalized", false, false, true, true, 0, 6912},
        {"gray bitmap", false, true, false, false, 0, 2304},
        {"gray bitmap, blurred and equalized", false, true, true, true, 0, 2304},
        {"colour histogram, 16 bins", true, false, true, true, 4, 48 * 4},
        {"gray histogram, 32 bins", true, true, false, false, 3, 32 * 4},
    };
    QTemporaryDir folder;
    const KTHashGenerator::Source source = photoSource(folder, QStringLiteral("a.png"));
    ASSERT_TRUE(savePicture(testPicture(Qt::red), source.filePath));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KTHashGenerator generator;
        generator.setShouldCreateHistogramHash(c.histogram);
        generator.setBitmapSize(QSizeF(48.9, 48.2));  // truncated to 48 × 48
        generator.setGrayscaled(c.grayscale);
        generator.setBlurred(c.blurred);
        generator.setBlurSize(5);
        generator.setEqualized(c.equalized);
        generator.setTruncateBits(c.truncateBits);

        const std::optional<QByteArray> hash = generator.generateItemHash(source);
        ASSERT_TRUE(hash.has_value());
        EXPECT_EQ(hash->size(), c.length);
        EXPECT_EQ(reinterpret_cast<quintptr>(hash->constData()) % 16, 0u);
        EXPECT_FALSE(generator.lastThumbnail().isNull());
        EXPECT_LE(std::max(generator.lastThumbnail().width(), generator.lastThumbnail().height()),
                  128);
        if (c.histogram) {
            const float *bins = reinterpret_cast<const float *>(hash->constData());
            const qsizetype binCount = 256 >> c.truncateBits;
            for (qsizetype channel = 0; channel < hash->size() / 4 / binCount; ++channel) {
                const float *first = bins + channel * binCount;
                EXPECT_NEAR(std::accumulate(first, first + binCount, 0.0), 1.0, 1e-5)
                    << "channel " << channel;
            }
        }
    }
}

TEST(KTHashGeneratorPhotoHash, FailedBlurIsSkipped) {
    QTemporaryDir folder;
    const KTHashGenerator::Source source = photoSource(folder, QStringLiteral("a.png"));
    ASSERT_TRUE(savePicture(testPicture(Qt::red), source.filePath));
    KTHashGenerator plain;
    plain.setBitmapSize(QSizeF(32, 32));
    KTHashGenerator evenKernel;
    evenKernel.setBitmapSize(QSizeF(32, 32));
    evenKernel.setBlurred(true);
    evenKernel.setBlurSize(4);
    KTHashGenerator oddKernel;
    oddKernel.setBitmapSize(QSizeF(32, 32));
    oddKernel.setBlurred(true);
    oddKernel.setBlurSize(5);
    const std::optional<QByteArray> expected = plain.generateBitmapHash(source);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(evenKernel.generateBitmapHash(source), expected);
    EXPECT_NE(oddKernel.generateBitmapHash(source), expected);
}

TEST(KTHashGeneratorPhotoHash, FreshHashEqualsHashFromItsCacheFile) {
    QTemporaryDir folder;
    const KTHashGenerator::Source source = photoSource(folder, QStringLiteral("photos/a.png"));
    const QString cacheFile = cacheFileOf(folder, source);
    ASSERT_TRUE(savePicture(testPicture(Qt::red), source.filePath));
    for (const bool histogram : {false, true}) {
        SCOPED_TRACE(histogram ? "histogram" : "bitmap");
        QFile::remove(cacheFile);
        KTHashGenerator generator;
        setColourBitmap(generator);
        generator.setShouldCreateHistogramHash(histogram);
        generator.setTruncateBits(3);
        setCaching(generator, folder);

        const std::optional<QByteArray> fresh = generator.generateItemHash(source);
        ASSERT_TRUE(fresh.has_value());
        ASSERT_TRUE(QFileInfo::exists(cacheFile));
        EXPECT_EQ(generator.generateItemHash(source), fresh);

        // The cache file on its own, hashed as a picture, gives the same hash.
        KTHashGenerator::Source cacheAsPhoto;
        cacheAsPhoto.mediaType = KTMediaType::Image;
        cacheAsPhoto.filePath = cacheFile;
        KTHashGenerator uncached;
        setColourBitmap(uncached);
        uncached.setShouldCreateHistogramHash(histogram);
        uncached.setTruncateBits(3);
        EXPECT_EQ(uncached.generateItemHash(cacheAsPhoto), fresh);
    }
}

TEST(KTHashGeneratorPhotoHash, CurrentCacheFileIsUsedInsteadOfThePhoto) {
    QTemporaryDir folder;
    const KTHashGenerator::Source source = photoSource(folder, QStringLiteral("a.png"));
    ASSERT_TRUE(savePicture(testPicture(Qt::red), source.filePath));
    // A cache file written after the photo's last change, holding another picture.
    const QString cacheFile = cacheFileOf(folder, source);
    QImage other(128, 96, QImage::Format_RGB32);
    other.fill(Qt::green);
    ASSERT_TRUE(ktimaging::writeJPEGImageToPath(other, cacheFile, nullptr, nullptr,
                                                KTThumbnailCache::kCacheFileMark));
    ASSERT_TRUE(
        testutils::setModificationTime(cacheFile, QDateTime::currentDateTime().addSecs(60)));

    KTHashGenerator generator;
    generator.setBitmapSize(QSizeF(16, 16));
    setCaching(generator, folder);
    const std::optional<QByteArray> hash = generator.generateBitmapHash(source);
    ASSERT_TRUE(hash.has_value());
    EXPECT_EQ(generator.lastThumbnail().size(), QSize(128, 96));
    const QRgb pixel = generator.lastThumbnail().pixel(64, 48);
    EXPECT_GT(qGreen(pixel), 200);
    EXPECT_LT(qRed(pixel), 50);
}

// A reused file name (cameras restart at IMG_0001) must not be judged by the old picture's
// thumbnail: a cache file older than the photo is made again.
TEST(KTHashGeneratorPhotoHash, CacheFileOlderThanThePhotoIsRenderedAgain) {
    struct Case {
        const char *name;
        // The new picture keeps an old modification date, as copies that preserve dates do;
        // only its status-change time shows that it is new.
        bool keepsOldDate;
    };
    for (const Case c : {Case{"new date", false}, Case{"old date kept", true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const KTHashGenerator::Source source = photoSource(folder, QStringLiteral("IMG_0001.png"));
        const QString cacheFile = cacheFileOf(folder, source);
        KTHashGenerator generator;
        setColourBitmap(generator);
        setCaching(generator, folder);

        ASSERT_TRUE(savePicture(testPicture(Qt::red), source.filePath));
        const std::optional<QByteArray> oldHash = generator.generateItemHash(source);
        ASSERT_TRUE(oldHash.has_value());
        const QByteArray oldCache = testutils::readAll(cacheFile);
        ASSERT_FALSE(oldCache.isEmpty());
        const QDateTime cacheTime = QDateTime::currentDateTime().addSecs(-30);
        ASSERT_TRUE(testutils::setModificationTime(cacheFile, cacheTime));

        ASSERT_TRUE(savePicture(testPicture(Qt::blue), source.filePath));
        if (c.keepsOldDate) {
            ASSERT_TRUE(testutils::setModificationTime(source.filePath, cacheTime.addDays(-100)));
        }

        const std::optional<QByteArray> newHash = generator.generateItemHash(source);
        ASSERT_TRUE(newHash.has_value());
        EXPECT_NE(newHash, oldHash);
        // The thumbnail went through JPEG coding either way; compare with a fresh cache run.
        EXPECT_NE(testutils::readAll(cacheFile), oldCache) << "the cache file was made again";
        KTHashGenerator freshCache;
        setColourBitmap(freshCache);
        setCaching(freshCache, folder);
        QFile::remove(cacheFile);
        EXPECT_EQ(freshCache.generateItemHash(source), newHash);
        EXPECT_NE(testutils::readAll(cacheFile), oldCache);
    }
}

TEST(KTHashGeneratorPhotoHash, CachePathOutsideTheCacheFolderIsNeitherReadNorWritten) {
    QTemporaryDir folder;
    const QString photo = folder.filePath(QStringLiteral("a.png"));
    ASSERT_TRUE(savePicture(testPicture(Qt::red), photo));
    // A source path (as a photo-library database may hold one) that names the photo through
    // enough ".." to climb from the cache folder to the root: mirrored under the cache, it would
    // name the file `outside`, beside the photo.
    QString climbing = folder.path();
    for (int i = 0; i < 2 * folder.path().count(QLatin1Char('/')) + 1; ++i)
        climbing += QStringLiteral("/..");
    KTHashGenerator::Source source = photoSource(folder, QStringLiteral("a.png"));
    source.filePath = climbing + photo;
    ASSERT_TRUE(QFileInfo::exists(source.filePath));
    const QString outside = photo + QStringLiteral(".JPG");
    EXPECT_TRUE(testCache(folder).cachePath(source).isEmpty());

    KTHashGenerator generator;
    generator.setBitmapSize(QSizeF(16, 16));
    setCaching(generator, folder);
    EXPECT_TRUE(generator.generateBitmapHash(source).has_value());
    EXPECT_FALSE(QFileInfo::exists(outside));

    // Nor is a file already there trusted as a cache.
    QImage other(16, 16, QImage::Format_RGB32);
    other.fill(Qt::green);
    ASSERT_TRUE(other.save(outside, "JPEG"));
    ASSERT_TRUE(testutils::setModificationTime(outside, QDateTime::currentDateTime().addSecs(60)));
    EXPECT_TRUE(generator.generateBitmapHash(source).has_value());
    EXPECT_EQ(generator.lastThumbnail().size(), QSize(128, 96));
}

TEST(KTHashGeneratorPhotoHash, SourcesAreTriedInOrder) {
    struct Case {
        const char *name;
        bool thumbnail;
        bool preview;
        bool file;
        // Expected source, or none.
        const char *expected;
    };
    const Case cases[] = {
        {"library thumbnail first", true, true, true, "thumbnail"},
        {"then the preview", false, true, true, "preview"},
        {"then the file", false, false, true, "file"},
        {"library thumbnail without the file", true, false, false, "thumbnail"},
        {"nothing", false, false, false, nullptr},
    };
    QTemporaryDir folder;
    const QString thumbnailPath = folder.filePath(QStringLiteral("thumb.png"));
    const QString previewPath = folder.filePath(QStringLiteral("preview.png"));
    const QString filePath = folder.filePath(QStringLiteral("file.png"));
    // Each source has its own size, so the thumbnail shows which one was used.
    const QMap<QString, QSize> sizes = {{QStringLiteral("thumbnail"), QSize(40, 30)},
                                        {QStringLiteral("preview"), QSize(80, 60)},
                                        {QStringLiteral("file"), QSize(120, 90)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &path : {thumbnailPath, previewPath, filePath}) QFile::remove(path);
        const auto save = [&](bool present, const QString &path, const QString &kind) {
            if (present) {
                ASSERT_TRUE(savePicture(testPicture(Qt::red).scaled(sizes[kind]), path));
            }
        };
        save(c.thumbnail, thumbnailPath, QStringLiteral("thumbnail"));
        save(c.preview, previewPath, QStringLiteral("preview"));
        save(c.file, filePath, QStringLiteral("file"));

        KTHashGenerator::Source source;
        source.mediaType = KTMediaType::Image;
        source.filePath = filePath;
        source.libraryItemThumbnailPath = thumbnailPath;
        source.libraryItemPreviewPath = previewPath;
        KTHashGenerator generator;
        generator.setBitmapSize(QSizeF(16, 16));
        QImage previous(7, 7, QImage::Format_RGB32);
        generator.setLastThumbnailForTesting(previous);

        const std::optional<QByteArray> hash = generator.generateItemHash(source);
        if (!c.expected) {
            EXPECT_FALSE(hash.has_value());
            EXPECT_EQ(generator.lastThumbnail().size(), QSize(7, 7));
        } else {
            EXPECT_TRUE(hash.has_value());
            EXPECT_EQ(generator.lastThumbnail().size(), sizes[QLatin1String(c.expected)]);
        }
    }
}

TEST(KTHashGeneratorPhotoHash, CacheOfAMissingPhotoIsNotUsed) {
    QTemporaryDir folder;
    const KTHashGenerator::Source source = photoSource(folder, QStringLiteral("a.png"));
    ASSERT_TRUE(savePicture(testPicture(Qt::red), source.filePath));
    KTHashGenerator generator;
    generator.setBitmapSize(QSizeF(16, 16));
    setCaching(generator, folder);
    ASSERT_TRUE(generator.generateBitmapHash(source).has_value());
    ASSERT_TRUE(QFileInfo::exists(cacheFileOf(folder, source)));
    ASSERT_TRUE(QFile::remove(source.filePath));
    EXPECT_FALSE(generator.generateBitmapHash(source).has_value());
}

// The decoder keeps its state per thread: every broken JPEG of the hostile corpus, hashed on this
// thread, with and without the thumbnail cache, is followed by a sound photo whose hash must come
// out as it does on a fresh thread.
TEST(KTHashGeneratorPhotoHash, BrokenJPEGLeavesTheNextPhotosHashSound) {
    QTemporaryDir folder;
    const KTHashGenerator::Source sound = photoSource(folder, QStringLiteral("sound.jpg"));
    const QByteArray soundBytes = fixtureimages::jpegData(fixtureimages::quadrantImage(200, 150));
    ASSERT_TRUE(testutils::writeFile(sound.filePath, soundBytes));
    QDir(folder.path()).mkpath(QStringLiteral("corpus"));
    // Cut inside a Huffman table: the reader stops in the middle of a marker.
    KTHashGenerator::Source cut = sound;
    cut.filePath = folder.filePath(QStringLiteral("cut-in-table.jpg"));
    ASSERT_TRUE(
        testutils::writeFile(cut.filePath, soundBytes.left(soundBytes.indexOf("\xFF\xC4") + 12)));
    QList<KTHashGenerator::Source> broken{cut};
    for (const hostilefiles::Entry &entry :
         hostilefiles::writeCorpus(folder.filePath(QStringLiteral("corpus")))) {
        if (!entry.isRegularFile || !entry.path.endsWith(QLatin1String(".jpg"))) continue;
        KTHashGenerator::Source source = sound;
        source.filePath = entry.path;
        broken.append(source);
    }
    ASSERT_GT(broken.size(), 10);
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached" : "not cached");
        KTHashGenerator generator;
        setColourBitmap(generator);
        if (cached) setCaching(generator, folder);
        std::optional<QByteArray> expected;
        std::thread([&] { expected = generator.generateItemHash(sound); }).join();
        ASSERT_TRUE(expected.has_value());
        for (const KTHashGenerator::Source &source : broken) {
            SCOPED_TRACE(source.filePath.toStdString());
            (void)generator.generateItemHash(source);
            // Not read back from the cache: the photo itself is decoded every time.
            if (cached) QFile::remove(cacheFileOf(folder, sound));
            EXPECT_EQ(generator.generateItemHash(sound), expected);
        }
    }
}

TEST(KTHashGeneratorItemHash, MovieGetsFastFileDigestWhateverTheSettings) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("clip.mov"));
    ASSERT_TRUE(testutils::writeFile(path, randomHashedBytes(300000, 3)));
    KTHashGenerator::Source source;
    source.mediaType = KTMediaType::Movie;
    source.filePath = path;
    KTHashGenerator generator;
    generator.setShouldCreateHistogramHash(true);
    generator.setBitmapSize(QSizeF(32, 32));
    generator.setShouldCacheThumbnails(true);
    const std::optional<QByteArray> hash = generator.generateItemHash(source);
    ASSERT_TRUE(hash.has_value());
    EXPECT_EQ(hash, generator.generateFileHash(path, true));
    EXPECT_NE(hash, generator.generateFileHash(path, false));
}

// See #12: a FIFO named like a photo blocked the thumbnail of the preload and the digest.
TEST(KTHashGeneratorItemHash, SpecialFilesGiveNoHashPromptly) {
    QTemporaryDir folder;
    const QStringList entries = testutils::makeSpecialEntries(folder.path());
    ASSERT_FALSE(entries.isEmpty());
    const QStringList fifos = entries.filter(QStringLiteral("/pipe."));
    for (const KTMediaType mediaType : {KTMediaType::Image, KTMediaType::Movie}) {
        for (const QString &path : entries) {
            SCOPED_TRACE(path.toStdString());
            // Shared, so that a call left blocked writes to nothing this test has freed.
            const auto hashed = std::make_shared<std::atomic<bool>>(true);
            const QString cacheFolder = folder.filePath(QStringLiteral("cache"));
            const auto hash = [hashed, mediaType, path, cacheFolder] {
                KTHashGenerator generator;
                generator.setBitmapSize(QSizeF(16, 16));
                generator.setShouldCacheThumbnails(true);
                generator.setThumbnailCache(KTThumbnailCache(cacheFolder));
                KTHashGenerator::Source source;
                source.mediaType = mediaType;
                source.filePath = path;
                *hashed = generator.generateItemHash(source).has_value() ||
                          generator.generateFileHash(path, true).has_value() ||
                          generator.generateFileHash(path, false).has_value();
            };
            ASSERT_TRUE(testutils::finishesPromptly(hash, fifos)) << "still blocked";
            EXPECT_FALSE(*hashed);
        }
    }
}

TEST(KTHashGeneratorItemHash, ReadsTheImageRecord) {
    QTemporaryDir folder;
    KTHashGenerator generator;
    generator.setBitmapSize(QSizeF(16, 16));
    // The item's own cache folder: the generator writes the cache file the item names.
    generator.setShouldCacheThumbnails(true);
    generator.setThumbnailCache(KTThumbnailCache(KTImage::cachedThumbnailsDirectoryPath()));
    EXPECT_FALSE(generator.generateItemHash(static_cast<const KTImage *>(nullptr)));

    const std::shared_ptr<KTImage> photo = KTImage::imageWithID(1);
    photo->setMediaType(KTMediaType::Image);
    photo->setFilePath(folder.filePath(QStringLiteral("a.png")));
    ASSERT_TRUE(savePicture(testPicture(Qt::red), photo->filePath()));
    ASSERT_FALSE(photo->cachedThumbnailPath().isEmpty());
    const std::optional<QByteArray> hash = generator.generateItemHash(photo.get());
    ASSERT_TRUE(hash.has_value());
    EXPECT_EQ(hash->size(), 16 * 16 * 3);
    EXPECT_TRUE(QFileInfo::exists(photo->cachedThumbnailPath()));
    EXPECT_EQ(generator.generateItemHash(photo.get()), hash);

    const std::shared_ptr<KTImage> movie = KTImage::imageWithID(2);
    movie->setMediaType(KTMediaType::Movie);
    movie->setFilePath(folder.filePath(QStringLiteral("clip.mov")));
    ASSERT_TRUE(testutils::writeFile(movie->filePath(), randomHashedBytes(1000, 5)));
    EXPECT_EQ(generator.generateItemHash(movie.get())->toHex(),
              md5(randomHashedBytes(1000, 5)).toHex());
}

// ---- One cache for the item's thumbnail and the hash ----------------------------------------

// Sets the DHCachePath user default, which the item's thumbnail reads, for one test.
struct CachePathSetting {
    explicit CachePathSetting(const QString &path) {
        KTUserDefaults::standardUserDefaults().setString(kKTCachePathKey, path);
    }
    ~CachePathSetting() {
        KTUserDefaults::standardUserDefaults().removeObjectForKey(kKTCachePathKey);
    }
};

// The colour of a thumbnail of testPicture() in the middle of its accent rectangle.
QColor accentColour(const QImage &image) {
    if (image.isNull()) return {};
    return QColor(image.pixel(image.width() * 70 / 200, image.height() * 55 / 150));
}

// The item's thumbnail (the browser's) and the hash generator's thumbnail (the comparison's) go
// through one cache: each reads what the other wrote, and a stale cache file is made again by
// whichever of them comes to it first, so the browser never shows a thumbnail the comparison
// refused.
TEST(KTHashGeneratorThumbnailCache, ItemAndGeneratorShareTheCacheAndRebuildStaleFiles) {
    QTemporaryDir folder;
    const CachePathSetting setting(folder.filePath(QStringLiteral("settings")));
    const std::shared_ptr<KTImage> photo = KTImage::imageWithID(1);
    photo->setMediaType(KTMediaType::Image);
    const QString path = folder.filePath(QStringLiteral("IMG_0001.png"));
    photo->setFilePath(path);
    photo->setFileURL(QUrl::fromLocalFile(path));

    KTHashGenerator generator;
    setColourBitmap(generator);
    generator.setShouldCacheThumbnails(true);
    // The folder the comparator's setup names, read from the same setting.
    generator.setThumbnailCache(KTThumbnailCache(KTImage::cachedThumbnailsDirectoryPath()));
    const QString cacheFile = photo->cachedThumbnailPath();
    ASSERT_EQ(cacheFile, folder.filePath(QStringLiteral("settings/Thumbnails")) + path +
                             QStringLiteral(".JPG"));
    ASSERT_EQ(generator.thumbnailCache().cachePath(KTHashGenerator::Source::fromImage(*photo)),
              cacheFile);

    // A stale cache file: the photo at the same name changed after it was written.
    const auto replacePhoto = [&](QColor colour) {
        ASSERT_TRUE(
            testutils::setModificationTime(cacheFile, QDateTime::currentDateTime().addSecs(-30)));
        ASSERT_TRUE(savePicture(testPicture(colour), path));
    };

    // The generator writes the cache file; the item reads it.
    ASSERT_TRUE(savePicture(testPicture(Qt::red), path));
    ASSERT_TRUE(generator.generateItemHash(photo.get()).has_value());
    ASSERT_TRUE(QFileInfo::exists(cacheFile));
    EXPECT_EQ(photo->newImageThumbnail(), generator.lastThumbnail());

    // Stale: the item makes it again from the new photo, and the generator reads that one.
    replacePhoto(Qt::blue);
    const QByteArray redCache = testutils::readAll(cacheFile);
    const QImage blueThumbnail = photo->newImageThumbnail();
    EXPECT_NE(testutils::readAll(cacheFile), redCache) << "the item made the cache file again";
    EXPECT_GT(accentColour(blueThumbnail).blue(), 200);
    const std::optional<QByteArray> blueHash = generator.generateItemHash(photo.get());
    ASSERT_TRUE(blueHash.has_value());
    EXPECT_EQ(generator.lastThumbnail(), blueThumbnail);

    // Stale again: the generator makes it again, and the item reads that one.
    replacePhoto(Qt::green);
    const QByteArray blueCache = testutils::readAll(cacheFile);
    const std::optional<QByteArray> greenHash = generator.generateItemHash(photo.get());
    ASSERT_TRUE(greenHash.has_value());
    EXPECT_NE(greenHash, blueHash);
    EXPECT_NE(testutils::readAll(cacheFile), blueCache)
        << "the generator made the cache file again";
    EXPECT_GT(accentColour(generator.lastThumbnail()).green(), 200);
    EXPECT_EQ(photo->newImageThumbnail(), generator.lastThumbnail());
}

}  // namespace

// ---- Distances of edited copies ---------------------------------------------------------------

// See #12: grey hashes took Qt's linear-light grey, which makes saturated colours lighter than a
// greyscale copy has them, and grey or palette pictures were shrunk by interpolating between a
// few pixels instead of averaging the area each hash pixel covers. Both made copies of a photo
// look further apart than they are. Measured (colour; grey): crop 0.0069; 0.0045, brighter
// 0.0530; 0.0482, greyscale copy 0.1012; 0.0002 (0.0076 before), quality 40 0.0010; 0.0004,
// unrelated 0.1384; 0.0962. The bounds leave a little room for other decoders.
TEST(KTHashGeneratorPhotoHash, LightlyEditedCopiesStayClose) {
    QTemporaryDir folder;
    const QImage original = photofixtures::photoLikeImage(3, 800, 600);
    struct Copy {
        const char *name;
        QImage picture;
        int quality;
        double colourBound;
        double greyBound;
    };
    const Copy copies[] = {
        {"crop", photofixtures::croppedImage(original, 0.03), 90, 0.008, 0.005},
        {"brighter", photofixtures::brightenedImage(original, 1.12), 90, 0.056, 0.051},
        {"greyscale", photofixtures::greyscaleImage(original), 90, 0.105, 0.001},
        {"quality 40", original, 40, 0.002, 0.001},
    };
    const QImage unrelated = photofixtures::photoLikeImage(8, 800, 600);

    for (const bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        // The similar-photos defaults of the bitmap method.
        KTHashGenerator generator;
        generator.setBitmapSize(QSizeF(48, 48));
        generator.setBlurSize(11);
        generator.setBlurred(true);
        generator.setGrayscaled(grey);
        const auto hashOf = [&](const QImage &picture, int quality, const QString &name) {
            const QString path = folder.filePath(name + (grey ? "-grey.jpg" : ".jpg"));
            EXPECT_TRUE(testutils::writeFile(path, fixtureimages::jpegData(picture, quality)));
            KTHashGenerator::Source source;
            source.mediaType = KTMediaType::Image;
            source.filePath = path;
            source.imageSizeRotated = QSizeF(picture.size());
            return generator.generateBitmapHash(source).value_or(QByteArray());
        };
        const QByteArray reference = hashOf(original, 90, QStringLiteral("original"));
        for (const Copy &copy : copies) {
            const double distance = ktimaging::meanAbsoluteByteDifference(
                reference, hashOf(copy.picture, copy.quality, QLatin1String(copy.name)));
            EXPECT_LE(distance, grey ? copy.greyBound : copy.colourBound) << copy.name;
        }
        const double far = ktimaging::meanAbsoluteByteDifference(
            reference, hashOf(unrelated, 90, QStringLiteral("unrelated")));
        EXPECT_GE(far, 0.08);
    }
}
