/*
 * Places a bubble beside a point, works out its outline with an arrow, and paints it.
 * updateBubbleGeometry() turns the view's size, margin, arrow, side and distance into m_frame and
 * m_viewFrame; backgroundPath() builds the outline from those two, so geometry has to be brought
 * up to date before painting. Setters that change the size or place go through redisplay(), while
 * those that change only the look ask for a repaint. Margin, corner radius and arrow base limit
 * one another, so setViewMargin() calls setCornerRadius(), which calls setArrowBaseWidth(), which
 * redisplays.
 */
#include "views/ktattachedwindow.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <QScreen>
#include <QTransform>

#include "controls/ktcolors.h"

// The geometry is worked out with y growing upwards, the way the bubble's shapes and places are
// laid out: a rectangle's minimum y is its bottom edge. Window and screen coordinates are
// turned upside down by negating y, and the shape by y' = height - y, each once.

namespace {

using Side = KTAttachedWindowSide;

bool isOneOf(Side side, std::initializer_list<Side> sides) {
    return std::find(sides.begin(), sides.end(), side) != sides.end();
}

// The arrow sits on the edge facing the point, opposite to the side's name: a bubble to the right
// of the point has it on its left edge. Automatic matches none of these four tests, so it gets
// neither room for an arrow nor an arrow.
bool arrowOnLeftEdge(Side side) {
    return isOneOf(side, {Side::Right, Side::RightExtendingUp, Side::RightExtendingDown});
}
bool arrowOnRightEdge(Side side) {
    return isOneOf(side, {Side::Left, Side::LeftExtendingUp, Side::LeftExtendingDown});
}
bool arrowOnTopEdge(Side side) {
    return isOneOf(side, {Side::Below, Side::BelowExtendingLeft, Side::BelowExtendingRight});
}
bool arrowOnBottomEdge(Side side) {
    return isOneOf(side, {Side::Above, Side::AboveExtendingLeft, Side::AboveExtendingRight});
}

// A rectangle with y growing upwards, from one whose y grows downwards.
struct UpwardRect {
    // Negating swaps the roles of top and bottom: a window 600 high, with top 0 and bottom 600,
    // gives minY -600 and maxY 0.
    explicit UpwardRect(const QRectF &rect)
        : minX(rect.left()), maxX(rect.right()), minY(-rect.bottom()), maxY(-rect.top()) {}
    double minX, maxX, minY, maxY;
};

// Rounds the corner at `corner` between the path's current point and `to`, which lie on the two
// edges at right angles to each other: a line to where the arc starts, then the quarter circle
// of `radius` that touches both edges.
void appendArcFromPoint(QPainterPath &path, const QPointF &corner, const QPointF &to,
                        double radius) {
    auto towards = [&](const QPointF &point) {
        const QPointF delta = point - corner;
        const double length = std::hypot(delta.x(), delta.y());
        // A point lying on the corner itself gives no direction; returning the corner avoids
        // dividing by zero.
        return length > 0 ? corner + delta * (radius / length) : corner;
    };
    // The control points of the usual cubic that stands for a quarter circle.
    constexpr double kKappa = 0.5522847498307936;
    // Taken before the lineTo() below moves the current position.
    const QPointF start = towards(path.currentPosition());
    const QPointF end = towards(to);
    path.lineTo(start);
    // Each control point lies about 0.55 of the way from its end of the arc to the corner: for a
    // radius of 5, about 2.76 along the edge.
    path.cubicTo(start + (corner - start) * kKappa, end + (corner - end) * kKappa, end);
}

}  // namespace

KTAttachedWindow::KTAttachedWindow(QWidget *view, const QPointF &point, QWidget *window,
                                   KTAttachedWindowSide side, double distance)
    : QWidget(window),
      m_borderColor(Qt::white),
      m_backgroundColor(KTColors::white(0.1, 0.85)),
      m_point(point),
      m_side(side),
      m_distance(distance),
      m_view(view),
      m_window(window) {
    Q_ASSERT(view);
    // A child hidden explicitly stays hidden when its parent is shown, so the bubble appears only
    // once its own show() is called.
    hide();
    // The window keeps the keyboard, so typing and menu commands stay with it.
    setFocusPolicy(Qt::NoFocus);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 128));
    setGraphicsEffect(shadow);

    // Needs the point, distance, view and window set above, and the view at its intended size. It
    // must come before the geometry update, which has no placement for Automatic.
    if (m_side == Side::Automatic) m_side = bestSideForAutomaticPosition();
    if (m_view) {
        // setParent() hides a widget, so show() has to follow it; the view then becomes visible
        // together with the bubble.
        m_view->setParent(this);
        m_view->show();
    }
    updateBubbleGeometry();
    updateBackground();
    if (m_window) m_window->installEventFilter(this);
}

