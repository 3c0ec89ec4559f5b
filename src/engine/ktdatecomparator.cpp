#include "engine/ktdatecomparator.h"

#include "engine/ktcompareresults.h"

bool KTDateComparator::needsToPerformStage(int stage) const {
    return stage == StagePrepare || stage == StageRegroup;
}

KTComparator::GroupList KTDateComparator::splitImageGroup(
    const std::shared_ptr<KTRequestGroup> &group) const {
    GroupList chains;
    for (const auto &piece : KTComparator::splitImageGroup(group))
        chains += piece->groupsSplittedByTimeInterval(kCandidateInterval, false);
    return chains;
}

void KTDateComparator::regroupResults(KTCompareResults &results, KTCompareRequest &) {
    results.setSplitGroups(splitRequestGroups());
    results.regroupIfNeeded();
}
