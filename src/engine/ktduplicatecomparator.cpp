#include "engine/ktduplicatecomparator.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <QFileInfo>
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
// Digests a worker reports to the progress at a time.
constexpr quint64 kProgressBatch = 32;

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
    // The digests as preload made them, in the order of the groups' items, so that the sets are
    // found without reaching into every item again; read from the items should the groups no
    // longer hold what preload was given.
    const GroupList groups = splitRequestGroups();
    std::vector<PreloadedDigest> digests = std::exchange(m_preloadedDigests, {});
    qsizetype itemCount = 0;
    for (const auto &group : groups) itemCount += group->numberOfItems();
    const bool digestsFitGroups = qsizetype(digests.size()) == itemCount;
    qsizetype offset = 0;
    for (const auto &group : groups) {
        const ItemList items = group->items();
        // The items of one digest, in the group's order, make a set.
        std::vector<std::pair<PreloadedDigest, qsizetype>> digested;
        digested.reserve(size_t(items.size()));
        for (qsizetype i = 0; i < items.size(); ++i) {
            const PreloadedDigest digest = digestsFitGroups
                                               ? digests[size_t(offset + i)]
                                               : preloadedDigestOf(items[i]->hashData());
            if (digest.present) digested.emplace_back(digest, i);
        }
        offset += items.size();
        std::stable_sort(digested.begin(), digested.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (size_t start = 0, end = 0; start < digested.size(); start = end) {
            end = start + 1;
            while (end < digested.size() && digested[end].first == digested[start].first) ++end;
            if (end - start < 2) continue;
            const auto &bytes = digested[start].first.bytes;
            CandidateSet set{
                {},
                QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()))};
            for (size_t k = start; k < end; ++k) set.items.append(items[digested[k].second]);
            candidates += quint64(set.items.size());
            sets.push_back(std::move(set));
        }
    }
    // Only the items of a set can end in a displayed group: the results would split off alone an
    // item whose digest no other file of its size shares, or that has none. The candidate groups
    // narrow to the sets, so that the regroup and whatever regroups later sort only those.
    GroupList narrowed;
    narrowed.reserve(qsizetype(sets.size()));
    for (const CandidateSet &set : sets) narrowed.append(KTRequestGroup::groupWithItems(set.items));
    setSplitRequestGroups(std::move(narrowed));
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

KTDuplicateComparator::PreloadedDigest KTDuplicateComparator::preloadedDigestOf(
    const QByteArray &digest) {
    // A fast digest is an MD5 digest; anything else the sets never hold.
    PreloadedDigest preloaded;
    if (digest.size() != qsizetype(preloaded.bytes.size())) return preloaded;
    std::memcpy(preloaded.bytes.data(), digest.constData(), preloaded.bytes.size());
    preloaded.present = true;
    return preloaded;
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
    struct Numbered {
        qint64 fileID;
        qsizetype position;
        // The item at `position`, kept here so that the workers, taking the items in this order,
        // read this list straight through rather than `items` all over.
        KTImage *item;
    };
    std::vector<Numbered> numbered;
    numbered.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        numbered.push_back({items[i]->fileID(), i, items[i].get()});
    std::sort(numbered.begin(), numbered.end(), [](const Numbered &a, const Numbered &b) {
        return std::pair(a.fileID, a.position) < std::pair(b.fileID, b.position);
    });
    // Each digest is also kept at its item's place in `items`, for the candidate sets.
    m_preloadedDigests.assign(size_t(items.size()), PreloadedDigest());
    forEachWorkerInParallel(
        items, request,
        [&](const NextIndex &next, KTHashGenerator &generator) {
            // The progress hears of the digests in batches: eight workers taking its lock for
            // every file of a small-file tree would mostly wait for each other.
            quint64 unreported = 0;
            qsizetype lastDigested = -1;
            const auto report = [&] {
                progress().incrementCompletedIterationsCountByItem1(
                    std::exchange(unreported, 0), items[numbered[size_t(lastDigested)].position]);
            };
            generator.generateFastFileHashes(
                [&]() -> std::optional<KTHashGenerator::FileToDigest> {
                    const qsizetype index = next();
                    if (index < 0) return std::nullopt;
                    // The size the items were split by: the file's reads are held to it, as
                    // the byte proof holds them later.
                    auto [path, size] = numbered[size_t(index)].item->filePathAndSize();
                    return KTHashGenerator::FileToDigest{
                        index, std::move(path),
                        size && *size <= quint64(std::numeric_limits<qint64>::max())
                            ? std::optional<qint64>(qint64(*size))
                            : std::nullopt};
                },
                [&](qsizetype index, std::optional<QByteArray> digest) {
                    const Numbered &entry = numbered[size_t(index)];
                    if (!digest) {
                        entry.item->setHashData(QByteArray());
                        return;
                    }
                    // Each item has a place of its own: the workers never write the same one.
                    m_preloadedDigests[size_t(entry.position)] = preloadedDigestOf(*digest);
                    entry.item->setHashData(std::move(*digest));
                    lastDigested = index;
                    if (++unreported == kProgressBatch) report();
                });
            if (unreported) report();
        },
        kDigestRunLength);
}

void KTDuplicateComparator::regroupResults(KTCompareResults &results, KTCompareRequest &) {
    results.setSplitGroups(splitRequestGroups());
    results.regroupIfNeeded();
}
