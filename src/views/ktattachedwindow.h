#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

// Where a bubble lies relative to the point it points at, and so which edge carries its arrow.
// The numbers are those the callers pass. The namespace gives the values their names in logs;
// code names the type KTAttachedWindowSide.
namespace KTAttachedWindowSides {
Q_NAMESPACE
enum class Side : qint32 {
    Left = 0,                  // arrow in the middle of the right edge
    Below = 1,                 // arrow in the middle of the top edge
    Right = 2,                 // arrow in the middle of the left edge
    Above = 3,                 // arrow in the middle of the bottom edge
    LeftExtendingUp = 4,       // arrow on the right edge, near the bottom
    LeftExtendingDown = 5,     // arrow on the right edge, near the top
    RightExtendingUp = 6,      // arrow on the left edge, near the bottom
    RightExtendingDown = 7,    // arrow on the left edge, near the top
    AboveExtendingLeft = 8,    // arrow on the bottom edge, near the right end
    AboveExtendingRight = 9,   // arrow on the bottom edge, near the left end
    BelowExtendingLeft = 10,   // arrow on the top edge, near the right end
    BelowExtendingRight = 11,  // arrow on the top edge, near the left end
    // Replaced when the bubble is made by bestSideForAutomaticPosition(); passed to setPoint()
    // it puts the bubble's corner at the point and leaves no room for an arrow.
    Automatic = 12,
};
Q_ENUM_NS(Side)
}  // namespace KTAttachedWindowSides

using KTAttachedWindowSide = KTAttachedWindowSides::Side;

// A speech-balloon bubble that holds one view and points at a point of its parent window with
// a small triangular arrow: the results' time-gap bubble under its slider. It is a child widget
// of the window, like the overlays, so that it is placed the same way on every desktop; only its
// rounded shape is painted, the rest of it is transparent. It takes no keyboard focus, so typing
// and menu commands stay with the window, and it follows the window's resizes.
//
// Coordinates are the window's (the screen's when there is no window), y growing downwards. The
// geometry keeps fractions; the widget's geometry is the frame rounded to whole pixels.
//
// Showing: make it with the window, then show() and raise() it. Hiding: delete it. The view is
// shown inside the bubble while it lives and is handed back unparented, not deleted, so that an
// owner can show it in the next bubble.
//
// Ownership: the window owns the bubble (it is its child). Without a window the caller owns it
// and it is laid out in screen coordinates only: the application never shows a bubble as a
// window of its own. The view and the window are not owned. Threads: GUI thread only.
class KTAttachedWindow : public QWidget {
    Q_OBJECT
public:
    // A hidden bubble holding `view`, pointing at `point` of `window` (or of the screen, for a
    // null window) from `side`, its arrow's tip `distance` away from the point. The automatic
    // side is replaced at once by bestSideForAutomaticPosition().
    // REQUIRES: `view` is not null.
    KTAttachedWindow(QWidget *view, const QPointF &point, QWidget *window,
                     KTAttachedWindowSide side, double distance);
    ~KTAttachedWindow() override;

    QWidget *view() const { return m_view; }
    QWidget *attachedToWindow() const { return m_window; }
    QPointF point() const { return m_point; }
    KTAttachedWindowSide side() const { return m_side; }
    double distance() const { return m_distance; }
    // Points at another point from another side, sized and placed again at once.
    void setPoint(const QPointF &point, KTAttachedWindowSide side);

    // The bubble's frame in the window, with fractions, as the last geometry update left it.
    QRectF frame() const { return m_frame; }
    // The view's place inside the bubble.
    QRectF viewFrame() const { return m_viewFrame; }

    // The outline; white.
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    // The outline's width; 1. Never wider than the view margin.
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    // The space between the view and the shape's edge; 1. Never negative.
    double viewMargin() const { return m_viewMargin; }
    void setViewMargin(double margin);
    // The arrow's width where it meets the shape; 10. Limited so that the arrow and the corners
    // beside it fit along the short side.
    double arrowBaseWidth() const { return m_arrowBaseWidth; }
    void setArrowBaseWidth(double width);
    // How far the arrow's tip stands out; 8.
    double arrowHeight() const { return m_arrowHeight; }
    void setArrowHeight(double height);
    // Whether the arrow is drawn (room for it is kept either way); true.
    bool hasArrow() const { return m_hasArrow; }
    void setHasArrow(bool hasArrow);
    // The radius of the shape's corners; 5. Limited to what fits with the arrow's base.
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    // Whether the corner next to an arrow at the end of an edge is rounded too; true.
    bool drawsRoundCornerBesideArrow() const { return m_drawsRoundCornerBesideArrow; }
    void setDrawsRoundCornerBesideArrow(bool draws);
    // The fill of the shape; a grey of white 0.1 at 0.85 opacity.
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

    // Sizes and places the bubble and redraws it, unless that is already under way.
    void redisplay();
    // Sizes and places the bubble and the view for the view's size, the margin, the arrow, the
    // point, the side and the distance.
    void updateBubbleGeometry();
    // Redraws the shape.
    void updateBackground();

    // The shape: the rounded rectangle around the view with the arrow, in the bubble's
    // coordinates, its edges pulled half a point inwards onto whole points.
    QPainterPath backgroundPath() const;
    // The shape as painted: filled, and outlined inside its edge; transparent around it. Of the
    // frame's size, one pixel a point.
    QImage backgroundImage() const;
    // How far from a corner of the bubble the arrow's tip stands when the arrow is at the end of
    // an edge: half the base, plus the corner radius when that corner is rounded.
    double arrowInset() const;
    // The side where the bubble fits around the point inside the area it can be seen in (its
    // window; the screen without one), centred on the point where the window leaves room.
    KTAttachedWindowSide bestSideForAutomaticPosition() const;

    // A close request: closes the window the bubble points into, or the bubble without one.
    void performClose();

protected:
    // Adds the arrow at the path's current point, along the edge the side puts it on.
    void appendArrowToPath(QPainterPath &path) const;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void drawBackground(QPainter &painter) const;

    QColor m_borderColor;
    double m_borderWidth = 1;
    double m_viewMargin = 1;
    double m_arrowBaseWidth = 10;
    double m_arrowHeight = 8;
    bool m_hasArrow = true;
    double m_cornerRadius = 5;
    bool m_drawsRoundCornerBesideArrow = true;
    QColor m_backgroundColor;
    QPointF m_point;
    KTAttachedWindowSide m_side;
    double m_distance;
    QRectF m_frame;
    QRectF m_viewFrame;
    // Stops a redisplay from running inside itself.
    bool m_resizing = false;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_window;
};
