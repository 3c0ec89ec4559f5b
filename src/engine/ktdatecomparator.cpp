/*
 * Cuts the base class's image groups into capture-time chains, then leaves the regrouping of the
 * request's split groups to the results.
 */
#include "engine/ktdatecomparator.h"

#include "engine/ktcompareresults.h"

bool KTDateComparator::needsToPerformStage(Stage stage) const {
    return stage == Stage::Prepare || stage == Stage::Regroup;
}

KTComparator::GroupList KTDateComparator::splitImageGroup(
    const std::shared_ptr<KTRequestGroup> &group) const {
    GroupList chains;
    // Each piece of the base split is cut on its own, so no chain spans two pieces.
    for (const auto &piece : KTComparator::splitImageGroup(group))
        chains += piece->groupsSplittedByTimeInterval(kCandidateInterval, false);
    return chains;
}

void KTDateComparator::regroupResults(KTCompareResults &results, KTCompareRequest &) {
    results.setSplitGroups(splitRequestGroups());
    results.regroupIfNeeded();
}
