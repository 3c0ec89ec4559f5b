#include "engine/ktsmallfilebatch.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/testutils.h"

namespace {

int openDescriptorCount() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files).size());
}

// Files read in more rounds than the batch has room for, by absolute path and relative to an
// open folder, each into its own buffer: every one gets its own bytes or its own error, and no
// descriptor of the process is left open.
TEST(KTSmallFileBatch, ReadsEachFileOrTellsWhyNot) {
    KTSmallFileBatch batch(4);
    if (!batch.isAvailable()) GTEST_SKIP() << "io_uring is not available here";
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("sub/folder")));
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(root.filePath(QStringLiteral("sub/fifo"))).constData(), 0600),
        0);
    const int folder = ::open(QFile::encodeName(root.filePath(QStringLiteral("sub"))).constData(),
                              O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);

    struct Case {
        const char *name;  // in sub/
        qsizetype size;    // written; -1: not a file written here
        bool relative;     // opened relative to the folder descriptor
        qint64 asked;      // bytes asked for
        qint64 expected;   // bytes read, or a negative errno value
    };
    const Case cases[] = {
        {"one", 1, true, 2, 1},
        {"small", 5000, false, 5001, 5000},
        {"empty", 0, true, 1, 0},
        {"longer", 70000, true, 1000, 1000},
        {"missing", -1, true, 10, -ENOENT},
        {"folder", -1, false, 10, -EISDIR},
        {"exact", 196608, true, 196609, 196608},
        {"again", 3000, false, 3001, 3000},
        {"last", 12345, true, 12346, 12345},
    };
    std::vector<QByteArray> contents;
    std::vector<QByteArray> buffers;
    const int before = openDescriptorCount();
    for (const Case &c : cases) {
        const QString path = root.filePath(QStringLiteral("sub/") + QLatin1String(c.name));
        QByteArray bytes;
        for (qsizetype i = 0; i < c.size; ++i) bytes.append(char((i * 7 + c.size) % 251));
        if (c.size >= 0) {
            ASSERT_TRUE(testutils::writeFile(path, bytes));
        }
        contents.push_back(bytes);
        buffers.emplace_back(c.asked, '\0');
        batch.add(c.relative ? folder : AT_FDCWD,
                  c.relative ? QByteArray(c.name) : QFile::encodeName(path), buffers.back().data(),
                  c.asked);
    }
    EXPECT_EQ(batch.count(), int(std::size(cases)));
    const std::vector<qint64> results = batch.read();
    EXPECT_EQ(batch.count(), 0);
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(results[i], cases[i].expected);
        if (results[i] > 0) {
            EXPECT_EQ(buffers[i].first(results[i]), contents[i].first(results[i]));
        }
    }
    EXPECT_EQ(openDescriptorCount(), before);

    // A FIFO without a writer answers at once, with no bytes, and the batch goes on reading; on
    // another thread than the one that made the batch.
    char byte = 0;
    char buffer[16] = {};
    const QByteArray written("again and again");
    ASSERT_TRUE(testutils::writeFile(root.filePath(QStringLiteral("sub/after")), written));
    batch.add(folder, QByteArray("fifo"), &byte, 1);
    batch.add(folder, QByteArray("after"), buffer, sizeof buffer);
    const auto read = [&] {
        const std::vector<qint64> answers = batch.read();
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_LE(answers[0], 0);
        EXPECT_EQ(answers[1], written.size());
    };
    EXPECT_TRUE(testutils::finishesPromptly(read, {root.filePath(QStringLiteral("sub/fifo"))}));
    EXPECT_EQ(QByteArray(buffer, written.size()), written);
    ::close(folder);
}

// How many pages of the file at `path` the page cache holds, or -1 when that cannot be told.
// mincore() on a mapping that is never touched asks without reading: a probing read, even one
// that must not wait, starts the kernel's read-ahead and brings the file back.
int residentPages(const QByteArray &path, qsizetype length) {
    const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return -1;
    void *mapping = ::mmap(nullptr, size_t(length), PROT_READ, MAP_SHARED, descriptor, 0);
    ::close(descriptor);
    if (mapping == MAP_FAILED) return -1;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> pages(size_t((length + pageSize - 1) / pageSize));
    int resident = -1;
    if (::mincore(mapping, size_t(length), pages.data()) == 0) {
        resident = 0;
        for (const unsigned char page : pages) resident += page & 1;
    }
    ::munmap(mapping, size_t(length));
    return resident;
}

// Reading only what the page cache holds, a file dropped from it is not read; one in it is.
// A read that must not wait still starts the read-ahead of what it did not find, and on a busy
// machine that read-ahead may finish before the read looks again, which then reads the file
// whole; the caller takes such a file as read. So the file is dropped and read again a few
// times: reading whole every time means the batch waited for the disk.
TEST(KTSmallFileBatch, ReadsOnlyCachedBytesWhenAsked) {
    KTSmallFileBatch batch(2);
    if (!batch.isAvailable()) GTEST_SKIP() << "io_uring is not available here";
    batch.setReadsOnlyCachedBytes(true);
    QTemporaryDir root;
    const QByteArray bytes(20000, 'x');
    const QByteArray cold = QFile::encodeName(root.filePath(QStringLiteral("cold")));
    const QByteArray warm = QFile::encodeName(root.filePath(QStringLiteral("warm")));
    ASSERT_TRUE(testutils::writeFile(QFile::decodeName(cold), bytes));
    ASSERT_TRUE(testutils::writeFile(QFile::decodeName(warm), bytes));

    constexpr int kTries = 5;
    int readFromCacheOnly = 0;
    for (int attempt = 0; attempt < kTries && readFromCacheOnly == 0; ++attempt) {
        const int descriptor = ::open(cold.constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        ::fdatasync(descriptor);
        ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
        ::close(descriptor);
        if (residentPages(cold, bytes.size()) != 0) GTEST_SKIP() << "the page cache kept the file";

        QByteArray coldBuffer(bytes.size() + 1, '\0');
        QByteArray warmBuffer(bytes.size() + 1, '\0');
        batch.add(AT_FDCWD, cold, coldBuffer.data(), coldBuffer.size());
        batch.add(AT_FDCWD, warm, warmBuffer.data(), warmBuffer.size());
        const std::vector<qint64> results = batch.read();
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results[1], bytes.size());
        EXPECT_TRUE(results[0] == -EAGAIN || (results[0] >= 0 && results[0] <= bytes.size()))
            << results[0];
        if (results[0] != bytes.size()) ++readFromCacheOnly;
    }
    EXPECT_GT(readFromCacheOnly, 0) << "every read of the dropped file waited for the disk";
}

TEST(KTSmallFileBatch, WithoutRoomIsNotAvailable) {
    KTSmallFileBatch batch(0);
    EXPECT_FALSE(batch.isAvailable());
    EXPECT_TRUE(batch.read().empty());
}

}  // namespace
