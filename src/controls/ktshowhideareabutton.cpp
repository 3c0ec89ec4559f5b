/*
 * Paints the whole button itself, without the style, from its enabled, pressed and checked states;
 * QAbstractButton supplies the clicking and toggling.
 */
#include "controls/ktshowhideareabutton.h"

#include <QPainter>
#include <QPainterPath>

#include "controls/ktcolors.h"

KTShowHideAreaButton::KTShowHideAreaButton(QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
}

void KTShowHideAreaButton::paintEvent(QPaintEvent *) {
    // Half a pixel in on each side puts the one-pixel pen on pixel centres: at 22 by 15 the
    // outline runs from 0.5 to 21.5 and from 0.5 to 14.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (r.width() <= 0 || r.height() <= 0) return;
    const QColor color = !isEnabled() ? KTColors::white(0.6, 0.8)
                         : isDown()   ? KTColors::white(0.4)
                                      : KTColors::white(0.6);
    const bool on = isChecked();
    QPainterPath bar;
    bar.addRect(r);
    const qreal lineY = on ? r.top() + 1 : r.bottom() - 1;
    bar.moveTo(r.left(), lineY);
    bar.lineTo(r.right(), lineY);

    const QPointF c = r.center();
    // Y grows downwards, so checked puts the tip 2.5 below the centre and the ends 1.5 above.
    const qreal tip = on ? 2.5 : -2.5, ends = on ? -1.5 : 1.5;
    QPainterPath chevron;
    chevron.moveTo(c.x() - 3, c.y() + ends);
    chevron.lineTo(c.x(), c.y() + tip);
    chevron.lineTo(c.x() + 3, c.y() + ends);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(bar);
    painter.drawPath(chevron);
}
