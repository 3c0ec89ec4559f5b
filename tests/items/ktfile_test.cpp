/*
 * Checks a file record against real files in temporary folders: what a reload reads from the disk,
 * when it reports a change, and what stays in the record once the file is gone. A record gets a
 * path and often a URL, reloadFileAttributes() fills in name, type, size and date, and
 * reloadFileInfo() then reads the picture's metadata. The reloads return true for a change, so
 * some tests call one twice and expect false the second time. Tests that need no disk cover label
 * numbers, the URL made from the path, and zero against absent values. The last test reloads on a
 * second thread while the first thread uses the same record.
 */
#include "items/ktfile.h"

#include <functional>
#include <thread>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "items/ktfileinfo.h"
#include "support/testutils.h"

namespace {

// A record for a real file in a temporary folder, located as the library manager locates one.
std::shared_ptr<KTFile> recordFor(const QString &path) {
    auto file = KTFile::fileWithID(1);
    file->setFilePath(path);
    file->setFileURL(QUrl::fromLocalFile(path));
    return file;
}

// The picture is the same on each call, so a test can call this again and compare the size with
// that of the file it wrote. The metadata tests count on the 40 by 30 pixels.
QByteArray tinyJPEG() {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes into bytes, so it has to be open before the save, and bytes has to be
    // declared first to outlive it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

}  // namespace

TEST(KTFileTest, FinderLabelsBecomeApplicationLabels) {
    // Finder: 0 none, 1 gray, 2 green, 3 purple, 4 blue, 5 yellow, 6 red, 7 orange.
    const std::optional<int> expected[] = {0, 7, 4, 6, 5, 3, 1, 2};
    // The Finder number is the index into the table: 6, red, has to give expected[6], which is 1.
    for (int finder = 0; finder < 8; ++finder) {
        SCOPED_TRACE(finder);
        EXPECT_EQ(KTFile::applicationLabelForFinderLabel(finder), expected[finder]);
    }
    // One past either end of the range gives no label at all, which is not the same as 0, the
    // label for none.
    EXPECT_EQ(KTFile::applicationLabelForFinderLabel(8), std::nullopt);
    EXPECT_EQ(KTFile::applicationLabelForFinderLabel(-1), std::nullopt);
}

TEST(KTFileTest, ReloadsReportOnlyChanges) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a.jpg"));
    ASSERT_TRUE(testutils::writeFile(path, tinyJPEG()));
    const auto file = recordFor(path);

    // Asked before the first read on purpose: a new record counts as present, so finding the file
    // there is no change.
    EXPECT_FALSE(file->reloadFileIsMissing()) << "present and not missing before: no change";
    EXPECT_TRUE(file->reloadFileAttributes()) << "the first read fills the record";
    EXPECT_EQ(file->fileName(), QStringLiteral("a.jpg"));
    EXPECT_EQ(file->fileType(), QStringLiteral("public.jpeg"));
    EXPECT_EQ(file->fileSize(), quint64(tinyJPEG().size()));
    EXPECT_EQ(file->fileLabel(), std::nullopt) << "the file system reports no label";
    EXPECT_TRUE(file->fileModificationDate().isValid());

    const QDateTime before = file->fileModificationDate();
    EXPECT_FALSE(file->reloadFileAttributes()) << "nothing changed";
    EXPECT_EQ(file->fileModificationDate(), before);

    QFile touched(path);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // The size and name stay as they were, so the date alone has to make the next reload report a
    // change. A whole hour is well beyond the rounding of a file system's time stamps.
    ASSERT_TRUE(touched.setFileTime(before.addSecs(-3600), QFileDevice::FileModificationTime));
    touched.close();
    EXPECT_TRUE(file->reloadFileAttributes());
    EXPECT_EQ(file->fileModificationDate(), before.addSecs(-3600));
}

TEST(KTFileTest, TheURLIsMadeFromThePathUnlessOneIsSet) {
    // A URL that was set wins over the path. Without one the URL is worked out from the current
    // path, so it must not be kept from an earlier call: after a.jpg is replaced by b.jpg the
    // second URL is expected.
    const auto file = KTFile::fileWithID(1);
    EXPECT_TRUE(file->fileURL().isEmpty());
    file->setFilePath(QStringLiteral("/photos/a.jpg"));
    EXPECT_EQ(file->fileURL(), QUrl::fromLocalFile(QStringLiteral("/photos/a.jpg")));
    file->setFilePath(QStringLiteral("/photos/b.jpg"));
    EXPECT_EQ(file->fileURL(), QUrl::fromLocalFile(QStringLiteral("/photos/b.jpg")))
        << "follows a changed path";
    file->setFileURL(QUrl::fromLocalFile(QStringLiteral("/elsewhere/c.jpg")));
    EXPECT_EQ(file->fileURL(), QUrl::fromLocalFile(QStringLiteral("/elsewhere/c.jpg")));
    // An empty URL takes the set one away, and the path, still b.jpg, counts again.
    file->setFileURL(QUrl());
    EXPECT_EQ(file->fileURL(), QUrl::fromLocalFile(QStringLiteral("/photos/b.jpg")));
}

