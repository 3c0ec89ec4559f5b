#pragma once

#include <QTimer>
#include <QWidget>

// The white spinner of the dark theme: twelve spokes around the centre that fade in towards the
// leading one, which steps one spoke on every 0.05 s tick. Only the indeterminate form turns;
// the determinate form draws nothing. A spinner started while hidden begins to turn when it is
// shown, and stops turning while hidden. It animates on the GUI thread only.
class KTWhiteSpinningProgress : public QWidget {
    Q_OBJECT

public:
    // An indeterminate spinner that is not animating.
    explicit KTWhiteSpinningProgress(QWidget *parent = nullptr);

    bool isIndeterminate() const { return m_indeterminate; }
    // Turning a spinning indicator determinate stops it.
    void setIndeterminate(bool indeterminate);

    // Does nothing unless the spinner is indeterminate and not animating yet.
    void startAnimation();
    void stopAnimation();
    // Whether the animation was asked for; it only turns while the spinner is visible.
    bool isAnimating() const { return m_isAnimating; }
    bool isTurning() const { return m_animationTimer.isActive(); }

    // The leading spoke, 0 to 11; each tick steps it down by one, from 0 to 11.
    int position() const { return m_position; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void actuallyStartAnimation();
    void actuallyStopAnimation();
    void updateFrame();

    int m_position = 0;
    bool m_isAnimating = false;
    bool m_indeterminate = true;
    QTimer m_animationTimer;
};
