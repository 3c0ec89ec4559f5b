#pragma once

#include "engine/ktcomparator.h"

// Series of shots by capture date. Image groups are cut into chains whose neighbours were taken
// at most a day apart (undated photos are left out); only prepare and regroup run, and the
// results cut the chains by the user's time gap. No hash is made and no pair is scored.
//
// Threads: as KTComparator.
class KTDateComparator : public KTComparator {
public:
    // Neighbours further apart than this never share a candidate group.
    static constexpr double kCandidateInterval = 86400.0;

    bool needsToPerformStage(Stage stage) const override;
    GroupList splitImageGroup(const std::shared_ptr<KTRequestGroup> &group) const override;
    // Hands the candidate groups to the results and regroups them there; no links are involved.
    void regroupResults(KTCompareResults &results, KTCompareRequest &request) override;
};
