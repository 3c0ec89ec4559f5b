/*
 * Runs thumbnail requests over image and movie files written to a temporary folder, and checks
 * mostly the size of what comes back. The same kind of message goes through three routes: a direct
 * call that returns the image, a service object that answers a callback later, and a resource
 * manager that calls a receiver. The last two need a running event loop, so their tests wait with
 * QTest rather than block.
 */
#include "engine/ktimageservice.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "engine/ktimageservicerequest.h"
#include "engine/ktresourcemanager.h"
#include "engine/ktresourcereceiver.h"
#include "support/fixtureimages.h"
#include "support/moviefixture.h"
#include "support/testutils.h"

namespace {

// The message a request for `paths` (scoped by `folder`) sends, at 64 pixels.
QVariantMap messageFor(const QStringList &paths, const QString &folder, QSizeF imageSize = {}) {
    // The message is built by the request class itself, so the tests feed the service the format
    // that its real callers produce. The folder goes with each path as its scope, and an image
    // size left out stays invalid.
    KTImageServiceRequest request;
    QList<KTThumbnailLocation> locations;
    for (const QString &path : paths) locations.append({path, QUrl::fromLocalFile(folder)});
    request.setReadLocations(locations);
    request.setImageSize(imageSize);
    request.setReadOptions({{kKTImageServiceCreateThumbnailWithTransformKey, true},
                            {kKTImageServiceThumbnailMaxPixelSizeKey, 64u}});
    return request.message();
}

// Keeps the answer for a test to look at. The flag is separate from the image because a null image
// can be an answer too, and it is set last, once the image is in place.
class Receiver : public QObject, public KTResourceReceiver {
public:
    void receiveThumbnail(const QImage &thumbnail, const QUuid &) override {
        image = thumbnail;
        received = true;
    }
    QImage image;
    bool received = false;
};

}  // namespace

TEST(KTImageService, AnswersTheFirstLocationThatGivesAThumbnail) {
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    const QString damaged = dir.filePath(QStringLiteral("damaged.jpg"));
    const QString movie = dir.filePath(QStringLiteral("clip.mp4"));
    const QString damagedMovie = dir.filePath(QStringLiteral("damaged.mov"));
    const QString missing = dir.filePath(QStringLiteral("missing.jpg"));
    const QImage upright = fixtureimages::quadrantImage(400, 300);
    ASSERT_TRUE(testutils::writeFile(photo, fixtureimages::jpegData(upright)));
    // Only the first 300 bytes of the JPEG are kept, so the file exists and starts correctly but
    // has no complete picture to decode.
    ASSERT_TRUE(testutils::writeFile(damaged, fixtureimages::jpegData(upright).left(300)));
    ASSERT_TRUE(testutils::writeTestMovie(movie, 64, 32));
    ASSERT_TRUE(testutils::writeFile(damagedMovie, QByteArray(2000, '\x7f')));

    struct Case {
        const char *name;
        QStringList paths;
        QSize size;  // empty: a null answer
    };
    // The longer side is fitted to 64 pixels: the 400 by 300 photo gives 64 by 48, while the 64 by
    // 32 movie already fits. The first case shows that a missing file is passed over for the next
    // location.
    const Case cases[] = {
        {"missing, then a photo", {missing, photo}, {64, 48}},
        {"a damaged photo", {damaged}, {}},
        {"a movie", {movie}, {64, 32}},
        {"a damaged movie", {damagedMovie}, {}},
        {"no location", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage thumbnail =
            KTImageService::thumbnailForMessage(messageFor(c.paths, dir.path()));
        // A default QSize is -1 by -1 and so not valid, whereas a null QImage reports 0 by 0; the
        // expected value is translated to match.
        EXPECT_EQ(thumbnail.size(), c.size.isValid() ? c.size : QSize(0, 0));
    }
}

TEST(KTImageService, PrefersAStoredThumbnailThatSuitsTheImageSize) {
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("camera.jpg"));
    fixtureimages::ExifOptions exif;
    // The embedded thumbnail has its own colours. Both it and the full picture are 4:3 and would
    // give 64 by 48, so only the palette tells which one was used.
    exif.thumbnail = fixtureimages::quadrantImage(160, 120, fixtureimages::thumbnailPalette());
    ASSERT_TRUE(testutils::writeFile(
        photo, fixtureimages::jpegWithExif(fixtureimages::quadrantImage(800, 600), exif)));
    const QImage thumbnail =
        KTImageService::thumbnailForMessage(messageFor({photo}, dir.path(), {800, 600}));
    EXPECT_EQ(thumbnail.size(), QSize(64, 48));
    EXPECT_TRUE(fixtureimages::hasQuadrants(thumbnail, fixtureimages::thumbnailPalette()));
}

TEST(KTImageService, APreparedRequestAnswersItsOwnReadAndNoOther) {
    QTemporaryDir dir;
    const QString wide = dir.filePath(QStringLiteral("wide.jpg"));
    const QString tall = dir.filePath(QStringLiteral("tall.jpg"));
    ASSERT_TRUE(testutils::writeFile(
        wide, fixtureimages::jpegData(fixtureimages::quadrantImage(200, 100))));
    ASSERT_TRUE(testutils::writeFile(
        tall, fixtureimages::jpegData(fixtureimages::quadrantImage(100, 200))));
    const QVariantMap wideMessage = messageFor({wide}, dir.path());
    const QVariantMap tallMessage = messageFor({tall}, dir.path());

    struct Case {
        const char *name;
        QVariantMap prepared;
        bool waitForTheWork;
        QVariantMap read;
        QSize expected;
    };
    // The wide photo gives 64 by 32 and the tall one 32 by 64, so an answer taken from the wrong
    // prepared request shows in its size.
    const Case cases[] = {
        {"read before the work ends", wideMessage, false, wideMessage, {64, 32}},
        {"read after the work ended", wideMessage, true, wideMessage, {64, 32}},
        {"another message is read", wideMessage, true, tallMessage, {32, 64}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new service for each case keeps work prepared in one from answering a read in the
        // next.
        KTImageService service;
        service.prepareThumbnailWithOptions(c.prepared);
        if (c.waitForTheWork) QTest::qWait(300);
        bool answered = false;
        bool answeredInsideTheCall = false;
        QImage answer;
        // True only while the read call is on the stack. The callback copies it, which shows
        // whether the answer came before the call returned; it must come later, even when the
        // prepared work has already ended.
        bool inCall = true;
        service.readThumbnailWithOptions(c.read, [&](const QImage &thumbnail) {
            answered = true;
            answeredInsideTheCall = inCall;
            answer = thumbnail;
        });
        inCall = false;
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
        EXPECT_FALSE(answeredInsideTheCall);
        EXPECT_EQ(answer.size(), c.expected);
    }
}

TEST(KTImageService, AnswersThroughTheResourceManagerOnTheGuiThread) {
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(testutils::writeFile(
        photo, fixtureimages::jpegData(fixtureimages::quadrantImage(200, 100))));
    KTResourceManager manager;  // on the in-process service
    Receiver receiver;
    const QUuid uuid = manager.requestThumbnailFromLocations(
        {{photo, QUrl::fromLocalFile(dir.path())}}, {200, 100}, 50, &receiver);
    ASSERT_FALSE(uuid.isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.received; }, 10000));
    // The 200 by 100 photo at a maximum of 50 pixels gives 50 by 25.
    EXPECT_EQ(receiver.image.size(), QSize(50, 25));
    // Once the receiver has its answer, the manager must no longer count the request as active.
    EXPECT_FALSE(manager.hasActiveRequestForTesting());
}
