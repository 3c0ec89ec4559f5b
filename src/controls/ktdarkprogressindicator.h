#pragma once

#include <QTimer>
#include <QWidget>

#include "foundation/ktstretchableimage.h"

// The thin progress bar of the dark theme, 6 points high: the filled share drawn with one
// stretchable picture and the rest with another, or, when indeterminate, diagonal white stripes
// that move one point left per tick while animated. The filled share is clamped to [0, 1], so
// a value outside the range fills nothing or everything. GUI thread only.
class KTDarkProgressIndicator : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal progressOffset READ progressOffset WRITE setProgressOffset NOTIFY
                   progressOffsetChanged)

public:
    // A determinate bar from 0 to 100 at 0.
    explicit KTDarkProgressIndicator(QWidget *parent = nullptr);

    // Setting the value a property already has changes nothing and announces nothing.
    double minValue() const { return m_minValue; }
    void setMinValue(double value);
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value);
    double doubleValue() const { return m_doubleValue; }
    void setDoubleValue(double value);
    bool isIndeterminate() const { return m_indeterminate; }
    void setIndeterminate(bool indeterminate);

    // The share of the bar that is filled: (value − min) / (max − min) clamped to [0, 1]; 0 for
    // an indeterminate bar or an empty range.
    double filledFraction() const;

    // Keeps the width and makes the bar 6 points high.
    void sizeToFit();
    // No width of its own, 6 points high.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // How far the stripes are shifted to the right, in points. Setting a different value
    // announces it and repaints; the same value does nothing.
    qreal progressOffset() const { return m_progressOffset; }
    void setProgressOffset(qreal offset);
    qreal stripeWidth() const { return 10; }

    // Moves the stripes on a 1/30 s timer; a second start keeps the running timer.
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_updateTimer.isActive(); }

Q_SIGNALS:
    void progressOffsetChanged(qreal offset);
    // The range, the value or the indeterminate state changed.
    void progressChanged();

protected:
    // Fills the stripes of the indeterminate bar inside `rect` (top-down coordinates).
    virtual void drawStripesInBounds(QPainter &painter, const QRectF &rect) const;
    void paintEvent(QPaintEvent *event) override;

private:
    void updateTimerFired();

    KTStretchableImage m_fillImage;
    KTStretchableImage m_strokeImage;
    QTimer m_updateTimer;
    qreal m_progressOffset = 0;
    double m_minValue = 0;
    double m_maxValue = 100;
    double m_doubleValue = 0;
    bool m_indeterminate = false;
};
