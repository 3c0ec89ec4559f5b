#include "engine/ktduplicatecomparator.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include "engine/ktcomparerequest.h"
#include "engine/ktcompareresults.h"
#include "engine/ktcontentproof.h"
#include "engine/kthashgenerator.h"
#include "items/ktimage.h"
#include "platform/ktdispatch.h"

namespace {

// Items a digest worker takes at a time: enough that most of a folder's files go to one worker.
constexpr qsizetype kDigestRunLength = 64;

}  // namespace

bool KTDuplicateComparator::needsToPerformStage(Stage stage) const {
    return stage == Stage::Prepare || stage == Stage::Preload || stage == Stage::Regroup;
}

KTComparator::GroupList KTDuplicateComparator::splitImageGroup(
    const std::shared_ptr<KTRequestGroup> &group) const {
    GroupList pieces;
    for (const auto &piece : KTComparator::splitImageGroup(group))
        pieces += piece->groupsSplittedByFileSize();
    return pieces;
}

void KTDuplicateComparator::preloadResults(KTCompareResults &results, KTCompareRequest &request) {
    KTComparator::preloadResults(results, request);
    if (request.isCancelled()) return;

    // A candidate group holds files of one size, so the items of one fast digest inside it are
    // candidates for being copies; only their whole contents can prove it.
    struct CandidateSet {
        ItemList items;
        QByteArray digest;
    };
    std::vector<CandidateSet> sets;
    quint64 candidates = 0;
    for (const auto &group : splitRequestGroups()) {
        const ItemList items = group->items();
        QHash<QByteArray, size_t> setOfDigest;
        std::vector<CandidateSet> found;
        for (const auto &item : items) {
            const QByteArray digest = item->hashData();
            if (digest.isEmpty()) continue;
            auto slot = setOfDigest.constFind(digest);
            if (slot == setOfDigest.cend()) {
                slot = setOfDigest.insert(digest, found.size());
                found.push_back({{}, digest});
            }
            found[*slot].items.append(item);
        }
        for (CandidateSet &set : found) {
            if (set.items.size() < 2) continue;
            candidates += quint64(set.items.size());
            sets.push_back(std::move(set));
        }
    }
    if (sets.empty()) return;

    progress().incrementTotalIterationsCountBy(candidates);
    std::atomic<size_t> next{0};
    const auto proveSets = [&](std::size_t) {
        KTContentProof proof;
        if (m_fileOpenedHook) proof.setFileOpenedHookForTesting(m_fileOpenedHook);
        const std::function<bool()> cancelled = [&] { return request.isCancelled(); };
        for (size_t s = next.fetch_add(1); s < sets.size(); s = next.fetch_add(1)) {
            if (request.isCancelled()) break;
            const CandidateSet &set = sets[s];
            QStringList paths;
            paths.reserve(set.items.size());
            for (const auto &item : set.items) paths.append(item->filePath());
            // Items without a known size share a candidate group; their files are then held
            // to the size the first one has.
            const std::optional<quint64> knownSize = set.items.first()->fileSize();
            const qint64 size = knownSize ? qint64(*knownSize) : QFileInfo(paths.first()).size();
            const std::vector<int> classes = proof.classify(paths, size, cancelled);
            if (request.isCancelled()) break;
            quint64 proven = 0;
            for (qsizetype i = 0; i < set.items.size(); ++i)
                proven += classes[size_t(i)] == KTContentProof::kUnreadable ? 0 : 1;
            for (qsizetype i = 0; i < set.items.size(); ++i) {
                const int number = classes[size_t(i)];
                set.items[i]->setHashData(number == KTContentProof::kUnreadable
                                              ? QByteArray()
                                              : hashOfContentClass(set.digest, number));
            }
            if (proven)
                progress().incrementCompletedIterationsCountByItem1(proven, set.items.last());
        }
    };
    const int workers = effectiveConcurrency(qsizetype(sets.size()));
    if (workers <= 1)
        proveSets(0);
    else
        ktplatform::dispatchApply(std::size_t(workers), proveSets, KTQueuePriority::Low);
    // A digest of three slices must never stand in for a proof.
    if (request.isCancelled()) {
        for (const CandidateSet &set : sets)
            for (const auto &item : set.items) item->setHashData(QByteArray());
    }
}

QByteArray KTDuplicateComparator::hashOfContentClass(const QByteArray &digest, int number) {
    if (number == 0) return digest;
    QByteArray hash = digest;
    const quint32 tag = quint32(number);
    hash.append(reinterpret_cast<const char *>(&tag), sizeof tag);
    return hash;
}

bool KTDuplicateComparator::preloadItem(KTImage &item, KTHashGenerator &generator) {
    item.setHashData(generator.generateFileHash(&item, true).value_or(QByteArray()));
    return !item.hashData().isEmpty();
}

void KTDuplicateComparator::preloadItems(const ItemList &items, KTCompareRequest &request) {
    // The candidate groups hold files of one size from all over the folders. A worker that
    // digests the files of one folder one after another opens them relative to that folder
    // (KTHashGenerator::generateFastFileHashes), so the items go out in runs in the order they
    // were numbered in, which is the order in which a folder walk found them.
    // Each number is read once: a comparison that reached into two items every time would wait
    // on memory far more than it sorts.
    std::vector<std::pair<qint64, qsizetype>> numbered;
    numbered.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) numbered.emplace_back(items[i]->fileID(), i);
    std::sort(numbered.begin(), numbered.end());
    ItemList ordered;
    ordered.reserve(items.size());
    for (const auto &entry : numbered) ordered.append(items[entry.second]);
    forEachWorkerInParallel(
        ordered, request,
        [this](const NextItem &next, KTHashGenerator &generator) {
            generator.generateFastFileHashes(next, [this](const std::shared_ptr<KTImage> &item,
                                                          std::optional<QByteArray> digest) {
                item->setHashData(digest.value_or(QByteArray()));
                progress().didPreloadItem(item, QImage(), digest.has_value());
            });
        },
        kDigestRunLength);
}

void KTDuplicateComparator::regroupResults(KTCompareResults &results, KTCompareRequest &) {
    results.setSplitGroups(splitRequestGroups());
    results.regroupIfNeeded();
}
