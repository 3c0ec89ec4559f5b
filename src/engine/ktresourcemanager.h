#pragma once

#include <memory>

#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QUuid>

#include "engine/ktimageserviceprotocol.h"
#include "foundation/ktcollection.h"
#include "imaging/ktmedia.h"
#include "items/ktbrowseriteminterface.h"

class KTImageServiceRequest;
class KTResourceReceiver;
class KTUTType;

// The one place that says which file types the system reads, what media type a type or a file
// is, and through which views get thumbnails. Thumbnail requests are queued and sent to the
// image service one at a time, in the order they were made; each answer goes to the receiver
// that asked, on the GUI thread. A request whose answer does not come within the reply timeout
// ends as a null answer, and the next one is sent.
//
// Receivers are not owned and held weakly: one destroyed with a request out gets nothing.
// After cancelRequestForUUID() returns, no answer for that UUID reaches any receiver.
//
// Threads: the type queries from any thread; everything else on the GUI thread only.
class KTResourceManager : public QObject {
    Q_OBJECT

public:
    // `service` answers the requests; null means the in-process KTImageService.
    explicit KTResourceManager(std::unique_ptr<KTImageServiceProtocol> service = nullptr,
                               QObject *parent = nullptr);
    ~KTResourceManager() override;

    // The manager of the application, made on first use and kept for the life of the process.
    static KTResourceManager &defaultManager();

    // Every readable image type and every movie type that the type registry knows, sorted by
    // description; built on the first call and fixed from then on.
    static QList<KTUTType *> supportedFileTypes();
    static QSet<QString> supportedTypeIdentifiers();
    // The supported types the user left enabled (isAvailable), as they are at the call.
    static QList<KTUTType *> availableFileTypes();
    static QSet<QString> availableTypeIdentifiers();

    // Image for a readable image type (also when it is a movie type too), Movie for a movie
    // type, else NotDetermined.
    static KTMediaType mediaTypeForTypeIdentifier(const QString &typeIdentifier);
    static KTMediaType mediaTypeForUTType(const KTUTType &type);
    // The media type of the file's type; NotDetermined, with a log line, when the file has
    // none.
    static KTMediaType mediaTypeAtURL(const QUrl &url);

    // Image conversions. Every result belongs to the caller; a null argument gives a null
    // result. An ARGB image is a Format_RGB32 or Format_ARGB32 image, and ARGB data its pixels
    // as the bytes X, R, G, B, rows packed (see imaging/ktimageconvert.h).
    //
    // The first image of the file, decoded upright; null when it cannot be read.
    static QImage newImageFromURL(const QUrl &url);
    static QImage newImageFromData(const QByteArray &data);
    // A copy of the image's bytes as it stores them; of the decoded file's first image.
    static QByteArray newImageDataFromImage(const QImage &image);
    static QByteArray newImageDataFromURL(const QUrl &url);
    // A Format_RGB32 image of trunc(width) × trunc(height) pixels from ARGB data; null when the
    // size is below one pixel or the data is too short for it.
    static QImage newARGBImageWithData(const QByteArray &data, const QSizeF &size);
    // The image itself when it is an ARGB image already, else converted to Format_RGB32; null
    // for an empty image.
    static QImage newARGBImageFromImage(const QImage &image);
    // The red, green and blue histograms of the pixels, each 256 floats that add up to 1 (see
    // imaging/ktimagehistogram.h). Empty when the size is below one pixel, the data is too
    // short for it, or the image is not an ARGB image (newRGBHistogramsFromImage converts it
    // first).
    static QList<QByteArray> newRGBHistogramsFromARGBImageData(const QByteArray &data,
                                                               const QSizeF &size);
    static QList<QByteArray> newRGBHistogramsFromARGBImage(const QImage &image);
    static QList<QByteArray> newRGBHistogramsFromImage(const QImage &image);

    // Queues a thumbnail request for the item's thumbnail locations and image size, and returns
    // the UUID its answer will carry. A null UUID, and nothing queued, when `receiver` is null
    // or the item has no locations. REQUIRES: `receiver` is null or also a QObject.
    QUuid requestThumbnailForBrowserItem(const KTBrowserItemInterface &item, quint32 maxPixelSize,
                                         KTResourceReceiver *receiver);
    QUuid requestThumbnailFromLocations(const QList<KTThumbnailLocation> &locations,
                                        const QSizeF &imageSize, quint32 maxPixelSize,
                                        KTResourceReceiver *receiver);
    // A queued request is dropped and never sent. The request out keeps the service's turn
    // until its answer comes, which then goes nowhere. Unknown UUIDs are ignored.
    void cancelRequestForUUID(const QUuid &uuid);

    // How long a sent request may wait for its answer: 30 seconds unless changed.
    int replyTimeoutMilliseconds() const { return m_replyTimer.interval(); }

    // Test hooks.
    void setReplyTimeoutForTesting(int milliseconds) { m_replyTimer.setInterval(milliseconds); }
    int queuedRequestCountForTesting() const { return int(m_queuedImageServiceRequests.count()); }
    bool hasActiveRequestForTesting() const { return !m_activeImageServiceRequests.isEmpty(); }

private:
    using RequestPointer = std::shared_ptr<KTImageServiceRequest>;

    void addQueuedImageServiceRequest(const RequestPointer &request);
    void sendNextImageServiceRequest();
    void sendImageServiceRequest(const RequestPointer &request);
    // Tells the service which request comes next, so that it can start on it.
    void prepareNextImageServiceRequest();
    // Hands the answer of the active request `uuid` over and sends the next one; an answer that
    // is no longer awaited (it came after the timeout) is dropped.
    void receiveReply(const QUuid &uuid, quint64 sendNumber, const QImage &thumbnail);

    const std::unique_ptr<KTImageServiceProtocol> m_service;
    KTMutableCollection<QUuid, RequestPointer> m_queuedImageServiceRequests;
    // At most one entry: the request sent whose answer is awaited.
    KTMutableCollection<QUuid, RequestPointer> m_activeImageServiceRequests;
    // Counts the sends, so that a late answer to an abandoned send is known as such.
    quint64 m_sendNumber = 0;
    // The queued request the service was told to prepare, and the message it was given.
    QUuid m_preparedUUID;
    QVariantMap m_preparedMessage;
    QTimer m_replyTimer;
};
