/*
 * Does the hit testing, rounding and insetting for cell layout, with comparisons phrased so that a
 * NaN size takes the fallback branch.
 */
#include "browser/ktcellgeometry.h"

#include <cmath>

namespace ktbrowser {

bool pointInRect(const QPointF &point, const QRectF &rect) {
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
           point.y() < rect.bottom();
}

QRectF integralRect(const QRectF &rect) {
    if (!(rect.width() > 0) || !(rect.height() > 0)) return {};
    const qreal left = std::floor(rect.left());
    const qreal top = std::floor(rect.top());
    // Edges are rounded, not the size: left 1.6 and width 2 reach 3.6, giving 1 to 4.
    return {left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top};
}

qreal atLeastOne(qreal value) { return std::isfinite(value) && value >= 1 ? value : 1; }

QRectF insetRect(const QRectF &rect, qreal dx, qreal dy) {
    QRectF inset = rect.adjusted(dx, dy, -dx, -dy);
    if (!(inset.width() >= 0)) {
        // setLeft() keeps the right edge, so the width is zeroed afterwards.
        inset.setLeft(rect.center().x());
        inset.setWidth(0);
    }
    if (!(inset.height() >= 0)) {
        inset.setTop(rect.center().y());
        inset.setHeight(0);
    }
    return inset;
}

}  // namespace ktbrowser