TEST(KTFileTest, AFileIsReadWhereItsURLSaysElseAtItsPath) {
    QTemporaryDir folder;
    const QString real = folder.filePath(QStringLiteral("real.jpg"));
    ASSERT_TRUE(testutils::writeFile(real, tinyJPEG()));

    const auto byPath = KTFile::fileWithID(1);
    byPath->setFilePath(real);
    EXPECT_TRUE(byPath->reloadFileAttributes());
    EXPECT_FALSE(byPath->isMissing());
    EXPECT_EQ(byPath->fileName(), QStringLiteral("real.jpg"));

    const auto byURL = KTFile::fileWithID(2);
    // Nothing exists at this path, so a size and a present file can have come from the URL alone.
    byURL->setFilePath(folder.filePath(QStringLiteral("gone.jpg")));
    byURL->setFileURL(QUrl::fromLocalFile(real));
    byURL->reloadFileAttributes();
    EXPECT_FALSE(byURL->isMissing());
    EXPECT_EQ(byURL->fileSize(), quint64(tinyJPEG().size()));

    const auto remote = KTFile::fileWithID(3);
    remote->setFilePath(real);
    // The path leads to a file that exists. If the lookup fell back to it, the record would count
    // as present.
    remote->setFileURL(QUrl(QStringLiteral("https://example.com/real.jpg")));
    remote->reloadFileIsMissing();
    EXPECT_TRUE(remote->isMissing()) << "a URL that is no local file is not looked up by path";
}

TEST(KTFileTest, OptionalNumbersKeepZeroApartFromAbsent) {
    struct Row {
        const char *name;
        std::function<void(KTFile &, bool)> set;  // Zero when true, absent when false.
        std::function<bool(const KTFile &)> isThere;
    };
// clang-format off
#define KT_ROW(getter, setter, Type)                                      \
    Row{#getter,                                                          \
        [](KTFile &f, bool zero) {                                        \
            f.setter(zero ? std::optional<Type>(0) : std::nullopt);       \
        },                                                                \
        [](const KTFile &f) { return f.getter().has_value(); }}
    // clang-format on
    const Row rows[] = {
        KT_ROW(fileSize, setFileSize, quint64),
        KT_ROW(fileLabel, setFileLabel, int),
        KT_ROW(fileFlags, setFileFlags, qint64),
        KT_ROW(parentFolderID, setParentFolderID, qint64),
        KT_ROW(parentLibraryID, setParentLibraryID, qint64),
        KT_ROW(parentLibraryItemID, setParentLibraryItemID, qint64),
    };
#undef KT_ROW
    // A new record is used for each row, with one value set to zero. The comparison of addresses
    // is true just for the row itself, so the inner loop also catches a setter that writes into
    // another row's field.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        KTFile file(1);
        row.set(file, true);
        for (const Row &other : rows) EXPECT_EQ(other.isThere(file), &other == &row) << other.name;
        row.set(file, false);
        EXPECT_FALSE(row.isThere(file));
    }
    KTFile file(1);
    file.setFileFlags(std::nullopt);
    // Negative IDs are kept as they are; they are not taken for absent.
    file.setParentFolderID(-5);
    EXPECT_EQ(file.parentFolderID(), -5);
    EXPECT_EQ(file.fileFlags(), std::nullopt);
}