KTAttachedWindow::~KTAttachedWindow() {
    if (m_window) m_window->removeEventFilter(this);
    // The view belongs to the owner, who may show it in another bubble.
    if (m_view && m_view->parent() == this) {
        // QWidget's destructor deletes the children it still has, so the view must be detached
        // here. A view that has already moved to another parent is left alone by the test above.
        m_view->hide();
        m_view->setParent(nullptr);
    }
}

// Works even when neither value has changed, so calling it again also picks up a new size of the
// view.
void KTAttachedWindow::setPoint(const QPointF &point, KTAttachedWindowSide side) {
    m_point = point;
    m_side = side;
    updateBubbleGeometry();
    updateBackground();
}

void KTAttachedWindow::setBorderColor(const QColor &color) {
    if (color == m_borderColor) return;
    m_borderColor = color;
    updateBackground();
}

void KTAttachedWindow::setBorderWidth(double width) {
    if (width == m_borderWidth) return;
    // With the margin at 1, a width of 3 is stored as 1. A later, larger margin does not bring the
    // 3 back, so set the margin before a wide border.
    m_borderWidth = std::min(width, m_viewMargin);
    updateBackground();
}

void KTAttachedWindow::setViewMargin(double margin) {
    if (margin == m_viewMargin) return;
    m_viewMargin = std::max(margin, 0.0);
    // The corners and the arrow must fit the new margin; this sizes the bubble again too.
    setCornerRadius(m_cornerRadius);
}

void KTAttachedWindow::setCornerRadius(double radius) {
    // This is the view's size as of the last geometry update; a view resized since then counts
    // only after the next one.
    const double shortSide = std::min(m_viewFrame.width(), m_viewFrame.height());
    // Leaves room for two corners and the arrow's base along the short side. For a 100 by 20 view,
    // margin 1 and base 10, the limit is (2 + 20 - 10) / 2 = 6.
    m_cornerRadius =
        std::max(0.0, std::min(radius, (2 * m_viewMargin + shortSide - m_arrowBaseWidth) / 2));
    // Called even when the radius is unchanged: it fits the base to the new radius or margin and
    // ends in redisplay(), which setViewMargin() relies on.
    setArrowBaseWidth(m_arrowBaseWidth);
}

void KTAttachedWindow::setArrowBaseWidth(double width) {
    const double shortSide = std::min(m_viewFrame.width(), m_viewFrame.height());
    // When the corner beside the arrow is square, only the corner at the other end takes space
    // from the edge.
    const double corners = m_cornerRadius + (m_drawsRoundCornerBesideArrow ? m_cornerRadius : 0);
    // For a 100 by 20 view, margin 1 and two corners of radius 5, the base may be at most 2 + 20 -
    // 10 = 12.
    m_arrowBaseWidth = std::min(width, 2 * m_viewMargin + shortSide - corners);
    redisplay();
}

void KTAttachedWindow::setArrowHeight(double height) {
    if (height == m_arrowHeight) return;
    m_arrowHeight = height;
    redisplay();
}

void KTAttachedWindow::setHasArrow(bool hasArrow) {
    if (hasArrow == m_hasArrow) return;
    m_hasArrow = hasArrow;
    updateBackground();
}

void KTAttachedWindow::setDrawsRoundCornerBesideArrow(bool draws) {
    if (draws == m_drawsRoundCornerBesideArrow) return;
    m_drawsRoundCornerBesideArrow = draws;
    // The choice changes arrowInset(), so a bubble with its arrow at the end of an edge has to
    // move as well as be redrawn.
    redisplay();
}

void KTAttachedWindow::setBackgroundColor(const QColor &color) {
    if (color == m_backgroundColor) return;
    m_backgroundColor = color;
    updateBackground();
}

void KTAttachedWindow::redisplay() {
    if (m_resizing) return;
    m_resizing = true;
    updateBubbleGeometry();
    updateBackground();
    m_resizing = false;
}

