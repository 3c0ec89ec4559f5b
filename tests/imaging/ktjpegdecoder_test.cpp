// The JPEG decoder keeps its TurboJPEG handle per thread; these tests run everything on the test
// thread, so each broken file meets the handle the next sound one is decoded with.
#include <functional>

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "imaging/ktimageloading.h"
#include "support/fixtureimages.h"
#include "support/hostilefiles.h"
#include "support/testutils.h"

namespace {

// A copy of `jpeg` whose first Huffman table claims three codes of one bit: a table that passes
// the marker reader and is refused when the decoder builds it.
QByteArray withBogusHuffmanTable(QByteArray jpeg) {
    const qsizetype table = jpeg.indexOf("\xFF\xC4");
    if (table < 0) return {};
    // Marker, length, class and slot, then the counts of codes of 1 to 16 bits.
    jpeg[table + 5] = char(3);
    return jpeg;
}

struct BrokenFile {
    QString name;
    QString path;
};

// Every JPEG of the hostile corpus, and sound photos broken where the decoder's state is
// richest: inside a Huffman table, with a bogus table, and in the middle of the scan.
QList<BrokenFile> brokenJPEGs(const QString &folder, const QByteArray &sound) {
    QList<BrokenFile> files;
    for (const hostilefiles::Entry &entry : hostilefiles::writeCorpus(folder)) {
        if (entry.isRegularFile && entry.path.endsWith(QLatin1String(".jpg")))
            files.append({entry.name, entry.path});
    }
    const QList<std::pair<QString, QByteArray>> more = {
        {"cut-in-huffman-table.jpg", sound.left(sound.indexOf("\xFF\xC4") + 12)},
        {"bogus-huffman-table.jpg", withBogusHuffmanTable(sound)},
        {"cut-in-scan.jpg", sound.left(sound.size() * 2 / 3)},
    };
    for (const auto &[name, bytes] : more) {
        const QString path = QDir(folder).filePath(name);
        if (testutils::writeFile(path, bytes)) files.append({name, path});
    }
    return files;
}

}  // namespace

TEST(KTJPEGDecoder, BrokenJPEGLeavesTheThreadDecodingSoundOnes) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QImage picture = fixtureimages::quadrantImage(640, 480);
    const QByteArray sound = fixtureimages::jpegData(picture);
    const QString soundPath = folder.filePath(QStringLiteral("sound.jpg"));
    ASSERT_TRUE(testutils::writeFile(soundPath, sound));
    const QList<BrokenFile> broken = brokenJPEGs(folder.path(), sound);
    ASSERT_GT(broken.size(), 10);

    using Load = std::function<QImage(const QString &path)>;
    const QList<std::pair<const char *, Load>> entryPoints = {
        {"thumbnail",
         [](const QString &path) {
             return ktimaging::createThumbnailForURL(QUrl::fromLocalFile(path), 128, false, 0, 0);
         }},
        {"stored thumbnail",
         [](const QString &path) {
             return ktimaging::createThumbnailForURL(QUrl::fromLocalFile(path), 128, true, 0, 0);
         }},
        {"full image",
         [](const QString &path) {
             return ktimaging::createImageFromURL(QUrl::fromLocalFile(path));
         }},
        {"data",
         [](const QString &path) {
             return ktimaging::createImageFromData(testutils::readAll(path));
         }},
        {"JPEG data",
         [](const QString &path) {
             return ktimaging::createImageFromJPEGData(testutils::readAll(path));
         }},
    };
    for (const auto &[entryName, load] : entryPoints) {
        for (const BrokenFile &file : broken) {
            SCOPED_TRACE(std::string(entryName) + " after " + file.name.toStdString());
            (void)load(file.path);
            EXPECT_FALSE(load(soundPath).isNull());
            // Every other way in, on the same thread, after it.
            for (const auto &[otherName, other] : entryPoints)
                EXPECT_FALSE(other(soundPath).isNull()) << otherName;
        }
    }
}
