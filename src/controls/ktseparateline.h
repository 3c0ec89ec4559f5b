#pragma once

#include <QWidget>

// A one-point separator line through the middle of the view in the dark separator colour:
// horizontal when the view is wider than high, vertical otherwise (a square one too).
// GUI thread only.
class KTSeparateLine : public QWidget {
    Q_OBJECT

public:
    explicit KTSeparateLine(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
