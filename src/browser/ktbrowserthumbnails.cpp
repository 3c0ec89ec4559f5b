/*
 * Keeps the shared image cache supplied with pictures for the browser items in view.
 * validateVisibleItems() compares the visible indexes with the requests in m_requests, cancels
 * those out of view and asks the resource manager for pictures still missing. Answers come back
 * through receiveThumbnail(), which caches them by browserItemUUID and then calls the handler. A
 * null request id or a null answer leads to a cached placeholder, so later passes do not ask again
 * while it stays cached. m_keysInUse, guarded by m_keysMutex, tells the cache's trim which
 * pictures are in view.
 */
#include "browser/ktbrowserthumbnails.h"

#include <QPainter>

#include "browser/ktbrowseritem.h"
#include "controls/ktinterfaceimages.h"
#include "engine/ktimagecache.h"
#include "engine/ktresourcemanager.h"

// A null manager is allowed; resourceManager() then falls back to the default one on first use.
// The 64 MiB limit is in bytes because scaledImage() charges each entry its sizeInBytes().
KTBrowserThumbnails::KTBrowserThumbnails(KTResourceManager *manager, QObject *parent)
    : QObject(parent), m_resourceManager(manager), m_scaledImages(64 * 1024 * 1024) {
    KTImageCache::addCacheListener(this);
}

KTBrowserThumbnails::~KTBrowserThumbnails() {
    // Removing waits for a trim that is asking us, so none can call in once we are gone.
    KTImageCache::removeCacheListener(this);
    cancelAllRequests();
}

KTResourceManager &KTBrowserThumbnails::resourceManager() {
    if (!m_resourceManager) m_resourceManager = &KTResourceManager::defaultManager();
    return *m_resourceManager;
}

QImage KTBrowserThumbnails::imageForItem(const KTBrowserItem *item) {
    if (!item) return {};
    const QString key = item->browserItemUUID();
    if (key.isEmpty()) return {};
    return KTImageCache::cachedImageForKey(key);
}

void KTBrowserThumbnails::setImageForItem(const QImage &image, const KTBrowserItem *item) {
    if (!item || image.isNull()) return;
    const QString key = item->browserItemUUID();
    if (key.isEmpty()) return;
    KTImageCache::cacheImage(image, key);
}

QImage KTBrowserThumbnails::placeholderImageForItem(const KTBrowserItem &item) {
    (void)item;
    // One picture for every kind for now: the cell's own empty-photo drawing, made once.
    static const QImage s_placeholder = [] {
        const KTMultiResolutionImage picture =
            ktcontrols::interfaceImage(QStringLiteral("EmptyPhoto"));
        // At least 1x1, so that an empty picture still gives a non-null 2x2 pixel image that can
        // be painted on and cached.
        const QSize size = picture.size().toSize().expandedTo(QSize(1, 1));
        QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        picture.drawInRect(painter, QRectF(QPointF(0, 0), size),
                           QPainter::CompositionMode_SourceOver, 1.0, true);
        return image;
    }();
    return s_placeholder;
}

QImage KTBrowserThumbnails::scaledImage(const QImage &image, const QSizeF &size, qreal ratio) {
    // Written as a negation so that NaN is caught along with zero and negative ratios.
    if (!(ratio > 0)) ratio = 1;
    const QSize pixels = (size * ratio).toSize();
    // Scales only when both sides shrink. For 100x80 points at ratio 2 the target is 200x160
    // pixels: a 720x480 image is scaled, a 720x150 one comes back unchanged.
    if (image.isNull() || pixels.isEmpty() || image.width() <= pixels.width() ||
        image.height() <= pixels.height())
        return image;
    const QPair<qint64, QSize> key(image.cacheKey(), pixels);
    if (const QImage *scaled = m_scaledImages.object(key)) return *scaled;
    auto scaled = std::make_unique<QImage>(
        image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    scaled->setDevicePixelRatio(ratio);
    // Copied before the insert, which takes ownership and deletes the entry at once if it costs
    // more than the whole cache may hold.
    const QImage answer = *scaled;
    m_scaledImages.insert(key, scaled.release(), qsizetype(answer.sizeInBytes()));
    return answer;
}

void KTBrowserThumbnails::validateVisibleItems(
    const KTIndexRangeSet &visibleIndexes, const std::vector<std::shared_ptr<KTBrowserItem>> &items,
    quint32 maxPixelSize) {
    // Starts as the visible indexes and shrinks to those without a request. With 10 to 14 visible
    // and requests out for 8 and 12, 8 is cancelled, 12 is dropped from the set, and 10, 11, 13
    // and 14 are looked at below.
    KTIndexRangeSet wanted = visibleIndexes;
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        const qint64 index = it.value()->browserIndex();
        if (wanted.contains(index)) {
            // Being fetched already.
            wanted.removeIndex(index);
            ++it;
        } else {
            resourceManager().cancelRequestForUUID(it.key());
            it = m_requests.erase(it);
        }
    }
    QSet<QString> keys;
    keys.reserve(visibleIndexes.count());
    // Walks visibleIndexes rather than wanted, since items still being fetched are in use too.
    visibleIndexes.forEachIndex([&](qint64 index) {
        if (index < 0 || index >= qint64(items.size()) || !items[size_t(index)]) return;
        keys.insert(items[size_t(index)]->browserItemUUID());
    });
    {
        std::scoped_lock lock(m_keysMutex);
        m_keysInUse = std::move(keys);
    }
    wanted.forEachIndex([&](qint64 index) {
        if (index < 0 || index >= qint64(items.size())) return;
        const std::shared_ptr<KTBrowserItem> &item = items[size_t(index)];
        if (!item || !item->browserItemIcon().isNull()) return;
        if (!imageForItem(item.get()).isNull()) return;
        const QUuid uuid =
            resourceManager().requestThumbnailForBrowserItem(*item, maxPixelSize, this);
        if (uuid.isNull())
            setImageForItem(placeholderImageForItem(*item), item.get());
        else
            m_requests.insert(uuid, item);
    });
}

void KTBrowserThumbnails::cancelAllRequests() {
    for (auto it = m_requests.cbegin(); it != m_requests.cend(); ++it)
        resourceManager().cancelRequestForUUID(it.key());
    m_requests.clear();
}

void KTBrowserThumbnails::receiveThumbnail(const QImage &thumbnail, const QUuid &uuid) {
    const auto it = m_requests.constFind(uuid);
    if (it == m_requests.cend()) return;
    // Copies the pointer because the erase destroys the hash's own reference.
    const std::shared_ptr<KTBrowserItem> item = it.value();
    m_requests.erase(it);
    setImageForItem(thumbnail.isNull() ? placeholderImageForItem(*item) : thumbnail, item.get());
    // Called last, when the picture is cached and the request gone, so the handler can already
    // fetch the new image.
    if (m_thumbnailReceivedHandler) m_thumbnailReceivedHandler(item->browserIndex());
}

QSet<QString> KTBrowserThumbnails::imageKeysInUse() const {
    // The returned copy is made before the lock is released.
    std::scoped_lock lock(m_keysMutex);
    return m_keysInUse;
}
