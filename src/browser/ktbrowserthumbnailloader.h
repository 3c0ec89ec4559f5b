#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include "engine/ktresourcereceiver.h"
#include "items/ktcachelistener.h"
#include "platform/ktworkerpool.h"

class KTBrowserItem;
class KTResourceManager;

// Fetches the thumbnails of the items a browser shows. Thumbnails live in the shared image
// cache (engine/ktimagecache.h) under each item's browserItemUUID, so a thumbnail fetched for
// one browser serves every browser that shows the item; the loader asks the resource manager
// only for visible items that have neither an icon nor a cached thumbnail, at most one request
// per item, and cancels a request as soon as its item is no longer visible. A request answered
// with no image, and an item with no thumbnail source, get the placeholder of their media type
// (browser/ktthumbnailplaceholder.h), cached like a thumbnail.
//
// It also keeps the pictures as the cells draw them, scaled to the cell's picture box, for four
// times as many items as are visible: the page in view, the pages above and below it, which it
// scales ahead on worker threads while the user looks at the page (prefetchScaledPixmaps()), and
// the rows just scrolled past. So a Page Down or Up finds its pictures ready, and scrolling back
// and forth does not scale the same thumbnail again on every paint.
//
// How the view uses it:
// - Owns one (a member or a child), made with the resource manager.
// - On every scroll step, resize and reload: setVisibleItems() with the wrappers in the visible
//   rectangle, in visual order (top row first, left to right). Requests go out on the next pass
//   of the event loop, however many calls came before it. Once the view is idle,
//   prefetchScaledPixmaps() with the cells of the pages next to the view. setMaxPixelSize() with
//   maxPixelSizeForDevicePixelRatio(devicePixelRatioF()) when the window's screen changes.
// - On reload and before the items go: cancelAllRequests().
// - To draw a cell: pixmapForItem() with the cell's picture box; a null pixmap means "nothing
//   yet" (the cell draws its empty photo). The cell takes a QImage: pixmap.toImage() is a
//   shallow copy on the raster paint engine.
// - thumbnailChanged(item): repaint the cell of item->browserIndex().
// - Preview transitions and drag images may use imageForItem().
//
// Lifetime: registers itself with the image cache when made and leaves it first thing when
// destroyed (waiting for a trim that is asking it), then cancels its requests; answers that come
// later are not delivered (the resource manager holds its receivers weakly).
//
// Threads: GUI thread only, except imageKeysInUse(), which the image cache's trimming thread
// calls; it reads an immutable snapshot of the visible items' keys that setVisibleItems()
// publishes, and never touches the rest of the state.
class KTBrowserThumbnailLoader : public QObject, public KTResourceReceiver, public KTCacheListener {
    Q_OBJECT

public:
    // Side of the square a requested thumbnail fits in, in points, whatever the browser's scale.
    static constexpr qreal kRequestSidePoints = 360;
    // kRequestSidePoints in pixels at `ratio` pixels per point, as a whole number (720 at 2).
    static quint32 maxPixelSizeForDevicePixelRatio(qreal ratio);

    // `manager` is not owned and outlives the loader.
    explicit KTBrowserThumbnailLoader(KTResourceManager &manager, QObject *parent = nullptr);
    ~KTBrowserThumbnailLoader() override;
    KTBrowserThumbnailLoader(const KTBrowserThumbnailLoader &) = delete;
    KTBrowserThumbnailLoader &operator=(const KTBrowserThumbnailLoader &) = delete;

    // The items shown now, in visual order; null entries are skipped. The keys in use change at
    // once; requests are made, and those of items no longer listed cancelled, on the next pass of
    // the event loop.
    const QList<std::shared_ptr<KTBrowserItem>> &visibleItems() const { return m_visibleItems; }
    void setVisibleItems(const QList<std::shared_ptr<KTBrowserItem>> &items);

    // The pixel size requests ask for; 360 unless set.
    quint32 maxPixelSize() const { return m_maxPixelSize; }
    void setMaxPixelSize(quint32 pixels) { m_maxPixelSize = pixels; }

    // Cancels every request out, forgets the visible items and drops the scaled pictures: for a
    // reload, whose new wrappers come with the next setVisibleItems().
    void cancelAllRequests();

    // The cached thumbnail (or placeholder) of the item; null for a null item or none cached.
    static QImage imageForItem(const KTBrowserItem *item);
    // Caches `image` for the item; nothing when either is null.
    static void setImageForItem(const QImage &image, const KTBrowserItem *item);

    // What the cell draws for the item: its icon when it has one, else its cached thumbnail,
    // scaled to fit `boxSize` points at `devicePixelRatio` (never enlarged), with that ratio
    // set. Null while there is no picture yet.
    QPixmap pixmapForItem(const KTBrowserItem &item, const QSizeF &boxSize, qreal devicePixelRatio);
    // Scales the pictures of these cells (item and picture box, as pixmapForItem() takes them)
    // that are not kept yet, side by side on worker threads, so that the pixmapForItem() calls of
    // the draw that follows find them all: a page of cells never seen before would otherwise
    // scale one picture after another on the GUI thread. Returns when all are kept.
    void prepareScaledPixmaps(const QList<std::pair<const KTBrowserItem *, QSizeF>> &cells,
                              qreal devicePixelRatio);
    // Starts scaling the pictures of these cells that are not kept, on worker threads, and
    // returns at once: the cells a scroll is likely to show next. Their pictures are kept when
    // all are scaled, on a later pass of the event loop, or as soon as prepareScaledPixmaps()
    // needs one of them (it then helps to finish them rather than scale them again). One batch
    // at a time: a call while one runs does nothing; a prepareScaledPixmaps() that needs none of
    // the batch stops it, and a reload drops it.
    void prefetchScaledPixmaps(const QList<std::pair<const KTBrowserItem *, QSizeF>> &cells,
                               qreal devicePixelRatio);

