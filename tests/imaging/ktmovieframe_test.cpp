/*
 * Checks the still picture taken from a movie. One test writes small two-coloured movies with
 * different display matrices and samples the frame on both sides to see that it was turned and
 * scaled; the other feeds in damaged, empty, missing and special files and a web address, and
 * expects a null image, promptly for the paths on disk.
 */
#include "imaging/ktmovieframe.h"

#include <QColor>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/moviefixture.h"
#include "support/testutils.h"

namespace {

// Limits rather than exact colours, because video coding and scaling shift the values a little. A
// mixture such as 200 red with 200 blue counts as neither.
bool isRed(QColor colour) { return colour.red() > 180 && colour.blue() < 80; }
bool isBlue(QColor colour) { return colour.blue() > 180 && colour.red() < 80; }

}  // namespace

TEST(KTMovieFrame, FrameIsTurnedAsTheDisplayMatrixSaysAndFitted) {
    QTemporaryDir dir;
    struct Case {
        int degrees;
        // The size after turning and fitting: 64 × 32 halves to 32 × 16, and turned by a quarter
        // it becomes 16 × 32.
        QSize size;
        // Where the red (left) half of the stored picture ends up.
        QPoint red;
        // Both points lie 4 pixels or fewer from opposite ends, well away from the seam in the
        // middle where the colours blend. At 90 degrees red is at the top, so the turn is
        // clockwise.
        QPoint blue;
    };
    // A 64 × 32 picture, red left and blue right, fitted into 32 pixels.
    const Case cases[] = {
        {0, {32, 16}, {4, 8}, {28, 8}},
        {90, {16, 32}, {8, 4}, {8, 28}},
        {180, {32, 16}, {28, 8}, {4, 8}},
        {270, {16, 32}, {8, 28}, {8, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.degrees);
        const QString path = dir.filePath(QStringLiteral("turn%1.mp4").arg(c.degrees));
        ASSERT_TRUE(testutils::writeTestMovie(path, 64, 32, c.degrees));
        const QImage frame = ktimaging::createMovieFrameForURL(QUrl::fromLocalFile(path), 32);
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(frame.size(), c.size);
        EXPECT_TRUE(isRed(frame.pixelColor(c.red))) << frame.pixelColor(c.red).name().toStdString();
        EXPECT_TRUE(isBlue(frame.pixelColor(c.blue)))
            << frame.pixelColor(c.blue).name().toStdString();
    }
}

TEST(KTMovieFrame, NoFrameFromWhatIsNoReadableMovie) {
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("whole.mp4"));
    ASSERT_TRUE(testutils::writeTestMovie(movie, 64, 32));
    const QByteArray bytes = testutils::readAll(movie);

    const QString garbage = dir.filePath(QStringLiteral("garbage.mp4"));
    ASSERT_TRUE(testutils::writeFile(garbage, QByteArray(4096, 'x')));
    const QString truncated = dir.filePath(QStringLiteral("truncated.mp4"));
    ASSERT_TRUE(testutils::writeFile(truncated, bytes.left(bytes.size() / 8)));
    const QString empty = dir.filePath(QStringLiteral("empty.mov"));
    ASSERT_TRUE(testutils::writeFile(empty, {}));

    QStringList paths = {garbage, truncated, empty, dir.filePath(QStringLiteral("missing.mp4"))};
    paths += testutils::makeSpecialEntries(dir.path());
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        QImage frame;
        // The two checks belong together: the call has to come back at all, where a special file
        // could make a read wait, and it has to come back without a picture.
        EXPECT_TRUE(testutils::finishesPromptly(
            [&] { frame = ktimaging::createMovieFrameForURL(QUrl::fromLocalFile(path), 64); }));
        EXPECT_TRUE(frame.isNull());
    }
    EXPECT_TRUE(
        ktimaging::createMovieFrameForURL(QUrl(QStringLiteral("https://x/y.mp4")), 64).isNull());
}
