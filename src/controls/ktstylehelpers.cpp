// What every look of KTStyle shares: reading the asked-for look and size, and rounded fills.
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

#include "controls/ktcolors.h"
#include "controls/ktstyle.h"
#include "controls/ktstyle_p.h"

namespace ktstyle {

QString variantOf(const QStyleOption *option, const QWidget *widget) {
    // A given widget settles the look by itself: if its property is unset the result is empty, and
    // the option's style object is not asked.
    if (widget) return widget->property(KTStyle::kVariantProperty).toString();
    if (option && option->styleObject)
        return option->styleObject->property(KTStyle::kVariantProperty).toString();
    return QString();
}

bool isSmall(const QStyleOption *option, const QWidget *widget) {
    if (option && (option->state & QStyle::State_Small)) return true;
    // Small and mini are separate answers, so a control marked only as mini is not small here.
    return widget && widget->testAttribute(Qt::WA_MacSmallSize);
}

bool isMini(const QStyleOption *option, const QWidget *widget) {
    if (option && (option->state & QStyle::State_Mini)) return true;
    return widget && widget->testAttribute(Qt::WA_MacMiniSize);
}

void fillRounded(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill,
                 const QColor &stroke) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the edge of the rectangle, so callers inset a stroked one by half a
    // pixel to keep the line inside and crisp.
    painter.setPen(stroke.isValid() ? QPen(stroke, 1.0) : QPen(Qt::NoPen));
    painter.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

QColor disabledBezelFill() { return KTColors::white(1.0, 0.07); }
// Disabled text fields take their outline from this too.
QColor disabledBezelStroke() { return KTColors::white(1.0, 0.1); }

}  // namespace ktstyle
