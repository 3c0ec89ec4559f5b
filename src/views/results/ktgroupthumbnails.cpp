/*
 * Gives each group in the table its picture by way of the group's first item: the item's file id
 * makes the cache key, its thumbnail path is the fallback, and its media type picks the
 * placeholder. Painting reads through imageForGroup(), which does not ask the manager for
 * anything. A missing picture is asked for with requestImageForGroup() and comes back in
 * receiveThumbnail(), which caches it and emits imageChanged(), so the next paint finds it in the
 * cache.
 */
#include "views/results/ktgroupthumbnails.h"

#include <cmath>

#include <QFileInfo>
#include <QImageReader>

#include "browser/ktthumbnailplaceholder.h"
#include "engine/ktimagecache.h"
#include "engine/ktrequestgroup.h"
#include "engine/ktresourcemanager.h"
#include "items/ktimage.h"

namespace {

std::shared_ptr<KTImage> firstItemOf(const KTRequestGroup *group) {
    return group ? group->firstItem() : nullptr;
}

// Fits the picture into the square keeping its aspect, with the long side exactly the square's
// and the short one rounded to whole points.
QImage fittedImage(const QImage &image) {
    // A zero height would make the ratio below a division by zero. With a 64 point square, 4000 x
    // 3000 has ratio 1.33 and becomes 64 x 48, and 3000 x 4000 becomes 48 x 64; smaller pictures
    // are enlarged in the same way.
    if (image.isNull() || image.height() == 0) return image;
    const double side = KTGroupThumbnails::kSidePoints;
    const double ratio = double(image.width()) / double(image.height());
    const QSize size = side * ratio > side ? QSize(int(side), int(std::lround(side / ratio)))
                                           : QSize(int(std::lround(side * ratio)), int(side));
    // A very long picture can round its short side to 0 (1000 x 5 gives 64 / 200 = 0.32), so each
    // side is kept at 1 or more.
    return image.scaled(size.expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

}  // namespace

KTGroupThumbnails::KTGroupThumbnails(KTResourceManager &manager, QObject *parent)
    : QObject(parent), m_manager(manager) {}

// The manager was given this object as the receiver, so its open requests are withdrawn before it
// goes.
KTGroupThumbnails::~KTGroupThumbnails() { cancelAllRequests(); }

QString KTGroupThumbnails::cacheKeyForGroup(const KTRequestGroup *group) {
    const std::shared_ptr<KTImage> item = firstItemOf(group);
    return item ? QStringLiteral("group:") + QString::number(item->fileID()) : QString();
}

bool KTGroupThumbnails::hasImageForGroup(const KTRequestGroup *group) {
    const std::shared_ptr<KTImage> item = firstItemOf(group);
    if (!item) return false;
    if (!KTImageCache::cachedImageForKey(cacheKeyForGroup(group)).isNull()) return true;
    const QString path = item->cachedThumbnailPath();
    return !path.isEmpty() && QFileInfo::exists(path);
}

QImage KTGroupThumbnails::imageForGroup(const KTRequestGroup *group) {
    const std::shared_ptr<KTImage> item = firstItemOf(group);
    if (!item) return {};
    const QString key = cacheKeyForGroup(group);
    QImage image = KTImageCache::cachedImageForKey(key);
    if (!image.isNull()) return image;
    const QString path = item->cachedThumbnailPath();
    if (path.isEmpty() || !QFileInfo::exists(path)) return {};
    // Painting asks for every visible row on every frame: without keeping what was read, a
    // scroll would decode the same files again and again.
    image = fittedImage(QImageReader(path).read());
    if (!image.isNull()) KTImageCache::cacheImage(image, key);
    return image;
}

void KTGroupThumbnails::setImageForGroup(const QImage &image, const KTRequestGroup *group) {
    const QString key = cacheKeyForGroup(group);
    if (image.isNull() || key.isEmpty()) return;
    KTImageCache::cacheImage(image, key);
}

void KTGroupThumbnails::requestImageForGroup(const std::shared_ptr<KTRequestGroup> &group) {
    const std::shared_ptr<KTImage> item = firstItemOf(group.get());
    if (!item || isRequestPending(group.get()) || hasImageForGroup(group.get())) return;
    const QUuid uuid = m_manager.requestThumbnailForBrowserItem(*item, m_maxPixelSize, this);
    // No request was made, so no answer will come: the placeholder is cached and announced within
    // this very call. While it stays cached, hasImageForGroup() holds and the group is not asked
    // for again.
    if (uuid.isNull()) {
        setImageForGroup(ktbrowser::thumbnailPlaceholder(item->mediaType()), group.get());
        Q_EMIT imageChanged(group.get());
        return;
    }
    ++m_requestsMade;
    m_requests.insert(uuid, group);
}

void KTGroupThumbnails::cancelRequestsExcept(const QSet<const KTRequestGroup *> &shown) {
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        if (shown.contains(it.value().get())) {
            ++it;
            continue;
        }
        m_manager.cancelRequestForUUID(it.key());
        ++m_requestsCancelled;
        // erase() already returns the next entry, so the iterator is advanced by hand only for
        // requests that are kept.
        it = m_requests.erase(it);
    }
}

void KTGroupThumbnails::cancelAllRequests() { cancelRequestsExcept({}); }

bool KTGroupThumbnails::isRequestPending(const KTRequestGroup *group) const {
    for (const std::shared_ptr<KTRequestGroup> &pending : m_requests)
        if (pending.get() == group) return true;
    return false;
}

void KTGroupThumbnails::receiveThumbnail(const QImage &thumbnail, const QUuid &uuid) {
    // Taking the entry out ends the request. An id that is not in the table, such as one cancelled
    // earlier, gives null and its answer is dropped.
    const std::shared_ptr<KTRequestGroup> group = m_requests.take(uuid);
    if (!group) return;
    // The first item is looked up again, since the group may have lost its items while the request
    // was out.
    const std::shared_ptr<KTImage> item = group->firstItem();
    if (!item) return;
    setImageForGroup(
        thumbnail.isNull() ? ktbrowser::thumbnailPlaceholder(item->mediaType()) : thumbnail,
        group.get());
    Q_EMIT imageChanged(group.get());
}
