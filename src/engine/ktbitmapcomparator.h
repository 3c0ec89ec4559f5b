#pragma once

#include <map>
#include <mutex>

#include "engine/ktsimilarcomparator.h"

// Similar photos by bitmap: the hashes are small renderings of the photos (bytes), and a pair
// scores the mean absolute difference of its bytes divided by 255, at most 1.0. Hashes that are
// missing or of different lengths score kIncomparableScore.
//
// The pair comparison skips pairs that provably cannot link. The bytes of a hash are cut into
// tiles (a few per side and colour channel); since |Σ(a − b)| ≤ Σ|a − b| over any tile, the sum
// over the tiles of |tile sum of a − tile sum of b| never exceeds the byte difference of the
// whole hash, and neither does the difference of the two totals. When such a bound already
// scores kLinkCutoff or more, so does the pair, and it is skipped. The bounds are exact integers
// and their score is computed by the same distance function, so the links are exactly those of
// the exhaustive loop.
//
// Threads: as KTComparator.
class KTBitmapComparator : public KTSimilarComparator {
public:
    double compareImageHashes(const QByteArray &a, const QByteArray &b) const override;
    PairSkipTest pairSkipTestForGroup(const QList<qint32> &mediaTypes,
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