// Example: a 100 by 40 view, margin 1, arrow 8, side Below, distance 4, point (200, 100). The size
// is 102 by 50 and the bottom-left corner, y upwards, is (149, -154), so the frame's top-left
// corner is (149, 104), 4 below the point. The view lies at (1, 9) inside it.
void KTAttachedWindow::updateBubbleGeometry() {
    if (!m_view) return;
    const QSizeF viewSize = m_view->size();
    const double margin = m_viewMargin;
    const double arrow = m_arrowHeight;
    QSizeF size(viewSize.width() + 2 * margin, viewSize.height() + 2 * margin);
    QPointF place(margin, margin);  // the view's bottom-left corner, y upwards
    // The room for the arrow is added on its own edge. The view's place is measured from the
    // bottom-left corner, so only an arrow on the left or bottom edge pushes the view along.
    if (arrowOnRightEdge(m_side)) {
        size.rwidth() += arrow;
    } else if (arrowOnLeftEdge(m_side)) {
        size.rwidth() += arrow;
        place.rx() += arrow;
    } else if (arrowOnTopEdge(m_side)) {
        size.rheight() += arrow;
    } else if (arrowOnBottomEdge(m_side)) {
        size.rheight() += arrow;
        place.ry() += arrow;
    }

    // The bubble's bottom-left corner from the point, y upwards.
    const double px = m_point.x();
    const double py = -m_point.y();
    const double w = size.width();
    const double h = size.height();
    const double d = m_distance;
    const double i = arrowInset();
    QPointF origin(px, py);
    switch (m_side) {
        case Side::Left:
            origin = {px - w - d, py - h / 2};
            break;
        case Side::Below:
            origin = {px - w / 2, py - h - d};
            break;
        case Side::Right:
            origin = {px + d, py - h / 2};
            break;
        case Side::Above:
            origin = {px - w / 2, py + d};
            break;
        // For the sides that extend, the edge nearest the arrow lies `i` beyond the point, which
        // puts the arrow's tip level with it. With base 10 and a rounded corner of 5, the bubble's
        // bottom edge is 10 below the point here.
        case Side::LeftExtendingUp:
            origin = {px - w - d, py - i};
            break;
        case Side::LeftExtendingDown:
            origin = {px - w - d, py - h + i};
            break;
        case Side::RightExtendingUp:
            origin = {px + d, py - i};
            break;
        case Side::RightExtendingDown:
            origin = {px + d, py - h + i};
            break;
        case Side::AboveExtendingLeft:
            origin = {px - w + i, py + d};
            break;
        case Side::AboveExtendingRight:
            origin = {px - i, py + d};
            break;
        case Side::BelowExtendingLeft:
            origin = {px - w + i, py - h - d};
            break;
        case Side::BelowExtendingRight:
            origin = {px - i, py - h - d};
            break;
        case Side::Automatic:
            break;
    }

    // Turns the corner back to y growing downwards: the top edge is at origin.y() + h upwards,
    // hence the minus sign around the sum.
    m_frame = QRectF(origin.x(), -(origin.y() + h), w, h);
    m_viewFrame = QRectF(QPointF(place.x(), h - place.y() - viewSize.height()), viewSize);
    // The size is rounded up, so that a fraction of a pixel at the far edges is not cut off.
    setGeometry(
        QRect(qRound(m_frame.x()), qRound(m_frame.y()), int(std::ceil(w)), int(std::ceil(h))));
    // The view is only moved and keeps its own size; the bubble adapts to the view, never the
    // reverse.
    m_view->setGeometry(
        QRect(QPoint(qRound(m_viewFrame.x()), qRound(m_viewFrame.y())), m_view->size()));
}

void KTAttachedWindow::updateBackground() {
    // The shadow effect follows the painted shape by itself.
    update();
}

double KTAttachedWindow::arrowInset() const {
    return m_arrowBaseWidth / 2 + (m_drawsRoundCornerBesideArrow ? m_cornerRadius : 0);
}

