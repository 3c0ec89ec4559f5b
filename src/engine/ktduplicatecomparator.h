#pragma once

#include "engine/ktcomparator.h"

// Duplicate files: items of one media type and one file size (and, as set, one base name) are
// candidates; their digests decide. Only prepare, preload and regroup run; the digests stay on
// the items after the comparison.
//
// Duplicates are proven, not guessed. Preload first gives every item the generator's fast digest
// (a large file is digested over three slices only). Then every item whose fast digest equals
// that of another item of its candidate group is digested whole, and that full digest replaces
// its hash; an item whose full digest cannot be made loses its hash. The results group by size
// and digest, so two files are shown as copies only when their whole contents have one digest:
// files that differ only between the slices are never grouped. A preload that is cancelled during
// that second pass leaves no colliding item with a hash.
//
// Threads: as KTComparator.
class KTDuplicateComparator : public KTComparator {
public:
    bool needsToPerformStage(Stage stage) const override;
    // The base split, then each piece by file size.
    GroupList splitImageGroup(const std::shared_ptr<KTRequestGroup> &group) const override;
    // Fast digests, then full digests of the colliding items (see above). Progress: the total
    // grows by the number of colliding items when the second pass starts.
    void preloadResults(KTCompareResults &results, KTCompareRequest &request) override;
    // The fast MD5 digest of the item's file; no thumbnail.
    bool preloadItem(KTImage &item, KTHashGenerator &generator) override;
    // Hands the candidate groups to the results and regroups them there; links are neither
    // sorted nor filtered.
    void regroupResults(KTCompareResults &results, KTCompareRequest &request) override;
};
