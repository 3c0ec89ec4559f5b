/*
 * Paints a combo box as a plain title with a small arrow, and adds a rounded background while its
 * list is open or the pointer is over it. The enter, leave and popup handlers keep two flags, from
 * which the painting picks its colours.
 */
#include "controls/ktrecessedpopup.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QPainter>
#include <QPainterPath>

#include "controls/ktcolors.h"
#include "controls/ktstyle_p.h"

namespace {

constexpr int kTitleLeft = 8;
constexpr int kArrowRoom = 16;

}  // namespace

KTRecessedPopup::KTRecessedPopup(QWidget *parent) : QComboBox(parent) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
}

void KTRecessedPopup::hidePopup() {
    QComboBox::hidePopup();
    m_isMouseIn = false;
    // If the list closes with the pointer over the button, enter events are ignored until the
    // pointer has left, so the highlight does not come straight back.
    m_waitsForLeave = rect().contains(mapFromGlobal(QCursor::pos()));
    update();
}

QSize KTRecessedPopup::sizeHint() const {
    int width = 0;
    for (int i = 0; i < count(); ++i)
        width = std::max(width, fontMetrics().horizontalAdvance(itemText(i)));
    // Measured over all items, so choosing another one does not change the hint: a widest title of
    // 60 gives 8 + 60 + 16 + 4 = 88.
    return QSize(kTitleLeft + width + kArrowRoom + 4, std::max(19, fontMetrics().height() + 4));
}

void KTRecessedPopup::enterEvent(QEnterEvent *event) {
    if (!m_waitsForLeave) {
        m_isMouseIn = true;
        update();
    }
    QComboBox::enterEvent(event);
}

void KTRecessedPopup::leaveEvent(QEvent *event) {
    m_isMouseIn = false;
    m_waitsForLeave = false;
    update();
    QComboBox::leaveEvent(event);
}

void KTRecessedPopup::paintEvent(QPaintEvent *) {
    const QRectF r = QRectF(rect()).adjusted(0, 0, 0, -1);
    if (r.width() <= 0 || r.height() <= 0) return;
    QPainter painter(this);
    QColor background;
    QColor arrow;
    // The first case that fits wins, so an open list counts before the pointer. Where no
    // background is set the colour stays invalid and nothing is filled.
    if (!isEnabled()) {
        arrow = KTColors::white(0.75);
    } else if (view()->isVisible()) {
        background = KTColors::white(0.2475);
        arrow = KTColors::white(0.75);
    } else if (!m_isMouseIn) {
        arrow = KTColors::white(0.6);
    } else {
        background = KTColors::white(0.33);
        arrow = KTColors::white(1.0);
    }
    if (background.isValid()) ktstyle::fillRounded(painter, r, 3, background);

    const qreal right = r.x() + r.width();
    QPainterPath triangle;
    // In a button 100 wide the arrow spans 88 to 95, inside the 16 points that kArrowRoom keeps
    // free of the title.
    triangle.moveTo(right - 12, r.y() + 6);
    triangle.lineTo(right - 8.5, r.y() + 11);
    triangle.lineTo(right - 5, r.y() + 6);
    triangle.closeSubpath();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(triangle, arrow);

    const QRect title = rect().adjusted(kTitleLeft, 0, -kArrowRoom, -1);
    if (title.width() <= 0) return;
    painter.setPen(m_isMouseIn ? KTColors::white(0.95) : KTColors::white(0.6));
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(currentText(), Qt::ElideRight, title.width()));
}
