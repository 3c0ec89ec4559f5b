/*
 * Turns photo counts into the slices and the tool tip of a group's chart. Both functions derive
 * the unmarked count in the same way, so ring and text agree, but the tool tip gives the plain
 * counts while small slices are enlarged.
 */
#include "views/results/ktchartslices.h"

#include <algorithm>
#include <array>

#include <QCoreApplication>

namespace {

// Hue 1/3 is green and 0 is red; gray has no saturation. The equal value of 0.45 keeps the three
// similarly dark.
QColor unmarkedColor() { return QColor::fromHsvF(1.0 / 3.0, 0.5, 0.45); }
QColor markedColor() { return QColor::fromHsvF(0, 0.5, 0.45); }
QColor lockedColor() { return QColor::fromHsvF(0, 0, 0.45); }

// Free functions have no tr() of their own, so the translation context is named here; it must
// match the one in the translation files.
QString trGroupsTableViewController(const char *text) {
    return QCoreApplication::translate("KTGroupsTableViewController", text);
}

}  // namespace

namespace ktviews {

QList<KTChartItem> chartItemsForCounts(quint64 total, quint64 marked, quint64 locked) {
    if (total == 0) return {{trGroupsTableViewController("Unmarked"), unmarkedColor(), 1.0}};
    // The comparison keeps the unsigned subtraction from wrapping. With total 10, marked 7 and
    // locked 5, unmarked is 0 and the shares become 7/12 and 5/12.
    const quint64 unmarked = marked + locked < total ? total - marked - locked : 0;
    // Counts taken while marks change may not add up; the ring must still close.
    const double whole = double(std::max(total, marked + locked));
    std::array<double, 3> shares = {double(unmarked) / whole, double(marked) / whole,
                                    double(locked) / whole};
    // For 1 marked of 10000, the marked share 0.0001 is raised to 1/720, about 0.00139, and the
    // unmarked share falls from 0.9999 to 719/720.
    double raised = 0;
    double large = 0;
    for (double &share : shares) {
        if (share > 0 && share <= kMinimumChartShare) {
            raised += kMinimumChartShare - share;
            share = kMinimumChartShare;
        } else if (share > kMinimumChartShare) {
            large += share;
        }
    }
    if (large > 0) {
        for (double &share : shares)
            if (share > kMinimumChartShare) share -= share / large * raised;
    }
    return {{trGroupsTableViewController("Unmarked"), unmarkedColor(), shares[0]},
            {trGroupsTableViewController("Marked"), markedColor(), shares[1]},
            {trGroupsTableViewController("Locked"), lockedColor(), shares[2]}};
}

QString chartToolTipForCounts(quint64 total, quint64 marked, quint64 locked) {
    if (total == 0) return {};
    const quint64 unmarked = marked + locked < total ? total - marked - locked : 0;
    QString text = trGroupsTableViewController("Total photos: %1").arg(total) + QLatin1Char('\n') +
                   trGroupsTableViewController("Marked: %1").arg(marked) + QLatin1Char('\n') +
                   trGroupsTableViewController("Unmarked: %1").arg(unmarked);
    if (locked > 0)
        text += QLatin1Char('\n') + trGroupsTableViewController("Locked: %1").arg(locked);
    return text;
}

}  // namespace ktviews
