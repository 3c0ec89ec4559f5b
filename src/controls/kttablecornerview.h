#pragma once

#include <QWidget>

// The square above a table's vertical scroll bar, beside its header, in the header's dark
// gradient with its bottom line, so that the header seems to run on to the window's edge. A
// table places it with QAbstractScrollArea::addScrollBarWidget(corner, Qt::AlignTop), sized to
// the header's height.
//
// GUI thread only.
class KTTableCornerView : public QWidget {
    Q_OBJECT

public:
    explicit KTTableCornerView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
