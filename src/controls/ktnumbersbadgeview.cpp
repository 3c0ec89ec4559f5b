/*
 * Measures and paints a pill of up to three coloured counts. The width of a count's digits in the
 * badge font gives the width of its part, and the parts' widths plus 8 give the size of the badge.
 * The drawing hands out the same widths from the left and gives half of those 8 to each end part.
 * The widget holds the counts and leaves measuring and painting to the free functions, so a row
 * painted without a widget looks the same.
 */
#include "controls/ktnumbersbadgeview.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "controls/ktsystemfonts.h"

namespace {

constexpr qreal kBadgeHeight = 19;

QColor grayColor() { return QColor::fromHsvF(0, 0, 0.45); }
QColor greenColor() { return QColor::fromHsvF(1.0 / 3.0, 0.5, 0.45); }
QColor redColor() { return QColor::fromHsvF(0, 0.5, 0.45); }

QFont badgeFont() { return ktcontrols::systemFontOfSize(ktcontrols::kSmallSystemFontSize); }

// Counts are unsigned; every value reads as its plain decimal digits.
QString countText(quint64 count) { return QString::number(count); }

enum class Shape { Single, Left, Center, Right };

// Every shape is symmetric top to bottom, so the same path serves the y-down painter.
QPainterPath partPath(Shape shape, const QRectF &r) {
    // The corner radius is cut to whole points: a height of 19 gives 9, which leaves a straight
    // edge of 1 between the two arcs of a rounded end.
    const qreal f = std::trunc(r.height() / 2);
    QPainterPath path;
    switch (shape) {
        case Shape::Single:
            path.addRoundedRect(r, f, f);
            break;
        case Shape::Center:
            path.addRect(r);
            break;
        case Shape::Left:
            path.moveTo(r.right(), r.top());
            path.lineTo(r.left() + f, r.top());
            // Angles count counter-clockwise from three o'clock, on a y-down painter too: this arc
            // runs from the top to the left side, and the one from 180 goes on to the bottom.
            path.arcTo(QRectF(r.left(), r.top(), 2 * f, 2 * f), 90, 90);
            path.lineTo(r.left(), r.bottom() - f);
            path.arcTo(QRectF(r.left(), r.bottom() - 2 * f, 2 * f, 2 * f), 180, 90);
            path.lineTo(r.right(), r.bottom());
            path.closeSubpath();
            break;
        case Shape::Right:
            path.moveTo(r.left(), r.top());
            path.lineTo(r.right() - f, r.top());
            // The negative sweep runs clockwise, from the top to the right side, so the outline
            // goes on in the direction of its lines.
            path.arcTo(QRectF(r.right() - 2 * f, r.top(), 2 * f, 2 * f), 90, -90);
            path.lineTo(r.right(), r.bottom() - f);
            path.arcTo(QRectF(r.right() - 2 * f, r.bottom() - 2 * f, 2 * f, 2 * f), 0, -90);
            path.lineTo(r.left(), r.bottom());
            path.closeSubpath();
            break;
    }
    return path;
}

struct Part {
    quint64 count;
    QColor color;
};

// Draws with the font the painter already has, so the caller must set the badge font first; the
// widths were measured with it. The shift moves the text alone, not the fill.
void drawPart(QPainter &painter, Shape shape, const QRectF &rect, const Part &part,
              qreal textShift) {
    painter.fillPath(partPath(shape, rect), part.color);
    // The text hangs 3 points below the part's top edge, with a faint shadow 1 point above.
    const QRectF textRect = rect.translated(textShift, 3);
    const QString text = countText(part.count);
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
    painter.setPen(QColor::fromRgbF(0, 0, 0, 1.0 / 3.0));
    painter.drawText(textRect.translated(0, -1), flags, text);
    painter.setPen(Qt::white);
    painter.drawText(textRect, flags, text);
}

}  // namespace

namespace ktcontrols {

qreal numbersBadgePartWidth(quint64 count) {
    // Without this a count of 0 would still take the width of its digit plus 14.
    if (count == 0) return 0;
    return std::ceil(QFontMetricsF(badgeFont()).horizontalAdvance(countText(count))) + 14;
}

QSizeF numbersBadgeSize(const KTBadgeCounts &counts) {
    return {numbersBadgePartWidth(counts.gray) + numbersBadgePartWidth(counts.green) +
                numbersBadgePartWidth(counts.red) + 8,
            kBadgeHeight};
}

void drawNumbersBadge(QPainter &painter, const QRectF &bounds, const KTBadgeCounts &counts) {
    QList<Part> parts;
    if (counts.gray) parts.append({counts.gray, grayColor()});
    if (counts.green) parts.append({counts.green, greenColor()});
    if (counts.red) parts.append({counts.red, redColor()});
    if (parts.isEmpty()) return;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(badgeFont());
    if (parts.size() == 1) {
        drawPart(painter, Shape::Single, bounds, parts[0], 0);
        painter.restore();
        return;
    }
    qreal x = bounds.left();
    // Each call moves x past the part it returns, so the parts must be taken in order from left to
    // right.
    const auto take = [&](qreal width) {
        const QRectF rect(x, bounds.top(), width, bounds.height());
        x += width;
        return rect;
    };
    // The end parts are 4 wider on their rounded side, and moving the text by 2, half of that,
    // centres it in the rest. Parts of 21, 28 and 21 are drawn 25, 28 and 25 wide, together 78,
    // which is the 70 + 8 of numbersBadgeSize().
    drawPart(painter, Shape::Left, take(numbersBadgePartWidth(parts[0].count) + 4), parts[0], 2);
    if (parts.size() == 3)
        drawPart(painter, Shape::Center, take(numbersBadgePartWidth(parts[1].count)), parts[1], 0);
    // With two counts this is parts[1], which then forms the right end, and no centre is drawn.
    const Part &last = parts.last();
    drawPart(painter, Shape::Right, take(numbersBadgePartWidth(last.count) + 4), last, -2);
    painter.restore();
}

}  // namespace ktcontrols

KTNumbersBadgeView::KTNumbersBadgeView(QWidget *parent) : QWidget(parent) {}

void KTNumbersBadgeView::setCount(quint64 &field, quint64 count) {
    // The field is a member of m_counts, handed in by reference so that the three setters share
    // this check. A new count may have more digits, so the layout has to ask for the size hint
    // again; the repaint is needed even when the width stays the same.
    if (field == count) return;
    field = count;
    updateGeometry();
    update();
}

void KTNumbersBadgeView::setGreenCount(quint64 count) { setCount(m_counts.green, count); }

void KTNumbersBadgeView::setRedCount(quint64 count) { setCount(m_counts.red, count); }

void KTNumbersBadgeView::setGrayCount(quint64 count) { setCount(m_counts.gray, count); }

QSize KTNumbersBadgeView::sizeHint() const {
    const QSizeF size = ktcontrols::numbersBadgeSize(m_counts);
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void KTNumbersBadgeView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    ktcontrols::drawNumbersBadge(painter, rect(), m_counts);
}
