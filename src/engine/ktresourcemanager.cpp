/*
 * Runs thumbnail requests through the image service one by one and offers static helpers for file
 * types, image conversion and histograms. A request enters the queue, moves to the active
 * collection when that is empty, and leaves it in receiveReply(), which serves both the service's
 * answer and the reply timeout and then sends the next one. While one request is out, the head of
 * the queue is announced to the service so that it can start early. The queue, the active entry,
 * the send number and the prepared message are members without a lock, so the request methods must
 * stay on one thread.
 */
#include "engine/ktresourcemanager.h"

#include <algorithm>
#include <cmath>

#include "engine/ktimageservice.h"
#include "engine/ktimageservicerequest.h"
#include "engine/ktresourcereceiver.h"
#include "foundation/ktuttype.h"
#include "imaging/ktimageconvert.h"
#include "imaging/ktimagehistogram.h"
#include "imaging/ktimageloading.h"
#include "platform/ktdispatch.h"
#include "platform/ktlogging.h"

namespace {

// Left to us: how long a request may stay out before the queue moves on without it.
constexpr int kReplyTimeoutMilliseconds = 30'000;

}  // namespace

KTResourceManager::KTResourceManager(std::unique_ptr<KTImageServiceProtocol> service,
                                     QObject *parent)
    : QObject(parent),
      m_service(service ? std::move(service) : std::make_unique<KTImageService>()) {
    m_replyTimer.setSingleShot(true);
    m_replyTimer.setInterval(kReplyTimeoutMilliseconds);
    // A timeout takes the same path as an answer. At most one request is out, so the first key is
    // that request and m_sendNumber is its number, which lets the null image pass the check in
    // receiveReply().
    connect(&m_replyTimer, &QTimer::timeout, this, [this] {
        const std::optional<QUuid> uuid = m_activeImageServiceRequests.firstKey();
        if (!uuid) return;
        qCWarning(lcEngine) << "The image service did not answer request" << *uuid << "in"
                            << m_replyTimer.interval() << "ms; it ends without a thumbnail";
        receiveReply(*uuid, m_sendNumber, QImage());
    });
}

KTResourceManager::~KTResourceManager() = default;

KTResourceManager &KTResourceManager::defaultManager() {
    static KTResourceManager s_manager;
    return s_manager;
}

QList<KTUTType *> KTResourceManager::supportedFileTypes() {
    static const QList<KTUTType *> s_types = [] {
        QList<KTUTType *> types;
        auto add = [&types](const QSet<QString> &identifiers) {
            for (const QString &identifier : identifiers) {
                KTUTType *type = KTUTType::typeWithIdentifier(identifier);
                // An identifier without a registered type is skipped, and a type found in both the
                // image and the movie set is listed once.
                if (type && !types.contains(type)) types.append(type);
            }
        };
        add(ktimaging::supportedImageTypeIdentifiers());
        add(ktimaging::supportedMovieTypeIdentifiers());
        // A QSet iterates in no fixed order, so this sort is what orders the list. Types with
        // equal descriptions stay as they were added, image types before movie types.
        std::stable_sort(types.begin(), types.end(), [](KTUTType *a, KTUTType *b) {
            return a->typeDescription() < b->typeDescription();
        });
        return types;
    }();
    return s_types;
}

QSet<QString> KTResourceManager::supportedTypeIdentifiers() {
    QSet<QString> identifiers;
    for (const KTUTType *type : supportedFileTypes()) identifiers.insert(type->typeIdentifier());
    return identifiers;
}

QList<KTUTType *> KTResourceManager::availableFileTypes() {
    QList<KTUTType *> types;
    for (KTUTType *type : supportedFileTypes())
        if (type->isAvailable()) types.append(type);
    return types;
}

QSet<QString> KTResourceManager::availableTypeIdentifiers() {
    QSet<QString> identifiers;
    for (const KTUTType *type : availableFileTypes()) identifiers.insert(type->typeIdentifier());
    return identifiers;
}

KTMediaType KTResourceManager::mediaTypeForTypeIdentifier(const QString &typeIdentifier) {
    return ktimaging::mediaTypeOfTypeIdentifier(typeIdentifier);
}

KTMediaType KTResourceManager::mediaTypeForUTType(const KTUTType &type) {
    return mediaTypeForTypeIdentifier(type.typeIdentifier());
}

