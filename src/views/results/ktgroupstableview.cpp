/*
 * Shows the result groups as a list and keeps picture requests limited to the rows on screen.
 * Scrolling and resizing both end in cancelRequestsOfHiddenRows(), which works out the visible
 * rows and hands m_thumbnails the groups whose requests may stay. When a picture changes, the
 * signal names its group, and only visible rows showing that group are repainted.
 */
#include "views/results/ktgroupstableview.h"

#include <cmath>

#include <QScrollBar>

#include "controls/ktcolors.h"

KTGroupsTableView::KTGroupsTableView(KTResourceManager &manager, QWidget *parent)
    : QListView(parent), m_thumbnails(manager), m_delegate(m_thumbnails) {
    setModel(&m_model);
    setItemDelegate(&m_delegate);
    // Lets Qt measure one row for all, so each row must have the same height.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    QPalette colors = palette();
    colors.setColor(QPalette::Base, KTColors::sidePanelBackgroundColor());
    colors.setColor(QPalette::Window, KTColors::sidePanelBackgroundColor());
    setPalette(colors);
    // Requests of groups that are gone would deliver pictures to rows that show other groups.
    connect(&m_model, &QAbstractItemModel::modelAboutToBeReset, &m_thumbnails,
            &KTGroupThumbnails::cancelAllRequests);
    connect(&m_thumbnails, &KTGroupThumbnails::imageChanged, this,
            &KTGroupsTableView::groupImageChanged);
}

int KTGroupsTableView::selectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void KTGroupsTableView::selectRow(int row) {
    // A row outside the model, not just -1, clears the selection.
    if (row < 0 || row >= m_model.rowCount()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = m_model.index(row);
    // One call moves the current row and the selection together, so they cannot drift apart.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

// A point below the last row hits nothing, which means the list ends inside the viewport: 3 rows
// in a tall view give 0 and 2.
std::pair<int, int> KTGroupsTableView::visibleRows() const {
    const int rows = m_model.rowCount();
    if (rows == 0) return {-1, -1};
    const QModelIndex first = indexAt(QPoint(1, 0));
    const QModelIndex last = indexAt(QPoint(1, viewport()->height() - 1));
    return {first.isValid() ? first.row() : 0, last.isValid() ? last.row() : rows - 1};
}

void KTGroupsTableView::scrollContentsBy(int dx, int dy) {
    // The base class scrolls first, so that the visible rows are those of the new position.
    QListView::scrollContentsBy(dx, dy);
    cancelRequestsOfHiddenRows();
}

void KTGroupsTableView::resizeEvent(QResizeEvent *event) {
    QListView::resizeEvent(event);
    // Pictures are asked for in pixels: 64 points are 128 pixels on a 2x screen.
    m_thumbnails.setMaxPixelSize(
        quint32(std::lround(KTGroupThumbnails::kSidePoints * devicePixelRatioF())));
    cancelRequestsOfHiddenRows();
}

void KTGroupsTableView::cancelRequestsOfHiddenRows() {
    if (m_thumbnails.pendingRequestCount() == 0) return;
    QSet<const KTRequestGroup *> shown;
    // Without rows both ends are -1, the loop does not run and the set stays empty.
    const auto [first, last] = visibleRows();
    for (int row = first; row >= 0 && row <= last; ++row)
        shown.insert(m_model.groupAtRow(row).get());
    m_thumbnails.cancelRequestsExcept(shown);
}

void KTGroupsTableView::groupImageChanged(const KTRequestGroup *group) {
    // A hidden row needs no update, as it is painted when it scrolls in.
    const auto [first, last] = visibleRows();
    for (int row = first; row >= 0 && row <= last; ++row) {
        if (m_model.groupAtRow(row).get() == group)
            viewport()->update(visualRect(m_model.index(row)));
    }
}
