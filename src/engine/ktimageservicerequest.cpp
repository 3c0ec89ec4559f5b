/*
 * Builds the message for one thumbnail request and guards access to whoever awaits its answer.
 * Each message() call works from the current fields and makes the bookmarks anew. setReceiver()
 * stores two views of one object, and receiver() trusts the typed one only while the QObject one
 * lives.
 */
#include "engine/ktimageservicerequest.h"

#include "engine/ktresourcereceiver.h"
#include "platform/ktbookmark.h"
#include "platform/ktlogging.h"

namespace {

// The textual form of a size the service reads back: "{640, 480}".
QString sizeText(const QSizeF &size) {
    // Very large or small sides come out with an exponent, 1e15 as "1e+15", which the service's
    // pattern accepts.
    return QStringLiteral("{%1, %2}")
        .arg(QString::number(size.width(), 'g', 15), QString::number(size.height(), 'g', 15));
}

}  // namespace

KTResourceReceiver *KTImageServiceRequest::receiver() const {
    // The QPointer clears itself on destruction, while m_receiver would dangle.
    return m_receiverObject ? m_receiver : nullptr;
}

void KTImageServiceRequest::setReceiver(KTResourceReceiver *receiver) {
    // The receiver is watched through its QObject side, which tells when it is destroyed.
    QObject *object = dynamic_cast<QObject *>(receiver);
    Q_ASSERT(!receiver || object);
    m_receiver = object ? receiver : nullptr;
    m_receiverObject = object;
}

QVariantMap KTImageServiceRequest::message() const {
    QVariantMap message;
    if (!m_readOptions.isEmpty()) message.insert(kKTImageServiceReadOptionsKey, m_readOptions);
    if (m_imageSize.width() > 0 && m_imageSize.height() > 0)
        message.insert(kKTImageServiceImageSizeKey, sizeText(m_imageSize));
    QVariantList locations;
    for (const KTThumbnailLocation &location : m_readLocations) {
        KTError error;
        const QByteArray bookmark =
            location.securityScopedURL.isLocalFile()
                ? ktplatform::createBookmarkData(location.securityScopedURL.toLocalFile(), &error)
                : QByteArray();
        if (bookmark.isEmpty()) {
            qCInfo(lcEngine) << "Thumbnail location left out, no bookmark for"
                             << location.securityScopedURL << error;
            continue;
        }
        // A list of maps keeps the locations' order; one shared map would sort them by path.
        locations.append(QVariantMap{{location.path, bookmark}});
    }
    if (!locations.isEmpty()) message.insert(kKTImageServiceReadLocationsKey, locations);
    return message;
}