KTMediaType KTResourceManager::mediaTypeAtURL(const QUrl &url) {
    // Only local files are looked up; another kind of URL yields an empty identifier and ends as
    // NotDetermined, like a file without a type.
    const QString identifier =
        url.isLocalFile() ? KTUTType::identifierForPath(url.toLocalFile()) : QString();
    if (identifier.isEmpty()) {
        qCWarning(lcEngine) << "No type identifier for" << url;
        return KTMediaType::NotDetermined;
    }
    return mediaTypeForTypeIdentifier(identifier);
}

QUuid KTResourceManager::requestThumbnailForBrowserItem(const KTBrowserItemInterface &item,
                                                        quint32 maxPixelSize,
                                                        KTResourceReceiver *receiver) {
    return requestThumbnailFromLocations(item.browserItemThumbnailLocations(),
                                         item.browserItemImageSize(), maxPixelSize, receiver);
}

QUuid KTResourceManager::requestThumbnailFromLocations(const QList<KTThumbnailLocation> &locations,
                                                       const QSizeF &imageSize,
                                                       quint32 maxPixelSize,
                                                       KTResourceReceiver *receiver) {
    Q_ASSERT(ktplatform::isMainThread());
    if (!receiver || locations.isEmpty()) return {};
    auto request = std::make_shared<KTImageServiceRequest>();
    request->setActionName(kKTImageServiceGetThumbnailAction);
    request->setActionUUID(QUuid::createUuid());
    request->setImageSize(imageSize);
    request->setReadOptions({{kKTImageServiceCreateThumbnailWithTransformKey, true},
                             {kKTImageServiceThumbnailMaxPixelSizeKey, uint(maxPixelSize)}});
    request->setReceiver(receiver);
    if (!request->receiver()) return {};  // not a QObject: it could not be watched
    request->setReadLocations(locations);
    addQueuedImageServiceRequest(request);
    return request->actionUUID();
}

void KTResourceManager::cancelRequestForUUID(const QUuid &uuid) {
    Q_ASSERT(ktplatform::isMainThread());
    // The active request stays in its collection without a receiver, and its slot becomes free
    // when the answer or the timeout arrives. Removing it here would let a second request go out
    // beside the first.
    if (const auto active = m_activeImageServiceRequests.objectForKey(uuid)) {
        (*active)->setReceiver(nullptr);
        return;
    }
    m_queuedImageServiceRequests.removeObjectForKey(uuid);
    // With the UUID null again, the next added request gets the current head of the queue
    // prepared; a stale UUID would keep addQueuedImageServiceRequest() from doing so.
    if (uuid == m_preparedUUID) {
        m_preparedUUID = QUuid();
        m_preparedMessage.clear();
    }
}

void KTResourceManager::addQueuedImageServiceRequest(const RequestPointer &request) {
    m_queuedImageServiceRequests.addObject(request, request->actionUUID());
    // With nothing out, this sends the head of the queue at once. With A out and B prepared,
    // adding C only queues it, because B is still next.
    sendNextImageServiceRequest();
    if (m_preparedUUID.isNull()) prepareNextImageServiceRequest();
}

void KTResourceManager::sendNextImageServiceRequest() {
    while (m_activeImageServiceRequests.isEmpty() && !m_queuedImageServiceRequests.isEmpty()) {
        const RequestPointer request = *m_queuedImageServiceRequests.firstObject();
        // The request becomes active before the service is called, because receiveReply() looks it
        // up here even when the answer comes inside that call.
        m_activeImageServiceRequests.addObject(request, request->actionUUID());
        m_queuedImageServiceRequests.removeObjectForKey(request->actionUUID());
        sendImageServiceRequest(request);
    }
}

void KTResourceManager::sendImageServiceRequest(const RequestPointer &request) {
    // Only "get_thumbnail" exists.
    const quint64 sendNumber = ++m_sendNumber;
    const QUuid uuid = request->actionUUID();
    // Started before the service is called: an answer given inside the call stops the timer,
    // whereas a later start would leave it running with no request to wait for.
    m_replyTimer.start();
    // The answer may come after the manager is destroyed; the pointer is null by then and the
    // answer is dropped.
    QPointer<KTResourceManager> self(this);
    // An announced request is sent with the very message the service was told to prepare. One that
    // went out directly, without having been prepared, builds its message now.
    const QVariantMap message =
        uuid == m_preparedUUID ? std::exchange(m_preparedMessage, {}) : request->message();
    m_preparedUUID = QUuid();
    m_service->readThumbnailWithOptions(message, [self, uuid, sendNumber](const QImage &thumbnail) {
        if (self) self->receiveReply(uuid, sendNumber, thumbnail);
    });
    prepareNextImageServiceRequest();
}

