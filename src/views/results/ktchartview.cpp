#include "views/results/ktchartview.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>

KTChartView::KTChartView(QWidget *parent) : QWidget(parent) {}

QList<double> KTChartView::sweepsInDegrees(const QList<KTChartItem> &items) {
    double total = 0;
    for (const KTChartItem &item : items) total += item.value;
    QList<double> sweeps;
    sweeps.reserve(items.size());
    for (const KTChartItem &item : items)
        sweeps.append(total > 0 ? item.value / total * 360.0 : 360.0 / double(items.size()));
    return sweeps;
}

void KTChartView::paintEvent(QPaintEvent *) {
    const QRectF inset = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (inset.width() <= 0 || inset.height() <= 0 || m_chartItems.isEmpty()) return;
    const QPointF centre(std::trunc(inset.center().x()), std::trunc(inset.center().y()));
    const double outer = std::trunc(std::min(inset.width(), inset.height()) * 0.5);
    const double inner = 0.5 * outer;
    const QRectF outerRect(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerRect(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner);

    // Each segment is bounded by its outer arc and its inner arc walked back, so no edge runs to
    // the centre (antialiased, such edges would show as hairlines across the hole). Qt's arc
    // angles run counter-clockwise on screen, so a clockwise sweep is negative.
    QList<QPainterPath> segments;
    double start = 90;
    const QList<double> sweeps = sweepsInDegrees(m_chartItems);
    for (double sweep : sweeps) {
        QPainterPath path;
        path.arcMoveTo(outerRect, start);
        path.arcTo(outerRect, start, -sweep);
        path.arcTo(innerRect, start - sweep, sweep);
        path.closeSubpath();
        segments.append(path);
        start -= sweep;
    }
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addEllipse(outerRect);
    ring.addEllipse(innerRect);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The whole ring casts one shadow, one point above it (the light comes from below).
    painter.fillPath(ring.translated(0, -1), QColor::fromRgbF(0, 0, 0, 0.25));
    for (qsizetype i = 0; i < segments.size(); ++i)
        painter.fillPath(segments[i], m_chartItems[i].color);
}
