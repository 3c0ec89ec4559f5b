#include "controls/ktbackgroundview.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

KTBackgroundView::KTBackgroundView(QWidget *parent)
    : QWidget(parent), m_backgroundColor(Qt::black) {}

void KTBackgroundView::setBackgroundColor(const QColor &color) {
    if (color == m_backgroundColor) return;
    m_backgroundColor = color;
    update();
}

void KTBackgroundView::setBorderLines(const QList<KTBorderLine> &lines) {
    if (lines == m_borderLines) return;
    m_borderLines = lines;
    update();
}

bool KTBackgroundView::isInKeyWindow() const {
    const QWidget *topLevel = window();
    return !topLevel->isVisible() || topLevel->isActiveWindow();
}

void KTBackgroundView::drawBackground(QPainter &painter, const QRegion &dirty) {
    if (!m_backgroundColor.isValid() || dirty.isEmpty()) return;
    // The brush origin stays at the view's top-left corner, so a patterned brush would line
    // up with the view wherever it lies in its window.
    for (const QRect &rect : dirty) painter.fillRect(rect, m_backgroundColor);
}

void KTBackgroundView::drawBorders(QPainter &painter, const QRegion &) {
    ktcontrols::drawBorderLines(painter, *this, m_borderLines);
}

void KTBackgroundView::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    drawBackground(painter, event->region());
    drawBorders(painter, event->region());
}

bool KTBackgroundView::event(QEvent *event) {
    // Qt hands these down from the window to every widget in it.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        update();
    return QWidget::event(event);
}

void KTBackgroundView::moveEvent(QMoveEvent *event) {
    // A line may depend on where the view sits in its parent.
    for (const KTBorderLine &line : m_borderLines) {
        if (line.condition != KTBorderLine::Condition::Always) {
            update();
            break;
        }
    }
    QWidget::moveEvent(event);
}
