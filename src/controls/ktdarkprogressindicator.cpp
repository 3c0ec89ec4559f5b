/*
 * Draws a thin bar that shows either a filled share or moving stripes. The setters store a value,
 * announce it and request a repaint; paintEvent then reads the state afresh, taking the split from
 * filledFraction or the stripe position from the progress offset. The timer only changes that
 * offset, through the same setter as outside callers, so each tick also announces and repaints.
 * Animation and the indeterminate state are independent: starting the timer does not switch the
 * bar to stripes.
 */
#include "controls/ktdarkprogressindicator.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "controls/ktinterfaceimages.h"
#include "foundation/ktimageutils.h"

namespace {

KTStretchableImage barImage(const QString &name) {
    // QMarginsF takes left, top, right, bottom: 3 points at the ends, 1 above and below.
    return ktfoundation::stretchableImageWithInsets(ktcontrols::interfaceImage(name),
                                                    QMarginsF(3, 1, 3, 1));
}

// `value` moved to the nearest edge between device pixels.
qreal alignedToPixels(qreal value, qreal ratio) { return std::round(value * ratio) / ratio; }

}  // namespace

KTDarkProgressIndicator::KTDarkProgressIndicator(QWidget *parent)
    : QWidget(parent),
      m_fillImage(barImage(QStringLiteral("ProgressBar_Fill"))),
      m_strokeImage(barImage(QStringLiteral("ProgressBar_Stroke"))) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Integer division makes this 33 ms, slightly more than 30 ticks a second.
    m_updateTimer.setInterval(1000 / 30);
    connect(&m_updateTimer, &QTimer::timeout, this, &KTDarkProgressIndicator::updateTimerFired);
}

void KTDarkProgressIndicator::setMinValue(double value) {
    if (m_minValue == value) return;
    m_minValue = value;
    // The new value is stored before the signal, so a slot that calls filledFraction() already
    // gets the new share.
    Q_EMIT progressChanged();
    update();
}

void KTDarkProgressIndicator::setMaxValue(double value) {
    if (m_maxValue == value) return;
    m_maxValue = value;
    Q_EMIT progressChanged();
    update();
}

void KTDarkProgressIndicator::setDoubleValue(double value) {
    if (m_doubleValue == value) return;
    m_doubleValue = value;
    Q_EMIT progressChanged();
    update();
}

void KTDarkProgressIndicator::setIndeterminate(bool indeterminate) {
    if (m_indeterminate == indeterminate) return;
    m_indeterminate = indeterminate;
    Q_EMIT progressChanged();
    update();
}

double KTDarkProgressIndicator::filledFraction() const {
    const double range = m_maxValue - m_minValue;
    // Only a zero range is excluded, since it would divide by zero. A reversed range still works:
    // from 100 to 0, the value 25 gives -75 / -100 = 0.75.
    if (m_indeterminate || range == 0) return 0;
    const double fraction = (m_doubleValue - m_minValue) / range;
    // NaN (from an infinite range or value) counts as nothing done.
    if (!(fraction > 0)) return 0;
    return std::min(fraction, 1.0);
}

void KTDarkProgressIndicator::sizeToFit() { resize(width(), 6); }

QSize KTDarkProgressIndicator::sizeHint() const { return {0, 6}; }

QSize KTDarkProgressIndicator::minimumSizeHint() const { return {0, 6}; }

void KTDarkProgressIndicator::setProgressOffset(qreal offset) {
    if (offset == m_progressOffset) return;
    m_progressOffset = offset;
    Q_EMIT progressOffsetChanged(offset);
    update();
}

void KTDarkProgressIndicator::startAnimation() {
    // QTimer::start() on a running timer restarts its interval, which would delay the next tick.
    if (m_updateTimer.isActive()) return;
    m_updateTimer.start();
}

// The offset is kept, so a later start continues from where the stripes stopped.
void KTDarkProgressIndicator::stopAnimation() { m_updateTimer.stop(); }

// From 0 the offset goes to 19, then 18 and so on down to 0 again, a cycle of 20 ticks. The wrap
// tests for exactly 0, which whole, non-negative offsets reach.
void KTDarkProgressIndicator::updateTimerFired() {
    // One point left per tick; the pattern repeats every two stripe widths.
    setProgressOffset(m_progressOffset != 0 ? m_progressOffset - 1 : 2 * stripeWidth() - 1);
}

void KTDarkProgressIndicator::drawStripesInBounds(QPainter &painter, const QRectF &rect) const {
    const qreal s = stripeWidth();
    QPainterPath stripes;
    // Each stripe leans right as it rises: its foot is on the bottom edge, its head 8 points
    // further right on the top edge.
    for (int k = 0; k <= rect.width() / (2 * s) + 2 * s; ++k) {
        // Stripe 0 starts two stripe widths left of the rectangle, so the left edge stays covered
        // as the offset grows: at offset 19 its foot runs from -1 to 9. The loop also runs well
        // past the right edge, so the caller has to set a clip.
        const qreal g = rect.left() + (2 * k - 2) * s + m_progressOffset;
        stripes.moveTo(g, rect.bottom());
        stripes.lineTo(g + s, rect.bottom());
        stripes.lineTo(g + s + 8, rect.top());
        stripes.lineTo(g + 8, rect.top());
        stripes.closeSubpath();
    }
    painter.fillPath(stripes, QColor::fromRgbF(1, 1, 1, 0.5));
}

void KTDarkProgressIndicator::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const auto mode = QPainter::CompositionMode_SourceOver;
    if (m_indeterminate) {
        m_strokeImage.drawInRect(painter, bounds, mode, 0.5, true);
        painter.save();
        // The stripes stay one point inside the edge, leaving the frame of the stroke picture
        // visible around them.
        const QRectF inner = bounds.adjusted(1, 1, -1, -1);
        QPainterPath clip;
        clip.addRoundedRect(inner, 2, 2);
        painter.setClipPath(clip);
        drawStripesInBounds(painter, inner);
        painter.restore();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // Rounding to a device pixel keeps the boundary between the two pictures sharp. A quarter of
    // 101 points is 25.25; at ratio 2 that is 50.5 pixels, rounded to 51, so the split lies at
    // 25.5.
    const qreal split = alignedToPixels(bounds.left() + filledFraction() * bounds.width(), ratio);
    const QRectF slice(bounds.left(), bounds.top(), split - bounds.left(), bounds.height());
    const QRectF remainder(split, bounds.top(), bounds.right() - split, bounds.height());
    if (!remainder.isEmpty()) {
        painter.save();
        painter.setClipRect(remainder);
        // Both pictures are laid out over the full bounds and only clipped at the split, so their
        // end caps keep their shape and place however small the share is.
        m_strokeImage.drawInRect(painter, bounds, mode, 0.5, true);
        painter.restore();
    }
    if (!slice.isEmpty()) {
        painter.save();
        painter.setClipRect(slice);
        m_fillImage.drawInRect(painter, bounds, mode, 0.5, true);
        painter.restore();
    }
}
