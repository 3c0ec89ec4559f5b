#pragma once

#include <QList>
#include <QWidget>

#include "views/results/ktchartitem.h"

// A ring chart: its items as ring segments, clockwise from twelve o'clock, in their order. The
// ring is centred in the view inset by 1 point (room for its shadow), the outer radius half the
// shorter side truncated to whole points, the inner radius half the outer one. When the values
// sum to 0 every item gets an equal share. A view 2 points wide or high, or less, draws nothing.
//
// GUI thread only.
class KTChartView : public QWidget {
    Q_OBJECT

public:
    explicit KTChartView(QWidget *parent = nullptr);

    // Setting the items does not repaint: the caller asks for it.
    const QList<KTChartItem> &chartItems() const { return m_chartItems; }
    void setChartItems(const QList<KTChartItem> &items) { m_chartItems = items; }

    // The sweep of each item in degrees, clockwise, in item order (what paintEvent() draws).
    static QList<double> sweepsInDegrees(const QList<KTChartItem> &items);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<KTChartItem> m_chartItems;
};
