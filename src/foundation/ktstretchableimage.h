#pragma once

#include "foundation/ktmultiresolutionimage.h"

// An image that draws itself into any rectangle in nine parts instead of scaling: the four
// corners at their own size in the rectangle's corners, the top and bottom edges stretched
// across between their corners, the left and right edges stretched down between theirs, and
// the centre stretched both ways over the rest. Thumbnail frames and progress bars are drawn
// with it, so that one small picture serves every size.
//
// A part without representations (a default-constructed image) is not drawn: clearing the
// centre leaves only the frame, and what lies below shows through. The parts are values, so a
// copy's parts can be replaced without touching the original. Its own size is that of the
// picture it was cut from; it holds no representations of its own. Keep it by its own type or
// by reference: copied into a plain KTMultiResolutionImage it loses its parts.
class KTStretchableImage final : public KTMultiResolutionImage {
public:
    using KTMultiResolutionImage::KTMultiResolutionImage;

    const KTMultiResolutionImage &topLeftCorner() const { return m_topLeftCorner; }
    const KTMultiResolutionImage &topEdgeFill() const { return m_topEdgeFill; }
    const KTMultiResolutionImage &topRightCorner() const { return m_topRightCorner; }
    const KTMultiResolutionImage &leftEdgeFill() const { return m_leftEdgeFill; }
    const KTMultiResolutionImage &centerFill() const { return m_centerFill; }
    const KTMultiResolutionImage &rightEdgeFill() const { return m_rightEdgeFill; }
    const KTMultiResolutionImage &bottomLeftCorner() const { return m_bottomLeftCorner; }
    const KTMultiResolutionImage &bottomEdgeFill() const { return m_bottomEdgeFill; }
    const KTMultiResolutionImage &bottomRightCorner() const { return m_bottomRightCorner; }

    void setTopLeftCorner(const KTMultiResolutionImage &part) { m_topLeftCorner = part; }
    void setTopEdgeFill(const KTMultiResolutionImage &part) { m_topEdgeFill = part; }
    void setTopRightCorner(const KTMultiResolutionImage &part) { m_topRightCorner = part; }
    void setLeftEdgeFill(const KTMultiResolutionImage &part) { m_leftEdgeFill = part; }
    void setCenterFill(const KTMultiResolutionImage &part) { m_centerFill = part; }
    void setRightEdgeFill(const KTMultiResolutionImage &part) { m_rightEdgeFill = part; }
    void setBottomLeftCorner(const KTMultiResolutionImage &part) { m_bottomLeftCorner = part; }
    void setBottomEdgeFill(const KTMultiResolutionImage &part) { m_bottomEdgeFill = part; }
    void setBottomRightCorner(const KTMultiResolutionImage &part) { m_bottomRightCorner = part; }

    // Draws the nine parts into `rect`; `fromRect` is ignored: the whole image always stretches
    // over the whole rectangle.
    void drawInRect(QPainter &painter, const QRectF &rect, const QRectF &fromRect,
                    QPainter::CompositionMode operation, qreal fraction,
                    bool respectFlipped) const override;
    // Draws into the rectangle of the image's own size at `point`, without respecting flipping;
    // `fromRect` is ignored.
    void drawAtPoint(QPainter &painter, const QPointF &point, const QRectF &fromRect,
                     QPainter::CompositionMode operation, qreal fraction) const override;

    using KTMultiResolutionImage::drawInRect;

private:
    KTMultiResolutionImage m_topLeftCorner;
    KTMultiResolutionImage m_topEdgeFill;
    KTMultiResolutionImage m_topRightCorner;
    KTMultiResolutionImage m_leftEdgeFill;
    KTMultiResolutionImage m_centerFill;
    KTMultiResolutionImage m_rightEdgeFill;
    KTMultiResolutionImage m_bottomLeftCorner;
    KTMultiResolutionImage m_bottomEdgeFill;
    KTMultiResolutionImage m_bottomRightCorner;
};
