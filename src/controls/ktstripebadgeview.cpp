#include "controls/ktstripebadgeview.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "controls/ktcolors.h"

KTStripeBadgeView::KTStripeBadgeView(QWidget *parent) : QWidget(parent) {}

void KTStripeBadgeView::setStripeColor(const QColor &color) {
    if (color == m_stripeColor) return;
    m_stripeColor = color;
    update();
}

void KTStripeBadgeView::paintEvent(QPaintEvent *) {
    if (!m_stripeColor.isValid()) return;
    const qreal w = width(), h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The triangle's right angle sits in the bottom-left corner; its legs stop 2 points short
    // of the top and right edges.
    QPainterPath triangle;
    triangle.moveTo(0, h);
    triangle.lineTo(w - 2, h);
    triangle.lineTo(0, 2);
    triangle.closeSubpath();
    painter.fillPath(triangle, m_stripeColor);
    painter.setPen(QPen(KTColors::darkSeparatorColor(), 1));
    painter.drawLine(QPointF(-0.5, 1), QPointF(w - 1, h + 0.5));
}
