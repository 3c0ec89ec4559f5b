#include "views/review/kthistogramview.h"

#include <cstring>

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace {

QImage rendered(KTHistogramView &view) {
    QImage canvas(view.size(), QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    view.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    return canvas;
}

// Whether some pixel of the canvas is tinted (its channels differ), as the curves tint it.
bool hasTint(const QImage &canvas) {
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const QRgb pixel = canvas.pixel(x, y);
            if (qRed(pixel) != qGreen(pixel) || qGreen(pixel) != qBlue(pixel)) return true;
        }
    return false;
}

// A picture of two pixel colours, one row each.
QImage twoRows(QRgb top, QRgb bottom) {
    QImage image(4, 2, QImage::Format_RGB32);
    for (int x = 0; x < 4; ++x) {
        image.setPixel(x, 0, top);
        image.setPixel(x, 1, bottom);
    }
    return image;
}

}  // namespace

TEST(KTHistogramView, CurvesAreScaledToThePeakOfTheInnerBins) {
    KTHistogramView view;
    // Red all at 10, green all at 20, blue half at 30 and half at 255 (left out).
    view.setImage(twoRows(qRgb(10, 20, 30), qRgb(10, 20, 255)));
    const QList<QPainterPath> paths = view.histogramPaths();
    ASSERT_EQ(paths.size(), 3);
    struct Channel {
        int bin;
        qreal height;
    };
    const Channel channels[] = {{10, 1.0}, {20, 1.0}, {30, 0.5}};
    for (int channel = 0; channel < 3; ++channel) {
        SCOPED_TRACE(channel);
        const QRectF bounds = paths[channel].boundingRect();
        EXPECT_EQ(bounds, QRectF(0, 0, 1, channels[channel].height));
        // The step of bin j spans ((j − 1)/254, j/254).
        const qreal middle = (channels[channel].bin - 0.5) / 254;
        EXPECT_TRUE(paths[channel].contains(QPointF(middle, channels[channel].height / 2)));
        EXPECT_FALSE(paths[channel].contains(QPointF(middle + 2.0 / 254, 0.01)));
    }
}

TEST(KTHistogramView, PureWhiteOrBlackPicturesDrawOnlyTheGrid) {
    for (QRgb colour : {qRgb(255, 255, 255), qRgb(0, 0, 0)}) {
        SCOPED_TRACE(colour);
        KTHistogramView view;
        view.resize(100, 50);
        view.setImage(twoRows(colour, colour));
        EXPECT_EQ(view.histograms().size(), 3);
        EXPECT_TRUE(view.histogramPaths().isEmpty());
        const QImage canvas = rendered(view);
        EXPECT_FALSE(hasTint(canvas));
        EXPECT_NE(canvas.pixel(0, 25), qRgb(0, 0, 0)) << "the outline is drawn";
    }
    KTHistogramView empty;
    empty.resize(100, 50);
    EXPECT_TRUE(empty.histogramPaths().isEmpty());
    EXPECT_FALSE(hasTint(rendered(empty)));
}

TEST(KTHistogramView, ANewPictureReplacesTheCachedCurves) {
    KTHistogramView view;
    view.resize(100, 50);
    view.setImage(twoRows(qRgb(10, 10, 10), qRgb(10, 10, 10)));
    const QRectF first = view.histogramPaths().value(0).boundingRect();
    view.setImage(twoRows(qRgb(10, 10, 10), qRgb(200, 10, 10)));
    const QList<QPainterPath> paths = view.histogramPaths();
    ASSERT_EQ(paths.size(), 3);
    // Red is now split over two bins, green and blue are not: red peaks at half height.
    EXPECT_EQ(paths[0].boundingRect().height(), 0.5);
    EXPECT_NE(paths[0].boundingRect(), first);
    EXPECT_TRUE(hasTint(rendered(view)));
}

TEST(KTHistogramView, GridHasACellPer32PointsAndAtLeastTwo) {
    struct Case {
        qreal length;
        int cells;
    };
    for (const Case &c :
         {Case{100, 3}, Case{50, 2}, Case{10, 2}, Case{96, 3}, Case{95, 2}, Case{320, 10}}) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(KTHistogramView::gridColumnsForWidth(c.length), c.cells);
    }

    // 100 × 50: inner column lines at x = 33.5 and 66.5, one inner row line at y = 24.5 counted
    // from the bottom, that is pixel row 25 from the top. Dashes of 2 on, 2 off.
    KTHistogramView view;
    view.resize(100, 50);
    const QImage canvas = rendered(view);
    auto litRun = [&](auto pixelAt, int from, int to) {
        int lit = 0;
        for (int i = from; i < to; ++i) lit += pixelAt(i) != qRgb(0, 0, 0);
        return lit;
    };
    for (int x : {33, 66}) {
        SCOPED_TRACE(x);
        const int lit = litRun([&](int y) { return canvas.pixel(x, y); }, 1, 49);
        EXPECT_GT(lit, 16);
        EXPECT_LT(lit, 32) << "dashed";
        EXPECT_EQ(litRun([&](int y) { return canvas.pixel(x + 1, y); }, 2, 48), 0);
    }
    const int lit = litRun([&](int x) { return canvas.pixel(x, 25); }, 1, 99);
    EXPECT_GT(lit, 40);
    EXPECT_LT(lit, 60);
    EXPECT_LE(litRun([&](int x) { return canvas.pixel(x, 24); }, 2, 98), 2)
        << "only where the column lines cross";
}
