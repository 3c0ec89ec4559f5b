#include "platform/ktatomicfile.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/kterror.h"
#include "support/asordinaryuser.h"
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

// #89: a rename needs only the folder's permission, so a list the user made read-only was
// replaced. It is refused, saying which file and why, whether named itself or through a link.
TEST(KTAtomicFile, ReadOnlyFileIsRefusedAndTheErrorSaysSo) {
    QTemporaryDir dir;
    // Open to the ordinary user the test becomes.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString path = dir.filePath(QStringLiteral("PhotoList.plist"));
    const QString link = dir.filePath(QStringLiteral("PhotoList link.plist"));
    ASSERT_TRUE(testutils::writeFile(path, "old"));
    ASSERT_TRUE(
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(QFile::link(path, link));

    testutils::AsOrdinaryUser user;
    for (const QString &written : {path, link}) {
        SCOPED_TRACE(written.toStdString());
        KTError error;
        EXPECT_FALSE(ktplatform::writeFileAtomically(written, "new", &error));
        EXPECT_EQ(error.code(), EACCES);
        EXPECT_EQ(error.userInfo().value(kKTFilePathErrorKey).toString(), written);
        EXPECT_EQ(error.localizedDescription(), "“PhotoList.plist” is read-only.");
        EXPECT_EQ(testutils::readAll(path), "old");
        EXPECT_EQ(entries(dir.path()), QStringList({"PhotoList link.plist", "PhotoList.plist"}));
    }
}

// #89: a link planted at a thumbnail's path had the write overwrite the file it names. A write
// that does not follow links replaces the link itself, whatever it points at, and leaves its
// target as it was.
TEST(KTAtomicFile, AWriteThatDoesNotFollowLinksReplacesTheLink) {
    enum class Target { File, Folder, Nothing };
    struct Case {
        const char *name;
        Target target;
        QFile::Permissions permissions;
    };
    const QFile::Permissions writable = QFile::ReadOwner | QFile::WriteOwner;
    for (const Case &c :
         {Case{"a file", Target::File, writable},
          Case{"a read-only file", Target::File, QFile::ReadOwner},
          Case{"a folder", Target::Folder, {}}, Case{"nothing", Target::Nothing, {}}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString elsewhere = dir.filePath(QStringLiteral("Elsewhere"));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("cache"))));
        const QString photo = elsewhere + QStringLiteral("/photo.jpg");
        if (c.target == Target::File) {
            ASSERT_TRUE(testutils::writeFile(photo, "the user's"));
            ASSERT_TRUE(QFile::setPermissions(photo, c.permissions));
        }
        const QString path = dir.filePath(QStringLiteral("cache/a.jpg.JPG"));
        ASSERT_TRUE(QFile::link(c.target == Target::Folder ? elsewhere : photo, path));

        EXPECT_TRUE(ktplatform::writeFileAtomically(path, "thumbnail", nullptr,
                                                    {.durable = false, .followLinks = false}));
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(testutils::readAll(path), "thumbnail");
        EXPECT_EQ(entries(dir.filePath(QStringLiteral("cache"))), QStringList({"a.jpg.JPG"}));
        if (c.target == Target::File) {
            EXPECT_EQ(testutils::readAll(photo), "the user's");
            EXPECT_EQ(QFile::permissions(photo) & writable, c.permissions);
        }
        EXPECT_EQ(entries(elsewhere),
                  c.target == Target::File ? QStringList({"photo.jpg"}) : QStringList());
    }
}

// #89: the temporary name added up to 12 bytes to the file's own, so a legal name of 250 bytes
// could not be written ("File name too long"). Every name the folder takes is written and
// replaced, a name of characters of several bytes too, and nothing else is left beside it.
TEST(KTAtomicFile, NamesUpToTheFileSystemsLimitAreWritten) {
    QTemporaryDir dir;
    const long limit = ::pathconf(QFile::encodeName(dir.path()).constData(), _PC_NAME_MAX);
    ASSERT_GE(limit, 255);
    const QByteArray e = "\xc3\xa9";  // é
    const QByteArray names[] = {
        QByteArray(244, 'a') + ".plist",
        QByteArray(251, 'b') + ".JPG",
        e.repeated(122) + ".plist",
        "\xe5\x86\x99" + e.repeated(124),
    };
    for (const QByteArray &name : names) {
        SCOPED_TRACE(name.size());
        ASSERT_LE(name.size(), 255);
        const QString path = dir.filePath(QFile::decodeName(name));
        ASSERT_TRUE(ktplatform::writeFileAtomically(path, "first"));
        KTError error;
        EXPECT_TRUE(ktplatform::writeFileAtomically(path, "second", &error))
            << error.localizedDescription().toStdString();
        EXPECT_EQ(testutils::readAll(path), "second");
        EXPECT_EQ(entries(dir.path()), QStringList({QFile::decodeName(name)}));
        ASSERT_TRUE(QFile::remove(path));
    }
}
