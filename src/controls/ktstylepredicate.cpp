// The looks of the rule editor's row controls: the pop-up and the round add and remove buttons.
#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include "controls/ktcolors.h"
#include "controls/ktstyle_p.h"

namespace ktstyle {

namespace {

// Gives the body grey for both the pop-up and the round buttons. Disabled is tested first, so a
// disabled control that is also sunken or on still gets the disabled grey. State_On counts as
// pressed.
QColor bodyColor(QStyle::State state) {
    const bool enabled = state & QStyle::State_Enabled;
    const bool pressed = state & (QStyle::State_Sunken | QStyle::State_On);
    if (!enabled) return KTColors::white(0.53);
    return pressed ? KTColors::white(0.2475) : KTColors::white(0.33);
}

}  // namespace

bool drawPredicatePopUpBezel(const QStyleOption &option, QPainter &painter) {
    if (!option.rect.isValid()) return true;
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool pressed = option.state & (QStyle::State_Sunken | QStyle::State_On);
    // The inset and the shift together keep the top edge in place and take one pixel off the
    // bottom: a rect from 0 to 20 becomes 0 to 19.
    const QRectF r = QRectF(option.rect).adjusted(0, 0.5, 0, -0.5).translated(0, -0.5);
    // A valid rect one pixel high has no height left after the inset, so it is caught here.
    if (r.width() <= 0 || r.height() <= 0) return true;
    fillRounded(painter, r, 3, bodyColor(option.state));
    // One triangle pointing down, near the right end.
    const qreal right = r.x() + r.width();
    QPainterPath arrow;
    // The arrow is measured from the right end and the top, not centred in the height. With r at
    // 0,0 and 100 wide, its base runs from 88 to 95 at y 6 and its tip is at 91.5, 11.
    arrow.moveTo(right - 12, r.y() + 6);
    arrow.lineTo(right - 8.5, r.y() + 11);
    arrow.lineTo(right - 5, r.y() + 6);
    arrow.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Pressed and disabled share the dimmer arrow; the body colour tells them apart.
    painter.fillPath(arrow, enabled && !pressed ? KTColors::white(1.0) : KTColors::white(0.75));
    painter.restore();
    return true;
}

bool drawPredicatePopUpTitle(const QString &title, const QRect &frame, QPainter &painter) {
    if (!frame.isValid()) return true;
    // Left of the arrow, in white in every state.
    const QRect text = frame.adjusted(8, 0, -16, 0);
    // The margins take 24 pixels, so a frame of that width or less has no room for a title.
    if (!text.isValid()) return true;
    painter.save();
    painter.setPen(KTColors::white(1.0));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(title, Qt::ElideRight, text.width()));
    painter.restore();
    return true;
}

bool drawPredicateCircleButton(const QStyleOptionButton &option, QPainter &painter) {
    // An empty rect needs no check of its own: the inset bezel then has no size and the test below
    // returns.
    const QRectF frame(option.rect);
    const QRectF bezel = frame.adjusted(1, 1, -1, -1);
    if (bezel.width() <= 0 || bezel.height() <= 0) return true;
    fillRounded(painter, bezel, 3, bodyColor(option.state));
    const bool enabled = option.state & QStyle::State_Enabled;
    const QColor ink = enabled ? KTColors::white(0.9) : KTColors::white(0.0, 0.6);
    // The signs are laid out from the full frame, not from the inset bezel.
    const qreal x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    const qreal middleX = x + w / 2, middleY = y + h / 2;
    painter.save();
    // Flat caps end each stroke exactly at its end points. Qt's default square cap would add half
    // the pen width, one pixel here, at both ends.
    QPen pen(ink, 2);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    // In a 20 by 20 frame at 0,0 both strokes run from 5 to 15 and cross at 10.
    if (option.text == QLatin1String("+")) {
        painter.drawLine(QPointF(middleX, y + 5), QPointF(middleX, y + h - 5));
        painter.drawLine(QPointF(x + 5, middleY), QPointF(x + w - 5, middleY));
    } else if (option.text == QLatin1String("-")) {
        painter.drawLine(QPointF(x + 6, middleY), QPointF(x + w - 6, middleY));
    } else if (option.text == QString(QChar(0x22EF))) {
        // Dashes of two pixels on, two off: Qt counts the pattern in pen widths.
        pen.setDashPattern({1, 1});
        pen.setDashOffset(0);
        // The painter holds its own copy of the pen, so the dashes need a second setPen(). In a
        // frame 20 wide the line from 4 to 16 shows three dashes, starting at 4, 8 and 12.
        painter.setPen(pen);
        painter.drawLine(QPointF(x + 4, middleY), QPointF(x + w - 4, middleY));
    } else {
        const QSize size = painter.fontMetrics().size(Qt::TextSingleLine, option.text);
        // Any other text is centred, then cut to whole pixels and raised by one: a text 7 wide in
        // a frame 20 wide starts at 6, not 6.5.
        const int textX = static_cast<int>(std::trunc(x + (w - size.width()) / 2));
        const int textY = static_cast<int>(std::trunc(y + (h - size.height()) / 2)) - 1;
        painter.drawText(QRect(QPoint(textX, textY), size), Qt::TextSingleLine, option.text);
    }
    painter.restore();
    return true;
}

}  // namespace ktstyle
