#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUuid>

#include "browser/ktindexrangeset.h"
#include "engine/ktresourcereceiver.h"
#include "items/ktcachelistener.h"

class KTBrowserItem;
class KTResourceManager;

// The browser's side of its thumbnails: asks the resource manager for the thumbnails of the
// items in view, cancels what scrolled away, puts each answer into the shared image cache under
// the item's browserItemUUID, and tells the image cache which of its images are on screen.
// The browser keeps no thumbnail itself; drawing looks each one up in the cache.
//
// An item whose thumbnail cannot be made (no source, or an empty answer) gets the placeholder
// cached in its place, so it is not asked for again until the cache lets it go.
//
// Threads: GUI thread only, except imageKeysInUse(), which the image cache's trimming thread
// calls and which reads only a copy guarded by a lock.
class KTBrowserThumbnails : public QObject, public KTResourceReceiver, public KTCacheListener {
    Q_OBJECT

public:
    // `manager` answers the requests and is not owned; null means the application's default
    // manager, looked up at the first request.
    explicit KTBrowserThumbnails(KTResourceManager *manager = nullptr, QObject *parent = nullptr);
    ~KTBrowserThumbnails() override;

    // Called with an item's flat index when its thumbnail arrived, so its cell can be redrawn.
    void setThumbnailReceivedHandler(std::function<void(qint64 browserIndex)> handler) {
        m_thumbnailReceivedHandler = std::move(handler);
    }

    // The image cached for the item: its thumbnail or placeholder; null for a null item or
    // when none is cached.
    static QImage imageForItem(const KTBrowserItem *item);
    // Caches `image` for the item; nothing when either is null or the item has no identity.
    static void setImageForItem(const QImage &image, const KTBrowserItem *item);
    // What an item without a thumbnail shows.
    static QImage placeholderImageForItem(const KTBrowserItem &item);

    // `image` scaled down smoothly to `size` points at `ratio` pixels a point, from a cache of
    // the last scaled pictures (by image and size, at most 64 MB), so that a cell draws its
    // thumbnail pixel for pixel instead of scaling it down at every paint. An image no larger
    // than that comes back as it is.
    QImage scaledImage(const QImage &image, const QSizeF &size, qreal ratio);

    // Brings the requests in line with the items now in view: a pending request whose item is
    // still visible stays, the others are cancelled; each visible item without an icon and
    // without a cached image is asked for at `maxPixelSize`. `items` is the browser's flat list.
    void validateVisibleItems(const KTIndexRangeSet &visibleIndexes,
                              const std::vector<std::shared_ptr<KTBrowserItem>> &items,
                              quint32 maxPixelSize);
    void cancelAllRequests();
    qint64 pendingRequestCount() const { return m_requests.size(); }

    void receiveThumbnail(const QImage &thumbnail, const QUuid &uuid) override;
    // The identities of the items of the last validation.
    QSet<QString> imageKeysInUse() const override;

private:
    KTResourceManager &resourceManager();

    KTResourceManager *m_resourceManager;
    std::function<void(qint64)> m_thumbnailReceivedHandler;
    QHash<QUuid, std::shared_ptr<KTBrowserItem>> m_requests;
    QCache<QPair<qint64, QSize>, QImage> m_scaledImages;

    mutable std::mutex m_keysMutex;
    QSet<QString> m_keysInUse;  // Guarded by m_keysMutex.
};