QPainterPath KTAttachedWindow::backgroundPath() const {
    const double height = m_frame.height();
    const double margin = m_viewMargin;
    const double radius = m_cornerRadius;
    const double base = m_arrowBaseWidth;
    // The rectangle around the view, y upwards; its edges pulled half a point inwards onto whole
    // points, so that a one-point outline covers whole pixels.
    const QRectF around = QRectF(m_viewFrame.x(), height - m_viewFrame.bottom(),
                                 m_viewFrame.width(), m_viewFrame.height())
                              .adjusted(-margin, -margin, margin, margin);
    // Edges at 0 and 102 become 1 and 101. A border of 1 is stroked 2 wide around x = 1, covering
    // 0 to 2, and the clip in drawBackground() keeps 1 to 2, one whole pixel.
    const double minX = std::ceil(around.left() + 0.5);
    const double maxX = std::floor(around.right() - 0.5);
    // QRectF calls the smaller y top(), which is the bottom edge while y grows upwards.
    const double minY = std::ceil(around.top() + 0.5);
    const double maxY = std::floor(around.bottom() - 0.5);
    const double midX = around.center().x();
    const double midY = around.center().y();

    // A corner next to an arrow at the end of an edge may stay square.
    auto rounded = [&](Side first, Side second) {
        // The two sides passed in are those whose arrow ends at this corner, one for each edge
        // that meets there. For the top-left corner these are the left edge near its top and the
        // top edge near its left end.
        return radius > 0 &&
               (m_drawsRoundCornerBesideArrow || (m_side != first && m_side != second));
    };
    const bool topLeft = rounded(Side::RightExtendingDown, Side::BelowExtendingRight);
    const bool topRight = rounded(Side::LeftExtendingDown, Side::BelowExtendingLeft);
    const bool bottomRight = rounded(Side::LeftExtendingUp, Side::AboveExtendingLeft);
    const bool bottomLeft = rounded(Side::RightExtendingUp, Side::AboveExtendingRight);

    // Clockwise from the top-left corner.
    QPainterPath path;
    path.moveTo(minX + (topLeft ? radius : 0), maxY);

    // Each edge goes the same way: `end` is where the next corner's arc begins, and the arrow, if
    // on this edge, starts at the current point, around the middle, or one base before `end`.
    // Since the path runs clockwise, the arrow's start is the first end of its base met in that
    // direction.
    QPointF end(maxX - (topRight ? radius : 0), maxY);
    if (m_side == Side::BelowExtendingRight) {
        appendArrowToPath(path);
    } else if (m_side == Side::Below) {
        // With midX 51 and base 10 the arrow runs from 46 to 56, so its tip is at 51.
        path.lineTo(midX - base / 2, maxY);
        appendArrowToPath(path);
    } else if (m_side == Side::BelowExtendingLeft) {
        path.lineTo(end.x() - base, maxY);
        appendArrowToPath(path);
    }
    // Without an arrow to draw, appendArrowToPath() adds nothing and this line simply completes
    // the straight edge.
    path.lineTo(end);
    if (topRight) appendArcFromPoint(path, {maxX, maxY}, {maxX, maxY - radius}, radius);

    end = {maxX, minY + (bottomRight ? radius : 0)};
    if (m_side == Side::LeftExtendingDown) {
        appendArrowToPath(path);
    } else if (m_side == Side::Left) {
        // The right edge is walked downwards, so the arrow starts half a base above the middle.
        path.lineTo(maxX, midY + base / 2);
        appendArrowToPath(path);
    } else if (m_side == Side::LeftExtendingUp) {
        path.lineTo(maxX, end.y() + base);
        appendArrowToPath(path);
    }
    path.lineTo(end);
    if (bottomRight) appendArcFromPoint(path, {maxX, minY}, {maxX - radius, minY}, radius);

    end = {minX + (bottomLeft ? radius : 0), minY};
    if (m_side == Side::AboveExtendingLeft) {
        appendArrowToPath(path);
    } else if (m_side == Side::Above) {
        // The bottom edge is walked from right to left, so the arrow starts half a base to the
        // right of the middle.
        path.lineTo(midX + base / 2, minY);
        appendArrowToPath(path);
    } else if (m_side == Side::AboveExtendingRight) {
        path.lineTo(end.x() + base, minY);
        appendArrowToPath(path);
    }
    path.lineTo(end);
    if (bottomLeft) appendArcFromPoint(path, {minX, minY}, {minX, minY + radius}, radius);

    end = {minX, maxY - (topLeft ? radius : 0)};
    if (m_side == Side::RightExtendingUp) {
        appendArrowToPath(path);
    } else if (m_side == Side::Right) {
        // The left edge is walked upwards, so the arrow starts half a base below the middle.
        path.lineTo(minX, midY - base / 2);
        appendArrowToPath(path);
    } else if (m_side == Side::RightExtendingDown) {
        path.lineTo(minX, end.y() - base);
        appendArrowToPath(path);
    }
    path.lineTo(end);
    if (topLeft) appendArcFromPoint(path, {minX, maxY}, {minX + radius, maxY}, radius);
    path.closeSubpath();

    // Flipped only now, because the arc and arrow helpers add their points to the unflipped path.
    return QTransform(1, 0, 0, -1, 0, height).map(path);
}

