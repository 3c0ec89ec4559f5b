// The looks of scroll bars, the corner between them, and the thin split view divider.
#include <algorithm>

#include <QLinearGradient>
#include <QPainter>
#include <QStyleOption>

#include "controls/ktcolors.h"
#include "controls/ktstyle_p.h"

namespace ktstyle {

// Finds the knob's length first, then its start in the space left over, and cuts the slot into
// page area, knob and page area from these two numbers, so the three parts meet without gap or
// overlap.
QRect scrollBarSubControlRect(const QStyleOptionSlider &option, QStyle::SubControl subControl,
                              int minimumKnobLength) {
    const QRect rect = option.rect;
    const bool horizontal = option.orientation == Qt::Horizontal;
    const int length = horizontal ? rect.width() : rect.height();
    if (length <= 0 || rect.isEmpty()) return QRect();
    // A thin bar has no arrows: the knob travels the whole slot.
    const qint64 range = qint64(option.maximum) - option.minimum;
    // With nothing to scroll the knob fills the slot and both page areas come out empty.
    int knob = length;
    if (range > 0) {
        // A negative page step counts as 0. The 64-bit type also keeps the product with the length
        // below from overflowing an int.
        const qint64 page = std::max(option.pageStep, 0);
        // The knob is to the slot as a page is to the whole content: length 200, range 300 and
        // page 100 give 100 * 200 / 400 = 50.
        knob = int(page * length / (range + std::max<qint64>(page, 1)));
        // std::clamp needs its lower bound not to exceed the upper one, so the minimum is itself
        // cut to the slot's length on very short bars.
        knob = std::clamp(knob, std::min(minimumKnobLength, length), length);
    }
    // The start moves over the length without the knob, so the knob never leaves the slot: with
    // the numbers above, position 150 of 0 to 300 gives 75 of 150. upsideDown counts from the
    // other end.
    const int start = range > 0 ? QStyle::sliderPositionFromValue(option.minimum, option.maximum,
                                                                  option.sliderPosition,
                                                                  length - knob, option.upsideDown)
                                : 0;
    // Offsets are relative to the start of the bar, and each part takes the bar's full thickness.
    const auto along = [&](int from, int size) {
        return horizontal ? QRect(rect.x() + from, rect.y(), size, rect.height())
                          : QRect(rect.x(), rect.y() + from, rect.width(), size);
    };
    switch (subControl) {
        case QStyle::SC_ScrollBarGroove:
            return rect;
        case QStyle::SC_ScrollBarSlider:
            return along(start, knob);
        case QStyle::SC_ScrollBarSubPage:
            return along(0, start);
        case QStyle::SC_ScrollBarAddPage:
            return along(start + knob, length - start - knob);
        default:
            return QRect();
    }
}

bool drawScrollBar(const QStyleOptionSlider &option, QPainter &painter, const QString &variant) {
    const QRect r = option.rect;
    if (!r.isValid()) return true;
    const bool vertical = option.orientation == Qt::Vertical;
    if (variant == QLatin1String("gray")) {
        // The gradient runs across the bar's thickness. QRect's right() and bottom() name the last
        // pixel inside, so 1 is added to reach the true edge.
        QLinearGradient gradient(r.topLeft(), vertical ? QPointF(r.right() + 1, r.top())
                                                       : QPointF(r.left(), r.bottom() + 1));
        gradient.setColorAt(0.0, KTColors::white(0.2));
        gradient.setColorAt(0.8, KTColors::white(0.24));
        gradient.setColorAt(1.0, KTColors::white(0.23));
        painter.fillRect(r, gradient);
        painter.save();
        painter.setPen(QPen(KTColors::white(0.12), 1.0));
        // The separator runs along the side that meets the content.
        if (vertical)
            painter.drawLine(QPointF(r.x() + 0.5, r.y()), QPointF(r.x() + 0.5, r.bottom() + 1));
        else
            painter.drawLine(QPointF(r.x(), r.y() + 0.5), QPointF(r.right() + 1, r.y() + 0.5));
        painter.restore();
    } else {
        // The slot takes the colour of the view it scrolls.
        painter.fillRect(r, option.palette.base());
    }
    // The slot is already painted here; a bar with no range shows no knob, although the geometry
    // above would give one filling the slot.
    if (option.maximum <= option.minimum) return true;
    const QRect slider = scrollBarSubControlRect(option, QStyle::SC_ScrollBarSlider, 0);
    const QRectF knob = QRectF(slider).adjusted(2, 2, -2, -2);
    // The inset takes 4 pixels from each dimension, so a knob no larger than that either way is
    // not drawn.
    if (knob.width() <= 0 || knob.height() <= 0) return true;
    // Pressing a page area also sinks the bar, so the active part must be the knob for it to
    // brighten.
    const bool pressed = (option.state & QStyle::State_Sunken) &&
                         (option.activeSubControls & QStyle::SC_ScrollBarSlider);
    // Half the shorter side makes the ends full half circles in either orientation.
    const qreal radius = std::min(knob.width(), knob.height()) / 2;
    fillRounded(painter, knob, radius, KTColors::white(1.0, pressed ? 0.5 : 0.35));
    return true;
}

bool drawGrayScrollAreaCorner(const QStyleOption &option, QPainter &painter) {
    const QRect c = option.rect;
    if (!c.isValid()) return true;
    painter.fillRect(c, KTColors::white(0.22));
    painter.save();
    painter.setPen(QPen(KTColors::white(0.12), 1.0));
    // The half-pixel offset centres the one-pixel pen on the first pixel column, and likewise on
    // the first row below, so the lines stay inside the corner.
    painter.drawLine(QPointF(c.x() + 0.5, c.y()), QPointF(c.x() + 0.5, c.bottom() + 1));
    painter.drawLine(QPointF(c.x(), c.y() + 0.5), QPointF(c.right() + 1, c.y() + 0.5));
    painter.restore();
    return true;
}

bool drawSplitter(const QStyleOption &option, QPainter &painter) {
    if (option.rect.isValid()) painter.fillRect(option.rect, KTColors::darkSeparatorColor());
    return true;
}

}  // namespace ktstyle
