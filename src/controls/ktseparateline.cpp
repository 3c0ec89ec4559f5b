#include "controls/ktseparateline.h"

#include <QPainter>
#include <QPen>

#include "controls/ktcolors.h"

KTSeparateLine::KTSeparateLine(QWidget *parent) : QWidget(parent) {}

void KTSeparateLine::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(KTColors::darkSeparatorColor(), 1, Qt::SolidLine, Qt::FlatCap));
    const QRectF bounds = rect();
    if (bounds.width() > bounds.height()) {
        // Half the height up from the bottom is half the height down from the top.
        const qreal y = bounds.height() - bounds.height() / 2;
        painter.drawLine(QPointF(bounds.left(), y), QPointF(bounds.width(), y));
    } else {
        const qreal x = bounds.width() / 2;
        painter.drawLine(QPointF(x, 0), QPointF(x, bounds.height()));
    }
}
