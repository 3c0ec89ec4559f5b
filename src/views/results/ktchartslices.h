#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include "views/results/ktchartitem.h"

namespace ktviews {

// The smallest share of the ring a non-empty slice gets, so that it stays visible: half a
// degree.
inline constexpr double kMinimumChartShare = 1.0 / 720.0;

// The groups table's slices for `total` items of which `marked` are marked and `locked` locked:
// unmarked (green), marked (red), locked (gray), valued as their shares of the total. A share
// above 0 but below kMinimumChartShare is raised to it, and the larger shares give up the raise
// in proportion to their size, so the values still sum to 1; an empty share stays 0. Without
// items: one green slice of value 1 (a full ring). Counts that do not add up (more marked and
// locked than items) count no unmarked items and share the ring between the other two.
QList<KTChartItem> chartItemsForCounts(quint64 total, quint64 marked, quint64 locked);

// The chart's tool tip: "Total photos: %ld", "Marked: %ld", "Unmarked: %ld" and, only with
// locked items, "Locked: %ld", one a line; empty without items.
QString chartToolTipForCounts(quint64 total, quint64 marked, quint64 locked);

}  // namespace ktviews
