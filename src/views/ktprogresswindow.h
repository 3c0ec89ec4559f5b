#pragma once

#include "views/ktoverlaywindow.h"

class KTWhiteSpinningProgress;

// An overlay that dims the widget it covers and spins a white wheel in its middle while work
// runs behind it: the results while they are regrouped or marked, the media palette's libraries
// while they are read.
//
// Showing: overlayWindowPositionedAboveView() on the widget to cover, attachToWindow() with its
// window, startAnimation(). Hiding: stopAnimation(), detach(), and forget the pointer.
// Threads: GUI thread only.
class KTProgressWindow : public KTOverlayWindow {
    Q_OBJECT
public:
    // A hidden progress overlay, a child of view's window, lying over the view's rectangle
    // there; null for a null view.
    static KTProgressWindow *overlayWindowPositionedAboveView(QWidget *view);

    explicit KTProgressWindow(QWidget *parent = nullptr);

    // Spins the wheel, made 64 × 64 and centred on first use.
    void startAnimation();
    void stopAnimation();

    // The wheel; null until the first startAnimation().
    KTWhiteSpinningProgress *progressIndicator() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void centreProgressIndicator();

    // A child of the overlay, deleted with it.
    KTWhiteSpinningProgress *m_progress = nullptr;
};
