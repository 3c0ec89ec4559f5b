#include "foundation/ktdirectorylisting.h"

#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/kterror.h"
#include "support/logcapture.h"
#include "support/testutils.h"

namespace {

using Kind = KTDirectoryEntry::Kind;

TEST(KTDirectoryListingTest, EntriesComeSortedWithTheirKindAndSizeAndLinksAreNoFolders) {
    QTemporaryDir dir;
    ASSERT_TRUE(testutils::writeFile(dir.filePath("b.jpg"), QByteArray(1234, 'x')));
    ASSERT_TRUE(testutils::writeFile(dir.filePath(".hidden.jpg"), "x"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("a folder")));
    // A link to the folder itself: a loop for a walk that follows links.
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath("c loop")));

    const auto entries = ktfoundation::listDirectory(dir.path(), true);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].name, "a folder");
    EXPECT_EQ((*entries)[0].kind, Kind::Directory);
    EXPECT_EQ((*entries)[1].path, dir.filePath("b.jpg"));
    EXPECT_EQ((*entries)[1].kind, Kind::RegularFile);
    EXPECT_EQ((*entries)[1].size, 1234u);
    EXPECT_EQ((*entries)[2].kind, Kind::Other);

    const auto withHidden = ktfoundation::listDirectory(dir.path(), false);
    ASSERT_TRUE(withHidden.has_value());
    EXPECT_EQ(withHidden->front().name, ".hidden.jpg");

    const auto link = ktfoundation::directoryEntryAtPath(dir.filePath("c loop"));
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->kind, Kind::Other);
    EXPECT_EQ(link->name, "c loop");
}

TEST(KTDirectoryListingTest, ANameThatIsNotUTF8IsLeftOutWithALogLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(testutils::writeFile(dir.filePath("good.jpg"), "x"));
    // Latin-1 "é": such a name can't be turned into a QString and back into the same bytes.
    const QByteArray badPath = QFile::encodeName(dir.path()) + "/caf\xe9.jpg";
    const int fd = ::open(badPath.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // QTemporaryDir removes by QString names and so could not remove this one.
    const auto removeBadFile = qScopeGuard([&] { ::unlink(badPath.constData()); });

    // A folder too, and a link, each with such a name.
    const QByteArray badFolder = QFile::encodeName(dir.path()) + "/\xe9t\xe9";
    ASSERT_EQ(::mkdir(badFolder.constData(), 0755), 0);
    const auto removeBadFolder = qScopeGuard([&] { ::rmdir(badFolder.constData()); });
    const QByteArray badLink = QFile::encodeName(dir.path()) + "/lien\xe9";
    ASSERT_EQ(::symlink("good.jpg", badLink.constData()), 0);
    const auto removeBadLink = qScopeGuard([&] { ::unlink(badLink.constData()); });

    LogCapture log("kt.foundation");
    std::vector<KTNonUTF8Entry> nonUTF8;
    const auto entries = ktfoundation::listDirectory(dir.path(), true, nullptr, &nonUTF8);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().name, "good.jpg");
    ASSERT_EQ(log.warnings().size(), 3);
    EXPECT_EQ(log.warnings().filter("caf%E9.jpg").size(), 1);
    // What was left out is kept, by its bytes and kind, in the order of its bytes.
    ASSERT_EQ(nonUTF8.size(), 3u);
    EXPECT_EQ(nonUTF8[0].name, QByteArray("caf\xe9.jpg"));
    EXPECT_EQ(nonUTF8[0].kind, Kind::RegularFile);
    EXPECT_EQ(nonUTF8[1].name, QByteArray("lien\xe9"));
    EXPECT_EQ(nonUTF8[1].kind, Kind::Other);
    EXPECT_EQ(nonUTF8[2].name, QByteArray("\xe9t\xe9"));
    EXPECT_EQ(nonUTF8[2].kind, Kind::Directory);
}

// Bytes that are not UTF-8 are shown as "\xHH", the rest as it reads.
TEST(KTDirectoryListingTest, EscapedFileNamesKeepUTF8AndShowOtherBytes) {
    const std::pair<QByteArray, QString> cases[] = {
        {"caf\xe9.jpg", QStringLiteral("caf\\xE9.jpg")},
        {"caf\xc3\xa9.jpg", QStringLiteral("caf\u00e9.jpg")},
        // A name that holds U+FFFD itself is UTF-8, and reads so.
        {"\xef\xbf\xbd.jpg", QStringLiteral("\ufffd.jpg")},
        {"\xf0\x9f\x93\xb7", QString::fromUtf8("\xf0\x9f\x93\xb7")},
        // Overlong, surrogate, cut off at the end, beyond U+10FFFF.
        {"\xc0\xaf", QStringLiteral("\\xC0\\xAF")},
        {"\xed\xa0\x80", QStringLiteral("\\xED\\xA0\\x80")},
        {"a\xe2\x82", QStringLiteral("a\\xE2\\x82")},
        {"\xf4\x90\x80\x80", QStringLiteral("\\xF4\\x90\\x80\\x80")},
        // Line breaks and the backslash itself, so that the text reads one way only.
        {"a\nb\\c", QStringLiteral("a\\x0Ab\\x5Cc")},
        {"", QString()},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(ktfoundation::escapedFileName(bytes), text) << bytes.toHex().toStdString();
}

// A URL keeps the bytes of a name that is not UTF-8, and shows them as a listing would.
TEST(KTDirectoryListingTest, EscapedLocalPathsComeFromTheURLsBytes) {
    const std::pair<QUrl, QString> cases[] = {
        {QUrl("file:///tmp/Vacances%20%E9t%E9"), QStringLiteral("/tmp/Vacances \\xE9t\\xE9")},
        {QUrl::fromLocalFile(QStringLiteral("/tmp/caf\u00e9 100%")),
         QStringLiteral("/tmp/caf\u00e9 100%")},
        {QUrl("file://server/share/%E9"), QStringLiteral("//server/share/\\xE9")},
        {QUrl("https://example.com/%E9"), QString()},
    };
    for (const auto &[url, text] : cases)
        EXPECT_EQ(ktfoundation::escapedLocalPath(url), text) << url.toString().toStdString();
}

TEST(KTDirectoryListingTest, AMissingFolderOrEntryIsAnError) {
    QTemporaryDir dir;
    KTError error;
    EXPECT_FALSE(ktfoundation::listDirectory(dir.filePath("missing"), true, &error).has_value());
    EXPECT_EQ(error.domain(), kKTPOSIXErrorDomain);
    EXPECT_EQ(error.code(), ENOENT);
    ASSERT_TRUE(testutils::writeFile(dir.filePath("file"), "x"));
    EXPECT_FALSE(ktfoundation::listDirectory(dir.filePath("file"), true).has_value());
    EXPECT_FALSE(ktfoundation::directoryEntryAtPath(dir.filePath("missing")).has_value());
}

}  // namespace
