#include "platform/ktatomicfile.h"

#include <cerrno>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/kterror.h"
#include "support/smalldisk.h"
#include "support/testutils.h"

using ktplatform::KTAtomicWriteStep;

namespace {

QByteArray pattern(qsizetype size, char seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = char(seed + i % 61);
    return bytes;
}

// Every name in `folder`, to see that no temporary file is left behind.
QStringList entries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

class InjectedFailure {
public:
    InjectedFailure(KTAtomicWriteStep failing, qsizetype bytesBeforeFailure) {
        ktplatform::setAtomicWriteFailureForTesting(
            [failing](KTAtomicWriteStep step) { return step == failing ? EIO : 0; },
            bytesBeforeFailure);
    }
    ~InjectedFailure() { ktplatform::setAtomicWriteFailureForTesting(nullptr); }
};

}  // namespace

// A 20 KB file on a disk with 8 KB free, replaced by a write smaller than Qt's write buffer (the
// size QSaveFile let through cut) and by a larger one.
TEST(KTAtomicFile, FullDiskLeavesTheReplacedFileAsItWas) {
    for (const qsizetype size : {qsizetype(12 * 1024), qsizetype(64 * 1024)}) {
        SCOPED_TRACE(size);
        SmallDisk disk;
        if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
        const QString path = disk.filePath(QStringLiteral("Photo List.plist"));
        const QByteArray old = pattern(20 * 1024, 'a');
        ASSERT_TRUE(testutils::writeFile(path, old));
        ASSERT_TRUE(disk.leaveFree(8192));

        KTError error;
        EXPECT_FALSE(ktplatform::writeFileAtomically(path, pattern(size, 'A'), &error));
        EXPECT_EQ(error.code(), ENOSPC);
        EXPECT_EQ(error.userInfo().value(kKTFilePathErrorKey).toString(), path);
        EXPECT_EQ(testutils::readAll(path), old);
        EXPECT_EQ(entries(disk.path()),
                  QStringList({QLatin1String(SmallDisk::kFillerName), "Photo List.plist"}));
        EXPECT_EQ(disk.freeBytes(), 8192);
    }
}

TEST(KTAtomicFile, FailedStepLeavesTheReplacedFileAsItWas) {
    struct Case {
        const char *name;
        KTAtomicWriteStep step;
    };
    for (const Case &c :
         {Case{"write", KTAtomicWriteStep::Write}, Case{"sync", KTAtomicWriteStep::Sync},
          Case{"rename", KTAtomicWriteStep::Rename}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Statistics.plist"));
        ASSERT_TRUE(testutils::writeFile(path, "old"));
        InjectedFailure failure(c.step, 100);
        KTError error;
        EXPECT_FALSE(ktplatform::writeFileAtomically(path, pattern(1000, 'A'), &error));
        EXPECT_EQ(error.code(), EIO);
        EXPECT_EQ(testutils::readAll(path), "old");
        EXPECT_EQ(entries(dir.path()), QStringList({"Statistics.plist"}));
    }
}

TEST(KTAtomicFile, ReplacedFileKeepsItsPermissionsAndLinks) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.plist"));
    const QString link = dir.filePath(QStringLiteral("link.plist"));
    ASSERT_TRUE(testutils::writeFile(path, "old"));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(QFile::link(path, link));

    ASSERT_TRUE(ktplatform::writeFileAtomically(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(testutils::readAll(path), "new");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(entries(dir.path()), QStringList({"link.plist", "list.plist"}));
}

TEST(KTAtomicFile, MissingFolderIsMadeOnlyWhenAsked) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a/b/file"));
    KTError error;
    EXPECT_FALSE(ktplatform::writeFileAtomically(path, "x", &error));
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a"))));

    EXPECT_TRUE(ktplatform::writeFileAtomically(path, "x", nullptr, {.makeFolders = true}));
    EXPECT_EQ(testutils::readAll(path), "x");
}
