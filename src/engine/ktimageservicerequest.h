#pragma once

#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include "items/ktbrowseriteminterface.h"

class KTResourceReceiver;

// The keys of the message a request sends to the image service, and of its read options.
inline const QString kKTImageServiceReadOptionsKey = QStringLiteral("readOptions");
inline const QString kKTImageServiceImageSizeKey = QStringLiteral("imageSize");
inline const QString kKTImageServiceReadLocationsKey = QStringLiteral("readLocations");
// Read options, named as the fields of KTImageDecodingOptions: a bool and an unsigned integer.
inline const QString kKTImageServiceCreateThumbnailWithTransformKey =
    QStringLiteral("createThumbnailWithTransform");
inline const QString kKTImageServiceThumbnailMaxPixelSizeKey =
    QStringLiteral("thumbnailMaxPixelSize");
// The only action there is.
inline const QString kKTImageServiceGetThumbnailAction = QStringLiteral("get_thumbnail");

// One thumbnail request of KTResourceManager: what to read, for whom, and the message that goes
// to the image service.
//
// Threads: GUI thread only (the manager makes, sends and ends requests there).
class KTImageServiceRequest {
public:
    QUuid actionUUID() const { return m_actionUUID; }
    void setActionUUID(const QUuid &uuid) { m_actionUUID = uuid; }
    QString actionName() const { return m_actionName; }
    void setActionName(const QString &name) { m_actionName = name; }
    QList<KTThumbnailLocation> readLocations() const { return m_readLocations; }
    void setReadLocations(const QList<KTThumbnailLocation> &locations) {
        m_readLocations = locations;
    }
    QVariantMap readOptions() const { return m_readOptions; }
    void setReadOptions(const QVariantMap &options) { m_readOptions = options; }
    QSizeF imageSize() const { return m_imageSize; }
    void setImageSize(const QSizeF &size) { m_imageSize = size; }

    // Who gets the answer: null once it was cleared (a cancel) or destroyed.
    // REQUIRES for setReceiver: `receiver` is null or also a QObject.
    KTResourceReceiver *receiver() const;
    void setReceiver(KTResourceReceiver *receiver);

    // The wire message:
    //  - "readOptions": the read options, when there are any;
    //  - "imageSize": "{width, height}" (as in "{640, 480}"), only when both sides are above 0;
    //  - "readLocations": a list of one-entry maps from each location's path to the bookmark
    //    (QByteArray, platform/ktbookmark.h) of its security-scoped URL, in order; a location
    //    whose bookmark cannot be made is left out, and the key is absent when none could be.
    QVariantMap message() const;

private:
    QUuid m_actionUUID;
    QString m_actionName;
    QList<KTThumbnailLocation> m_readLocations;
    QVariantMap m_readOptions;
    QSizeF m_imageSize;
    KTResourceReceiver *m_receiver = nullptr;  // valid while m_receiverObject is
    QPointer<QObject> m_receiverObject;
};
