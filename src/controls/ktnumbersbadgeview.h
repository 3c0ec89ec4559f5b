#pragma once

#include <QRectF>
#include <QSizeF>
#include <QWidget>

// The three counts of a count badge. 0 leaves its part out.
struct KTBadgeCounts {
    quint64 gray = 0;
    quint64 green = 0;
    quint64 red = 0;

    bool operator==(const KTBadgeCounts &other) const = default;
};

namespace ktcontrols {

// The width of one part of a count badge: 0 for a count of 0, else its decimal text's width in
// the badge's font, rounded up, plus 14.
qreal numbersBadgePartWidth(quint64 count);
// The size a count badge needs: its parts' widths plus 8, by 19 points.
QSizeF numbersBadgeSize(const KTBadgeCounts &counts);

// Paints a count badge into `bounds`: a pill of up to three parts, gray, green and red from
// left to right, each with its count in white. A single count fills all of `bounds`; otherwise
// the parts take their own widths from the left. Nothing is painted when every count is 0. For
// the badge view and for table rows that paint badges without a widget. GUI thread only.
void drawNumbersBadge(QPainter &painter, const QRectF &bounds, const KTBadgeCounts &counts);

}  // namespace ktcontrols

// A view that shows a count badge (see drawNumbersBadge()) at its own bounds. Its size hint is
// the badge's size. GUI thread only.
class KTNumbersBadgeView : public QWidget {
    Q_OBJECT

public:
    explicit KTNumbersBadgeView(QWidget *parent = nullptr);

    // Setting a different count updates the size hint and repaints; the same count does
    // nothing.
    quint64 greenCount() const { return m_counts.green; }
    void setGreenCount(quint64 count);
    quint64 redCount() const { return m_counts.red; }
    void setRedCount(quint64 count);
    quint64 grayCount() const { return m_counts.gray; }
    void setGrayCount(quint64 count);
    const KTBadgeCounts &counts() const { return m_counts; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setCount(quint64 &field, quint64 count);

    KTBadgeCounts m_counts;
};
