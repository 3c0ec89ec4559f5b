#include "engine/ktcontentproof.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "support/testutils.h"

namespace {

QByteArray randomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes) byte = char(generator.bounded(256));
    return bytes;
}

QByteArray withByteChanged(QByteArray bytes, qsizetype at) {
    bytes[at] = char(bytes[at] ^ 0x5a);
    return bytes;
}

struct Folder {
    QTemporaryDir dir;
    QStringList paths;

    void add(const QByteArray &bytes) {
        const QString path = dir.filePath(QStringLiteral("%1.jpg").arg(paths.size()));
        ASSERT_TRUE(testutils::writeFile(path, bytes));
        paths.append(path);
    }
};

}  // namespace

// Sets of one, several and many blocks, with members that differ in the first block, between
// blocks, in the last byte only, that are missing or of another length.
TEST(KTContentProof, SplitsASetIntoClassesOfEqualBytes) {
    constexpr int U = KTContentProof::kUnreadable;
    struct Case {
        const char *name;
        qint64 size;
        // Per member: the content (equal numbers, equal bytes) or -1 for a missing file, -2 for
        // a file one byte longer, -3 for a copy of content 0 with its last byte changed, -4 for
        // a FIFO, -5 for a folder.
        std::vector<int> contents;
        std::vector<int> expected;
    };
    const qint64 threeBlocks = 3 * KTContentProof::blockLengthForTesting(5, 1 << 30) + 17;
    // Small files are read a batch of members at a time: a set larger than a batch, with its
    // odd members in the second one.
    std::vector<int> manyContents(40, 0);
    std::vector<int> manyExpected(40, 0);
    manyContents[3] = 2;
    manyExpected[3] = 2;
    manyContents[35] = manyContents[37] = 1;
    manyExpected[35] = manyExpected[37] = 1;
    manyContents[36] = -3;
    manyExpected[36] = 3;
    const std::vector<Case> cases = {
        {"small", 5000, {0, 1, 0, -1, 0}, {0, 1, 0, U, 0}},
        {"small, odd members", 5000, {0, -2, -3, 0, -4, -5}, {0, U, 1, 0, U, U}},
        {"small, many members", 5000, manyContents, manyExpected},
        {"several blocks, odd members", threeBlocks, {0, -4, 0, -5}, {0, U, 0, U}},
        {"two classes", 5000, {0, 1, 1, 0, 2}, {0, 1, 1, 0, 2}},
        {"last byte", threeBlocks, {0, -3, 0, -2, 1}, {0, 1, 0, U, 2}},
        {"all different", threeBlocks, {0, 1, 2}, {0, 1, 2}},
        {"empty", 0, {0, 0, -1}, {0, 0, U}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Folder folder;
        for (const int content : test.contents) {
            if (content == -1) {
                folder.paths.append(folder.dir.filePath(QStringLiteral("missing.jpg")));
            } else if (content == -4 || content == -5) {
                const QString path =
                    folder.dir.filePath(QStringLiteral("odd%1.jpg").arg(folder.paths.size()));
                const QByteArray encoded = QFile::encodeName(path);
                ASSERT_EQ(content == -4 ? ::mkfifo(encoded.constData(), 0600)
                                        : ::mkdir(encoded.constData(), 0700),
                          0);
                folder.paths.append(path);
            } else if (content == -2) {
                folder.add(randomBytes(test.size + 1, 1));
            } else if (content == -3) {
                folder.add(withByteChanged(randomBytes(test.size, 1), test.size - 1));
            } else {
                folder.add(randomBytes(test.size, quint32(content + 1)));
            }
        }
        KTContentProof proof;
        EXPECT_EQ(proof.classify(folder.paths, test.size), test.expected);
    }
}

// More members than keep their files open: each opens its file again for every block, and a
// member that differs in the first block is not read past it.
TEST(KTContentProof, LargeSetReadsEachMemberOnlyToItsFirstDifference) {
    constexpr int kMembers = 66;
    const qint64 block = KTContentProof::blockLengthForTesting(kMembers, 1 << 30);
    const qint64 size = 2 * block + 100;
    ASSERT_EQ(KTContentProof::blockLengthForTesting(kMembers, size), block);
    const QByteArray original = randomBytes(size, 7);
    Folder folder;
    folder.add(withByteChanged(original, 10));  // 0: differs in the first block
    for (int i = 1; i < kMembers - 1; ++i) folder.add(original);
    folder.add(withByteChanged(original, size - 1));  // last: differs in its last byte

    KTContentProof proof;
    QHash<QString, int> opened;
    proof.setFileOpenedHookForTesting([&](const QString &path) { ++opened[path]; });
    const std::vector<int> classes = proof.classify(folder.paths, size);
    EXPECT_EQ(classes.front(), 1);
    EXPECT_EQ(classes.back(), 2);
    for (int i = 1; i < kMembers - 1; ++i) EXPECT_EQ(classes[size_t(i)], 0) << i;
    EXPECT_EQ(opened.value(folder.paths.front()), 1);
    EXPECT_EQ(opened.value(folder.paths.at(1)), 3);
    EXPECT_EQ(opened.value(folder.paths.back()), 3);
}

TEST(KTContentProof, CancelledSetHasNoClasses) {
    Folder folder;
    const QByteArray bytes = randomBytes(4000, 3);
    folder.add(bytes);
    folder.add(bytes);
    KTContentProof proof;
    EXPECT_EQ(proof.classify(folder.paths, bytes.size(), [] { return true; }),
              (std::vector<int>{KTContentProof::kUnreadable, KTContentProof::kUnreadable}));
}

// A member that grows after it was opened, while the set is still being read, is told apart:
// the read of its last block finds more bytes than it was opened with.
TEST(KTContentProof, MemberGrowingWhileReadIsUnreadable) {
    constexpr int U = KTContentProof::kUnreadable;
    const qint64 size = 2 * KTContentProof::blockLengthForTesting(3, 1 << 30) + 5;
    Folder folder;
    for (int i = 0; i < 3; ++i) folder.add(randomBytes(size, 7));
    KTContentProof proof;
    // The first member is open, its first block read, by the time the last one is opened.
    proof.setFileOpenedHookForTesting([&](const QString &path) {
        if (path != folder.paths.last()) return;
        QFile grown(folder.paths.first());
        ASSERT_TRUE(grown.open(QIODevice::Append));
        grown.write("x", 1);
    });
    EXPECT_EQ(proof.classify(folder.paths, size), (std::vector<int>{U, 0, 0}));
}
