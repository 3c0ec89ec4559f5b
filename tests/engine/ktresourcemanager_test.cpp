/*
 * Checks the thumbnail request queue and the image conversion helpers of the resource manager.
 * Requests go to a scripted service that stores the message and the reply callback, so a test
 * decides when an answer comes. One request is out at a time; its answer or its timeout ends the
 * turn and lets the next one go, while the service gets a hint of the request waiting behind it.
 * The other tests cover the message built for the service, the lookup of file types, and the
 * conversion of pixels to images and histograms, where bad input gives null or empty results.
 */
#include "engine/ktresourcemanager.h"

#include <memory>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "engine/ktimageserviceprotocol.h"
#include "engine/ktimageservicerequest.h"
#include "engine/ktresourcereceiver.h"
#include "foundation/ktuttype.h"
#include "platform/ktbookmark.h"

namespace {

// Keeps every message and its reply; the test answers when it likes.
class ScriptedService : public KTImageServiceProtocol {
public:
    // A reply held here belongs to a request that is out: the manager sends no other until the
    // test calls it or the timeout passes.
    struct Call {
        QVariantMap message;
        ThumbnailReply reply;
    };

    // The lists are shared with the test because the manager takes ownership of the service.
    // Without a hints list, hints are dropped.
    explicit ScriptedService(std::shared_ptr<std::vector<Call>> calls,
                             std::shared_ptr<std::vector<QVariantMap>> hints = nullptr)
        : m_calls(std::move(calls)), m_hints(std::move(hints)) {}
    void readThumbnailWithOptions(const QVariantMap &message, ThumbnailReply reply) override {
        m_calls->push_back({message, std::move(reply)});
    }
    // A hint has no reply: it names the request that comes next, and that request still arrives
    // through readThumbnailWithOptions().
    void prepareThumbnailWithOptions(const QVariantMap &message) override {
        if (m_hints) m_hints->push_back(message);
    }

private:
    std::shared_ptr<std::vector<Call>> m_calls;
    std::shared_ptr<std::vector<QVariantMap>> m_hints;
};

class Receiver : public QObject, public KTResourceReceiver {
public:
    void receiveThumbnail(const QImage &thumbnail, const QUuid &uuid) override {
        // Records whether the image was null, because a null thumbnail is an answer too and tests
        // must tell it from no answer at all.
        answers.push_back({uuid, thumbnail.isNull()});
    }
    struct Answer {
        QUuid uuid;
        bool isNull;
    };
    std::vector<Answer> answers;
};

QImage redImage() {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

// A manager on a scripted service, and a folder whose bookmarks the locations carry.
struct Harness {
    QTemporaryDir dir;
    std::shared_ptr<std::vector<ScriptedService::Call>> calls =
        std::make_shared<std::vector<ScriptedService::Call>>();
    std::shared_ptr<std::vector<QVariantMap>> hints = std::make_shared<std::vector<QVariantMap>>();
    // Must stay declared after calls and hints, which its initializer hands to the service; placed
    // before them, it would read pointers not yet constructed.
    KTResourceManager manager{std::make_unique<ScriptedService>(calls, hints)};

    QList<KTThumbnailLocation> locations(const QString &name) const {
        // The bookmark is made for the folder, which exists; the named file is not created.
        return {{dir.filePath(name), QUrl::fromLocalFile(dir.path())}};
    }
    QUuid request(const QString &name, KTResourceReceiver *receiver) {
        return manager.requestThumbnailFromLocations(locations(name), QSizeF(640, 480), 128,
                                                     receiver);
    }
    // The file name the n-th message sent asks for.
    QString sentName(std::size_t index) const {
        // A location is a map with a single entry, from path to bookmark, so the first key of the
        // first location gives the file.
        const QVariantList locations =
            calls->at(index).message.value(kKTImageServiceReadLocationsKey).toList();
        return locations.isEmpty() ? QString()
                                   : QFileInfo(locations.first().toMap().firstKey()).fileName();
    }
};

}  // namespace

// Nothing here runs an event loop, so the checks also show that the answer reaches the receiver,
// and the next request goes out, within the reply call itself.
TEST(KTResourceManager, RequestsGoOutOneAtATimeInTheOrderMade) {
    Harness harness;
    Receiver receiver;
    const QUuid a = harness.request(QStringLiteral("a.jpg"), &receiver);
    const QUuid b = harness.request(QStringLiteral("b.jpg"), &receiver);
    const QUuid c = harness.request(QStringLiteral("c.jpg"), &receiver);
    ASSERT_FALSE(a.isNull());
    EXPECT_NE(a, b);

    // Three requests made, one sent: b and c stay queued until a is answered.
    ASSERT_EQ(harness.calls->size(), 1u);
    EXPECT_EQ(harness.sentName(0), QStringLiteral("a.jpg"));
    harness.calls->at(0).reply(redImage());
    ASSERT_EQ(receiver.answers.size(), 1u);
    EXPECT_EQ(receiver.answers[0].uuid, a);
    EXPECT_FALSE(receiver.answers[0].isNull);

    ASSERT_EQ(harness.calls->size(), 2u);
    EXPECT_EQ(harness.sentName(1), QStringLiteral("b.jpg"));
    harness.calls->at(1).reply(QImage());
    ASSERT_EQ(harness.calls->size(), 3u);
    harness.calls->at(2).reply(redImage());

    ASSERT_EQ(receiver.answers.size(), 3u);
    EXPECT_EQ(receiver.answers[1].uuid, b);
    EXPECT_TRUE(receiver.answers[1].isNull);  // no thumbnail: a null answer, still delivered
    EXPECT_EQ(receiver.answers[2].uuid, c);
    EXPECT_FALSE(harness.manager.hasActiveRequestForTesting());
}

// Cancelling a queued request removes it, but one already sent cannot be recalled: a stays the
// active request, and its answer is thrown away when it comes. If cancelling freed the turn at
// once, two requests would be with the service together.
TEST(KTResourceManager, CancelledRequestsAreNeverSentOrAnswered) {
    Harness harness;
    Receiver receiver;
    const QUuid a = harness.request(QStringLiteral("a.jpg"), &receiver);
    const QUuid b = harness.request(QStringLiteral("b.jpg"), &receiver);
    const QUuid c = harness.request(QStringLiteral("c.jpg"), &receiver);

    harness.manager.cancelRequestForUUID(b);  // queued: dropped
    harness.manager.cancelRequestForUUID(a);  // out: keeps the turn until its answer comes
    // An id the manager does not know must leave the queue as it is.
    harness.manager.cancelRequestForUUID(QUuid::createUuid());
    EXPECT_EQ(harness.calls->size(), 1u);
    // b has left the queue and a is not counted while it is out, which leaves c.
    EXPECT_EQ(harness.manager.queuedRequestCountForTesting(), 1);

    harness.calls->at(0).reply(redImage());
    EXPECT_TRUE(receiver.answers.empty());
    // The dropped answer still ends the turn of a, so c is sent next and b is passed over.
    ASSERT_EQ(harness.calls->size(), 2u);
    EXPECT_EQ(harness.sentName(1), QStringLiteral("c.jpg"));
    harness.calls->at(1).reply(redImage());
    ASSERT_EQ(receiver.answers.size(), 1u);
    EXPECT_EQ(receiver.answers[0].uuid, c);
}

TEST(KTResourceManager, TheServiceIsToldWhichRequestComesNextAndGetsThatMessage) {
    Harness harness;
    Receiver receiver;
    harness.request(QStringLiteral("a.jpg"), &receiver);
    EXPECT_TRUE(harness.hints->empty());  // nothing waits behind it
    harness.request(QStringLiteral("b.jpg"), &receiver);
    const QUuid c = harness.request(QStringLiteral("c.jpg"), &receiver);
    // The one hint is for b; c is not announced yet, since b is still ahead of it.
    ASSERT_EQ(harness.hints->size(), 1u);

    harness.calls->at(0).reply(redImage());
    ASSERT_EQ(harness.calls->size(), 2u);
    EXPECT_EQ(harness.sentName(1), QStringLiteral("b.jpg"));
    // The message sent equals the one hinted, so a service can recognise the request it was told
    // about.
    EXPECT_EQ(harness.calls->at(1).message, harness.hints->at(0));
    ASSERT_EQ(harness.hints->size(), 2u);  // c, while b is out

    // A cancelled hint is not sent; the one behind it goes out with a message of its own.
    harness.request(QStringLiteral("d.jpg"), &receiver);
    // c is already hinted and at the front of the queue, so cancelling it must also discard the
    // message prepared for it; otherwise the turn of d could go out with the message of c.
    harness.manager.cancelRequestForUUID(c);
    harness.calls->at(1).reply(redImage());
    ASSERT_EQ(harness.calls->size(), 3u);
    EXPECT_EQ(harness.sentName(2), QStringLiteral("d.jpg"));
    harness.calls->at(2).reply(redImage());
    // a, b and d were answered; c, being cancelled, was not.
    EXPECT_EQ(receiver.answers.size(), 3u);
}

TEST(KTResourceManager, AReceiverDestroyedWithoutCancellingGetsNothing) {
    Harness harness;
    Receiver survivor;
    // Held by pointer so that it can be destroyed while a is out and b is still queued.
    auto gone = std::make_unique<Receiver>();
    harness.request(QStringLiteral("a.jpg"), gone.get());
    harness.request(QStringLiteral("b.jpg"), gone.get());
    const QUuid c = harness.request(QStringLiteral("c.jpg"), &survivor);
    gone.reset();

    harness.calls->at(0).reply(redImage());
    ASSERT_EQ(harness.calls->size(), 2u);  // b is still sent; its answer goes nowhere
    harness.calls->at(1).reply(redImage());
    ASSERT_EQ(harness.calls->size(), 3u);
    harness.calls->at(2).reply(redImage());
    // Both requests of the destroyed receiver have passed through the queue without blocking the
    // one behind them.
    ASSERT_EQ(survivor.answers.size(), 1u);
    EXPECT_EQ(survivor.answers[0].uuid, c);
}

TEST(KTResourceManager, NoReceiverOrNoLocationsGiveNoRequest) {
    Harness harness;
    Receiver receiver;
    // Refusal shows as a null id, and nothing reaches the service.
    EXPECT_TRUE(
        harness.manager.requestThumbnailFromLocations({}, {640, 480}, 128, &receiver).isNull());
    EXPECT_TRUE(harness.request(QStringLiteral("a.jpg"), nullptr).isNull());
    EXPECT_TRUE(harness.calls->empty());
}

TEST(KTResourceManager, AnUnansweredRequestEndsAsANullAnswerAndTheNextGoesOut) {
    Harness harness;
    // The stored reply for a is not called before this timeout passes, so the null answer comes
    // from the manager itself.
    harness.manager.setReplyTimeoutForTesting(20);
    Receiver receiver;
    const QUuid a = harness.request(QStringLiteral("a.jpg"), &receiver);
    const QUuid b = harness.request(QStringLiteral("b.jpg"), &receiver);

    // qWaitFor() processes events, which lets the timeout fire. It returns once b has gone out,
    // with 5 seconds as the upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.calls->size() == 2; }, 5000));
    ASSERT_EQ(receiver.answers.size(), 1u);
    EXPECT_EQ(receiver.answers[0].uuid, a);
    EXPECT_TRUE(receiver.answers[0].isNull);

    harness.manager.setReplyTimeoutForTesting(60'000);
    harness.calls->at(0).reply(redImage());  // too late: dropped
    EXPECT_EQ(receiver.answers.size(), 1u);
    // The late answer to a must not be taken for that of b, which is still out and is ended by its
    // own reply below.
    EXPECT_TRUE(harness.manager.hasActiveRequestForTesting());
    harness.calls->at(1).reply(redImage());
    ASSERT_EQ(receiver.answers.size(), 2u);
    EXPECT_EQ(receiver.answers[1].uuid, b);
}

// A size with a zero side leaves out the size key. A location whose scope is gone is dropped on
// its own; when none remains, the locations key is absent too, instead of holding an empty list.
TEST(KTResourceManager, TheMessageCarriesOptionsSizeAndBookmarkedLocations) {
    QTemporaryDir dir;
    const QUrl scope = QUrl::fromLocalFile(dir.path());
    // This folder is never created, so it yields no bookmark.
    const QUrl missingScope = QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone")));
    struct Case {
        const char *name;
        QSizeF size;
        QList<KTThumbnailLocation> locations;
        QString imageSize;  // empty: the key is absent
        QStringList paths;  // empty: the key is absent
    };
    const QString first = dir.filePath(QStringLiteral("1.jpg"));
    const QString second = dir.filePath(QStringLiteral("2.jpg"));
    const Case cases[] = {
        {"both locations",
         {640, 480},
         {{first, scope}, {second, scope}},
         "{640, 480}",
         {first, second}},
        {"fractional size", {640.5, 480}, {{first, scope}}, "{640.5, 480}", {first}},
        {"zero width", {0, 480}, {{first, scope}}, {}, {first}},
        {"zero height", {640, 0}, {{first, scope}}, {}, {first}},
        {"one scope gone",
         {640, 480},
         {{first, missingScope}, {second, scope}},
         "{640, 480}",
         {second}},
        {"every scope gone", {640, 480}, {{first, missingScope}}, "{640, 480}", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KTImageServiceRequest request;
        request.setImageSize(c.size);
        request.setReadLocations(c.locations);
        request.setReadOptions({{kKTImageServiceCreateThumbnailWithTransformKey, true},
                                {kKTImageServiceThumbnailMaxPixelSizeKey, 128u}});
        const QVariantMap message = request.message();

        EXPECT_EQ(message.value(kKTImageServiceReadOptionsKey)
                      .toMap()
                      .value(kKTImageServiceThumbnailMaxPixelSizeKey),
                  QVariant(128u));
        // Presence is checked apart from the value, because value() gives an empty string both for
        // a missing key and for an empty entry.
        EXPECT_EQ(message.contains(kKTImageServiceImageSizeKey), !c.imageSize.isEmpty());
        EXPECT_EQ(message.value(kKTImageServiceImageSizeKey).toString(), c.imageSize);
        EXPECT_EQ(message.contains(kKTImageServiceReadLocationsKey), !c.paths.isEmpty());
        QStringList paths;
        for (const QVariant &location : message.value(kKTImageServiceReadLocationsKey).toList()) {
            const QVariantMap entry = location.toMap();
            ASSERT_EQ(entry.size(), 1);
            // The bookmark must lead back to the folder, not to the file in it.
            EXPECT_EQ(ktplatform::resolveBookmarkData(entry.first().toByteArray()), dir.path());
            paths.append(entry.firstKey());
        }
        EXPECT_EQ(paths, c.paths);
    }
}

TEST(KTResourceManager, TypesAndMediaTypes) {
    struct Case {
        const char *identifier;
        KTMediaType type;
    };
    const Case cases[] = {
        {"public.jpeg", KTMediaType::Image},
        {"public.mpeg-4", KTMediaType::Movie},
        {"public.plain-text", KTMediaType::NotDetermined},
        {"", KTMediaType::NotDetermined},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(KTResourceManager::mediaTypeForTypeIdentifier(QLatin1String(c.identifier)),
                  c.type);
    }
    // The type follows from the extension, here in upper case; a name without one stays
    // undetermined.
    EXPECT_EQ(KTResourceManager::mediaTypeAtURL(QUrl::fromLocalFile(QStringLiteral("/x/a.MOV"))),
              KTMediaType::Movie);
    EXPECT_EQ(KTResourceManager::mediaTypeAtURL(QUrl::fromLocalFile(QStringLiteral("/x/noext"))),
              KTMediaType::NotDetermined);

    const QList<KTUTType *> types = KTResourceManager::supportedFileTypes();
    ASSERT_FALSE(types.isEmpty());
    // The list is sorted by description, and equal neighbours are allowed.
    for (qsizetype i = 1; i < types.size(); ++i)
        EXPECT_LE(types[i - 1]->typeDescription(), types[i]->typeDescription());
    const QSet<QString> identifiers = KTResourceManager::supportedTypeIdentifiers();
    EXPECT_TRUE(identifiers.contains(QStringLiteral("public.jpeg")));
    EXPECT_TRUE(identifiers.contains(QStringLiteral("public.mpeg-4")));

    // Availability is read at each call.
    KTUTType *jpeg = KTUTType::typeWithIdentifier(QStringLiteral("public.jpeg"));
    // The type object is shared with the manager, which sees the flag change below, so the old
    // value has to be put back for whatever runs later.
    const bool wasAvailable = jpeg->isAvailable();
    jpeg->setAvailable(true);
    EXPECT_TRUE(
        KTResourceManager::availableTypeIdentifiers().contains(QStringLiteral("public.jpeg")));
    jpeg->setAvailable(false);
    EXPECT_FALSE(
        KTResourceManager::availableTypeIdentifiers().contains(QStringLiteral("public.jpeg")));
    jpeg->setAvailable(wasAvailable);
    // A second call gives the same type objects in the same order.
    EXPECT_EQ(KTResourceManager::supportedFileTypes(), types);
}

namespace {

// The share of the pixels in `bin` of one channel's histogram.
float binShare(const QByteArray &histogram, int bin) {
    // The bytes are native floats, four to a bin, so bin 10 starts at byte 40. The index is not
    // checked; callers must keep it within 0 to 255.
    return reinterpret_cast<const float *>(histogram.constData())[bin];
}

}  // namespace

TEST(KTResourceManagerConversions, ARGBDataBecomesAnImageAndHistograms) {
    // Two pixels as X, R, G, B bytes; X carries nothing.
    const QByteArray data(
        "\x00\x0a\x14\x1e"
        "\x7f\xc8\x64\x32",
        8);
    // The width 2.9 is cut to 2, not rounded: 3 pixels would need 12 bytes and the data has 8. The
    // length is given explicitly above because the data begins with a zero byte, which would
    // otherwise end the string.
    const QImage image = KTResourceManager::newARGBImageWithData(data, QSizeF(2.9, 1));
    ASSERT_EQ(image.size(), QSize(2, 1));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(image.pixel(1, 0), qRgb(200, 100, 50));

    // Three ways to the same histograms must agree: from raw bytes, from an image already in
    // 4-byte form, and from an image that is converted if needed.
    for (const QList<QByteArray> &histograms :
         {KTResourceManager::newRGBHistogramsFromARGBImageData(data, QSizeF(2, 1)),
          KTResourceManager::newRGBHistogramsFromARGBImage(image),
          KTResourceManager::newRGBHistogramsFromImage(image)}) {
        ASSERT_EQ(histograms.size(), 3);
        for (const QByteArray &histogram : histograms)
            EXPECT_EQ(histogram.size(), qsizetype(256 * sizeof(float)));
        // Bins hold shares, not counts: one of the two pixels has red 10, so bin 10 holds 1/2 =
        // 0.5.
        EXPECT_FLOAT_EQ(binShare(histograms[0], 10), 0.5f);
        EXPECT_FLOAT_EQ(binShare(histograms[0], 200), 0.5f);
        EXPECT_FLOAT_EQ(binShare(histograms[1], 100), 0.5f);
        EXPECT_FLOAT_EQ(binShare(histograms[2], 30), 0.5f);
        // The X byte of the first pixel is 0; were it read as blue, this bin would hold 0.5.
        EXPECT_FLOAT_EQ(binShare(histograms[2], 0), 0.0f);  // X is never counted
    }

    struct Bad {
        const char *name;
        QByteArray data;
        QSizeF size;
    };
    // Two pixels need 8 bytes, so 7 are too few, and 2 by 2 pixels need 16. A height of 0.5 is cut
    // to 0 and counts as an empty size.
    const Bad bad[] = {
        {"no data", QByteArray(), QSizeF(2, 1)},
        {"data short of the size", data.left(7), QSizeF(2, 1)},
        {"data of one row for two", data, QSizeF(2, 2)},
        {"zero width", data, QSizeF(0, 1)},
        {"below one pixel", data, QSizeF(2, 0.5)},
        {"negative", data, QSizeF(-2, 1)},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_TRUE(KTResourceManager::newARGBImageWithData(b.data, b.size).isNull());
        EXPECT_TRUE(KTResourceManager::newRGBHistogramsFromARGBImageData(b.data, b.size).isEmpty());
    }
}

TEST(KTResourceManagerConversions, ImagesOfOtherFormatsAreConvertedFirst) {
    QImage rgb32(3, 2, QImage::Format_RGB32);
    rgb32.fill(Qt::blue);
    QImage argb32(3, 2, QImage::Format_ARGB32);
    argb32.fill(QColor(10, 20, 30, 40));
    // Already in the 4-byte form: handed back as they are, not copied.
    EXPECT_EQ(KTResourceManager::newARGBImageFromImage(rgb32).cacheKey(), rgb32.cacheKey());
    // Equal cache keys mean that both images share one pixel buffer. An alpha of 40 does not force
    // a conversion.
    EXPECT_EQ(KTResourceManager::newARGBImageFromImage(argb32).cacheKey(), argb32.cacheKey());

    QImage gray(3, 2, QImage::Format_Grayscale8);
    gray.fill(77);
    QImage rgb888(3, 2, QImage::Format_RGB888);
    rgb888.fill(QColor(77, 77, 77));
    for (const QImage &image : {gray, rgb888}) {
        SCOPED_TRACE(int(image.format()));
        const QImage converted = KTResourceManager::newARGBImageFromImage(image);
        EXPECT_EQ(converted.format(), QImage::Format_RGB32);
        // QImage pads rows to a multiple of 4 bytes, so three pixels take 4 bytes in gray and 12
        // in RGB888. The last pixel of the second row comes out right only if the conversion
        // follows that row length.
        EXPECT_EQ(converted.pixel(2, 1), qRgb(77, 77, 77));
        // The histograms of an ARGB image read its own bytes, so another format gives none.
        EXPECT_TRUE(KTResourceManager::newRGBHistogramsFromARGBImage(image).isEmpty());
        // This one converts first, so it takes the formats refused above. With a single gray value
        // throughout, the full share 1.0 lies in bin 77 of each channel.
        const QList<QByteArray> histograms = KTResourceManager::newRGBHistogramsFromImage(image);
        ASSERT_EQ(histograms.size(), 3);
        for (const QByteArray &histogram : histograms)
            EXPECT_FLOAT_EQ(binShare(histogram, 77), 1.0f);
    }

    // A null image and an image without width both give an empty result instead of failing.
    EXPECT_TRUE(KTResourceManager::newARGBImageFromImage(QImage()).isNull());
    EXPECT_TRUE(
        KTResourceManager::newARGBImageFromImage(QImage(0, 4, QImage::Format_RGB32)).isNull());
    EXPECT_TRUE(KTResourceManager::newRGBHistogramsFromImage(QImage()).isEmpty());
    EXPECT_TRUE(KTResourceManager::newImageDataFromImage(QImage()).isEmpty());
}

TEST(KTResourceManagerConversions, FilesAndEncodedDataAreDecoded) {
    QTemporaryDir dir;
    QImage picture(5, 3, QImage::Format_RGB32);
    picture.fill(QColor(0, 128, 255));
    const QString path = dir.filePath(QStringLiteral("p.png"));
    // PNG is lossless, so the exact color can be expected after decoding.
    ASSERT_TRUE(picture.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray encoded = file.readAll();

    const QImage fromURL = KTResourceManager::newImageFromURL(QUrl::fromLocalFile(path));
    const QImage fromData = KTResourceManager::newImageFromData(encoded);
    ASSERT_EQ(fromURL.size(), QSize(5, 3));
    ASSERT_EQ(fromData.size(), QSize(5, 3));
    EXPECT_EQ(fromURL.pixel(4, 2), qRgb(0, 128, 255));

    // The raw bytes as the decoded image stores them.
    const QByteArray bytes = KTResourceManager::newImageDataFromURL(QUrl::fromLocalFile(path));
    // The size counts whole rows as QImage stores them, padding included, so a reader of these
    // bytes needs the row length and format of the image as well.
    EXPECT_EQ(bytes.size(), fromURL.sizeInBytes());
    EXPECT_EQ(bytes, KTResourceManager::newImageDataFromImage(fromURL));

    const QUrl missing = QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.png")));
    EXPECT_TRUE(KTResourceManager::newImageFromURL(QUrl()).isNull());
    EXPECT_TRUE(KTResourceManager::newImageFromURL(missing).isNull());
    EXPECT_TRUE(KTResourceManager::newImageDataFromURL(missing).isEmpty());
    EXPECT_TRUE(KTResourceManager::newImageFromData(QByteArray()).isNull());
    // The first 20 bytes end inside the PNG header, after the width and before the height, so the
    // format can be recognised but the image cannot be decoded.
    EXPECT_TRUE(KTResourceManager::newImageFromData(encoded.left(20)).isNull());
    EXPECT_TRUE(KTResourceManager::newImageFromData(QByteArray("not an image")).isNull());
}
