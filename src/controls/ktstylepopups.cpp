// The looks of pop-up buttons.
#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QWidget>

#include "controls/ktcolors.h"
#include "controls/ktstyle_p.h"

namespace ktstyle {

namespace {

struct BezelColors {
    QColor fill, stroke, arrow;
};

// A disabled pop-up's title, and its arrows with it: dimmed, each look its own.
QColor disabledTitleColor(const QString &variant) {
    return KTColors::white(1.0, variant == QLatin1String("base") ? 0.7 : 0.6);
}

BezelColors bezelColors(const QStyleOptionComboBox &option, const QString &variant, bool small) {
    const bool enabled = option.state & QStyle::State_Enabled;
    const bool pressed = option.state & (QStyle::State_Sunken | QStyle::State_On);
    // A disabled pop-up fades into the surface behind it, as a disabled button does; the lighter
    // grey it once had stood out over the enabled pop-ups beside it.
    if (!enabled) return {disabledBezelFill(), disabledBezelStroke(), disabledTitleColor(variant)};
    if (small) {
        if (pressed) return {KTColors::white(0.35), KTColors::white(0.41), KTColors::white(1.0)};
        return {KTColors::white(0.43), KTColors::white(0.49), KTColors::white(1.0)};
    }
    if (pressed)
        return {KTColors::white(1.0, 0.1), KTColors::white(1.0, 0.075), KTColors::white(1.0)};
    return {KTColors::white(1.0, 0.2), KTColors::white(1.0, 0.175), KTColors::white(1.0)};
}

// Two triangles pointing away from the centre line, right in the bezel.
QPainterPath popUpArrows(const QRectF &r, bool small) {
    const qreal right = r.x() + r.width();
    const qreal cy = r.y() + r.height() / 2;
    const qreal near = small ? 1 : 1.5, far = small ? 5 : 5.5;
    const qreal outer = small ? 12.5 : 12, middle = small ? 10 : 9, inner = small ? 7.5 : 6;
    QPainterPath arrows;
    for (const qreal side : {1.0, -1.0}) {
        arrows.moveTo(right - outer, cy + side * near);
        arrows.lineTo(right - middle, cy + side * far);
        arrows.lineTo(right - inner, cy + side * near);
        arrows.closeSubpath();
    }
    return arrows;
}

}  // namespace

bool drawComboBox(const QStyleOptionComboBox &option, QPainter &painter, const QString &variant,
                  bool small) {
    if (!option.rect.isValid()) return true;
    const QRectF frame(option.rect);
    const QRectF r = small ? frame.adjusted(2.5, 2.5, -2.5, -2.5).translated(0, -1)
                           : frame.adjusted(2, 2.5, -2, -2.5).translated(-0.5, -1);
    if (r.width() <= 0 || r.height() <= 0) return true;
    const BezelColors colors = bezelColors(option, variant, small);
    fillRounded(painter, r, small ? std::trunc(r.height() * 0.5) : 3, colors.fill, colors.stroke);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(popUpArrows(r, small), colors.arrow);
    painter.restore();
    return true;
}

bool drawComboBoxLabel(const QStyle &style, const QStyleOptionComboBox &option, QPainter &painter,
                       const QWidget *widget, const QString &variant, bool small) {
    if (!option.rect.isValid()) return true;
    // Each pop-up takes its title's colours from its own look, never from another pop-up
    // drawn before it.
    const bool enabled = option.state & QStyle::State_Enabled;
    const QColor color = enabled ? KTColors::white(1.0) : disabledTitleColor(variant);
    QRect text =
        style.subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, widget);
    if (!text.isValid()) return true;
    painter.save();
    if (!option.currentIcon.isNull() && option.iconSize.isValid()) {
        const QRect icon(text.x(), text.y() + (text.height() - option.iconSize.height()) / 2,
                         option.iconSize.width(), option.iconSize.height());
        option.currentIcon.paint(&painter, icon, Qt::AlignCenter,
                                 enabled ? QIcon::Normal : QIcon::Disabled);
        text.setLeft(icon.right() + 5);
    }
    QFont font = painter.font();
    if (small && font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);
    painter.setFont(font);
    painter.setPen(color);
    const QString title =
        QFontMetrics(font).elidedText(option.currentText, Qt::ElideRight, text.width());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    painter.restore();
    return true;
}

}  // namespace ktstyle
