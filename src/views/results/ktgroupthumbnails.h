#pragma once

#include <memory>

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include "engine/ktrequestgroup.h"
#include "engine/ktresourcereceiver.h"

class KTResourceManager;

// The small pictures of the groups table: each group shows the thumbnail of its first item. They
// live in the shared image cache under keys of their own ("group:" and the file id), apart from
// the browsers' thumbnails of the same items (keyed by the bare file id), because a group's
// picture is scaled to 64 points and would otherwise stand in for a browser's large one.
//
// A group's picture comes from the cache, else from the item's thumbnail cache file (read once,
// then kept in the cache), else from the resource manager, at most one request per group. A
// request that cannot be made, and an answer without an image, give the placeholder of the
// item's media type, cached like a thumbnail.
//
// Ownership: the groups table view owns one; the resource manager is not owned and outlives it.
// Threads: GUI thread only.
class KTGroupThumbnails : public QObject, public KTResourceReceiver {
    Q_OBJECT

public:
    // Side of the square a group's picture fits in, in points.
    static constexpr int kSidePoints = 64;

    explicit KTGroupThumbnails(KTResourceManager &manager, QObject *parent = nullptr);
    ~KTGroupThumbnails() override;
    KTGroupThumbnails(const KTGroupThumbnails &) = delete;
    KTGroupThumbnails &operator=(const KTGroupThumbnails &) = delete;

    // The image-cache key of the group's picture; empty for a null or empty group.
    static QString cacheKeyForGroup(const KTRequestGroup *group);
    // Whether a picture is at hand: cached, or in the first item's thumbnail cache file.
    static bool hasImageForGroup(const KTRequestGroup *group);
    // The cached picture; else the one read from the cache file, fitted into kSidePoints square
    // and cached from then on; null when neither exists.
    static QImage imageForGroup(const KTRequestGroup *group);
    // Caches `image` as the group's picture; nothing for a null image or a null or empty group.
    static void setImageForGroup(const QImage &image, const KTRequestGroup *group);

    // The pixel size requests ask for; kSidePoints unless set (the view sets it for its screen).
    quint32 maxPixelSize() const { return m_maxPixelSize; }
    void setMaxPixelSize(quint32 pixels) { m_maxPixelSize = pixels; }

    // Asks for the group's picture when it has a first item, no picture and no request out.
    void requestImageForGroup(const std::shared_ptr<KTRequestGroup> &group);
    // Cancels the requests of every group not in `shown`.
    void cancelRequestsExcept(const QSet<const KTRequestGroup *> &shown);
    void cancelAllRequests();
    bool isRequestPending(const KTRequestGroup *group) const;

    void receiveThumbnail(const QImage &thumbnail, const QUuid &uuid) override;

    qsizetype pendingRequestCount() const { return m_requests.size(); }
    // Test and benchmark hooks: requests made and cancelled since construction.
    qint64 requestsMadeForTesting() const { return m_requestsMade; }
    qint64 requestsCancelledForTesting() const { return m_requestsCancelled; }

Q_SIGNALS:
    // The group's picture arrived (or became its placeholder).
    void imageChanged(const KTRequestGroup *group);

private:
    KTResourceManager &m_manager;
    quint32 m_maxPixelSize = kSidePoints;
    // Request out → its group; a request leaves when answered or cancelled.
    QHash<QUuid, std::shared_ptr<KTRequestGroup>> m_requests;
    qint64 m_requestsMade = 0;
    qint64 m_requestsCancelled = 0;
};
