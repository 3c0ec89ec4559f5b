#include "views/review/ktpathcell.h"

#include <algorithm>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace {

constexpr int kPadding = 3;
constexpr int kIconTextSpacing = 3;
// The white look's text: white at 92 %.
const QColor kWhiteText = QColor::fromRgbF(0.92, 0.92, 0.92);

int naturalWidth(const KTPathComponent &component, const QFontMetrics &metrics) {
    int width = 2 * kPadding + KTPathCell::kIconSize;
    if (!component.title.isEmpty())
        width += kIconTextSpacing + metrics.horizontalAdvance(component.title);
    return width;
}

int minimumWidth() { return 2 * kPadding + KTPathCell::kIconSize; }

}  // namespace

QList<QRect> KTPathCell::componentRects(const QRect &bounds, const QFont &font) const {
    QList<QRect> rects;
    const qsizetype count = m_components.size();
    if (count == 0) return rects;
    const QFontMetrics metrics(font);
    QList<int> widths;
    int total = int(count - 1) * kArrowWidth;
    for (const KTPathComponent &component : m_components) {
        widths.append(naturalWidth(component, metrics));
        total += widths.last();
    }
    // Take the excess from the leading components, the widest first, so short folder names
    // stay whole while a long one is elided.
    int excess = total - bounds.width();
    while (excess > 0) {
        int widest = -1;
        for (qsizetype index = 0; index + 1 < count; ++index)
            if (widths[index] > minimumWidth() && (widest < 0 || widths[index] > widths[widest]))
                widest = int(index);
        if (widest < 0) break;
        const int cut =
            std::min({excess, widths[widest] - minimumWidth(), std::max(1, widths[widest] / 4)});
        widths[widest] -= cut;
        excess -= cut;
    }
    int x = bounds.left();
    for (qsizetype index = 0; index < count; ++index) {
        rects.append(QRect(x, bounds.top(), widths[index], bounds.height()));
        x += widths[index] + kArrowWidth;
    }
    return rects;
}

QList<QRect> KTPathCell::arrowRects(const QRect &bounds, const QFont &font) const {
    const QList<QRect> components = componentRects(bounds, font);
    QList<QRect> arrows;
    for (qsizetype index = 0; index + 1 < components.size(); ++index)
        arrows.append(
            QRect(components[index].right() + 1, bounds.top(), kArrowWidth, bounds.height()));
    return arrows;
}

int KTPathCell::componentIndexAt(const QPoint &point, const QRect &bounds,
                                 const QFont &font) const {
    if (!m_selectable) return -1;
    const QList<QRect> rects = componentRects(bounds, font);
    for (qsizetype index = 0; index < rects.size(); ++index)
        if (rects[index].contains(point)) return int(index);
    return -1;
}

void KTPathCell::paint(QPainter &painter, const QRect &bounds, const QFont &font,
                       const QPalette &palette) const {
    const QList<QRect> rects = componentRects(bounds, font);
    const QList<QRect> arrows = arrowRects(bounds, font);
    const QColor textColor = m_whiteStyle ? kWhiteText : palette.color(QPalette::WindowText);
    const QColor arrowColor = m_whiteStyle ? QColor(Qt::white) : palette.color(QPalette::Mid);
    const QFontMetrics metrics(font);
    painter.save();
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype index = 0; index < rects.size(); ++index) {
        const KTPathComponent &component = m_components[index];
        const QRect rect = rects[index].adjusted(kPadding, 0, -kPadding, 0);
        const QRect iconRect(rect.left(), rect.center().y() - kIconSize / 2 + 1, kIconSize,
                             kIconSize);
        if (!component.icon.isNull()) component.icon.paint(&painter, iconRect);
        const QRect textRect = rect.adjusted(kIconSize + kIconTextSpacing, 0, 0, 0);
        if (textRect.width() <= 0 || component.title.isEmpty()) continue;
        painter.setPen(textColor);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(component.title, Qt::ElideMiddle, textRect.width()));
    }
    // A small chevron centred in each arrow's room.
    QPen pen(arrowColor, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const QRect &arrow : arrows) {
        const QPointF centre = QRectF(arrow).center();
        QPainterPath chevron;
        chevron.moveTo(centre + QPointF(-2, -4));
        chevron.lineTo(centre + QPointF(2, 0));
        chevron.lineTo(centre + QPointF(-2, 4));
        painter.drawPath(chevron);
    }
    painter.restore();
}
