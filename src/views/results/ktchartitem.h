#pragma once

#include <QColor>
#include <QString>

// One slice of a KTChartView: its name (not drawn), fill colour and size. Only the ratio of
// `value` to the sum of all slices' values counts. A plain value; share freely.
struct KTChartItem {
    QString title;
    QColor color;
    double value = 0;

    bool operator==(const KTChartItem &other) const = default;
};
