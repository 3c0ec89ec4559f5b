#include "engine/kthashgenerator.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/testutils.h"

namespace {

QByteArray randomBytes(qsizetype length, quint32 seed) {
    QByteArray bytes(length, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qsizetype i = 0; i < length; ++i) bytes[i] = char(generator.bounded(256));
    return bytes;
}

QByteArray md5(const QByteArray &bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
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
        {196607, true, {}},
        // Exactly three slices that tile the file: the same as the whole file.
        {196608, true, {}},
        {196608, true, {0, 65536, 131072}},
        {1000000, true, {0, 467232, 934464}},
        {1000000, false, {}},
    };
    QTemporaryDir folder;
    KTHashGenerator generator;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " fast " << c.fast);
        const QString path = folder.filePath(QStringLiteral("file-%1").arg(c.size));
        const QByteArray bytes = randomBytes(c.size, quint32(c.size));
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
    }
}

TEST(KTHashGeneratorFileHash, UnreadablePathsGiveNoHash) {
    QTemporaryDir folder;
    KTHashGenerator generator;
    EXPECT_FALSE(generator.generateFileHash(QString(), true));
    EXPECT_FALSE(generator.generateFileHash(folder.filePath(QStringLiteral("missing")), true));
    EXPECT_FALSE(generator.generateFileHash(folder.path(), false));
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
        ASSERT_TRUE(testutils::writeFile(path, randomBytes(1000000, 7)));
        KTHashGenerator generator;
        generator.setFileOpenedHookForTesting([&](const QString &opened) {
            EXPECT_EQ(opened, path);
            ASSERT_TRUE(QFile::resize(path, c.newSize));
        });
        EXPECT_FALSE(generator.generateFileHash(path, c.fast));
        // The same generator digests the file as it now is.
        generator.setFileOpenedHookForTesting({});
        const std::optional<QByteArray> digest = generator.generateFileHash(path, false);
        ASSERT_TRUE(digest.has_value());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(*digest, md5(file.readAll()));
    }
}

}  // namespace
