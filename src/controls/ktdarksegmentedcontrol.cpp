/*
 * Shows a row of text segments of which at most one is selected. Layout starts from the label's
 * measured size plus insets; painting and hit testing both go through segmentRect, so what is
 * drawn and what is clicked agree. A press or drag with the left button only moves a temporary
 * highlight, and the release turns that highlight into the selection. The change signal is sent
 * from the release alone, so selecting from code is silent.
 */
#include "controls/ktdarksegmentedcontrol.h"

#include <cmath>

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "controls/ktcolors.h"
#include "controls/ktstyle_p.h"

KTDarkSegmentedControl::KTDarkSegmentedControl(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicking a segment leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

int KTDarkSegmentedControl::addSegment(const QString &label) {
    m_segments.append({label, true});
    // The size hint depends on the labels, so the layout has to be told as well as the painting.
    updateGeometry();
    update();
    return segmentCount() - 1;
}

QString KTDarkSegmentedControl::label(int segment) const {
    return isValid(segment) ? m_segments.at(segment).label : QString();
}

void KTDarkSegmentedControl::setLabel(int segment, const QString &label) {
    if (!isValid(segment)) return;
    m_segments[segment].label = label;
    updateGeometry();
    update();
}

bool KTDarkSegmentedControl::isSegmentEnabled(int segment) const {
    return isValid(segment) && m_segments.at(segment).enabled;
}

void KTDarkSegmentedControl::setSegmentEnabled(int segment, bool enabled) {
    if (!isValid(segment)) return;
    m_segments[segment].enabled = enabled;
    update();
}

void KTDarkSegmentedControl::setSelectedSegment(int segment) {
    // An index that is not valid clears the selection, stored as -1.
    const int selected = isValid(segment) ? segment : -1;
    if (selected == m_selectedSegment) return;
    m_selectedSegment = selected;
    update();
}

QSize KTDarkSegmentedControl::labelSize(int segment) const {
    if (!isValid(segment)) return QSize();
    const QRectF bounds = QFontMetricsF(font()).boundingRect(m_segments.at(segment).label);
    // Rounded up so that a fractional size is not cut off: 30.2 becomes 31.
    return QSize(int(std::ceil(bounds.width())), int(std::ceil(bounds.height())));
}

QSize KTDarkSegmentedControl::segmentSize(int segment) const {
    const QSize label = labelSize(segment);
    const QMargins insets = labelInsets();
    return QSize(label.width() + insets.left() + insets.right(),
                 label.height() + insets.top() + insets.bottom());
}

QRect KTDarkSegmentedControl::segmentRect(int segment) const {
    if (!isValid(segment)) return QRect();
    int x = 0;
    // One point is left free after each segment. Widths of 40, 50 and 60 put the segments at x 0,
    // 41 and 92, and sizeHint adds up to the matching 152.
    for (int i = 0; i < segment; ++i) x += segmentSize(i).width() + 1;
    return QRect(x, 0, segmentSize(segment).width(), height());
}

int KTDarkSegmentedControl::segmentAt(const QPoint &point) const {
    for (int i = 0; i < segmentCount(); ++i) {
        // A point in the gap between two segments belongs to neither: with a first segment 40
        // wide, x 40 gives -1 and x 41 gives segment 1.
        if (segmentRect(i).contains(point)) return i;
    }
    return -1;
}

QSize KTDarkSegmentedControl::sizeHint() const {
    int width = 0, height = 0;
    for (int i = 0; i < segmentCount(); ++i) {
        const QSize size = segmentSize(i);
        width += size.width() + (i > 0 ? 1 : 0);
        height = std::max(height, size.height());
    }
    return QSize(width, height);
}

void KTDarkSegmentedControl::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(font());
    // Outside a shown window it counts as in the active one.
    const bool active = !window()->isVisible() || isActiveWindow();
    for (int i = 0; i < segmentCount(); ++i) {
        const QRect frame = segmentRect(i);
        if (frame.isEmpty()) continue;
        const bool selected = i == m_selectedSegment;
        const bool highlighted = i == m_highlightedSegment;
        QColor fill;
        // Selection takes precedence over the highlight, so pressing the selected segment does not
        // change its look. With neither, the colour stays invalid and no background is drawn.
        if (selected)
            fill =
                active ? QColor::fromHsvF(212.0 / 360.0, 0.8, 0.8, 0.4) : KTColors::white(1.0, 0.2);
        else if (highlighted)
            fill = KTColors::white(1.0, 0.1);
        if (fill.isValid()) ktstyle::fillRounded(painter, QRectF(frame), 4, fill);

        const bool enabled = isEnabled() && m_segments.at(i).enabled;
        // A selected segment keeps white text even when disabled; the dimmer grey marks only
        // unselected ones.
        const QColor text = selected      ? KTColors::white(1.0)
                            : !enabled    ? KTColors::white(0.5)
                            : highlighted ? KTColors::white(1.0)
                                          : KTColors::white(0.6);
        painter.setPen(text);
        // The text starts at the top left inside the insets, so extra widget height stays empty
        // below it.
        painter.drawText(frame.marginsRemoved(labelInsets()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_segments.at(i).label);
    }
}

void KTDarkSegmentedControl::setHighlightedSegment(int segment) {
    // Moves within one segment arrive often; the early return spares a repaint for each.
    if (segment == m_highlightedSegment) return;
    m_highlightedSegment = segment;
    update();
}

void KTDarkSegmentedControl::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const int segment = segmentAt(event->position().toPoint());
    // When the point hits no segment, segmentAt gives -1 and either branch then clears the
    // highlight.
    setHighlightedSegment(isSegmentEnabled(segment) && isEnabled() ? segment : -1);
}

void KTDarkSegmentedControl::mouseMoveEvent(QMouseEvent *event) {
    // A move event carries no button of its own, so the held buttons are tested here, unlike in
    // press and release.
    if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    const int segment = segmentAt(event->position().toPoint());
    // The highlight follows the pointer during a drag, so the release acts on the segment
    // highlighted last.
    setHighlightedSegment(isSegmentEnabled(segment) && isEnabled() ? segment : -1);
}

void KTDarkSegmentedControl::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // Copied first, because the next line clears the highlight.
    const int chosen = m_highlightedSegment;
    setHighlightedSegment(-1);
    // A release over the pressed segment chooses it; elsewhere the press is forgotten.
    if (chosen >= 0 && chosen == segmentAt(event->position().toPoint()) &&
        chosen != m_selectedSegment) {
        // Selected before the signal, so that slots already read the new selection. Releasing on
        // the segment that is already selected announces nothing.
        setSelectedSegment(chosen);
        Q_EMIT selectedSegmentChanged(chosen);
    }
}

bool KTDarkSegmentedControl::event(QEvent *event) {
    // The selected segment is drawn differently in an inactive window, which the palette does
    // not show.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        update();
    // The event is passed on in every case, so QWidget's own handling still runs.
    return QWidget::event(event);
}
