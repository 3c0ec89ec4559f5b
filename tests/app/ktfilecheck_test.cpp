#include "app/ktfilecheck.h"

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/fixtureimages.h"
#include "support/moviefixture.h"
#include "support/testutils.h"

namespace {

QByteArray pdfDocument() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    painter.fillRect(painter.window(), Qt::blue);
    painter.end();
    return bytes;
}

struct Checked {
    int result;
    std::vector<std::string> lines;
};

Checked check(const QList<QByteArray> &arguments, const QString &workingDirectory = "/") {
    QString text;
    QTextStream out(&text);
    const int result = ktapp::checkFiles(arguments, workingDirectory, out);
    Checked checked{result, {}};
    for (const QString &line : text.split('\n', Qt::SkipEmptyParts))
        checked.lines.push_back(line.toStdString());
    return checked;
}

Checked check(const QStringList &paths) {
    QList<QByteArray> arguments;
    for (const QString &path : paths) arguments.append(QFile::encodeName(path));
    return check(arguments);
}

// Each file gets a line with its type and the size of its thumbnail, or "unreadable"; the answer
// is 0 only when every one of at least one file was read.
TEST(KTFileCheck, EachFileIsReadAsTheThumbnailsAreAndAFailureIsTheAnswer) {
    QTemporaryDir dir;
    const QString movie = dir.filePath("clip.mp4");
    ASSERT_TRUE(testutils::writeTestMovie(movie, 64, 48));
    const QString heic = dir.filePath("photo.heic");
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(testutils::writeFile(heic, fixtureimages::heicData(image, 1, 0)));
    const QString pdf = dir.filePath("page.pdf");
    ASSERT_TRUE(testutils::writeFile(pdf, pdfDocument()));
    const QString text = dir.filePath("notes.txt");
    ASSERT_TRUE(testutils::writeFile(text, "not a picture"));
    const QString missing = dir.filePath("gone.jpg");

    const Checked read = check({movie, heic, pdf});
    EXPECT_EQ(read.result, 0);
    ASSERT_EQ(read.lines.size(), 3);
    EXPECT_EQ(read.lines[0], (movie + "\tpublic.mpeg-4\t64x48").toStdString());
    EXPECT_EQ(read.lines[1], (heic + "\tpublic.heic\t80x60").toStdString());
    // A page (A4, upright) is drawn to the thumbnail's size on its longer side.
    EXPECT_TRUE(
        QRegularExpression("^" + QRegularExpression::escape(pdf) + "\tcom\\.adobe\\.pdf\t\\d+x128$")
            .match(QString::fromStdString(read.lines[2]))
            .hasMatch())
        << read.lines[2];

    const Checked failed = check({heic, text, missing});
    EXPECT_EQ(failed.result, 1);
    ASSERT_EQ(failed.lines.size(), 3);
    EXPECT_EQ(
        failed.lines[1],
        (text + "\tpublic.plain-text\tunreadable\tnot a kind of file that is read").toStdString());
    EXPECT_EQ(failed.lines[2],
              (missing + "\tpublic.jpeg\tunreadable\t" + qt_error_string(ENOENT)).toStdString());

    EXPECT_EQ(check(QStringList{}).result, 1);
}

// What is not read says why: what the path is when it is no regular file (none of which is
// opened, so a FIFO does not hang the check), the system's error, or a name that is not UTF-8,
// which is not read even when the file is a sound JPEG.
TEST(KTFileCheck, WhatIsNotReadSaysWhy) {
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(dir.filePath("photo.jpg"), "JPEG"));
    QFile photo(dir.filePath("photo.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    const QByteArray jpeg = photo.readAll();
    const QByteArray latin1 = folder + "/caf\xe9.jpg";
    const int fd = ::open(latin1.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, jpeg.constData(), size_t(jpeg.size())), ssize_t(jpeg.size()));
    ::close(fd);
    // QTemporaryDir removes by QString names, which can't name this one.
    const auto removeLatin1 = qScopeGuard([&] { ::unlink(latin1.constData()); });
    ASSERT_EQ(::mkfifo((folder + "/pipe.jpg").constData(), 0644), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("album"));

    const struct {
        QByteArray argument;
        std::string line;
    } cases[] = {
        {folder + "/photo.jpg", dir.filePath("photo.jpg").toStdString() + "\tpublic.jpeg\t40x30"},
        // The system's words, in the user's language: "No such file or directory".
        {folder + "/gone.jpg",
         (dir.filePath("gone.jpg") + "\tpublic.jpeg\tunreadable\t" + qt_error_string(ENOENT))
             .toStdString()},
        {folder + "/album",
         dir.filePath("album").toStdString() + "\tpublic.folder\tunreadable\ta folder, not a file"},
        {folder + "/pipe.jpg",
         dir.filePath("pipe.jpg").toStdString() + "\t\tunreadable\ta FIFO, not a regular file"},
        {"/dev/null", "/dev/null\t\tunreadable\ta device, not a regular file"},
        {latin1, dir.path().toStdString() +
                     "/caf\\xE9.jpg\tpublic.jpeg\tunreadable\tthe name is not valid UTF-8, and "
                     "such names are not read"},
        // A relative name is shown in the working folder.
        {"caf\xe9.jpg", dir.path().toStdString() +
                            "/caf\\xE9.jpg\tpublic.jpeg\tunreadable\tthe name is not valid "
                            "UTF-8, and such names are not read"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const Checked checked = check({c.argument}, dir.path());
        ASSERT_EQ(checked.lines.size(), 1u);
        EXPECT_EQ(checked.lines[0], c.line);
        EXPECT_EQ(checked.result, c.line.find("unreadable") == std::string::npos ? 0 : 1);
    }
}

}  // namespace
