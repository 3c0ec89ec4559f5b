#pragma once

#include <QSlider>

class KTSliderDelegate;

// A slider that brackets each mouse drag with its delegate's sliderWillStartTracking() and
// sliderDidFinishTracking(). The end is reported exactly once, also when the slider loses the
// mouse before the button goes up (it is hidden or disabled, or its window is deactivated), since
// Qt sends no release then. Keys and wheel move the value without starting or finishing a drag.
// Without a delegate it is a plain QSlider. It takes the dark slider's look (KTStyle's "dark");
// the zoom slider asks for "zoom" instead.
//
// Ownership: the delegate is not owned; it outlives the slider or clears itself with
// setDelegate(nullptr). GUI thread only.
class KTSlider : public QSlider {
    Q_OBJECT

public:
    explicit KTSlider(QWidget *parent = nullptr);
    explicit KTSlider(Qt::Orientation orientation, QWidget *parent = nullptr);

    KTSliderDelegate *delegate() const { return m_delegate; }
    void setDelegate(KTSliderDelegate *delegate) { m_delegate = delegate; }

    // Whether a mouse drag is underway (between the two delegate calls).
    bool isTracking() const { return m_trackingButton != Qt::NoButton; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void finishTracking();

    KTSliderDelegate *m_delegate = nullptr;
    // The button whose press started the drag; NoButton while none is underway.
    Qt::MouseButton m_trackingButton = Qt::NoButton;
};
