#pragma once

#include "engine/ktsimilarcomparator.h"

// Similar photos by colour histogram: the hashes are normalised bin counts (32-bit floats) and a
// pair scores the Euclidean distance of its two histograms, at most 1.0. Hashes that are missing
// or of different lengths score kIncomparableScore.
//
// Threads: as KTComparator.
class KTHistogramComparator : public KTSimilarComparator {
public:
    double compareImageHashes(const QByteArray &a, const QByteArray &b) const override;

protected:
    bool usesHistogramHash() const override { return true; }
};
