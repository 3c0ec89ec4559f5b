/*
 * Takes the root of the summed squared bin differences, passing the incomparable marker through
 * first so that sqrt and min cannot alter it.
 */
#include "engine/kthistogramcomparator.h"

#include <algorithm>
#include <cmath>

#include "imaging/kthashdistance.h"

double KTHistogramComparator::compareImageHashes(const QByteArray &a, const QByteArray &b) const {
    if (a.isEmpty() || b.isEmpty() || a.size() != b.size()) return kIncomparableScore;
    const double squared = ktimaging::sumOfSquaredFloatDifferences(a, b);
    if (squared == kIncomparableScore) return kIncomparableScore;
    return std::min(1.0, std::sqrt(squared));
}
