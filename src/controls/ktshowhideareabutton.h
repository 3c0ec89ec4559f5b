#pragma once

#include <QAbstractButton>

// The small outlined bar with a chevron that shows or hides an area (an info pane, say). It is
// checkable: checked means the area is shown, and the bar then has its extra line at the top and
// a chevron pointing down; unchecked, the line is at the bottom and the chevron points up.
//
// GUI thread only.
class KTShowHideAreaButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit KTShowHideAreaButton(QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(22, 15); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
