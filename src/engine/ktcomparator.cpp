#include "engine/ktcomparator.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include <QDateTime>
#include <QThread>

#include "engine/ktcomparedfiles.h"
#include "engine/ktcomparerequest.h"
#include "engine/ktcompareresults.h"
#include "engine/kthashgenerator.h"
#include "engine/ktonerecordperfile.h"
#include "imaging/ktthumbnailcachelisting.h"
#include "imaging/ktthumbnailcachewriter.h"
#include "items/ktimage.h"
#include "items/ktimagelink.h"
#include "platform/ktdispatch.h"

namespace {

// A row reports its progress after its first comparison and then whenever more than this many
// comparisons have piled up, so that the progress lock is taken rarely.
constexpr quint64 kRowReportInterval = 100;

// Runs `work(worker)` for worker = 0 … workers − 1, in parallel on the shared pool when there is
// more than one; on the calling thread when there is one.
void runWorkers(int workers, const std::function<void(std::size_t)> &work) {
    if (workers <= 1) {
        work(0);
        return;
    }
    ktplatform::dispatchApply(std::size_t(workers), work, KTQueuePriority::Low);
}

}  // namespace

KTComparator::KTComparator() : m_hashGenerator(std::make_unique<KTHashGenerator>()) {}

KTComparator::~KTComparator() = default;

void KTComparator::applySetup(const KTComparatorSetup &setup) {
    m_bitmapSize = setup.bitmapSize;
    m_blurSize = setup.blurSize;
    m_grayscaleMode = setup.grayscaleMode;
    m_preprocessingMode = setup.preprocessingMode;
    m_truncateBits = setup.truncateBits;
    m_imageSizeCondition = setup.imageSizeCondition;
    m_compareSameFormatOnly = setup.compareSameFormatOnly;
    m_compareSameNameOnly = setup.compareSameNameOnly;
    m_timeInterval = setup.timeInterval;
    m_shouldCreateFastThumbnails = setup.shouldCreateFastThumbnails;
    m_thumbnailCache = KTThumbnailCache(setup.thumbnailCacheDirectoryPath);
}

// ---- Stages ---------------------------------------------------------------------------------

bool KTComparator::needsToPerformStage(Stage stage) const {
    return stage >= Stage::Prepare && stage <= Stage::Unload;
}

void KTComparator::prepareResults(KTCompareResults &results, KTCompareRequest &request) {
    const std::shared_ptr<KTRequestGroup> &all = request.compareGroup();
    // No link of an earlier comparison may survive into this one.
    for (const auto &item : all->items()) item->invalidateLinks();

    GroupList groups = all->groupsSplittedByMediaType();
    const auto splitEach = [&groups](GroupList (KTRequestGroup::*split)() const) {
        GroupList pieces;
        for (const auto &group : std::as_const(groups)) pieces += ((*group).*split)();
        groups = pieces;
    };
    if (m_compareSameFormatOnly) splitEach(&KTRequestGroup::groupsSplittedByFileType);
    if (m_compareSameNameOnly) splitEach(&KTRequestGroup::groupsSplittedByFileName);

    GroupList candidates;
    for (const auto &group : std::as_const(groups)) {
        const std::shared_ptr<KTImage> first = group->firstItem();
        if (!first) continue;
        switch (first->mediaType()) {
            case KTMediaType::Image:
                candidates += splitImageGroup(group);
                break;
            case KTMediaType::Movie:
                candidates += splitMovieGroup(group);
                break;
            default:
                // Items whose media type is not known are never compared.
                break;
        }
    }
    // Two records of one file would score as each other's copies, and removing one would take
    // the only copy: each file takes part once in each group. The files are noted as the disk
    // gives them there, before their contents are read: what the groups rest on, which removing
    // a marked photo later checks its kept copies against.
    KTComparedFiles::Files examined;
    candidates = ktengine::groupsWithOneRecordPerFile(
        candidates, effectiveConcurrency(all->numberOfItems()),
        [&request] { return request.isCancelled(); }, &examined);
    results.setComparedFiles(std::make_shared<const KTComparedFiles>(std::move(examined)));

    // Each candidate group in date order, undated items first. The dates are read once; a
    // stable sort keeps the split order among equal dates.
    for (const auto &group : std::as_const(candidates)) {
        const ItemList items = group->items();
        std::vector<std::pair<QDateTime, qsizetype>> keyed;
        keyed.reserve(std::size_t(items.size()));
        for (qsizetype i = 0; i < items.size(); ++i)
            keyed.emplace_back(items[i]->browserItemDate(), i);
        const auto earlier = [](const auto &a, const auto &b) {
            if (!a.first.isValid() || !b.first.isValid())
                return !a.first.isValid() && b.first.isValid();
            return a.first < b.first;
        };
        // A group already in date order keeps its list.
        if (std::is_sorted(keyed.begin(), keyed.end(), earlier)) continue;
        std::stable_sort(keyed.begin(), keyed.end(), earlier);
        ItemList sorted;
        sorted.reserve(items.size());
        for (const auto &entry : keyed) sorted.append(items[entry.second]);
        group->setItems(sorted);
    }
    setSplitRequestGroups(candidates);
}

