#include "controls/ktgradientview.h"

#include <cmath>
#include <numbers>

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include "controls/ktcolors.h"

namespace {

// The gradient line through the centre of `rect` at `degrees` on a bottom-up plane, long
// enough that its ends touch the rectangle's far corners, in top-down widget coordinates.
QLinearGradient gradientLine(const QRectF &rect, qreal degrees) {
    const qreal radians = degrees * std::numbers::pi / 180.0;
    // Turning the bottom-up direction into a top-down one flips its y.
    const QPointF direction(std::cos(radians), -std::sin(radians));
    const qreal halfLength =
        (std::abs(direction.x()) * rect.width() + std::abs(direction.y()) * rect.height()) / 2;
    const QPointF centre = rect.center();
    return QLinearGradient(centre - direction * halfLength, centre + direction * halfLength);
}

}  // namespace

KTGradientView::KTGradientView(QWidget *parent)
    : QWidget(parent), m_colors({KTColors::white(0.5), KTColors::white(2.0 / 3.0)}) {}

void KTGradientView::setColors(const QList<QColor> &colors) {
    m_colors = colors;
    invalidateGradient();
}

void KTGradientView::setAngle(qreal degrees) {
    if (degrees == m_angle) return;
    m_angle = degrees;
    update();
}

void KTGradientView::setBorderLines(const QList<KTBorderLine> &lines) {
    m_borderLines = lines;
    update();
}

void KTGradientView::setFrameColor(const QColor &color) {
    m_frameColor = color;
    update();
}

void KTGradientView::invalidateGradient() {
    m_gradient.reset();
    update();
}

bool KTGradientView::isInKeyWindow() const {
    const QWidget *topLevel = window();
    return !topLevel->isVisible() || topLevel->isActiveWindow();
}

void KTGradientView::drawBackground(QPainter &painter) {
    if (!m_gradient) {
        const QList<QColor> stops = colors();
        m_gradient.emplace();
        for (qsizetype i = 0; i < stops.size(); ++i) {
            const qreal position = stops.size() > 1 ? qreal(i) / (stops.size() - 1) : 0;
            m_gradient->append({position, stops[i]});
        }
    }
    if (m_gradient->size() < 2) return;
    QLinearGradient gradient = gradientLine(rect(), angle());
    gradient.setStops(*m_gradient);
    painter.fillRect(rect(), gradient);
}

void KTGradientView::drawBorders(QPainter &painter) {
    ktcontrols::drawBorderLines(painter, *this, m_borderLines);
    if (!m_frameColor.isValid()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_frameColor, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

void KTGradientView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    drawBackground(painter);
    drawBorders(painter);
}

bool KTGradientView::event(QEvent *event) {
    // Entering a window (or another one), and each change of the window's active state, asks
    // for the colours again. Qt hands the activation events down to every widget in the window.
    switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            invalidateGradient();
            break;
        default:
            break;
    }
    return QWidget::event(event);
}
