#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include "controls/ktborderline.h"

class QRegion;

// A flat backdrop: one colour over the whole view, then thin border lines. The named backdrops
// of the windows (headers, footers, tool bars, side panels, dialog areas) are this view with
// their own colour and lines; ktbackgroundviews.h makes them.
//
// It redraws itself when its window becomes or stops being the active window, so that
// subclasses that draw by isInKeyWindow() follow the window's state. GUI thread only.
class KTBackgroundView : public QWidget {
    Q_OBJECT

public:
    // A black backdrop without lines.
    explicit KTBackgroundView(QWidget *parent = nullptr);

    // The fill; an invalid colour draws no fill, only the lines.
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

    QList<KTBorderLine> borderLines() const { return m_borderLines; }
    void setBorderLines(const QList<KTBorderLine> &lines);

    // True when the view is not in a shown window, else whether its window is active.
    bool isInKeyWindow() const;

protected:
    // Fills the parts of `dirty` with backgroundColor().
    virtual void drawBackground(QPainter &painter, const QRegion &dirty);
    // Draws borderLines().
    virtual void drawBorders(QPainter &painter, const QRegion &dirty);

    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    QColor m_backgroundColor;
    QList<KTBorderLine> m_borderLines;
};
