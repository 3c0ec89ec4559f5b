// The looks of the horizontal sliders: the dark slider and the zoom slider.
#include <cmath>

#include <QPainter>
#include <QSlider>
#include <QStyleOption>

#include "controls/ktcolors.h"
#include "controls/ktstyle_p.h"

namespace ktstyle {

namespace {

// Used by both sliders; the zoom slider also leaves this much free at each end of its bar.
constexpr int kBarThickness = 2;

}  // namespace

int zoomSliderKnobThickness(bool small) { return small ? 12 : 14; }

// The knob's left edge travels over the width without the knob, so it stays inside the bounds for
// positions within the range. A large knob (14) in a width of 114 at position 25 of 0 to 100 sits
// 25 pixels from the left.
QRect zoomSliderKnobRect(const QStyleOptionSlider &option, bool small) {
    const int k = zoomSliderKnobThickness(small);
    const QRect bounds = option.rect;
    // A slider whose minimum equals its maximum has nowhere to go: its knob stays at the left.
    const double fraction =
        option.maximum == option.minimum
            ? 0.0
            : double(option.sliderPosition - option.minimum) / (option.maximum - option.minimum);
    const int x = int(std::trunc((bounds.width() - k) * fraction + bounds.x()));
    // Centred in the height and cut to a whole pixel: a height of 21 with a knob of 14 gives 3,
    // not 3.5.
    const int y = int(std::trunc(bounds.y() + bounds.height() / 2.0 - k / 2.0));
    return QRect(x, y, k, k);
}

bool drawZoomSlider(const QStyleOptionSlider &option, QPainter &painter, bool small) {
    const QRect bounds = option.rect;
    if (!bounds.isValid()) return true;
    const int barWidth = bounds.width() - 2 * kBarThickness;
    const QRectF bar(std::trunc(bounds.x() + bounds.width() / 2.0 - barWidth / 2.0),
                     std::trunc(bounds.y() + bounds.height() / 2.0 - kBarThickness / 2.0), barWidth,
                     kBarThickness);
    const QColor barColor = !isEnabled(option)  ? KTColors::white(0.4)
                            : isPressed(option) ? KTColors::white(0.6)
                                                : KTColors::white(0.5);
    // A slider 4 pixels wide or less has no bar, but its knob is still drawn.
    if (barWidth > 0) painter.fillRect(bar, barColor);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // With a pen set, the ellipse would gain an outline reaching beyond the knob's rect.
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled(option) ? KTColors::white(1.0) : KTColors::white(0.7));
    painter.drawEllipse(QRectF(zoomSliderKnobRect(option, small)));
    painter.restore();
    return true;
}

// Takes only the horizontal centre from the inherited knob and replaces its size and height. An
// inherited knob at x 40, 20 wide, has its centre at 50, and the new one is laid out evenly around
// that.
QRect darkSliderKnobRect(const QStyleOptionSlider &option, const QRect &inheritedKnob) {
    const int size = kDarkSliderKnobSize;
    const double centre = inheritedKnob.x() + inheritedKnob.width() / 2.0;
    // The knob hangs at one height under the tick marks, however tall the slider is.
    return QRect(int(std::trunc(centre - size / 2.0)), option.rect.y() + 7, size, size);
}

bool drawDarkSlider(const QStyle &style, const QStyleOptionSlider &option, QPainter &painter,
                    const QWidget *widget) {
    const QRect bounds = option.rect;
    if (!bounds.isValid()) return true;
    const QColor gray = KTColors::white(0.5);
    // The bar lies 2 pixels below the middle: in a height of 30 starting at 0 it covers rows 16
    // and 17.
    const QRect bar(bounds.x(),
                    int(std::trunc(bounds.y() + bounds.height() / 2.0 - kBarThickness / 2.0)) + 2,
                    bounds.width(), kBarThickness);
    painter.fillRect(bar.adjusted(2, 0, -2, 0), gray);

    if (option.tickPosition != QSlider::NoTicks && option.maximum > option.minimum) {
        // Without a tick interval the page step is used, and 1 if that is not positive either,
        // since a step of 0 would never end the loop. The loop counts in 64 bits so that stepping
        // past a maximum near the int limit cannot wrap round.
        int interval = option.tickInterval > 0 ? option.tickInterval : option.pageStep;
        if (interval <= 0) interval = 1;
        const int length = kDarkSliderKnobSize;
        // Ticks sit under the knob's centre at each interval, 5 high along the top edge.
        for (qint64 value = option.minimum; value <= option.maximum; value += interval) {
            // The travel leaves out one knob length and half of it is added back, so the first and
            // last possible ticks stand half a knob in from the ends, where the knob's centre can
            // reach.
            const int x =
                QStyle::sliderPositionFromValue(option.minimum, option.maximum, int(value),
                                                bounds.width() - length, option.upsideDown) +
                length / 2 + bounds.x();
            painter.fillRect(QRect(x, bounds.y(), 1, 5), gray);
        }
    }

    // The handle's rect is asked of the style, so the knob is drawn where the style reports it. It
    // comes after the bar and the ticks and so covers them.
    const QRect knob =
        style.subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, widget);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The knob darkens only when the handle itself is the active part, not for a press elsewhere
    // on the slider.
    const bool pressed = isPressed(option) && (option.activeSubControls & QStyle::SC_SliderHandle);
    painter.setPen(QPen(KTColors::white(0.3), 1.0));
    painter.setBrush(!isEnabled(option) ? KTColors::white(0.55)
                     : pressed          ? KTColors::white(0.68)
                                        : KTColors::white(0.85));
    // Half a pixel in on each side keeps the one-pixel outline within the knob's rect.
    painter.drawEllipse(QRectF(knob).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
    return true;
}

}  // namespace ktstyle
