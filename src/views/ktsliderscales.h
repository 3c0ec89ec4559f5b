#pragma once

#include <limits>

#include <QList>

// The scales of the two settings' sliders that the stages and the preferences window both show:
// the series' time gap and the minimum image size. Pure values, any thread.
namespace ktviews {

// What the time-gap slider transformer answers for a gap that is none of its positions' values:
// past every position, so that a slider holds it at its end.
inline constexpr int kTimeIntervalPositionNotFound = std::numeric_limits<int>::max();

// The time gap of each slider position, in seconds: 24 hours at position 0 down to none at 18.
const QList<qint64> &timeIntervalPositions();

// The smallest side, in pixels, that the minimum-image-size slider's value v asks for:
// ceil(v × v × 10000 / 16) × 16, and 0 (no minimum) for v ≤ 0 or not finite. Values past the
// slider's end are held at the largest side a picture can have.
quint64 minimumImageSideForSliderValue(double value);

}  // namespace ktviews