void KTComparator::preloadResults(KTCompareResults &, KTCompareRequest &request) {
    configureHashGenerator(*m_hashGenerator);
    const ItemList items = itemsOfSplitRequestGroups();
    {
        // Regroup drops the items without a link from the groups; unload must still reach them.
        std::scoped_lock lock(m_groupsMutex);
        m_preloadedItems = items;
    }
    m_progress.setTotalIterationsCount(quint64(items.size()), 0);
    // The workers leave the thumbnail cache files to one writer, which writes them in batches,
    // one at a time: each writing its own, all of them in one folder, they would mostly wait for
    // each other's hold of its lock. The stage ends with the files written. For the same lock,
    // the cache folders are listed once instead of looking up each photo's cache file.
    KTThumbnailCacheWriter cacheWriter;
    KTThumbnailCacheListing cacheListing;
    m_hashGenerator->setThumbnailCacheWriter(&cacheWriter);
    m_hashGenerator->setThumbnailCacheListing(&cacheListing);
    preloadItems(items, request);
    m_hashGenerator->setThumbnailCacheWriter(nullptr);
    m_hashGenerator->setThumbnailCacheListing(nullptr);
    cacheWriter.waitUntilDone();
}

void KTComparator::preloadItems(const ItemList &items, KTCompareRequest &request) {
    forEachItemInParallel(items, request,
                          [this](const std::shared_ptr<KTImage> &item, KTHashGenerator &generator) {
                              const bool hashed = preloadItem(*item, generator);
                              // The item and its thumbnail are shown together, so they change
                              // together: another worker may be between the two otherwise.
                              m_progress.didPreloadItem(item, generator.lastThumbnail(), hashed);
                          });
}

void KTComparator::compareResults(KTCompareResults &, KTCompareRequest &request) {
    const GroupList groups = splitRequestGroups();
    quint64 pairs = 0;
    for (const auto &group : groups) {
        const auto n = quint64(group->numberOfItems());
        pairs += n * (n - (n > 0 ? 1 : 0)) / 2;
    }
    m_progress.setTotalIterationsCount(pairs, 0);
    m_skippedPairs.store(0, std::memory_order_relaxed);
    for (const auto &group : groups) {
        compareItemsInGroup(*group, request);
        if (request.isCancelled()) break;
    }
}

void KTComparator::regroupResults(KTCompareResults &results, KTCompareRequest &) {
    const GroupList groups = splitRequestGroups();
    for (const auto &group : groups) {
        // Equal scores are ordered by the file ids of the two items, so the order does not
        // depend on which row finished first or where the items lie in memory.
        struct Keyed {
            double score;
            qint64 minID;
            qint64 maxID;
            std::shared_ptr<KTImageLink> link;
        };
        std::vector<Keyed> keyed;
        for (const auto &link : group->links())
            keyed.push_back({link->score(), link->minImageID().value_or(-1),
                             link->maxImageID().value_or(-1), link});
        std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
            return std::tie(a.score, a.minID, a.maxID) < std::tie(b.score, b.minID, b.maxID);
        });
        KTRequestGroup::LinkList sorted;
        sorted.reserve(qsizetype(keyed.size()));
        for (Keyed &entry : keyed) sorted.append(std::move(entry.link));
        group->setLinks(sorted);
        group->filterItemsUsingPredicate(
            [](const KTImage &item) { return item.numberOfLinks() != 0; });
    }
    results.setSplitGroups(groups);
    results.regroupIfNeeded();
}

void KTComparator::unloadResults(KTCompareResults &, KTCompareRequest &) {
    ItemList items;
    {
        std::scoped_lock lock(m_groupsMutex);
        items.swap(m_preloadedItems);
    }
    for (const auto &item : items) unloadItem(*item);
}

// ---- Steps ----------------------------------------------------------------------------------

KTComparator::GroupList KTComparator::splitImageGroup(
    const std::shared_ptr<KTRequestGroup> &group) const {
    switch (m_imageSizeCondition) {
        case KTImageSizeCondition::AnySize:
            return {group};
        case KTImageSizeCondition::EqualSize:
            return group->groupsSplittedByImageSize();
        case KTImageSizeCondition::EqualAspectRatio:
            return group->groupsSplittedByAspectRatio();
        default:
            return {};
    }
}

