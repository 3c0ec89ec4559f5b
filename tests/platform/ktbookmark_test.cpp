/*
 * Checks the byte format and failure behaviour of bookmarks to files and folders, and the counting
 * of access per path. The bookmark tests turn a temporary path into bytes with createBookmarkData,
 * change the disk or the bytes, and see what resolveBookmarkData makes of them: a path, a path
 * marked stale, or a KTError. Access counts sit behind free functions, not in an object, so the
 * test that uses them balances its own starts and stops.
 */
#include "platform/ktbookmark.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include "support/testutils.h"

TEST(KTBookmark, ResolvesToTheAbsoluteCleanPath) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Photos/2015")));
    const QString folder = dir.filePath(QStringLiteral("Photos/2015"));

    KTError error;
    // Folder x was never created, so the path has to be cleaned as text before the disk is asked:
    // looked up as written, x/.. would not be found.
    const QByteArray bookmark =
        ktplatform::createBookmarkData(dir.filePath(QStringLiteral("Photos/./x/../2015/")), &error);
    ASSERT_FALSE(bookmark.isEmpty()) << error.localizedDescription().toStdString();

    // Starts as the opposite of the expected answer, so the check below also proves that the flag
    // was written.
    bool stale = true;
    const auto path = ktplatform::resolveBookmarkData(bookmark, &stale, &error);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, folder);
    EXPECT_FALSE(stale);
}

TEST(KTBookmark, LayoutIsTheDocumentedOne) {
    QTemporaryDir dir;
    const QByteArray bookmark = ktplatform::createBookmarkData(dir.path());
    const QByteArray path = QFile::encodeName(dir.path());
    // The path follows a 28-byte header without a terminator, and its length at offset 24 counts
    // encoded bytes, not characters.
    ASSERT_EQ(bookmark.size(), 28 + path.size());
    EXPECT_EQ(bookmark.left(4), QByteArray("DHBK"));
    EXPECT_EQ(qFromLittleEndian<quint16>(bookmark.constData() + 4), 1);
    EXPECT_EQ(qFromLittleEndian<quint32>(bookmark.constData() + 24), quint32(path.size()));
    EXPECT_EQ(bookmark.mid(28), path);
}

TEST(KTBookmark, DeletedFolderFailsWithNoSuchFile) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray bookmark = ktplatform::createBookmarkData(folder);
    ASSERT_TRUE(QDir(folder).removeRecursively());

    KTError error;
    EXPECT_FALSE(ktplatform::resolveBookmarkData(bookmark, nullptr, &error).has_value());
    EXPECT_EQ(error.domain(), kKTCocoaErrorDomain);
    EXPECT_EQ(error.code(), kKTFileNoSuchFileError);
    EXPECT_EQ(error.userInfo().value(kKTFilePathErrorKey).toString(), folder);

    // Nor can a bookmark be made of what is not there.
    KTError createError;
    EXPECT_TRUE(ktplatform::createBookmarkData(folder, &createError).isEmpty());
    EXPECT_EQ(createError.code(), kKTFileNoSuchFileError);
}

TEST(KTBookmark, ReplacedFileResolvesButIsStale) {
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("a.jpg"));
    // Both files exist at the same time, so they cannot share an inode. QFile::rename refuses to
    // overwrite, hence the removal before it.
    const QString replacement = dir.filePath(QStringLiteral("b.jpg"));
    ASSERT_TRUE(testutils::writeFile(original, "a"));
    ASSERT_TRUE(testutils::writeFile(replacement, "b"));
    const QByteArray bookmark = ktplatform::createBookmarkData(original);
    // rename() keeps the replacement's inode, which differs from the original's.
    ASSERT_TRUE(QFile::remove(original));
    ASSERT_TRUE(QFile::rename(replacement, original));

    bool stale = false;
    const auto path = ktplatform::resolveBookmarkData(bookmark, &stale);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, original);
    EXPECT_TRUE(stale);
}

TEST(KTBookmark, RejectsDataThatIsNoBookmark) {
    QTemporaryDir dir;
    const QByteArray good = ktplatform::createBookmarkData(dir.path());
    QByteArray wrongVersion = good;
    // Byte 4 is the low byte of the little-endian version, so this turns 1 into 2.
    wrongVersion[4] = 2;
    // Keeps the first 24 bytes and adds a length of 3 that matches a/b, so just the missing
    // leading slash is wrong. The explicit size 4 keeps the zero bytes, at which a plain C string
    // would end.
    QByteArray relativePath = good.left(24);
    relativePath.append(QByteArray("\x03\x00\x00\x00", 4)).append("a/b");

    const QByteArray cases[] = {
        QByteArray(), QByteArray("DHBK"),         QByteArray("XXXX") + good.mid(4),
        wrongVersion, good.left(good.size() - 1), good + "x",
        relativePath,
    };
    for (const QByteArray &bad : cases) {
        SCOPED_TRACE(bad.toHex().toStdString());
        KTError error;
        EXPECT_FALSE(ktplatform::resolveBookmarkData(bad, nullptr, &error).has_value());
        EXPECT_EQ(error.domain(), kKTCocoaErrorDomain);
        EXPECT_EQ(error.code(), kKTFileReadCorruptFileError);
    }
}

TEST(KTBookmark, SecurityScopedAccessIsCountedPerPath) {
    const QString path = QStringLiteral("/photos/library");
    EXPECT_TRUE(ktplatform::startAccessingSecurityScopedResource(path));
    EXPECT_TRUE(ktplatform::startAccessingSecurityScopedResource(path + QLatin1Char('/')));
    EXPECT_EQ(ktplatform::securityScopedAccessCount(path), 2);
    EXPECT_EQ(ktplatform::securityScopedAccessCount(QStringLiteral("/photos")), 0);
    ktplatform::stopAccessingSecurityScopedResource(path);
    EXPECT_EQ(ktplatform::securityScopedAccessCount(path), 1);
    ktplatform::stopAccessingSecurityScopedResource(path);
    ktplatform::stopAccessingSecurityScopedResource(path);  // unbalanced stop is ignored
    EXPECT_EQ(ktplatform::securityScopedAccessCount(path), 0);
    // Had the extra stop taken the count to -1, this start would bring it to 0 instead of 1.
    EXPECT_TRUE(ktplatform::startAccessingSecurityScopedResource(path));
    EXPECT_EQ(ktplatform::securityScopedAccessCount(path), 1);
    ktplatform::stopAccessingSecurityScopedResource(path);
}
