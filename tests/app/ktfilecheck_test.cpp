#include "app/ktfilecheck.h"

#include <string>
#include <vector>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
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

Checked check(const QStringList &paths) {
    QString text;
    QTextStream out(&text);
    const int result = ktapp::checkFiles(paths, out);
    Checked checked{result, {}};
    for (const QString &line : text.split('\n', Qt::SkipEmptyParts))
        checked.lines.push_back(line.toStdString());
    return checked;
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
    EXPECT_EQ(failed.lines[1], (text + "\tpublic.plain-text\tunreadable").toStdString());
    EXPECT_EQ(failed.lines[2], (missing + "\tpublic.jpeg\tunreadable").toStdString());

    EXPECT_EQ(check({}).result, 1);
}

}  // namespace
