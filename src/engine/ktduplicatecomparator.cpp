#include "engine/ktduplicatecomparator.h"

#include <QHash>

#include "engine/ktcomparerequest.h"
#include "engine/ktcompareresults.h"
#include "engine/kthashgenerator.h"
#include "items/ktimage.h"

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

    // A candidate group holds files of one size, so an equal fast digest inside it makes the two
    // files candidates for being copies; only the whole contents can prove it.
    ItemList colliding;
    for (const auto &group : splitRequestGroups()) {
        const ItemList items = group->items();
        QHash<QByteArray, qsizetype> counts;
        QList<QByteArray> hashes;
        hashes.reserve(items.size());
        for (const auto &item : items) {
            hashes.append(item->hashData());
            if (!hashes.last().isEmpty()) ++counts[hashes.last()];
        }
        for (qsizetype i = 0; i < items.size(); ++i)
            if (!hashes[i].isEmpty() && counts.value(hashes[i]) > 1) colliding.append(items[i]);
    }
    if (colliding.isEmpty()) return;

    progress().incrementTotalIterationsCountBy(quint64(colliding.size()));
    forEachItemInParallel(colliding, request,
                          [this](const std::shared_ptr<KTImage> &item, KTHashGenerator &generator) {
                              const std::optional<QByteArray> full =
                                  generator.generateFileHash(item.get(), false);
                              item->setHashData(full.value_or(QByteArray()));
                              if (full)
                                  progress().incrementCompletedIterationsCountByItem1(1, item);
                          });
    // A digest of three slices must never stand in for a proof.
    if (request.isCancelled())
        for (const auto &item : std::as_const(colliding)) item->setHashData(QByteArray());
}

bool KTDuplicateComparator::preloadItem(KTImage &item, KTHashGenerator &generator) {
    item.setHashData(generator.generateFileHash(&item, true).value_or(QByteArray()));
    return !item.hashData().isEmpty();
}

void KTDuplicateComparator::regroupResults(KTCompareResults &results, KTCompareRequest &) {
    results.setSplitGroups(splitRequestGroups());
    results.regroupIfNeeded();
}
