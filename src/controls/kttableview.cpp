#include "controls/kttableview.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>

#include "controls/ktstyle.h"
#include "controls/kttablecornerview.h"

namespace {

// The first row of `selection` in the order rows are shown; -1 for none.
int firstRow(const QItemSelection &selection) {
    int first = -1;
    for (const QItemSelectionRange &range : selection)
        if (first < 0 || range.top() < first) first = range.top();
    return first;
}

}  // namespace

KTTableView::KTTableView(QWidget *parent)
    : QTableView(parent), m_cornerView(new KTTableCornerView) {
    setShowGrid(false);
    KTStyle::setVariant(*horizontalHeader(), QStringLiteral("dark"));
    addScrollBarWidget(m_cornerView, Qt::AlignTop);
}

void KTTableView::changeEvent(QEvent *event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) viewport()->update();
}

void KTTableView::focusInEvent(QFocusEvent *event) {
    QTableView::focusInEvent(event);
    viewport()->update();
}

void KTTableView::focusOutEvent(QFocusEvent *event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void KTTableView::selectionChanged(const QItemSelection &selected,
                                   const QItemSelection &deselected) {
    // Only the rows whose state changed are repainted by the view itself; the rows above the
    // old and the new first selected row carry the edge of the selection too.
    updateRowAbove(firstRow(selected));
    updateRowAbove(firstRow(deselected));
    QTableView::selectionChanged(selected, deselected);
}

void KTTableView::resizeEvent(QResizeEvent *event) {
    QTableView::resizeEvent(event);
    // The corner is as tall as the header it continues.
    m_cornerView->setFixedHeight(horizontalHeader()->height());
}

void KTTableView::updateRowAbove(int row) {
    if (row <= 0 || !model()) return;
    const QModelIndex above = model()->index(row - 1, 0, rootIndex());
    if (!above.isValid()) return;
    QRect rect = visualRect(above);
    if (rect.isEmpty()) return;
    rect.setLeft(0);
    rect.setRight(viewport()->width());
    viewport()->update(rect);
}
