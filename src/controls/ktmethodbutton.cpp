/*
 * Paints a checkable button with its icon centred over its title, on a light wash while it is
 * checked or held down. The size hint and the painting lay out from the same constants, so a
 * change of spacing has to suit both.
 */
#include "controls/ktmethodbutton.h"

#include <QPainter>

#include "controls/ktcolors.h"

namespace {

// The icon sits this far below the top; the title follows under it.
constexpr int kIconTop = 8;
constexpr int kTitleGap = 2;

}  // namespace

KTMethodButton::KTMethodButton(QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setIconSize(QSize(32, 32));
}

QSize KTMethodButton::sizeHint() const {
    const QSize picture = icon().isNull() ? QSize(0, 0) : iconSize();
    // With a 32 by 32 icon and a title 50 wide and 14 high the hint is 58 by 64: 50 + 8 across, 8
    // + 32 + 2 + 14 + 8 down.
    const QSize title = fontMetrics().size(Qt::TextSingleLine, text());
    return QSize(std::max(picture.width(), title.width()) + 8,
                 kIconTop + picture.height() + kTitleGap + title.height() + 8);
}

void KTMethodButton::paintEvent(QPaintEvent *) {
    if (width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    const bool chosen = isChecked() || isDown();
    if (chosen) painter.fillRect(rect(), KTColors::white(1.0, 0.2));

    int titleTop = kIconTop;
    if (!icon().isNull()) {
        const QRect iconRect((width() - iconSize().width()) / 2, kIconTop, iconSize().width(),
                             iconSize().height());
        icon().paint(&painter, iconRect, Qt::AlignCenter,
                     isEnabled() ? QIcon::Normal : QIcon::Disabled,
                     isChecked() ? QIcon::On : QIcon::Off);
        // bottom() is the last row inside the rectangle, hence the 1: a 32 high icon ends at row
        // 39 and its title starts at 42.
        titleTop = iconRect.bottom() + 1 + kTitleGap;
    }
    const QColor title = !isEnabled() ? KTColors::white(0.5)
                         : chosen     ? KTColors::white(1.0)
                                      : KTColors::white(2.0 / 3.0);
    painter.setPen(title);
    painter.drawText(QRect(0, titleTop, width(), height() - titleTop),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, width()));
}