void KTResourceManager::prepareNextImageServiceRequest() {
    // Only while one is out: otherwise the next one is sent at once anyway.
    if (m_activeImageServiceRequests.isEmpty() || m_queuedImageServiceRequests.isEmpty()) return;
    const RequestPointer next = *m_queuedImageServiceRequests.firstObject();
    m_preparedUUID = next->actionUUID();
    m_preparedMessage = next->message();
    m_service->prepareThumbnailWithOptions(m_preparedMessage);
}

void KTResourceManager::receiveReply(const QUuid &uuid, quint64 sendNumber,
                                     const QImage &thumbnail) {
    // This copy keeps the request alive, so its receiver can still be read after the removal
    // below. If send 4 timed out and send 5 is out, a late answer to 4 finds no active entry under
    // its UUID and leaves the timer of 5 running.
    const std::optional<RequestPointer> active = m_activeImageServiceRequests.objectForKey(uuid);
    if (!active || sendNumber != m_sendNumber) return;  // abandoned at its timeout
    m_replyTimer.stop();
    m_activeImageServiceRequests.removeObjectForKey(uuid);
    // Out of the active collection first: the receiver may make or cancel requests.
    if (KTResourceReceiver *receiver = (*active)->receiver())
        receiver->receiveThumbnail(thumbnail, uuid);
    // A request made by the receiver in its callback may already have sent the head of the queue;
    // this call then finds the active collection filled and does nothing.
    sendNextImageServiceRequest();
}

QImage KTResourceManager::newImageFromURL(const QUrl &url) {
    if (url.isEmpty()) return {};
    return ktimaging::createImageFromURL(url);
}

QImage KTResourceManager::newImageFromData(const QByteArray &data) {
    if (data.isEmpty()) return {};
    return ktimaging::createImageFromData(data);
}

QByteArray KTResourceManager::newImageDataFromImage(const QImage &image) {
    return ktimaging::copyImagePixelData(image);
}

QByteArray KTResourceManager::newImageDataFromURL(const QUrl &url) {
    return ktimaging::copyImagePixelData(newImageFromURL(url));
}

QImage KTResourceManager::newARGBImageWithData(const QByteArray &data, const QSizeF &size) {
    return ktimaging::createImageFromXRGBBitmap(data, size.width(), size.height());
}

QImage KTResourceManager::newARGBImageFromImage(const QImage &image) {
    if (image.width() <= 0 || image.height() <= 0) return {};
    return ktimaging::createXRGBImage(image);
}

QList<QByteArray> KTResourceManager::newRGBHistogramsFromARGBImageData(const QByteArray &data,
                                                                       const QSizeF &size) {
    // The histogram reads width × height pixels whatever the data holds, so the length is
    // checked here; a size that is not a whole pixel is refused by the histogram itself.
    if (!(size.width() >= 1) || !(size.height() >= 1)) return {};
    // Computed in double, so that a huge size cannot overflow an integer product. A size of 2.5 ×
    // 3 needs 2 * 3 * 4 = 24 bytes, four for each pixel; with 23 the result is empty.
    if (double(data.size()) < std::trunc(size.width()) * std::trunc(size.height()) * 4) return {};
    QList<QByteArray> histograms;
    if (!ktimaging::createChannelHistograms(data.constData(), false, 0, &histograms, size.width(),
                                            size.height()))
        return {};
    return histograms;
}

QList<QByteArray> KTResourceManager::newRGBHistogramsFromARGBImage(const QImage &image) {
    const QByteArray bitmap = ktimaging::createXRGBBitmapFromImage(image);
    if (bitmap.isEmpty()) return {};
    return newRGBHistogramsFromARGBImageData(bitmap, QSizeF(image.width(), image.height()));
}

QList<QByteArray> KTResourceManager::newRGBHistogramsFromImage(const QImage &image) {
    return newRGBHistogramsFromARGBImage(newARGBImageFromImage(image));
}
