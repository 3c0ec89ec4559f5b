#pragma once

#include "engine/ktcomparator.h"

// What the two similar-photos comparators share: image groups are further cut into chains of
// shots taken within timeInterval() of each other (undated photos form a chain of their own;
// a negative interval leaves the groups as they are), the hash generator makes small thumbnails
// (through the thumbnail cache of the setup, preferring embedded thumbnails as the setup says)
// and from them a bitmap or histogram hash, and the hashes are freed at unload.
//
// Threads: as KTComparator.
class KTSimilarComparator : public KTComparator {
public:
    GroupList splitImageGroup(const std::shared_ptr<KTRequestGroup> &group) const override;
    void configureHashGenerator(KTHashGenerator &generator) const override;
    // Clears the item's hash, so the bitmaps and histograms are freed after the comparison.
    void unloadItem(KTImage &item) override;

protected:
    // Whether the generator makes histogram hashes instead of bitmap hashes.
    virtual bool usesHistogramHash() const = 0;
};
