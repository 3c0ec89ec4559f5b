#include "views/kttransitionview_p.h"

#include <algorithm>
#include <utility>

#include <QEasingCurve>
#include <QPainter>

namespace {

// The ease-in-ease-out curve of the platform's animations: a cubic Bézier through (0.42, 0) and
// (0.58, 1).
const QEasingCurve &easeInEaseOut() {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

double eased(double t) { return easeInEaseOut().valueForProgress(std::clamp(t, 0.0, 1.0)); }

// Each picture fades over two thirds of the whole; the second starts after one third.
constexpr double kFadeShare = 2.0 / 3.0;
constexpr double kFadeInStart = 1.0 / 3.0;

}  // namespace

KTTransitionView::KTTransitionView(Mode mode, QPixmap from, QRect fromRect, QPixmap to,
                                   QRect toRect, QWidget *parent)
    : QWidget(parent),
      m_mode(mode),
      m_from(std::move(from)),
      m_fromRect(fromRect),
      m_to(std::move(to)),
      m_toRect(toRect) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void KTTransitionView::setProgress(double progress) {
    m_progress = progress;
    update();
}

double KTTransitionView::fadeOutOpacity(double progress) {
    return 1.0 - eased(progress / kFadeShare);
}

double KTTransitionView::fadeInOpacity(double progress) {
    return eased((progress - kFadeInStart) / kFadeShare);
}

void KTTransitionView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), m_mode == Mode::Fade ? QColor(Qt::black) : palette().window().color());
    if (m_mode == Mode::Slide) {
        // The window onto the two pictures moves from the old one's place to the new one's.
        const QPointF origin = QPointF(m_fromRect.topLeft()) +
                               m_progress * QPointF(m_toRect.topLeft() - m_fromRect.topLeft());
        painter.translate(-origin);
        if (!m_from.isNull()) painter.drawPixmap(m_fromRect.topLeft(), m_from);
        if (!m_to.isNull()) painter.drawPixmap(m_toRect.topLeft(), m_to);
        return;
    }
    if (!m_from.isNull()) {
        painter.setOpacity(fadeOutOpacity(m_progress));
        painter.drawPixmap(m_fromRect.topLeft(), m_from);
    }
    if (!m_to.isNull()) {
        painter.setOpacity(fadeInOpacity(m_progress));
        painter.drawPixmap(m_toRect.topLeft(), m_to);
    }
}