KTComparator::GroupList KTComparator::splitMovieGroup(
    const std::shared_ptr<KTRequestGroup> &group) const {
    return group->groupsSplittedByFileSize();
}

void KTComparator::configureHashGenerator(KTHashGenerator &) const {}

bool KTComparator::preloadItem(KTImage &item, KTHashGenerator &generator) {
    item.setBitmapSize(m_bitmapSize);
    item.setGrayscale(m_grayscaleMode);
    item.setHashData(generator.generateItemHash(&item).value_or(QByteArray()));
    return !item.hashData().isEmpty();
}

double KTComparator::compareImageHashes(const QByteArray &a, const QByteArray &b) const {
    return !a.isEmpty() && !b.isEmpty() && a == b ? 0.0 : 1.0;
}

double KTComparator::compareMovieHashes(const QByteArray &a, const QByteArray &b) const {
    return !a.isEmpty() && !b.isEmpty() && a == b ? 0.0 : 1.0;
}

double KTComparator::compareItemHashes(KTMediaType mediaTypeA, const QByteArray &a,
                                       KTMediaType mediaTypeB, const QByteArray &b) const {
    if (mediaTypeA == KTMediaType::Movie && mediaTypeB == KTMediaType::Movie)
        return compareMovieHashes(a, b);
    if (mediaTypeA == KTMediaType::Image && mediaTypeB == KTMediaType::Image)
        return compareImageHashes(a, b);
    return 1.0;
}

KTComparator::PairSkipTest KTComparator::pairSkipTestForGroup(const QList<KTMediaType> &,
                                                              const QList<QByteArray> &) const {
    return {};
}

void KTComparator::compareItemsInGroup(KTRequestGroup &group, KTCompareRequest &request) {
    const ItemList items = group.items();
    const qsizetype n = items.size();
    if (n < 2) {
        group.setLinks({});
        return;
    }

    // The rows read the hashes and media types many times each; take them once, so that the
    // loop touches no item lock until it links a pair.
    QList<KTMediaType> mediaTypes;
    QList<QByteArray> hashes;
    mediaTypes.reserve(n);
    hashes.reserve(n);
    for (const auto &item : items) {
        mediaTypes.append(item->mediaType());
        hashes.append(item->hashData());
    }
    const PairSkipTest skip =
        m_pairPruningEnabled ? pairSkipTestForGroup(mediaTypes, hashes) : PairSkipTest();

    const qsizetype half = n / 2;
    const bool even = n % 2 == 0;
    const int workers = effectiveConcurrency(n);
    // Rows whose index is a multiple of the worker count show their items, so the progress
    // display follows about one row at a time.
    const qsizetype reportingStride = workers;

    // Rows score their pairs in parallel, but the links are made in row order, as one worker
    // would make them: whether an item accepts a link depends on the links it already holds
    // (its ten-link limit), so linking in the order in which rows happen to finish would give
    // other links with every run and every number of workers. A finished row hands its
    // candidates over; whoever finishes the next row due links every row that is ready.
    struct Candidate {
        qsizetype partner;
        double score;
    };
    std::mutex linksMutex;
    std::vector<std::optional<std::vector<Candidate>>> finishedRows(
        static_cast<std::size_t>(n));     // Guarded by linksMutex.
    qsizetype nextRowToLink = 0;          // Guarded by linksMutex.
    KTRequestGroup::LinkList groupLinks;  // Guarded by linksMutex.
    std::atomic<qsizetype> nextRow{0};

    const auto linkRow = [&](qsizetype i, const std::vector<Candidate> &candidates) {
        for (const Candidate &candidate : candidates) {
            const auto &partner = items[candidate.partner];
            if (!items[i]->acceptsLinkWithScore(candidate.score) ||
                !partner->acceptsLinkWithScore(candidate.score))
                continue;
            auto link = KTImageLink::linkWithImages(items[i], partner, candidate.score);
            items[i]->addLink(link);
            partner->addLink(link);
            groupLinks.append(std::move(link));
        }
    };

    const auto runRow = [&](qsizetype i) {
        std::vector<Candidate> candidates;
        const auto handOver = [&] {
            std::scoped_lock lock(linksMutex);
            finishedRows[std::size_t(i)] = std::move(candidates);
            while (nextRowToLink < n && finishedRows[std::size_t(nextRowToLink)]) {
                linkRow(nextRowToLink, *finishedRows[std::size_t(nextRowToLink)]);
                finishedRows[std::size_t(nextRowToLink)].reset();
                ++nextRowToLink;
            }
        };
        if (request.isCancelled()) {
            handOver();
            return;
        }
        const bool reportsItems = i % reportingStride == 0;
        const qsizetype partners = (even && i < half) ? half - 1 : half;
        quint64 pending = 0;
        quint64 skipped = 0;
        bool reportedFirst = false;
        for (qsizetype k = 1; k <= partners; ++k) {
            if (request.isCancelled()) break;
            const qsizetype j = (i + k) % n;
            if (skip && skip(i, j)) {
                ++skipped;
            } else {
                const double score =
                    compareItemHashes(mediaTypes[i], hashes[i], mediaTypes[j], hashes[j]);
                if (score < kLinkCutoff) candidates.push_back({j, score});
            }
            ++pending;
            if (pending > kRowReportInterval || !reportedFirst) {
                reportedFirst = true;
                if (reportsItems)
                    m_progress.incrementCompletedIterationsCountByItem2(pending, items[j]);
                else
                    m_progress.incrementCompletedIterationsCountBy(pending);
                pending = 0;
            }
        }
        if (skipped) m_skippedPairs.fetch_add(skipped, std::memory_order_relaxed);
        handOver();
        if (reportsItems)
            m_progress.incrementCompletedIterationsCountByItem1(pending, items[i]);
        else if (pending != 0)
            m_progress.incrementCompletedIterationsCountBy(pending);
    };

    // Rows are handed out in index order to whichever worker is free.
    runWorkers(workers, [&](std::size_t) {
        for (qsizetype row = nextRow.fetch_add(1); row < n; row = nextRow.fetch_add(1)) runRow(row);
    });
    group.setLinks(groupLinks);
}

