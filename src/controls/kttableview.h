#pragma once

#include <QTableView>

class KTTableCornerView;

// A table in the dark look: a dark header over every column with the matching corner above the
// vertical scroll bar, and no grid. Rows that draw their selection differently in an active
// window or with the focus repaint as soon as either changes, and a new selection also repaints
// the row just above the first selected row, old and new, since a selected row's top edge is
// drawn over the one before it.
//
// GUI thread only.
class KTTableView : public QTableView {
    Q_OBJECT

public:
    explicit KTTableView(QWidget *parent = nullptr);

    KTTableCornerView *cornerView() const { return m_cornerView; }

protected:
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateRowAbove(int row);

    KTTableCornerView *m_cornerView;
};