void KTAttachedWindow::appendArrowToPath(QPainterPath &path) const {
    if (!m_hasArrow) return;
    // The path is still laid out with y upwards here (see backgroundPath()).
    const QPointF c = path.currentPosition();
    const double b = m_arrowBaseWidth;
    const double a = m_arrowHeight;
    // Each branch draws the tip and then the far end of the base, in the clockwise direction of
    // backgroundPath(). On the top edge from (46, 41), with base 10 and height 8, that is (51, 49)
    // and then (56, 41), where the edge goes on.
    if (arrowOnTopEdge(m_side)) {
        path.lineTo(c.x() + b / 2, c.y() + a);
        path.lineTo(c.x() + b, c.y());
    } else if (arrowOnRightEdge(m_side)) {
        path.lineTo(c.x() + a, c.y() - b / 2);
        path.lineTo(c.x(), c.y() - b);
    } else if (arrowOnBottomEdge(m_side)) {
        path.lineTo(c.x() - b / 2, c.y() - a);
        path.lineTo(c.x() - b, c.y());
    } else if (arrowOnLeftEdge(m_side)) {
        path.lineTo(c.x() - a, c.y() + b / 2);
        path.lineTo(c.x(), c.y() + b);
    }
}

// Example: an 800 by 600 window, point (400, 580), a 100 by 40 view, margin 1, arrow 8, distance
// 0. Below would reach -630, past the window's -600, so Right is taken, since 400 + 102 + 8 is
// under 800. Centred, it would reach -601, and there is room upwards, so the result is
// RightExtendingUp.
KTAttachedWindowSide KTAttachedWindow::bestSideForAutomaticPosition() const {
    // A child widget is seen only inside its window, so the window is the whole room there is.
    QRectF room;
    if (m_window) {
        room = QRectF(QPointF(), m_window->size());
    } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        room = screen->availableGeometry();
    }
    const UpwardRect s(room);
    const UpwardRect f(room);
    const double px = m_point.x();
    const double py = -m_point.y();
    const QSizeF viewSize = m_view ? QSizeF(m_view->size()) : QSizeF();
    // The body without the arrow; the arrow's height and the distance are in `a`, which counts
    // only in the direction away from the point.
    const double wv = viewSize.width() + 2 * m_viewMargin;
    const double hv = viewSize.height() + 2 * m_viewMargin;
    const double a = m_arrowHeight + m_distance;
    const double i = arrowInset();

    Side side = Side::Below;
    // The order of the tests is the order of preference: Below, Right, Left, Above. If none fits,
    // Below stays.
    if (py - hv - a >= s.minY) {
        side = Side::Below;
    } else if (px + wv + a < s.maxX) {
        side = Side::Right;
    } else if (px - wv - a >= s.minX) {
        side = Side::Left;
    } else if (py + hv + a < s.maxY) {
        side = Side::Above;
    }

    if (side == Side::Left || side == Side::Right) {
        const bool left = side == Side::Left;
        // Shifts the bubble along the edge only if centring would cross one border and the shifted
        // bubble still fits at the opposite one; otherwise it stays centred.
        if (f.minY > py - hv / 2 && s.maxY > py + hv - i)
            return left ? Side::LeftExtendingUp : Side::RightExtendingUp;
        if (py + hv / 2 >= f.maxY && py - hv + i >= s.minY)
            return left ? Side::LeftExtendingDown : Side::RightExtendingDown;
    } else {
        const bool below = side == Side::Below;
        if (f.minX > px - wv / 2 && s.maxX > px + wv - i)
            return below ? Side::BelowExtendingRight : Side::AboveExtendingRight;
        if (px + wv / 2 >= f.maxX && px - wv + i >= s.minX)
            return below ? Side::BelowExtendingLeft : Side::AboveExtendingLeft;
    }
    return side;
}

void KTAttachedWindow::performClose() {
    if (m_window) {
        m_window->close();
    } else {
        close();
    }
}

bool KTAttachedWindow::eventFilter(QObject *watched, QEvent *event) {
    // The point and the side stay as they were: an automatic side is not chosen again for the new
    // size. The event is passed on, so the window still handles its own resize.
    if (watched == m_window && event->type() == QEvent::Resize) redisplay();
    return QWidget::eventFilter(watched, event);
}

// Used by both paintEvent() and backgroundImage(), so the widget and the image show the same
// shape.
void KTAttachedWindow::drawBackground(QPainter &painter) const {
    const QPainterPath path = backgroundPath();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(path);
    painter.fillPath(path, m_backgroundColor);
    if (m_borderWidth > 0) {
        // Twice as wide, of which the clip keeps the inner half.
        QPen pen(m_borderColor, 2 * m_borderWidth);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(path, pen);
    }
}

QImage KTAttachedWindow::backgroundImage() const {
    QImage image(int(std::ceil(m_frame.width())), int(std::ceil(m_frame.height())),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the drawing below touches only those inside the
    // shape.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawBackground(painter);
    return image;
}

void KTAttachedWindow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    drawBackground(painter);
}
