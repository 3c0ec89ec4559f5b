#pragma once

#include <QPixmap>
#include <QRect>
#include <QWidget>

// The overlay that a navigation transition paints while it runs: the pictures of the old and the
// new view, moved or faded by the transition's progress. Laid over the navigation view; the real
// old view stays underneath, the new one is shown when the transition ends.
// Threads: GUI thread only.
class KTTransitionView final : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Slide, Fade };

    // `fromRect` and `toRect` are the two pictures' places in the overlay; for a slide, `toRect`
    // already lies beside the old picture and the visible window moves from `fromRect` to it.
    KTTransitionView(Mode mode, QPixmap from, QRect fromRect, QPixmap to, QRect toRect,
                     QWidget *parent);

    // Slide: the eased share of the way, 0 to 1. Fade: the share of the whole time, 0 to 1.
    void setProgress(double progress);

    // The fade's two opacities at `progress` of its whole time: the old picture fades out over
    // the first two thirds, the new one fades in over the last two thirds, each eased.
    static double fadeOutOpacity(double progress);
    static double fadeInOpacity(double progress);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Mode m_mode;
    QPixmap m_from;
    QRect m_fromRect;
    QPixmap m_to;
    QRect m_toRect;
    double m_progress = 0;
};
