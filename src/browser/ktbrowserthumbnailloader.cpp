#include "browser/ktbrowserthumbnailloader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <QPointer>

#include "browser/ktbrowseritem.h"
#include "browser/ktthumbnailplaceholder.h"
#include "engine/ktimagecache.h"
#include "engine/ktresourcemanager.h"
#include "platform/ktdispatch.h"

namespace {

// Room for the scaled pictures of a small window even before the first pass counts its cells.
constexpr qsizetype kMinimumScaledPixmaps = 16;

// `image` at half its width and height (an odd last row or column left out), each pixel the
// mean of the four it replaces. For 32-bit pixels whose channels may be averaged one by one:
// opaque or premultiplied.
QImage halved(const QImage &image) {
    const int width = image.width() / 2;
    const int height = image.height() / 2;
    QImage half(width, height, image.format());
    if (half.isNull()) return {};
    constexpr quint64 kEvenBytes = 0x00ff00ff;
    // Two channels at a time, each with room for the sum of four and half of four to round.
    const auto mean = [](quint32 a, quint32 b, quint32 c, quint32 d) {
        const quint64 low =
            (a & kEvenBytes) + (b & kEvenBytes) + (c & kEvenBytes) + (d & kEvenBytes) + 0x00020002;
        const quint64 high = ((a >> 8) & kEvenBytes) + ((b >> 8) & kEvenBytes) +
                             ((c >> 8) & kEvenBytes) + ((d >> 8) & kEvenBytes) + 0x00020002;
        return quint32(((low >> 2) & kEvenBytes) | (((high >> 2) & kEvenBytes) << 8));
    };
    for (int y = 0; y < height; ++y) {
        const auto *upper = reinterpret_cast<const quint32 *>(image.constScanLine(2 * y));
        const auto *lower = reinterpret_cast<const quint32 *>(image.constScanLine(2 * y + 1));
        auto *out = reinterpret_cast<quint32 *>(half.scanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = mean(upper[2 * x], upper[2 * x + 1], lower[2 * x], lower[2 * x + 1]);
    }
    return half;
}

// `source` at `pixelSize`; the same image when it has that size already. Smooth scaling reads
// every source pixel with weights; halving first, while the picture is at least twice as large,
// averages the same pixels at a fraction of the cost.
QImage scaledPicture(const QImage &source, const QSize &pixelSize) {
    if (pixelSize == source.size()) return source;
    QImage image = source;
    const bool averagable = image.format() == QImage::Format_RGB32 ||
                            image.format() == QImage::Format_ARGB32_Premultiplied;
    while (averagable && image.width() >= 2 * pixelSize.width() &&
           image.height() >= 2 * pixelSize.height()) {
        QImage half = halved(image);
        if (half.isNull()) break;
        half.setDevicePixelRatio(image.devicePixelRatio());
        image = std::move(half);
    }
    if (image.size() == pixelSize) return image;
    return image.scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The size that halving `source` again and again reaches when it comes within a pixel of
// `fitted` on both sides, else `fitted`. Zooms that halve the box (the default and the smallest)
// give boxes whose fitted size rounds the half pixel of an odd side up, which halving rounds
// down: the whole smooth resampling pass, the most costly part of the scaling, would then move a
// picture by a pixel, which nobody sees; the halved picture is drawn a pixel smaller instead.
QSize halvingWithinAPixel(QSize source, const QSize &fitted) {
    while (source.width() / 2 >= fitted.width() - 1 && source.height() / 2 >= fitted.height() - 1 &&
           source.width() >= 2 && source.height() >= 2)
        source = QSize(source.width() / 2, source.height() / 2);
    const bool close = source.width() <= fitted.width() && source.height() <= fitted.height() &&
                       source.width() >= fitted.width() - 1 &&
                       source.height() >= fitted.height() - 1;
    return close ? source : fitted;
}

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
    // No worker may post its batch's end to a loader that is going.
    dropPrefetch();
    m_scalingPool.waitForDone();
    for (auto it = m_requests.cbegin(); it != m_requests.cend(); ++it)
        m_manager.cancelRequestForUUID(it.key());
}

void KTBrowserThumbnailLoader::setVisibleItems(const QList<std::shared_ptr<KTBrowserItem>> &items) {
    m_visibleItems.clear();
    for (const auto &item : items) {
        if (item) m_visibleItems.append(item);
    }
    // The page in view, the pages above and below scaled ahead, and the rows just scrolled past.
    m_scaledPixmaps.setMaxCost(std::max(kMinimumScaledPixmaps, 4 * m_visibleItems.size()));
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
    dropPrefetch();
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

KTBrowserThumbnailLoader::Scaling KTBrowserThumbnailLoader::scalingForItem(
    const KTBrowserItem &item, const QSizeF &boxSize, qreal devicePixelRatio) {
    QImage source = item.browserItemIcon();
    if (source.isNull()) source = imageForItem(&item);
    if (source.isNull() || !(boxSize.width() > 0) || !(boxSize.height() > 0)) return {};
    if (!(devicePixelRatio > 0)) devicePixelRatio = 1;

    const QSize box(int(std::ceil(boxSize.width() * devicePixelRatio)),
                    int(std::ceil(boxSize.height() * devicePixelRatio)));
    QSize pixelSize = source.size();
    if (pixelSize.width() > box.width() || pixelSize.height() > box.height())
        pixelSize = pixelSize.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    pixelSize = halvingWithinAPixel(source.size(), pixelSize);
    return {item.browserItemUUID(), std::move(source), pixelSize};
}

QPixmap KTBrowserThumbnailLoader::keptPixmap(const Scaling &scaling) {
    if (const ScaledPixmap *kept = m_scaledPixmaps.object(scaling.key)) {
        if (kept->sourceKey == scaling.source.cacheKey() && kept->pixelSize == scaling.pixelSize)
            return kept->pixmap;
    }
    return {};
}

QPixmap KTBrowserThumbnailLoader::keepPixmap(const Scaling &scaling, QImage scaled,
                                             qreal devicePixelRatio) {
    QPixmap pixmap = QPixmap::fromImage(std::move(scaled));
    pixmap.setDevicePixelRatio(devicePixelRatio > 0 ? devicePixelRatio : 1);
    m_scaledPixmaps.insert(scaling.key,
                           new ScaledPixmap{scaling.source.cacheKey(), scaling.pixelSize, pixmap});
    return pixmap;
}

QPixmap KTBrowserThumbnailLoader::pixmapForItem(const KTBrowserItem &item, const QSizeF &boxSize,
                                                qreal devicePixelRatio) {
    const Scaling scaling = scalingForItem(item, boxSize, devicePixelRatio);
    if (scaling.source.isNull()) return {};
    if (QPixmap kept = keptPixmap(scaling); !kept.isNull()) return kept;
    ++m_picturesScaledOnDemand;
    return keepPixmap(scaling, scaledPicture(scaling.source, scaling.pixelSize), devicePixelRatio);
}

std::vector<KTBrowserThumbnailLoader::ScalingJob> KTBrowserThumbnailLoader::jobsForCells(
    const QList<std::pair<const KTBrowserItem *, QSizeF>> &cells, qreal devicePixelRatio) {
    std::vector<ScalingJob> jobs;
    QSet<QString> listed;
    for (const auto &[item, boxSize] : cells) {
        if (!item) continue;
        Scaling scaling = scalingForItem(*item, boxSize, devicePixelRatio);
        if (scaling.source.isNull() || scaling.pixelSize == scaling.source.size()) continue;
        if (listed.contains(scaling.key) || !keptPixmap(scaling).isNull()) continue;
        listed.insert(scaling.key);
        jobs.push_back({std::move(scaling), {}});
    }
    // More than the cache keeps would push out the first ones before they are drawn.
    if (qsizetype(jobs.size()) > m_scaledPixmaps.maxCost())
        jobs.resize(size_t(m_scaledPixmaps.maxCost()));
    return jobs;
}

void KTBrowserThumbnailLoader::runJobs(std::vector<ScalingJob> &jobs, std::atomic<size_t> &next) {
    for (size_t j = next++; j < jobs.size(); j = next++)
        jobs[j].scaled = scaledPicture(jobs[j].scaling.source, jobs[j].scaling.pixelSize);
}

void KTBrowserThumbnailLoader::prepareScaledPixmaps(
    const QList<std::pair<const KTBrowserItem *, QSizeF>> &cells, qreal devicePixelRatio) {
    std::vector<ScalingJob> jobs = jobsForCells(cells, devicePixelRatio);
    if (m_prefetch && !jobs.empty()) {
        const bool scalingAhead = std::any_of(jobs.begin(), jobs.end(), [this](const auto &job) {
            return m_prefetch->keys.contains(job.scaling.key);
        });
        // The scroll went where the batch was heading: finish it together, and scale only
        // what it lacks. Elsewhere: its workers would hold the threads this paint needs.
        if (scalingAhead) {
            finishPrefetch();
            jobs = jobsForCells(cells, devicePixelRatio);
        } else {
            dropPrefetch();
        }
    }
    // One picture is scaled by the draw that asks for it.
    if (jobs.size() < 2) return;
    m_picturesScaledOnDemand += qint64(jobs.size());

    // The GUI thread takes jobs too, so a busy machine costs no more than scaling alone.
    std::atomic<size_t> next{0};
    // Each helper signs off with release order once it has touched `jobs` and `next` for the
    // last time, and the GUI thread reads the count back with acquire order below: so the
    // helpers' pictures are visible here, and this frame is not left while one of them still
    // reads its counter. Helpers still queued behind a batch scaling ahead find no job left
    // once they start, and sign off at once.
    const int helpers = std::min(int(jobs.size()) - 1, m_scalingPool.maxThreadCount());
    std::atomic<int> helpersRunning{helpers};
    for (int h = 0; h < helpers; ++h)
        m_scalingPool.start(KTQueuePriority::High, [&jobs, &next, &helpersRunning] {
            runJobs(jobs, next);
            helpersRunning.fetch_sub(1, std::memory_order_release);
        });
    runJobs(jobs, next);
    while (helpersRunning.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    for (ScalingJob &job : jobs) keepPixmap(job.scaling, std::move(job.scaled), devicePixelRatio);
}

void KTBrowserThumbnailLoader::prefetchScaledPixmaps(
    const QList<std::pair<const KTBrowserItem *, QSizeF>> &cells, qreal devicePixelRatio) {
    if (m_prefetch) return;
    auto batch = std::make_shared<PrefetchBatch>();
    batch->jobs = jobsForCells(cells, devicePixelRatio);
    if (batch->jobs.empty()) return;
    for (const ScalingJob &job : batch->jobs) batch->keys.insert(job.scaling.key);
    batch->devicePixelRatio = devicePixelRatio;
    const int workers = std::min(int(batch->jobs.size()), m_scalingPool.maxThreadCount());
    batch->workersRunning.store(workers, std::memory_order_relaxed);
    m_prefetch = batch;
    // The last worker hands the batch back through the GUI thread's queue; the loader may be
    // gone by the time it runs.
    const QPointer<KTBrowserThumbnailLoader> self(this);
    for (int w = 0; w < workers; ++w) {
        m_scalingPool.start(KTQueuePriority::Default, [self, batch] {
            runJobs(batch->jobs, batch->next);
            if (batch->workersRunning.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                ktplatform::dispatchMain([self, batch] {
                    if (self) self->prefetchDone(batch);
                });
            }
        });
    }
}

void KTBrowserThumbnailLoader::finishPrefetch() {
    const std::shared_ptr<PrefetchBatch> batch = std::move(m_prefetch);
    if (!batch) return;
    runJobs(batch->jobs, batch->next);
    while (batch->workersRunning.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    for (ScalingJob &job : batch->jobs) {
        if (job.scaled.isNull()) continue;
        ++m_picturesScaledAhead;
        keepPixmap(job.scaling, std::move(job.scaled), batch->devicePixelRatio);
    }
}

void KTBrowserThumbnailLoader::prefetchDone(const std::shared_ptr<PrefetchBatch> &batch) {
    if (batch == m_prefetch) finishPrefetch();
}

void KTBrowserThumbnailLoader::dropPrefetch() {
    if (!m_prefetch) return;
    // Past the last job: each worker finds nothing more to take.
    m_prefetch->next.store(m_prefetch->jobs.size());
    m_prefetch.reset();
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
