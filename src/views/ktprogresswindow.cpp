/*
 * Adds a dark translucent fill and a centred wheel to the overlay. The wheel is made by the first
 * startAnimation(), and both that call and resizeEvent() place it through
 * centreProgressIndicator().
 */
#include "views/ktprogresswindow.h"

#include <QPaintEvent>
#include <QPainter>

#include "controls/ktcolors.h"
#include "controls/ktwhitespinningprogress.h"

namespace {

constexpr int kWheelSide = 64;

}  // namespace

// Hides the base's function of the same name, so that the template builds this class and not a
// plain overlay.
KTProgressWindow *KTProgressWindow::overlayWindowPositionedAboveView(QWidget *view) {
    return makePositionedAboveView<KTProgressWindow>(view);
}

KTProgressWindow::KTProgressWindow(QWidget *parent) : KTOverlayWindow(parent) {}

void KTProgressWindow::startAnimation() {
    if (!m_progress) {
        m_progress = new KTWhiteSpinningProgress(this);
        m_progress->setIndeterminate(true);
        centreProgressIndicator();
        // A child added to a widget that is already visible stays hidden until it is shown itself.
        m_progress->show();
    }
    m_progress->startAnimation();
}

void KTProgressWindow::stopAnimation() {
    if (m_progress) m_progress->stopAnimation();
}

void KTProgressWindow::centreProgressIndicator() {
    // Resizes can arrive before the wheel exists.
    if (!m_progress) return;
    // An overlay of 400 × 300 puts the wheel at (168, 118). One only 40 wide gives x = -12, so the
    // wheel is cut evenly on both sides.
    m_progress->setGeometry((width() - kWheelSide) / 2, (height() - kWheelSide) / 2, kWheelSide,
                            kWheelSide);
}

void KTProgressWindow::resizeEvent(QResizeEvent *event) {
    KTOverlayWindow::resizeEvent(event);
    // The wheel stays in the middle however the covered widget grows or shrinks.
    centreProgressIndicator();
}

void KTProgressWindow::paintEvent(QPaintEvent *event) {
    // Translucent, so the covered widget shows through darkened.
    QPainter painter(this);
    painter.fillRect(event->rect(), KTColors::white(0.1, 0.75));
}