TEST(KTFileTest, ADeletedFileIsMissingOnce) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("b.jpg"));
    ASSERT_TRUE(testutils::writeFile(path, tinyJPEG()));
    const auto file = recordFor(path);
    ASSERT_TRUE(file->reloadFileAttributes());
    // A name that differs from the one in the path shows below that the reload replaced it.
    file->setFileName(QStringLiteral("renamed in the catalog"));
    const auto size = file->fileSize();

    ASSERT_TRUE(QFile::remove(path));
    // The first reload after the removal reports the change and marks the record missing. The
    // three calls that follow find it marked already and return false.
    EXPECT_TRUE(file->reloadFileAttributes());
    EXPECT_TRUE(file->isMissing());
    EXPECT_EQ(file->fileName(), QStringLiteral("b.jpg")) << "the name falls back to the path";
    EXPECT_EQ(file->fileSize(), size) << "the other fields keep their values";
    EXPECT_FALSE(file->reloadFileAttributes());
    EXPECT_FALSE(file->reloadFileIsMissing());
    EXPECT_FALSE(file->reloadFileInfo());

    // With the file back, the missing state changes once more, this time to present.
    ASSERT_TRUE(testutils::writeFile(path, tinyJPEG()));
    EXPECT_TRUE(file->reloadFileIsMissing());
    EXPECT_FALSE(file->isMissing());
}

// #56: a library item whose original is a folder took the folder's own size (that of its list of
// entries) as its file size, and trashing it claimed to free that much. Only a file has a size;
// one a folder had from an earlier read is dropped.
TEST(KTFileTest, OnlyAFileHasASize) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("a.jpg"));
    const QString original = folder.filePath(QStringLiteral("IMG_1.photo"));
    ASSERT_TRUE(testutils::writeFile(file, tinyJPEG()));
    // Many long names make the folder's list of entries large, so that its own size would stand
    // out if it were taken. writeFile() has to create the folder too, since nothing else here
    // does.
    for (int index = 0; index < 200; ++index)
        ASSERT_TRUE(testutils::writeFile(
            original + QStringLiteral("/a-rather-long-name-of-one-of-its-entries-%1").arg(index),
            "x"));
    // Links are followed: one to a file has the size of that file, one to a folder has none.
    ASSERT_TRUE(QFile::link(file, folder.filePath(QStringLiteral("file-link"))));
    ASSERT_TRUE(QFile::link(original, folder.filePath(QStringLiteral("folder-link"))));
    const struct {
        QString path;
        std::optional<quint64> size;
    } cases[] = {
        {file, quint64(tinyJPEG().size())},
        {folder.filePath(QStringLiteral("file-link")), quint64(tinyJPEG().size())},
        {original, std::nullopt},
        {folder.filePath(QStringLiteral("folder-link")), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto record = recordFor(c.path);
        // A size left from an earlier read, different from the real one. It has to be replaced for
        // a file and dropped for a folder.
        record->setFileSize(12400);
        EXPECT_TRUE(record->reloadFileAttributes());
        EXPECT_EQ(record->fileSize(), c.size);
    }
}

TEST(KTFileTest, OnlyPresentImagesReloadTheirMetadata) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("c.jpg"));
    ASSERT_TRUE(testutils::writeFile(path, tinyJPEG()));
    const auto file = recordFor(path);
    // The attributes come first because they give the record its type, which decides whether
    // metadata is read, as the movie type below shows.
    ASSERT_TRUE(file->reloadFileAttributes());
    ASSERT_TRUE(file->reloadFileInfo());
    EXPECT_EQ(file->fileInfo()->width(), 40);
    EXPECT_EQ(file->fileInfo()->height(), 30);

    const auto untouched = file->fileInfo();
    file->setFileType(QStringLiteral("public.mpeg-4"));
    EXPECT_FALSE(file->reloadFileInfo()) << "movies never get picture metadata";
    EXPECT_EQ(file->fileInfo(), untouched);
}

TEST(KTFileTest, WorkersReloadWhileTheGuiThreadReads) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("d.jpg"));
    ASSERT_TRUE(testutils::writeFile(path, tinyJPEG()));
    const auto file = recordFor(path);

    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            // Clearing the name gives the next reload something to change, so it returns true and
            // the metadata is read again too, instead of in the first pass only.
            file->setFileName(QString());
            if (file->reloadFileAttributes()) file->reloadFileInfo();
        }
    });
    qint64 seen = 0;
    // This thread may see the name empty or filled in and the metadata absent or there, so absent
    // values count as 0. It also writes the flags, so both threads change the record at once.
    for (int i = 0; i < 500; ++i) {
        seen += file->fileName().size() + qint64(file->fileSize().value_or(0));
        if (const auto info = file->fileInfo()) seen += info->width().value_or(0);
        file->setFileFlags(i);
    }
    // The final values can be checked only after the join. The worker's last pass ends with a
    // reload, so the name it cleared is back by then.
    worker.join();
    EXPECT_GE(seen, 0);
    EXPECT_EQ(file->fileName(), QStringLiteral("d.jpg"));
    EXPECT_EQ(file->fileInfo()->width(), 40);
}
