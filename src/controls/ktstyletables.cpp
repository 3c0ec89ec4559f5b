// The looks of table headers.
#include <QLinearGradient>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

#include "controls/ktcolors.h"
#include "controls/ktstyle_p.h"

namespace ktstyle {

// Shared by the sections, the empty area and the table's corner. The gradient is stretched over
// the rect's height, so neighbouring pieces match only when their tops and heights agree. Pressed
// lightens both ends by 0.03.
void fillHeaderGradient(QPainter &painter, const QRectF &rect, bool pressed) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0.0, KTColors::white(pressed ? 0.28 : 0.25));
    gradient.setColorAt(1.0, KTColors::white(pressed ? 0.18 : 0.15));
    painter.fillRect(rect, gradient);
}

bool drawHeaderSection(const QStyleOptionHeader &option, QPainter &painter, const QWidget *widget) {
    const QRect rect = option.rect;
    if (!rect.isValid()) return true;
    fillHeaderGradient(painter, QRectF(rect), option.state & QStyle::State_Sunken);
    painter.save();
    // A column separator after every section that stops short of the header's right edge.
    const bool reachesEdge = widget ? rect.x() + rect.width() >= widget->width()
                                    : option.position == QStyleOptionHeader::End ||
                                          option.position == QStyleOptionHeader::OnlyOneSection;
    // In a widget 150 wide, a section at x 100 that is 50 wide reaches the edge and gets no
    // separator; in one 200 wide it does. Without a widget, the section's position decides
    // instead.
    if (option.orientation == Qt::Horizontal && !reachesEdge) {
        painter.setPen(QPen(KTColors::white(0.0, 0.27), 1.0));
        // Half a pixel back from the edge, the line fills the section's last pixel column: x 99.5
        // for a section from 0 to 100.
        const qreal x = rect.x() + rect.width() - 0.5;
        painter.drawLine(QPointF(x, rect.y()), QPointF(x, rect.y() + rect.height()));
    }
    // The bottom line comes after the separator and crosses its lower end, so it runs unbroken
    // from section to section.
    painter.setPen(QPen(KTColors::white(0.1), 1.0));
    const qreal y = rect.y() + rect.height() - 0.5;
    painter.drawLine(QPointF(rect.x(), y), QPointF(rect.x() + rect.width(), y));
    painter.restore();
    return true;
}

bool drawHeaderLabel(const QStyleOptionHeader &option, QPainter &painter) {
    const QRect t = option.rect;
    // The title keeps 4 pixels free on each side, so a section of 8 or less has no room for it.
    if (!t.isValid() || t.width() <= 8) return true;
    const QRect title(t.x() + 4, t.y(), t.width() - 8, t.height());
    painter.save();
    painter.setPen(KTColors::white(0.8));
    const QString text =
        painter.fontMetrics().elidedText(option.text, Qt::ElideRight, title.width());
    // Only the horizontal part of the section's alignment is used; the title is centred vertically
    // whatever the option says.
    painter.drawText(title,
                     int(option.textAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter |
                         Qt::TextSingleLine,
                     text);
    painter.restore();
    return true;
}

// Uses the unpressed gradient in every state, with the same bottom line as the sections, so that
// it joins on to them.
bool drawHeaderEmptyArea(const QStyleOption &option, QPainter &painter) {
    if (!option.rect.isValid()) return true;
    fillHeaderGradient(painter, QRectF(option.rect), false);
    painter.save();
    painter.setPen(QPen(KTColors::white(0.1), 1.0));
    const qreal y = option.rect.y() + option.rect.height() - 0.5;
    painter.drawLine(QPointF(option.rect.x(), y),
                     QPointF(option.rect.x() + option.rect.width(), y));
    painter.restore();
    return true;
}

}  // namespace ktstyle
