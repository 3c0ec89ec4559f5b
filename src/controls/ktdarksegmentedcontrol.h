#pragma once

#include <QMargins>
#include <QString>
#include <QVector>
#include <QWidget>

// A row of text segments of the dark theme, one of which is selected: the chosen segment is a
// translucent blue in an active window and a white wash in an inactive one; the segment under
// the pressed mouse shows a faint wash until the button goes up. Segments are as wide as their
// labels plus the insets and lie one pixel apart from the left edge; a point in a gap belongs to
// no segment. It draws no focus ring.
//
// GUI thread only.
class KTDarkSegmentedControl : public QWidget {
    Q_OBJECT

public:
    explicit KTDarkSegmentedControl(QWidget *parent = nullptr);

    // Appends a segment and answers its index.
    int addSegment(const QString &label);
    int segmentCount() const { return int(m_segments.size()); }
    QString label(int segment) const;
    void setLabel(int segment, const QString &label);
    bool isSegmentEnabled(int segment) const;
    void setSegmentEnabled(int segment, bool enabled);

    // −1 when none is selected.
    int selectedSegment() const { return m_selectedSegment; }
    // Selects `segment` (−1 for none) without emitting selectedSegmentChanged.
    void setSelectedSegment(int segment);

    // The segment under the pressed mouse, −1 when the mouse is not down over one.
    int highlightedSegment() const { return m_highlightedSegment; }

    // Layout, in the widget's coordinates.
    static QMargins labelInsets() { return QMargins(8, 3, 8, 4); }
    QSize labelSize(int segment) const;
    QSize segmentSize(int segment) const;
    QRect segmentRect(int segment) const;
    // The segment whose rectangle holds `point`, or −1 (also for the gaps between segments).
    int segmentAt(const QPoint &point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The user chose another segment.
    void selectedSegmentChanged(int segment);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Segment {
        QString label;
        bool enabled = true;
    };
    void setHighlightedSegment(int segment);
    bool isValid(int segment) const { return segment >= 0 && segment < segmentCount(); }

    QVector<Segment> m_segments;
    int m_selectedSegment = -1;
    int m_highlightedSegment = -1;
};
