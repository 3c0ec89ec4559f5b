#include "foundation/ktstretchableimage.h"

void KTStretchableImage::drawInRect(QPainter &painter, const QRectF &rect, const QRectF &,
                                    QPainter::CompositionMode operation, qreal fraction,
                                    bool respectFlipped) const {
    if (rect.isEmpty()) return;
    painter.save();
    // Mirroring the whole rectangle once puts the top parts at the bottom and turns each part
    // over, which is what a picture drawn against the context's flipping looks like; the parts
    // themselves are then drawn upright in the mirrored coordinates.
    if (drawsMirrored(painter, respectFlipped)) {
        painter.translate(0, rect.top() + rect.bottom());
        painter.scale(1, -1);
    }
    const auto draw = [&](const KTMultiResolutionImage &part, const QRectF &target) {
        if (target.isEmpty()) return;
        part.drawRepresentation(painter, target, QRectF(), operation, fraction);
    };

    const qreal left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    const QSizeF topLeft = m_topLeftCorner.size(), topRight = m_topRightCorner.size();
    const QSizeF bottomLeft = m_bottomLeftCorner.size(), bottomRight = m_bottomRightCorner.size();

    draw(m_topLeftCorner, QRectF(QPointF(left, top), topLeft));
    draw(m_topRightCorner, QRectF(QPointF(right - topRight.width(), top), topRight));
    draw(m_bottomLeftCorner, QRectF(QPointF(left, bottom - bottomLeft.height()), bottomLeft));
    draw(m_bottomRightCorner,
         QRectF(QPointF(right - bottomRight.width(), bottom - bottomRight.height()), bottomRight));

    // The edges run between their corners at their own thickness; the centre fills what the
    // edges leave.
    const qreal topHeight = m_topEdgeFill.size().height();
    const qreal bottomHeight = m_bottomEdgeFill.size().height();
    const qreal leftWidth = m_leftEdgeFill.size().width();
    const qreal rightWidth = m_rightEdgeFill.size().width();
    draw(m_topEdgeFill, QRectF(QPointF(left + topLeft.width(), top),
                               QPointF(right - topRight.width(), top + topHeight)));
    draw(m_bottomEdgeFill, QRectF(QPointF(left + bottomLeft.width(), bottom - bottomHeight),
                                  QPointF(right - bottomRight.width(), bottom)));
    draw(m_leftEdgeFill, QRectF(QPointF(left, top + topLeft.height()),
                                QPointF(left + leftWidth, bottom - bottomLeft.height())));
    draw(m_rightEdgeFill, QRectF(QPointF(right - rightWidth, top + topRight.height()),
                                 QPointF(right, bottom - bottomRight.height())));
    draw(m_centerFill, QRectF(QPointF(left + leftWidth, top + topHeight),
                              QPointF(right - rightWidth, bottom - bottomHeight)));
    painter.restore();
}

void KTStretchableImage::drawAtPoint(QPainter &painter, const QPointF &point, const QRectF &,
                                     QPainter::CompositionMode operation, qreal fraction) const {
    drawInRect(painter, QRectF(point, size()), QRectF(), operation, fraction);
}
