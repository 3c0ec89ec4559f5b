/*
 * Paints the thin edge lines of a backdrop: drawBorderLines skips a line whose condition fails,
 * and widgetY turns the offset of the others into the y to draw at.
 */
#include "controls/ktborderline.h"

#include <QPainter>
#include <QPen>
#include <QWidget>

qreal KTBorderLine::widgetY(qreal height) const {
    // From the bottom-up place of the line to the widget's top-down y: y' = h - y.
    const qreal bottomUpY = edge == Edge::Bottom ? offset : height + offset;
    // At height 30, a Bottom offset of 0.5 gives 30 - 0.5 = 29.5, and a Top offset of -0.5 gives
    // 30 - 29.5 = 0.5.
    return height - bottomUpY;
}

namespace ktcontrols {

void drawBorderLines(QPainter &painter, const QWidget &widget, const QList<KTBorderLine> &lines) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = widget.width();
    for (const KTBorderLine &line : lines) {
        if (line.condition == KTBorderLine::Condition::WhileBelowParentTop) {
            const QWidget *parent = widget.parentWidget();
            if (!parent || widget.isWindow() || widget.y() <= parent->rect().top()) continue;
        }
        painter.setPen(QPen(line.color, 1, Qt::SolidLine, Qt::FlatCap));
        const qreal y = line.widgetY(widget.height());
        painter.drawLine(QPointF(0, y), QPointF(width, y));
    }
    painter.restore();
}

}  // namespace ktcontrols
