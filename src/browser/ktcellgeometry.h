#pragma once

#include <QPointF>
#include <QRectF>

// Rectangle rules shared by the browser's cells, in the browser's top-down coordinates.
namespace ktbrowser {

// Whether `point` lies in `rect`, counting the left and top edges in and the right and bottom
// edges out, so that a point on the line between two adjacent cells belongs to one of them only.
// An empty rectangle contains nothing.
bool pointInRect(const QPointF &point, const QRectF &rect);

// `rect` grown outward to whole points on every edge; an empty rectangle (no positive width or
// height) gives the zero rectangle. Stays in floating point, so huge values do not overflow.
QRectF integralRect(const QRectF &rect);

// `rect` with `dx` taken off its left and right and `dy` off its top and bottom. Unlike
// QRectF::adjusted() it never turns a rectangle inside out: a side that would become negative
// becomes 0, centred where the rectangle was.
QRectF insetRect(const QRectF &rect, qreal dx, qreal dy);

// `value` when it is a finite number of at least 1, else 1: the smallest picture box a cell
// lays out, whatever scale or bounds it was given.
qreal atLeastOne(qreal value);

}  // namespace ktbrowser
