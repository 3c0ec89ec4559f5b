#pragma once

#include <QWidget>

class KTPathControl;

// A table cell that shows a path bar for its row's location. The bar only shows the path:
// its components cannot be clicked and it offers no menu, so clicks go to the table's row.
//
// Threads: GUI thread only.
class KTPathControlTableCellView : public QWidget {
    Q_OBJECT

public:
    explicit KTPathControlTableCellView(QWidget *parent = nullptr);

    // Owned by the cell.
    KTPathControl *pathControl() const { return m_pathControl; }

private:
    KTPathControl *m_pathControl;
};
