#pragma once

#include <map>
#include <mutex>

#include "engine/ktsimilarcomparator.h"

// Similar photos by bitmap: the hashes are small renderings of the photos (bytes), and a pair
// scores the mean absolute difference of its bytes divided by 255, at most 1.0. Hashes that are
// missing or of different lengths score kIncomparableScore.
//
// The pair comparison skips pairs that provably cannot link. The bytes of a hash are cut into
// tiles: each colour channel whole, then in 3 × 3 and in 6 × 6 tiles. Since |Σ(a − b)| ≤ Σ|a − b|
// over any tile, the sum over the tiles of |tile sum of a − tile sum of b| never exceeds the
// byte difference of the whole hash. When such a bound already scores kLinkCutoff or more, so
// does the pair, and it is skipped; the coarse levels are tried first, being cheapest. The
// bounds are exact integers and the smallest sum that cannot link is found with the distance
// function itself, so the links are exactly those of the exhaustive loop.
//
// Threads: as KTComparator.
class KTBitmapComparator : public KTSimilarComparator {
public:
    double compareImageHashes(const QByteArray &a, const QByteArray &b) const override;
    PairSkipTest pairSkipTestForGroup(const QList<KTMediaType> &mediaTypes,
                                      const QList<QByteArray> &hashes) const override;

    // The smallest sum of absolute byte differences over `length` bytes that scores kLinkCutoff
    // or more (by meanAbsoluteByteDifference); kept per length.
    quint64 linkingDifferenceLimit(qsizetype length) const;

protected:
    bool usesHistogramHash() const override { return false; }

private:
    mutable std::mutex m_limitsMutex;
    mutable std::map<qsizetype, quint64> m_limits;  // Guarded by m_limitsMutex.
};
