/*
 * Keeps the bitmaps of one picture and paints the one that suits the painter's device. Both
 * virtual entry points end in drawRepresentation: drawAtPoint turns its point into a rectangle and
 * calls drawInRect, which decides through drawsMirrored whether to flip the painter first.
 * Coordinates stay in points until drawRepresentation converts the source part to pixels of the
 * chosen bitmap. The painter gets back the state it came with.
 */
#include "foundation/ktmultiresolutionimage.h"

#include <QPaintDevice>

void KTMultiResolutionImage::addRepresentation(const QImage &representation) {
    if (!representation.isNull()) m_representations.append(representation);
}

// One pass keeps the best so far. With ratios 1, 2 and 3, a device at 1.5 gets 2, and one at 4
// gets 3. Of two equal ratios the one added first stays, since both comparisons are strict.
QImage KTMultiResolutionImage::bestRepresentation(qreal devicePixelRatio) const {
    const QImage *best = nullptr;
    for (const QImage &candidate : m_representations) {
        const qreal ratio = candidate.devicePixelRatio();
        if (!best) {
            best = &candidate;
            continue;
        }
        const qreal bestRatio = best->devicePixelRatio();
        const bool enough = ratio >= devicePixelRatio;
        const bool bestEnough = bestRatio >= devicePixelRatio;
        // Enough density beats too little; among enough, the lighter; among too little, the
        // denser.
        if ((enough && !bestEnough) || (enough && bestEnough && ratio < bestRatio) ||
            (!enough && !bestEnough && ratio > bestRatio))
            best = &candidate;
    }
    return best ? *best : QImage();
}

bool KTMultiResolutionImage::drawsMirrored(const QPainter &painter, bool respectFlipped) {
    // Only the sign of m22 counts, so scaling does not matter, and a zero m22 passes for y down.
    const bool yPointsDown = painter.combinedTransform().m22() >= 0;
    // An upright picture in a y-up painter is a mirrored one in its own coordinates.
    return !yPointsDown || !respectFlipped;
}

void KTMultiResolutionImage::drawRepresentation(QPainter &painter, const QRectF &rect,
                                                const QRectF &fromRect,
                                                QPainter::CompositionMode operation,
                                                qreal fraction) const {
    // An empty point size would make the scale divisions below divide by zero.
    if (rect.isEmpty() || m_size.isEmpty()) return;
    const qreal deviceRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage bitmap = bestRepresentation(deviceRatio);
    if (bitmap.isNull()) return;
    // The bitmap covers the whole point size, whatever its own density.
    const QRectF points = fromRect.isNull() ? QRectF(QPointF(0, 0), m_size) : fromRect;
    // A 20 × 20 pixel bitmap of a 10 × 10 point picture gives scales of 2, so the part (5, 0, 5,
    // 10) becomes the pixels (10, 0, 10, 20).
    const qreal scaleX = bitmap.width() / m_size.width();
    const qreal scaleY = bitmap.height() / m_size.height();
    const QRectF source(points.x() * scaleX, points.y() * scaleY, points.width() * scaleX,
                        points.height() * scaleY);

    // Only what differs is set and put back: a browser draws several badges per cell, and
    // saving and restoring the whole painter state cost about as much as drawing a badge.
    const QPainter::CompositionMode mode = painter.compositionMode();
    const qreal opacity = painter.opacity();
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    if (mode != operation) painter.setCompositionMode(operation);
    // The fraction multiplies the caller's opacity: 0.5 on a painter at 0.5 draws at 0.25.
    if (fraction != 1) painter.setOpacity(opacity * fraction);
    if (!smooth) painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, bitmap, source);
    if (!smooth) painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (fraction != 1) painter.setOpacity(opacity);
    if (mode != operation) painter.setCompositionMode(mode);
}

void KTMultiResolutionImage::drawInRect(QPainter &painter, const QRectF &rect,
                                        const QRectF &fromRect, QPainter::CompositionMode operation,
                                        qreal fraction, bool respectFlipped) const {
    if (!drawsMirrored(painter, respectFlipped)) {
        drawRepresentation(painter, rect, fromRect, operation, fraction);
        return;
    }
    // drawRepresentation does not put back the transform, so the whole state is saved here.
    painter.save();
    // Together with the scale this maps y to top + bottom - y: for a rectangle from 10 to 30, 10
    // becomes 30 and 30 becomes 10, so the picture flips within the same area.
    painter.translate(0, rect.top() + rect.bottom());
    painter.scale(1, -1);
    drawRepresentation(painter, rect, fromRect, operation, fraction);
    painter.restore();
}

void KTMultiResolutionImage::drawAtPoint(QPainter &painter, const QPointF &point,
                                         const QRectF &fromRect,
                                         QPainter::CompositionMode operation,
                                         qreal fraction) const {
    const QSizeF size = fromRect.isNull() ? m_size : fromRect.size();
    // The call is virtual, so a subclass that overrides drawInRect changes this drawing too.
    drawInRect(painter, QRectF(point, size), fromRect, operation, fraction, false);
}
