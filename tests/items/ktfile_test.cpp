#include "items/ktfile.h"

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

QByteArray tinyJPEG() {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

}  // namespace

TEST(KTFileTest, FinderLabelsBecomeApplicationLabels) {
    // Finder: 0 none, 1 gray, 2 green, 3 purple, 4 blue, 5 yellow, 6 red, 7 orange.
    const std::optional<int> expected[] = {0, 7, 4, 6, 5, 3, 1, 2};
    for (int finder = 0; finder < 8; ++finder) {
        SCOPED_TRACE(finder);
        EXPECT_EQ(KTFile::applicationLabelForFinderLabel(finder), expected[finder]);
    }
    EXPECT_EQ(KTFile::applicationLabelForFinderLabel(8), std::nullopt);
    EXPECT_EQ(KTFile::applicationLabelForFinderLabel(-1), std::nullopt);
}

TEST(KTFileTest, ReloadsReportOnlyChanges) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a.jpg"));
    ASSERT_TRUE(testutils::writeFile(path, tinyJPEG()));
    const auto file = recordFor(path);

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
    ASSERT_TRUE(touched.setFileTime(before.addSecs(-3600), QFileDevice::FileModificationTime));
    touched.close();
    EXPECT_TRUE(file->reloadFileAttributes());
    EXPECT_EQ(file->fileModificationDate(), before.addSecs(-3600));
}

TEST(KTFileTest, ADeletedFileIsMissingOnce) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("b.jpg"));
    ASSERT_TRUE(testutils::writeFile(path, tinyJPEG()));
    const auto file = recordFor(path);
    ASSERT_TRUE(file->reloadFileAttributes());
    file->setFileName(QStringLiteral("renamed in the catalog"));
    const auto size = file->fileSize();

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(file->reloadFileAttributes());
    EXPECT_TRUE(file->isMissing());
    EXPECT_EQ(file->fileName(), QStringLiteral("b.jpg")) << "the name falls back to the path";
    EXPECT_EQ(file->fileSize(), size) << "the other fields keep their values";
    EXPECT_FALSE(file->reloadFileAttributes());
    EXPECT_FALSE(file->reloadFileIsMissing());
    EXPECT_FALSE(file->reloadFileInfo());

    ASSERT_TRUE(testutils::writeFile(path, tinyJPEG()));
    EXPECT_TRUE(file->reloadFileIsMissing());
    EXPECT_FALSE(file->isMissing());
}

TEST(KTFileTest, OnlyPresentImagesReloadTheirMetadata) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("c.jpg"));
    ASSERT_TRUE(testutils::writeFile(path, tinyJPEG()));
    const auto file = recordFor(path);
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
            file->setFileName(QString());
            if (file->reloadFileAttributes()) file->reloadFileInfo();
        }
    });
    qint64 seen = 0;
    for (int i = 0; i < 500; ++i) {
        seen += file->fileName().size() + qint64(file->fileSize().value_or(0));
        if (const auto info = file->fileInfo()) seen += info->width().value_or(0);
        file->setFileFlags(i);
    }
    worker.join();
    EXPECT_GE(seen, 0);
    EXPECT_EQ(file->fileName(), QStringLiteral("d.jpg"));
    EXPECT_EQ(file->fileInfo()->width(), 40);
}
