#include "platform/ktdate.h"

#include <cmath>

namespace ktplatform {

QDateTime dateFromReferenceSeconds(double seconds) {
    if (!std::isfinite(seconds)) return {};
    const double milliseconds = std::round((seconds + kKTReferenceDateUnixSeconds) * 1000.0);
    // Beyond what a 64-bit millisecond count holds there is no date to give.
    if (std::fabs(milliseconds) >= 9.2e18) return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), Qt::UTC);
}

double referenceSecondsFromDate(const QDateTime &date) {
    if (!date.isValid()) return 0.0;
    return double(date.toMSecsSinceEpoch()) / 1000.0 - kKTReferenceDateUnixSeconds;
}

QDateTime distantPast() {
    static constexpr double kDistantPastReferenceSeconds = -63114076800.0;
    return dateFromReferenceSeconds(kDistantPastReferenceSeconds);
}

}  // namespace ktplatform
