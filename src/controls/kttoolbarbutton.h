#pragma once

#include <QToolButton>

// A button of the dark toolbars: a light grey title (dimmer when disabled) and icon without a
// bezel; a checkable one that is checked shows a rounded grey frame around itself.
//
// GUI thread only.
class KTToolbarButton : public QToolButton {
    Q_OBJECT

public:
    explicit KTToolbarButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
