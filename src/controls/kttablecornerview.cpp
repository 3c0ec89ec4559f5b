/*
 * Paints the unpressed header gradient over the whole widget and then a one-pixel line along its
 * bottom, in the same grey as the header sections' line.
 */
#include "controls/kttablecornerview.h"

#include <QPainter>

#include "controls/ktcolors.h"
#include "controls/ktstyle_p.h"

KTTableCornerView::KTTableCornerView(QWidget *parent) : QWidget(parent) {}

void KTTableCornerView::paintEvent(QPaintEvent *) {
    if (width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    ktstyle::fillHeaderGradient(painter, QRectF(rect()), false);
    painter.setPen(QPen(KTColors::white(0.1), 1.0));
    const qreal y = height() - 0.5;
    painter.drawLine(QPointF(0.5, y), QPointF(width() - 0.5, y));
}