void KTComparator::unloadItem(KTImage &) {}

// ---- Parameters and helpers -----------------------------------------------------------------

int KTComparator::effectiveConcurrency(qsizetype units) const {
    const int processors = m_maxConcurrency > 0 ? m_maxConcurrency : QThread::idealThreadCount();
    return int(
        std::clamp<qsizetype>(std::min<qsizetype>(processors, units), 1, std::max(1, processors)));
}

KTComparator::GroupList KTComparator::splitRequestGroups() const {
    std::scoped_lock lock(m_groupsMutex);
    return m_splitRequestGroups;
}

void KTComparator::setSplitRequestGroups(GroupList groups) {
    std::scoped_lock lock(m_groupsMutex);
    m_splitRequestGroups = std::move(groups);
}

KTComparator::ItemList KTComparator::itemsOfSplitRequestGroups() const {
    ItemList items;
    for (const auto &group : splitRequestGroups()) items += group->items();
    return items;
}

void KTComparator::forEachItemInParallel(
    const ItemList &items, KTCompareRequest &request,
    const std::function<void(const std::shared_ptr<KTImage> &, KTHashGenerator &)> &work) {
    forEachWorkerInParallel(items, request, [&](const NextIndex &next, KTHashGenerator &generator) {
        for (qsizetype i = next(); i >= 0; i = next()) work(items[i], generator);
    });
}

void KTComparator::forEachWorkerInParallel(
    const ItemList &items, KTCompareRequest &request,
    const std::function<void(const NextIndex &, KTHashGenerator &)> &work, qsizetype runLength) {
    const int workers = effectiveConcurrency(items.size());
    // A generator is used by one thread at a time, so every worker but the first gets its own.
    std::vector<std::unique_ptr<KTHashGenerator>> extraGenerators;
    for (int w = 1; w < workers; ++w) {
        extraGenerators.push_back(std::make_unique<KTHashGenerator>());
        configureHashGenerator(*extraGenerators.back());
        extraGenerators.back()->setThumbnailCacheWriter(m_hashGenerator->thumbnailCacheWriter());
        extraGenerators.back()->setThumbnailCacheListing(m_hashGenerator->thumbnailCacheListing());
    }
    const qsizetype run = std::max<qsizetype>(1, runLength);
    std::atomic<qsizetype> next{0};
    runWorkers(workers, [&](std::size_t worker) {
        qsizetype index = 0;
        qsizetype end = 0;
        const NextIndex nextIndex = [&]() -> qsizetype {
            if (request.isCancelled()) {
                next.store(items.size());
                return -1;
            }
            if (index == end) {
                index = std::min(next.fetch_add(run), items.size());
                end = std::min(index + run, items.size());
            }
            return index < end ? index++ : -1;
        };
        work(nextIndex, worker == 0 ? *m_hashGenerator : *extraGenerators[worker - 1]);
    });
}
