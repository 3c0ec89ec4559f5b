#include "controls/ktwhitespinningprogress.h"

#include <algorithm>
#include <numbers>

#include <QPainter>
#include <QPen>

namespace {

// Slightly less than a twelfth of a turn, as the spinner has always stepped.
constexpr qreal kSpokeStepDegrees = 0.5235154166666667 * 180 / std::numbers::pi;

}  // namespace

KTWhiteSpinningProgress::KTWhiteSpinningProgress(QWidget *parent) : QWidget(parent) {
    m_animationTimer.setInterval(50);
    connect(&m_animationTimer, &QTimer::timeout, this, &KTWhiteSpinningProgress::updateFrame);
}

void KTWhiteSpinningProgress::setIndeterminate(bool indeterminate) {
    if (!indeterminate && m_isAnimating) stopAnimation();
    m_indeterminate = indeterminate;
    update();
}

void KTWhiteSpinningProgress::startAnimation() {
    if (!m_indeterminate || m_isAnimating) return;
    actuallyStartAnimation();
    m_isAnimating = true;
}

void KTWhiteSpinningProgress::stopAnimation() {
    actuallyStopAnimation();
    m_isAnimating = false;
}

void KTWhiteSpinningProgress::actuallyStartAnimation() {
    actuallyStopAnimation();
    if (isVisible()) m_animationTimer.start();
}

void KTWhiteSpinningProgress::actuallyStopAnimation() {
    m_animationTimer.stop();
    update();
}

void KTWhiteSpinningProgress::updateFrame() {
    m_position = m_position == 0 ? 11 : m_position - 1;
    update();
}

void KTWhiteSpinningProgress::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_isAnimating) actuallyStartAnimation();
}

void KTWhiteSpinningProgress::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    actuallyStopAnimation();
}

void KTWhiteSpinningProgress::paintEvent(QPaintEvent *) {
    // The determinate form is never used by the application and shows nothing.
    if (!m_indeterminate) return;
    const qreal side = std::min(width(), height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    // Qt turns clockwise for positive angles and its y axis points down; the spokes are laid
    // out counter-clockwise from the top.
    painter.rotate(m_position * 30.0);
    for (int k = 0; k < 12; ++k) {
        QPen pen(QColor::fromRgbF(1, 1, 1, m_isAnimating ? k / 15.0 : 0.2), 0.0859375 * side);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -0.234375 * side), QPointF(0, -0.421875 * side));
        painter.rotate(-kSpokeStepDegrees);
    }
}
