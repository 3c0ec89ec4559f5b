#include "browser/ktbrowserthumbnailloader.h"

#include <algorithm>
#include <cmath>

#include "browser/ktbrowseritem.h"
#include "browser/ktthumbnailplaceholder.h"
#include "engine/ktimagecache.h"
#include "engine/ktresourcemanager.h"

namespace {

// Room for the scaled pictures of a small window even before the first pass counts its cells.
constexpr qsizetype kMinimumScaledPixmaps = 16;

}  // namespace

quint32 KTBrowserThumbnailLoader::maxPixelSizeForDevicePixelRatio(qreal ratio) {
    if (!(ratio > 0)) ratio = 1;
    return quint32(std::trunc(kRequestSidePoints * ratio));
}

KTBrowserThumbnailLoader::KTBrowserThumbnailLoader(KTResourceManager &manager, QObject *parent)
    : QObject(parent),
      m_manager(manager),
      m_scaledPixmaps(kMinimumScaledPixmaps),
      m_keysInUse(std::make_shared<const QSet<QString>>()) {
    m_validationTimer.setSingleShot(true);
    m_validationTimer.setInterval(0);
    connect(&m_validationTimer, &QTimer::timeout, this,
            &KTBrowserThumbnailLoader::validateVisibleItems);
    KTImageCache::addCacheListener(this);
}

KTBrowserThumbnailLoader::~KTBrowserThumbnailLoader() {
    // Leave the cache before anything else goes: a trim running now may still be asking.
    KTImageCache::removeCacheListener(this);
    for (auto it = m_requests.cbegin(); it != m_requests.cend(); ++it)
        m_manager.cancelRequestForUUID(it.key());
}

void KTBrowserThumbnailLoader::setVisibleItems(const QList<std::shared_ptr<KTBrowserItem>> &items) {
    m_visibleItems.clear();
    for (const auto &item : items) {
        if (item) m_visibleItems.append(item);
    }
    // Twice what the view shows keeps the rows just scrolled past.
    m_scaledPixmaps.setMaxCost(std::max(kMinimumScaledPixmaps, 2 * m_visibleItems.size()));
    publishKeysInUse();
    if (!m_validationTimer.isActive()) m_validationTimer.start();
}

void KTBrowserThumbnailLoader::cancelAllRequests() {
    m_validationTimer.stop();
    for (auto it = m_requests.cbegin(); it != m_requests.cend(); ++it)
        m_manager.cancelRequestForUUID(it.key());
    m_requestsCancelled += m_requests.size();
    m_requests.clear();
    m_visibleItems.clear();
    m_scaledPixmaps.clear();
    publishKeysInUse();
}

QImage KTBrowserThumbnailLoader::imageForItem(const KTBrowserItem *item) {
    if (!item) return {};
    return KTImageCache::cachedImageForKey(item->browserItemUUID());
}

void KTBrowserThumbnailLoader::setImageForItem(const QImage &image, const KTBrowserItem *item) {
    if (!item || image.isNull()) return;
    KTImageCache::cacheImage(image, item->browserItemUUID());
}

QPixmap KTBrowserThumbnailLoader::pixmapForItem(const KTBrowserItem &item, const QSizeF &boxSize,
                                                qreal devicePixelRatio) {
    QImage source = item.browserItemIcon();
    if (source.isNull()) source = imageForItem(&item);
    if (source.isNull() || !(boxSize.width() > 0) || !(boxSize.height() > 0)) return {};
    if (!(devicePixelRatio > 0)) devicePixelRatio = 1;

    const QSize box(int(std::ceil(boxSize.width() * devicePixelRatio)),
                    int(std::ceil(boxSize.height() * devicePixelRatio)));
    QSize pixelSize = source.size();
    if (pixelSize.width() > box.width() || pixelSize.height() > box.height())
        pixelSize = pixelSize.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));

    const QString key = item.browserItemUUID();
    if (const ScaledPixmap *kept = m_scaledPixmaps.object(key)) {
        if (kept->sourceKey == source.cacheKey() && kept->pixelSize == pixelSize)
            return kept->pixmap;
    }
    QImage scaled = pixelSize == source.size()
                        ? source
                        : source.scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(std::move(scaled));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    m_scaledPixmaps.insert(key, new ScaledPixmap{source.cacheKey(), pixelSize, pixmap});
    return pixmap;
}

QSet<QString> KTBrowserThumbnailLoader::imageKeysInUse() const {
    std::shared_ptr<const QSet<QString>> keys;
    {
        std::scoped_lock lock(m_keysMutex);
        keys = m_keysInUse;
    }
    return *keys;
}

void KTBrowserThumbnailLoader::receiveThumbnail(const QImage &thumbnail, const QUuid &uuid) {
    const auto found = m_requests.constFind(uuid);
    if (found == m_requests.cend()) return;
    const std::shared_ptr<KTBrowserItem> item = found.value();
    m_requests.erase(found);
    setImageForItem(thumbnail.isNull()
                        ? ktbrowser::thumbnailPlaceholder(item->browserItemMediaType())
                        : thumbnail,
                    item.get());
    Q_EMIT thumbnailChanged(item);
}

bool KTBrowserThumbnailLoader::isRequestPendingForTesting(const KTBrowserItem *item) const {
    for (auto it = m_requests.cbegin(); it != m_requests.cend(); ++it) {
        if (it.value().get() == item) return true;
    }
    return false;
}

void KTBrowserThumbnailLoader::validateVisibleItems() {
    QSet<const KTBrowserItem *> visible;
    for (const auto &item : std::as_const(m_visibleItems)) visible.insert(item.get());

    // Requests for items still in view keep running; the others would fetch pictures nobody
    // sees, and in a fast scroll would queue ahead of the ones that matter.
    QSet<const KTBrowserItem *> beingFetched;
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        if (visible.contains(it.value().get())) {
            beingFetched.insert(it.value().get());
            ++it;
        } else {
            m_manager.cancelRequestForUUID(it.key());
            ++m_requestsCancelled;
            it = m_requests.erase(it);
        }
    }

    // A copy: a receiver of thumbnailChanged may hand over new visible items meanwhile.
    const QList<std::shared_ptr<KTBrowserItem>> items = m_visibleItems;
    for (const auto &item : items) {
        if (beingFetched.contains(item.get())) continue;
        if (!item->browserItemIcon().isNull() || !imageForItem(item.get()).isNull()) continue;
        const QUuid uuid = m_manager.requestThumbnailForBrowserItem(*item, m_maxPixelSize, this);
        if (uuid.isNull()) {
            // Nothing to read a thumbnail from: the placeholder, now and until evicted.
            setImageForItem(ktbrowser::thumbnailPlaceholder(item->browserItemMediaType()),
                            item.get());
            Q_EMIT thumbnailChanged(item);
            continue;
        }
        ++m_requestsMade;
        m_requests.insert(uuid, item);
        beingFetched.insert(item.get());
    }
}

void KTBrowserThumbnailLoader::publishKeysInUse() {
    auto keys = std::make_shared<QSet<QString>>();
    keys->reserve(m_visibleItems.size());
    for (const auto &item : std::as_const(m_visibleItems)) keys->insert(item->browserItemUUID());
    std::shared_ptr<const QSet<QString>> published = std::move(keys);
    std::scoped_lock lock(m_keysMutex);
    m_keysInUse.swap(published);
    // The old snapshot is released here or by the last reader still holding it.
}
