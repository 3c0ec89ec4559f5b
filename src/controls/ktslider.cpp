#include "controls/ktslider.h"

#include <QEvent>
#include <QMouseEvent>

#include "controls/ktsliderdelegate.h"
#include "controls/ktstyle.h"

KTSlider::KTSlider(QWidget *parent) : QSlider(parent) {
    setProperty(KTStyle::kVariantProperty, QStringLiteral("dark"));
}

KTSlider::KTSlider(Qt::Orientation orientation, QWidget *parent) : QSlider(orientation, parent) {
    setProperty(KTStyle::kVariantProperty, QStringLiteral("dark"));
}

void KTSlider::mousePressEvent(QMouseEvent *event) {
    // A second button pressed during a drag belongs to that drag.
    const bool starts = !isTracking() && isEnabled() &&
                        (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton);
    if (starts) {
        m_trackingButton = event->button();
        if (m_delegate) m_delegate->sliderWillStartTracking(this);
    }
    QSlider::mousePressEvent(event);
}

void KTSlider::mouseReleaseEvent(QMouseEvent *event) {
    // The drag's last value is set before the delegate hears that it is over.
    QSlider::mouseReleaseEvent(event);
    if (event->button() == m_trackingButton) finishTracking();
}

void KTSlider::changeEvent(QEvent *event) {
    QSlider::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled()) finishTracking();
}

bool KTSlider::event(QEvent *event) {
    const bool handled = QSlider::event(event);
    // The window that lost the focus (to a dialog, say) no longer gets the release.
    if (event->type() == QEvent::WindowDeactivate) finishTracking();
    return handled;
}

void KTSlider::hideEvent(QHideEvent *event) {
    QSlider::hideEvent(event);
    finishTracking();
}

void KTSlider::finishTracking() {
    if (!isTracking()) return;
    // Cleared first: the delegate may hide or disable the slider, which must not end it again.
    m_trackingButton = Qt::NoButton;
    // A drag cut short leaves the knob pressed; no release will come to let go of it.
    setSliderDown(false);
    if (m_delegate) m_delegate->sliderDidFinishTracking(this);
}
