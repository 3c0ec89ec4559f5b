#include "views/ktsliderscales.h"

#include <algorithm>
#include <cmath>

namespace ktviews {

const QList<qint64> &timeIntervalPositions() {
    static const QList<qint64> positions = {86400, 43200, 21600, 10800, 7200, 3600, 1800,
                                            600,   300,   180,   120,   60,   30,   10,
                                            5,     3,     2,     1,     0};
    return positions;
}

quint64 minimumImageSideForSliderValue(double value) {
    if (!std::isfinite(value) || value <= 0) return 0;
    // Far beyond any picture's side, and well inside what the conversion to an integer holds.
    constexpr double kLargestSide = 1e12;
    return quint64(std::min(std::ceil(value * value * 10000 / 16) * 16, kLargestSide));
}

}  // namespace ktviews
