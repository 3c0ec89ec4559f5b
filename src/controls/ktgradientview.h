#pragma once

#include <optional>

#include <QColor>
#include <QGradientStops>
#include <QList>
#include <QWidget>

#include "controls/ktborderline.h"

// A graded backdrop: a linear gradient over the whole view at an angle, then thin border lines
// and, if asked, a one-point frame just inside the bounds.
//
// Angles are counted as on a bottom-up plane: 90 degrees runs from the first colour at the
// bottom to the last at the top, 270 the other way. The gradient's stops are made from colors()
// on first paint and kept until invalidateGradient(), which also runs when the view enters a
// window and whenever its window becomes or stops being the active window. GUI thread only.
class KTGradientView : public QWidget {
    Q_OBJECT

public:
    // Grey (white 0.5) at the bottom to light grey (white 2/3) at the top, without lines.
    explicit KTGradientView(QWidget *parent = nullptr);

    // The gradient's colours from start to end, spread evenly; fewer than two draw nothing.
    virtual QList<QColor> colors() const { return m_colors; }
    void setColors(const QList<QColor> &colors);
    virtual qreal angle() const { return m_angle; }
    void setAngle(qreal degrees);

    QList<KTBorderLine> borderLines() const { return m_borderLines; }
    void setBorderLines(const QList<KTBorderLine> &lines);
    // The colour of a frame stroked around the bounds inset by half a point; invalid for none.
    QColor frameColor() const { return m_frameColor; }
    void setFrameColor(const QColor &color);

    // Drops the kept gradient and repaints, so that colors() is asked again.
    void invalidateGradient();

    // True when the view is not in a shown window, else whether its window is active.
    bool isInKeyWindow() const;

protected:
    virtual void drawBackground(QPainter &painter);
    // Draws borderLines() and the frame.
    virtual void drawBorders(QPainter &painter);

    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QList<QColor> m_colors;
    qreal m_angle = 90;
    QList<KTBorderLine> m_borderLines;
    QColor m_frameColor;
    // Made from colors() on first paint; empty again after invalidateGradient().
    std::optional<QGradientStops> m_gradient;
};
