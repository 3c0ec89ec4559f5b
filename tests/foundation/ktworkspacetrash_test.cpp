/*
 * Checks that ktfoundation::trashItemAtURL moves a local file into the home Trash and reports its
 * new URL, and that on failure it fills the error and leaves the URL alone.
 */
#include "foundation/ktworkspacetrash.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/kterror.h"
#include "support/testutils.h"

namespace {

TEST(KTWorkspaceTrashTest, MovesTheItemIntoTheHomeTrashAndSaysWhere) {
    // A new account has no data folder yet; the Trash must still be made inside it, not
    // under the current folder.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // This also removes the Trash below it, so no earlier photo.jpg can hold the name expected at
    // the end.
    QDir(data).removeRecursively();
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    ASSERT_TRUE(testutils::writeFile(path, "pixels"));
    QUrl trashed;
    KTError error;
    ASSERT_TRUE(ktfoundation::trashItemAtURL(QUrl::fromLocalFile(path), &trashed, &error))
        << qPrintable(error.localizedDescription());
    // The content check alone would pass for a copy; the missing source shows a move.
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(trashed.isLocalFile());
    EXPECT_EQ(trashed.toLocalFile(), data + "/Trash/files/photo.jpg");
    EXPECT_EQ(testutils::readAll(trashed.toLocalFile()), "pixels");
}

TEST(KTWorkspaceTrashTest, AMissingItemFailsWithNoSuchFile) {
    QTemporaryDir dir;
    // A missing local file and a remote URL must fail with the same error.
    for (const QUrl &url : {QUrl::fromLocalFile(dir.filePath("gone.jpg")),
                            QUrl(QStringLiteral("https://example.com/a.jpg"))}) {
        SCOPED_TRACE(qPrintable(url.toString()));
        // Preset so that any write to it on failure shows.
        QUrl trashed(QStringLiteral("file:///untouched"));
        KTError error;
        EXPECT_FALSE(ktfoundation::trashItemAtURL(url, &trashed, &error));
        EXPECT_EQ(error.domain(), kKTCocoaErrorDomain);
        EXPECT_EQ(error.code(), kKTFileNoSuchFileError);
        EXPECT_EQ(trashed, QUrl(QStringLiteral("file:///untouched")));
    }
}

}  // namespace
