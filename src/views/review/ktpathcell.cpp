#include "views/review/ktpathcell.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace {

constexpr int kPadding = 3;
constexpr int kIconTextSpacing = 3;
// The white look's text: white at 92 %.
const QColor kWhiteText = QColor::fromRgbF(0.92, 0.92, 0.92);

// The title's width rounded up to whole pixels: a rounded-down one leaves the title a fraction
// short of its own width, and the elision then cuts a name that had room.
int titleWidth(const QString &title, const QFontMetricsF &metrics) {
    return int(std::ceil(metrics.horizontalAdvance(title)));
}

int naturalWidth(const KTPathComponent &component, const QFontMetricsF &metrics) {
    int width = 2 * kPadding + KTPathCell::kIconSize;
    if (!component.title.isEmpty())
        width += kIconTextSpacing + titleWidth(component.title, metrics);
    return width;
}

// The title whole when it fits the room, measured as its room was; elided in the middle only
// when it does not.
QString shownTitle(const QString &title, int room, const QFontMetricsF &metrics) {
    if (titleWidth(title, metrics) <= room) return title;
    return metrics.elidedText(title, Qt::ElideMiddle, room);
}

int minimumWidth() { return 2 * kPadding + KTPathCell::kIconSize; }

// The room of a component's title: after its icon, inside the padding.
QRect titleRect(const QRect &componentRect) {
    return componentRect.adjusted(kPadding + KTPathCell::kIconSize + kIconTextSpacing, 0, -kPadding,
                                  0);
}

}  // namespace

QList<QRect> KTPathCell::componentRects(const QRect &bounds, const QFont &font) const {
    QList<QRect> rects;
    const qsizetype count = m_components.size();
    if (count == 0) return rects;
    const QFontMetricsF metrics(font);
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
    // Still too wide with every folder at its icon: the item's own name gives way last, and is
    // elided rather than cut by the bar's edge.
    if (excess > 0) widths[count - 1] = std::max(minimumWidth(), widths[count - 1] - excess);
    int x = bounds.left();
    for (qsizetype index = 0; index < count; ++index) {
        rects.append(QRect(x, bounds.top(), widths[index], bounds.height()));
        x += widths[index] + kArrowWidth;
    }
    return rects;
}

QStringList KTPathCell::shownTitles(const QRect &bounds, const QFont &font) const {
    const QList<QRect> rects = componentRects(bounds, font);
    const QFontMetricsF metrics(font);
    QStringList titles;
    for (qsizetype index = 0; index < rects.size(); ++index) {
        const QString &title = m_components[index].title;
        const int room = titleRect(rects[index]).width();
        titles.append(room > 0 ? shownTitle(title, room, metrics) : QString());
    }
    return titles;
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
    const QStringList titles = shownTitles(bounds, font);
    painter.save();
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype index = 0; index < rects.size(); ++index) {
        const KTPathComponent &component = m_components[index];
        const QRect rect = rects[index].adjusted(kPadding, 0, -kPadding, 0);
        const QRect iconRect(rect.left(), rect.center().y() - kIconSize / 2 + 1, kIconSize,
                             kIconSize);
        if (!component.icon.isNull()) component.icon.paint(&painter, iconRect);
        const QRect textRect = titleRect(rects[index]);
        if (textRect.width() <= 0 || titles[index].isEmpty()) continue;
        painter.setPen(textColor);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, titles[index]);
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