    // The browserItemUUIDs of the visible items. Any thread.
    QSet<QString> imageKeysInUse() const override;
    // The resource manager's answer. An answer to a request that is not out (cancelled, from
    // before a reload, or never made here) is ignored.
    void receiveThumbnail(const QImage &thumbnail, const QUuid &uuid) override;

    // Test hooks.
    qsizetype pendingRequestCountForTesting() const { return m_requests.size(); }
    bool isRequestPendingForTesting(const KTBrowserItem *item) const;
    qsizetype scaledPixmapCountForTesting() const { return m_scaledPixmaps.size(); }
    qsizetype scaledPixmapCapacityForTesting() const { return m_scaledPixmaps.maxCost(); }
    bool isPrefetchingForTesting() const { return m_prefetch != nullptr; }
    // Pictures scaled on the GUI thread's demand (prepareScaledPixmaps(), pixmapForItem()) and
    // ahead of it (prefetchScaledPixmaps()) since the loader was made.
    qint64 picturesScaledOnDemandForTesting() const { return m_picturesScaledOnDemand; }
    qint64 picturesScaledAheadForTesting() const { return m_picturesScaledAhead; }
    // Requests made and cancelled since the loader was made.
    qint64 requestsMadeForTesting() const { return m_requestsMade; }
    qint64 requestsCancelledForTesting() const { return m_requestsCancelled; }

Q_SIGNALS:
    // The item's picture arrived (or became its placeholder): its cell wants repainting.
    void thumbnailChanged(const std::shared_ptr<KTBrowserItem> &item);

private:
    struct ScaledPixmap {
        qint64 sourceKey = 0;
        QSize pixelSize;
        QPixmap pixmap;
    };
    // What one cell's picture needs: the source, the size it is drawn at, and its key.
    struct Scaling {
        QString key;
        QImage source;
        QSize pixelSize;
    };

    struct ScalingJob {
        Scaling scaling;
        QImage scaled;
    };
    // Pictures being scaled ahead on the worker threads. The GUI thread reads `jobs` only once
    // `workersRunning` is back to 0 (acquire), which each worker lowers (release) after its last
    // touch of the batch.
    struct PrefetchBatch {
        std::vector<ScalingJob> jobs;
        QSet<QString> keys;
        qreal devicePixelRatio = 1;
        std::atomic<size_t> next{0};
        std::atomic<int> workersRunning{0};
    };

    // The jobs for those of `cells` that need scaling, at most as many as are kept.
    std::vector<ScalingJob> jobsForCells(
        const QList<std::pair<const KTBrowserItem *, QSizeF>> &cells, qreal devicePixelRatio);
    // Scales the jobs from `next` on until none is left; any thread.
    static void runJobs(std::vector<ScalingJob> &jobs, std::atomic<size_t> &next);
    // The GUI thread helps to scale what is left of the batch, waits for its workers and keeps
    // its pictures.
    void finishPrefetch();
    // The batch's last worker is done (a queued call on the GUI thread): keeps its pictures
    // unless the batch was finished or dropped meanwhile.
    void prefetchDone(const std::shared_ptr<PrefetchBatch> &batch);
    // Lets the batch's workers stop after the picture each is scaling; its pictures are lost.
    void dropPrefetch();

    // Null source when the item has no picture or the box is empty.
    static Scaling scalingForItem(const KTBrowserItem &item, const QSizeF &boxSize,
                                  qreal devicePixelRatio);
    // The kept pixmap for `scaling`, or null when it is not kept or is out of date.
    QPixmap keptPixmap(const Scaling &scaling);
    QPixmap keepPixmap(const Scaling &scaling, QImage scaled, qreal devicePixelRatio);

    // The work of a pass: cancel what left the view, ask for what is missing, in visual order.
    void validateVisibleItems();
    void publishKeysInUse();

    KTResourceManager &m_manager;
    QList<std::shared_ptr<KTBrowserItem>> m_visibleItems;
    quint32 m_maxPixelSize = quint32(kRequestSidePoints);
    // Request out → the wrapper it is for; a request leaves when answered or cancelled.
    QHash<QUuid, std::shared_ptr<KTBrowserItem>> m_requests;
    // By browserItemUUID; cost 1 each, so the maximum cost counts pictures.
    QCache<QString, ScaledPixmap> m_scaledPixmaps;
    // The batch scaling ahead; null when none runs.
    std::shared_ptr<PrefetchBatch> m_prefetch;
    qint64 m_requestsMade = 0;
    qint64 m_requestsCancelled = 0;
    qint64 m_picturesScaledOnDemand = 0;
    qint64 m_picturesScaledAhead = 0;
    // Zero interval, single shot: one validation per pass of the event loop.
    QTimer m_validationTimer;
    // Scales pictures for prepareScaledPixmaps(); its own, so that no other work queues ahead.
    // A paint's helpers come before the pages scaled ahead.
    KTWorkerPool m_scalingPool{std::max(1, QThread::idealThreadCount())};

    mutable std::mutex m_keysMutex;
    // Guarded by m_keysMutex. Never changed once published: readers copy the pointer and read
    // outside the lock.
    std::shared_ptr<const QSet<QString>> m_keysInUse;
};
