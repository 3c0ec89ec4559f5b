#include "foundation/ktdirectorylisting.h"

#include <fcntl.h>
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

    LogCapture log("kt.foundation");
    const auto entries = ktfoundation::listDirectory(dir.path(), true);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().name, "good.jpg");
    ASSERT_EQ(log.warnings().size(), 1);
    EXPECT_TRUE(log.warnings().first().contains("caf%E9.jpg"));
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
