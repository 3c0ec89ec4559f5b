// The chart area of KTGroupsTableViewController: the ring chart of marked and locked photos, its
// label, the status line, and folding the chart away.
#include "views/results/ktgroupstableviewcontroller.h"

#include <algorithm>

#include <QLabel>
#include <QLayout>
#include <QToolButton>

#include "controls/ktsettingskeys.h"
#include "engine/ktcompareresults.h"
#include "foundation/ktfilesize.h"
#include "items/ktitemcontainer.h"
#include "platform/ktuserdefaults.h"
#include "views/ktmaincontroller.h"
#include "views/results/ktchartslices.h"
#include "views/results/ktchartview.h"

namespace {

// Least height of the unfolded area; the layout's own minimum can raise it.
constexpr int kChartAreaHeightVisible = 232;

}  // namespace

bool KTGroupsTableViewController::isChartViewVisible() const {
    // Without a main controller there are no settings to read, and the chart counts as visible.
    return !mainController() ||
           mainController()->userDefaults().boolForKey(kKTResultsChartViewIsVisibleKey);
}

void KTGroupsTableViewController::setChartViewVisible(bool visible) {
    // Without a main controller nothing is stored, so isChartViewVisible() goes on answering true.
    if (mainController())
        mainController()->userDefaults().setBool(kKTResultsChartViewIsVisibleKey, visible);
    updateChartViewVisibility();
}

// The group part is added only when there are groups, and 1 has its own wording in both parts.
// Missing results read as "No photos"; 12 items in 3 groups give "12 photos in 3 groups".
QString KTGroupsTableViewController::statusText() const {
    const std::shared_ptr<KTCompareResults> results = compareResults();
    const quint64 items = results ? results->numberOfItems() : 0;
    const qsizetype groups = results ? results->numberOfGroups() : 0;
    QString text = items == 0   ? tr("No photos")
                   : items == 1 ? tr("1 photo")
                                : tr("%1 photos").arg(items);
    if (groups == 1)
        text += tr(" in 1 group");
    else if (groups > 1)
        text += tr(" in %1 groups").arg(groups);
    return text;
}

QString KTGroupsTableViewController::chartLabelText() const {
    // Without a container the size is 0, so the label keeps its two lines.
    const quint64 size = itemsContainer() ? itemsContainer()->markedSize() : 0;
    return ktfoundation::fileSizeString(size) + QLatin1Char('\n') + tr("marked");
}

void KTGroupsTableViewController::updateStatusBar() {
    // The test on the status line stands for both labels.
    if (!m_statusLabel) return;
    m_statusLabel->setText(statusText());
    m_statusChartViewLabel->setText(chartLabelText());
}

void KTGroupsTableViewController::updateChartViewVisibility() {
    if (!m_chartView) return;
    const bool visible = isChartViewVisible();
    m_chartView->setVisible(visible);
    m_statusChartViewLabel->setVisible(visible);
    // Folded, the area is as tall as the button, the status line and the sort pop-up ask for
    // together; a fixed sum of them squashes and overlaps them once the fonts differ.
    QLayout *layout = m_chartArea->layout();
    // The visibility changes above alter what the layout asks for, so its cached sizes must be
    // dropped before they are read.
    layout->invalidate();
    // Open, a layout minimum of 250 wins over the constant 232, while one of 200 leaves 232.
    m_chartArea->setFixedHeight(
        visible ? std::max(kChartAreaHeightVisible, layout->minimumSize().height())
                : layout->sizeHint().height());
    m_toggleChartViewButton->setChecked(visible);
    // Counts that changed while the chart was folded were not passed on, so unfolding has to catch
    // up here.
    updateChartView();
}

void KTGroupsTableViewController::updateChartView() {
    // A folded chart is skipped; updateChartViewVisibility() calls this again when it opens.
    if (!m_chartView || !isChartViewVisible()) return;
    const std::shared_ptr<KTCompareResults> results = compareResults();
    const quint64 total = results ? results->numberOfItems() : 0;
    const quint64 marked = results ? results->numberOfMarkedItems() : 0;
    const quint64 locked = results ? results->numberOfLockedItems() : 0;
    m_chartView->setChartItems(ktviews::chartItemsForCounts(total, marked, locked));
    m_chartView->setToolTip(ktviews::chartToolTipForCounts(total, marked, locked));
    m_chartView->update();
}
