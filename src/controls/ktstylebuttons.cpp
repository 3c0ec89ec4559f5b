// The looks of push buttons, check boxes and radio buttons.
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>

#include "controls/ktcolors.h"
#include "controls/ktstyle_p.h"

namespace ktstyle {

namespace {

constexpr qreal kBlueHue = 212.0 / 360.0;

QColor blue(qreal brightness) { return QColor::fromHsvF(kBlueHue, 0.7, brightness); }

// Enabled, in the active window.
bool isEmphasized(const QStyleOption &option) {
    return isEnabled(option) && (option.state & QStyle::State_Active);
}

// A disabled button fades into the bar behind it, bezel and title alike: a dark title on the old
// lighter grey bezel read as merely another colour, so disabled buttons looked no less usable
// than the others.
QColor disabledPushButtonTitleColor() { return KTColors::white(1.0, 0.25); }
// Fusion's own bezel of a plain button, faded the same way.
constexpr qreal kDisabledPlainBezelOpacity = 0.4;

QColor checkOutlineColor(const QStyleOption &option) {
    return KTColors::white(1.0, isPressed(option) ? 0.4 : 0.5);
}

}  // namespace

bool drawPushButtonBevel(const QStyleOptionButton &option, QPainter &painter,
                         const QString &variant) {
    // The base look is a title alone.
    if (variant == QLatin1String("base") || !option.rect.isValid()) return true;
    QColor fill;
    if (!isEnabled(option))
        fill = disabledBezelFill();
    else if (isPressed(option))
        fill = blue(0.536);
    else if (variant == QLatin1String("dark"))
        fill = option.features & QStyleOptionButton::DefaultButton ? blue(0.67)
                                                                   : KTColors::white(0.33);
    else
        fill = isEmphasized(option) ? blue(0.67) : KTColors::white(1.0, 0.2);
    const qreal radius = variant == QLatin1String("dark") ? 3 : 4;
    fillRounded(painter, QRectF(option.rect), radius, fill);
    if (option.features & QStyleOptionButton::HasMenu) {
        // A button that pulls down a menu shows the pull-down arrow, one triangle on the right.
        const QRectF r(option.rect);
        const qreal right = r.x() + r.width(), cy = r.y() + r.height() / 2;
        QPainterPath arrow;
        arrow.moveTo(right - 15, cy - 1.5);
        arrow.lineTo(right - 11, cy + 3.5);
        arrow.lineTo(right - 7, cy - 1.5);
        arrow.closeSubpath();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(arrow,
                         isEnabled(option) ? KTColors::white(1.0) : disabledPushButtonTitleColor());
        painter.restore();
    }
    return true;
}

QColor pushButtonTitleColor(const QStyleOptionButton &option, const QString &variant) {
    if (!isEnabled(option)) return disabledPushButtonTitleColor();
    if (isPressed(option)) return KTColors::white(0.9);
    return variant == QLatin1String("base") ? KTColors::white(0.6) : KTColors::white(1.0);
}

bool drawPushButtonLabel(const QStyle &style, const QStyleOptionButton &option, QPainter &painter,
                         const QWidget *widget, const QString &variant) {
    if (!option.rect.isValid()) return true;
    QStyleOptionButton title = option;
    const QColor color = pushButtonTitleColor(option, variant);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        title.palette.setColor(group, QPalette::ButtonText, color);
        title.palette.setColor(group, QPalette::WindowText, color);
    }
    // The filled bezels sit their title a pixel higher, in the middle of the fill.
    if (variant != QLatin1String("base")) title.rect.translate(0, -1);
    // Fusion draws the label of an enabled state; the colour already says the rest.
    title.state |= QStyle::State_Enabled;
    if (auto *proxy = qobject_cast<const QProxyStyle *>(&style); proxy && proxy->baseStyle())
        proxy->baseStyle()->drawControl(QStyle::CE_PushButtonLabel, &title, &painter, widget);
    return true;
}

bool drawPlainPushButtonBevel(const QStyle &style, const QStyleOptionButton &option,
                              QPainter &painter, const QWidget *widget) {
    if (isEnabled(option)) return false;
    const auto *proxy = qobject_cast<const QProxyStyle *>(&style);
    if (!proxy || !proxy->baseStyle()) return false;
    painter.save();
    painter.setOpacity(painter.opacity() * kDisabledPlainBezelOpacity);
    proxy->baseStyle()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, widget);
    painter.restore();
    return true;
}

bool drawPlainPushButtonLabel(const QStyle &style, const QStyleOptionButton &option,
                              QPainter &painter, const QWidget *widget) {
    if (isEnabled(option)) return false;
    const auto *proxy = qobject_cast<const QProxyStyle *>(&style);
    if (!proxy || !proxy->baseStyle()) return false;
    QStyleOptionButton title = option;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        title.palette.setColor(group, QPalette::ButtonText, disabledPushButtonTitleColor());
    proxy->baseStyle()->drawControl(QStyle::CE_PushButtonLabel, &title, &painter, widget);
    return true;
}

bool drawCheckBoxIndicator(const QStyleOption &option, QPainter &painter, bool small) {
    if (!option.rect.isValid()) return true;
    const QColor color = checkOutlineColor(option);
    fillRounded(painter, QRectF(option.rect).adjusted(1.5, 1.5, -1.5, -1.5), 3, QColor(), color);
    // A mixed box shows its outline alone.
    if (!(option.state & QStyle::State_On)) return true;
    // The tick, centred in the box; a little smaller at the smaller sizes.
    const qreal size = small ? 7 : 9;
    const QPointF centre = QRectF(option.rect).center();
    const QRectF box(centre.x() - size / 2, centre.y() - size / 2, size, size);
    QPainterPath tick;
    tick.moveTo(box.left(), box.top() + size * 0.55);
    tick.lineTo(box.left() + size * 0.38, box.bottom() - size * 0.1);
    tick.lineTo(box.right(), box.top() + size * 0.1);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(
        QPen(KTColors::white(1.0), small ? 1.5 : 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
    painter.restore();
    return true;
}

bool drawRadioButtonIndicator(const QStyleOption &option, QPainter &painter) {
    if (!option.rect.isValid()) return true;
    const QColor color = checkOutlineColor(option);
    const QRectF frame(option.rect);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(frame.adjusted(1, 1, -1, -1));
    if (isPressed(option) || (option.state & QStyle::State_On)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(frame.adjusted(5, 5, -5, -5));
    }
    painter.restore();
    return true;
}

}  // namespace ktstyle
