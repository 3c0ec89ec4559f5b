#pragma once

#include <QPainter>
#include <QRectF>

#include "foundation/ktmultiresolutionimage.h"

// The badges that the browser's cells draw over a picture's corners.
namespace ktbrowser {

// The largest number a badge shows; a larger one would not fit its bubble.
inline constexpr quint64 kLargestBadgeNumber = 99999;

inline QRectF badgeRect(qreal x, qreal y, const KTMultiResolutionImage &badge) {
    return {x, y, badge.size().width(), badge.size().height()};
}

inline void drawBadge(QPainter &painter, const KTMultiResolutionImage &badge, const QRectF &rect) {
    badge.drawInRect(painter, rect, QPainter::CompositionMode_SourceOver, 1.0, true);
}

}  // namespace ktbrowser
