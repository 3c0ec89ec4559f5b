/*
 * Draws the button in two layers: a rounded frame when it is checked, then the style's own label
 * with the icon and title on top.
 */
#include "controls/kttoolbarbutton.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

#include "controls/ktcolors.h"
#include "controls/ktstyle_p.h"

KTToolbarButton::KTToolbarButton(QWidget *parent) : QToolButton(parent) {
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setAutoRaise(true);
}

void KTToolbarButton::paintEvent(QPaintEvent *) {
    if (width() <= 0 || height() <= 0) return;
    QStylePainter painter(this);
    if (isCheckable() && isChecked())
        ktstyle::fillRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5,
                             KTColors::white(0.5, 0.2), KTColors::white(0.5));
    QStyleOptionToolButton option;
    // This has to come before the palette and state changes below, since it would overwrite them.
    initStyleOption(&option);
    const QColor title = KTColors::white(0.82, isEnabled() ? 1.0 : 0.6);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Set in all three groups and both text roles, so the title's colour does not depend on
        // which of them the style reads.
        option.palette.setColor(group, QPalette::ButtonText, title);
        option.palette.setColor(group, QPalette::WindowText, title);
    }
    // Only the icon and title: the frame above is the whole bezel.
    option.state &= ~(QStyle::State_Sunken | QStyle::State_On);
    painter.drawControl(QStyle::CE_ToolButtonLabel, option);
}
