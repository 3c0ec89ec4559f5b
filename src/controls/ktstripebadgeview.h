#pragma once

#include <QColor>
#include <QWidget>

// A coloured triangle in the bottom-left corner of the view with a dark line along its
// diagonal, marking the item a view shows. An invalid colour draws nothing. GUI thread only.
class KTStripeBadgeView : public QWidget {
    Q_OBJECT

public:
    explicit KTStripeBadgeView(QWidget *parent = nullptr);

    QColor stripeColor() const { return m_stripeColor; }
    // Repaints when the colour differs from the current one.
    void setStripeColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_stripeColor;
};
