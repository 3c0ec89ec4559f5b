#include "views/results/ktchartview.h"

#include <cstdlib>
#include <numeric>

#include <QImage>

#include <gtest/gtest.h>

#include "views/results/ktchartslices.h"

using ktviews::chartItemsForCounts;
using ktviews::chartToolTipForCounts;
using ktviews::kMinimumChartShare;

namespace {

QList<double> valuesOf(const QList<KTChartItem> &items) {
    QList<double> values;
    for (const KTChartItem &item : items) values.append(item.value);
    return values;
}

QImage rendered(KTChartView &view, const QSize &size) {
    view.resize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Equal to 8 bits a channel, as painted.
bool samePaint(const QColor &painted, const QColor &expected) {
    const QColor a = painted.toRgb();
    const QColor b = expected.toRgb();
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
           std::abs(a.blue() - b.blue()) <= 1 && a.alpha() == b.alpha();
}

}  // namespace

// The slices in the order unmarked, marked, locked; tiny shares are raised to half a degree at the
// expense of the large ones, so the ring stays whole.
TEST(KTChartSlices, SharesForCounts) {
    struct Case {
        quint64 total, marked, locked;
        QList<double> expected;
    };
    const double tiny = kMinimumChartShare;
    const QList<Case> cases = {
        {0, 0, 0, {1.0}},
        {10, 5, 0, {0.5, 0.5, 0.0}},
        {4, 1, 1, {0.5, 0.25, 0.25}},
        {10000, 10000, 0, {0.0, 1.0, 0.0}},
        // 1 marked in 10,000: half a degree for the marked slice, taken from the unmarked one.
        {10001, 1, 0, {1.0 - tiny, tiny, 0.0}},
        // Two tiny slices share the cost in proportion to the one large slice.
        {100000, 1, 2, {1.0 - 2 * tiny, tiny, tiny}},
        // Counts that do not add up never give a negative unmarked share.
        {3, 2, 2, {0.0, 0.5, 0.5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << " " << c.marked << " " << c.locked);
        const QList<KTChartItem> items = chartItemsForCounts(c.total, c.marked, c.locked);
        const QList<double> values = valuesOf(items);
        ASSERT_EQ(values.size(), c.expected.size());
        for (qsizetype i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], c.expected[i], 1e-12);
        EXPECT_NEAR(std::accumulate(values.begin(), values.end(), 0.0), 1.0, 1e-12);
    }
    const QList<KTChartItem> slices = chartItemsForCounts(10, 1, 1);
    EXPECT_EQ(slices[0].color, QColor::fromHsvF(1.0 / 3.0, 0.5, 0.45));
    EXPECT_EQ(slices[1].color, QColor::fromHsvF(0, 0.5, 0.45));
    EXPECT_EQ(slices[2].color, QColor::fromHsvF(0, 0, 0.45));
}

TEST(KTChartSlices, ToolTipNamesLockedItemsOnlyWhenThereAreSome) {
    EXPECT_EQ(chartToolTipForCounts(0, 0, 0), QString());
    EXPECT_EQ(chartToolTipForCounts(3, 3, 0), "Total photos: 3\nMarked: 3\nUnmarked: 0");
    EXPECT_EQ(chartToolTipForCounts(5, 1, 2), "Total photos: 5\nMarked: 1\nUnmarked: 2\nLocked: 2");
}

TEST(KTChartView, SweepsFollowValuesOrShareEquallyWhenTheyAreZero) {
    const QList<double> sweeps =
        KTChartView::sweepsInDegrees({{"a", Qt::red, 3}, {"b", Qt::green, 1}});
    EXPECT_DOUBLE_EQ(sweeps[0], 270);
    EXPECT_DOUBLE_EQ(sweeps[1], 90);
    const QList<double> equal =
        KTChartView::sweepsInDegrees({{"a", Qt::red, 0}, {"b", Qt::green, 0}, {"c", Qt::blue, 0}});
    for (double sweep : equal) EXPECT_DOUBLE_EQ(sweep, 120);
}

// Clockwise from twelve o'clock: the first of two equal slices fills the right half of the ring,
// the second the left; the hole and the corners stay empty.
TEST(KTChartView, DrawsSlicesClockwiseFromTwelveAsARing) {
    KTChartView view;
    const QColor first = QColor::fromRgb(200, 0, 0);
    const QColor second = QColor::fromRgb(0, 0, 200);
    view.setChartItems({{"first", first, 1}, {"second", second, 1}});
    const QImage image = rendered(view, QSize(102, 102));
    // Centre (50, 50), outer radius 50, inner 25: sample at radius 37 or so.
    EXPECT_TRUE(samePaint(image.pixelColor(88, 50), first));
    EXPECT_TRUE(samePaint(image.pixelColor(12, 50), second));
    EXPECT_EQ(image.pixelColor(50, 50).alpha(), 0);
    EXPECT_EQ(image.pixelColor(2, 99).alpha(), 0);

    view.setChartItems(chartItemsForCounts(0, 0, 0));
    const QImage empty = rendered(view, QSize(102, 102));
    for (const QPoint &point : {QPoint(88, 50), QPoint(12, 50), QPoint(50, 88), QPoint(50, 13)})
        EXPECT_TRUE(samePaint(empty.pixelColor(point), QColor::fromHsvF(1.0 / 3.0, 0.5, 0.45)));
}

TEST(KTChartView, TooSmallAViewDrawsNothing) {
    KTChartView view;
    view.setChartItems({{"a", Qt::red, 1}});
    for (const QSize &size : {QSize(2, 50), QSize(50, 2), QSize(1, 1)}) {
        const QImage image = rendered(view, size);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) EXPECT_EQ(image.pixelColor(x, y).alpha(), 0);
    }
}
