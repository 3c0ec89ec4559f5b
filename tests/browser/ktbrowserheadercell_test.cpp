/*
 * Renders a header band into a small image to check its pixels, and asks the cell for its
 * rectangles to compare them with sums worked out from the band. A test sets texts or colours on a
 * cell of its own, draws it through drawWithFrame or drawBackgroundInRect, and reads the result,
 * so no state passes from one test to the next.
 */
#include "browser/ktbrowserheadercell.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "controls/ktcolors.h"

namespace {

const QRectF kBand(0, 0, 200, 28);

// The image starts out clear and is 60 columns wider than the band, so drawing that spills past x
// = 200 leaves pixels a test can find.
QImage render(const KTBrowserHeaderCell &cell) {
    QImage image(260, 28, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    cell.drawWithFrame(painter, kBand);
    return image;
}

// Whether any pixel of the columns [from, to) differs from the band's fill.
bool hasInk(const QImage &image, int from, int to) {
    const QColor fill = KTColors::browserHeaderCellFillColor();
    // Rows 2 to 25 leave out the lines along the top and bottom, which would count as ink. rgb()
    // drops the alpha, so a clear pixel reads as black; keep the columns inside the band or bare
    // image may count too.
    for (int x = from; x < to; ++x)
        for (int y = 2; y < 26; ++y)
            if (image.pixelColor(x, y).rgb() != fill.rgb()) return true;
    return false;
}

}  // namespace

TEST(KTBrowserHeaderCell, BandIs28PointsHighAtAnyScale) {
    KTBrowserHeaderCell cell;
    // The width follows the bounds, while neither their height of 900 nor the scale may change the
    // 28.
    for (const qreal scale : {0.1, 1.0, 4.0})
        EXPECT_EQ(cell.cellSizeForBounds(QRectF(0, 0, 640, 900), scale), QSizeF(640, 28));
}

TEST(KTBrowserHeaderCell, BandHasLinesAlongTopAndBottom) {
    KTBrowserHeaderCell cell;
    const QImage image = render(cell);
    const QColor stroke = KTColors::browserHeaderCellStrokeColor();
    const QColor fill = KTColors::browserHeaderCellFillColor();
    // pixel() returns the stored, premultiplied value for this image format, so the expected
    // colour has to be premultiplied as well.
    const auto over = [](const QColor &c) {  // a colour as drawn over nothing
        return QColor::fromRgba(qPremultiply(c.rgba())).rgba();
    };
    EXPECT_EQ(image.pixel(100, 0), over(stroke));
    EXPECT_EQ(image.pixel(100, 27), over(stroke));
    EXPECT_EQ(image.pixel(100, 14), over(fill));
}

// The band's outline is filled where it runs straight and stroked only at its ends; together
// they must draw exactly the stroked outline, on and off the pixel grid, at every density,
// with ends inside the image and beyond it, and in colours that let a double draw show.
TEST(KTBrowserHeaderCell, BandDrawsThePixelsOfAStrokedOutline) {
    // The second case puts both upright ends outside the 220-point image: its outline runs from x
    // = -0.5 to 220.5, so the 1-point lines cover columns -1 and 220.
    struct Case {
        QRectF band;
        qreal ratio;
        QColor fill, stroke;
    } cases[] = {
        {{10, 5, 180, 28},
         1,
         KTColors::browserHeaderCellFillColor(),
         KTColors::browserHeaderCellStrokeColor()},
        {{0, 4, 220, 28},
         1,
         KTColors::browserHeaderCellFillColor(),
         KTColors::browserHeaderCellStrokeColor()},
        {{10, 5.5, 180, 28},
         2,
         KTColors::browserHeaderCellFillColor(),
         KTColors::browserHeaderCellStrokeColor()},
        {{10.25, 5.25, 179.5, 28},
         1.5,
         KTColors::browserHeaderCellFillColor(),
         KTColors::browserHeaderCellStrokeColor()},
        {{9.75, 6.125, 180.25, 27.5}, 1.25, QColor(200, 60, 60, 150), QColor(20, 20, 220, 80)},
        {{10, 5, 180, 28}, 2, QColor(200, 60, 60, 150), QColor(20, 20, 220, 80)},
        {{-3.5, 5.75, 230, 28}, 3, QColor(200, 60, 60, 150), QColor(20, 20, 220, 80)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "band " << c.band.x() << ", " << c.band.y() << " " << c.band.width()
                     << " × " << c.band.height() << " ratio " << c.ratio);
        QImage expected(QSize(220, 45) * c.ratio, QImage::Format_ARGB32_Premultiplied);
        // The ratio and ground are set before the copy, so both images start out equal and a
        // difference can only come from the drawing.
        expected.setDevicePixelRatio(c.ratio);
        expected.fill(QColor(90, 120, 90));
        QImage drawn = expected;
        {
            QPainter painter(&expected);
            // Upright sides move half a point outwards, level ones half a point inwards. The band
            // 10, 5, 180 × 28 gets lines centred on x = 9.5 and 190.5, just outside it, and on y =
            // 5.5 and 32.5, its first and last rows.
            const QRectF outline = c.band.adjusted(-0.5, 0.5, 0.5, -0.5);
            painter.fillRect(outline, c.fill);
            painter.setPen(QPen(c.stroke, 1));
            painter.drawRect(outline);
        }
        {
            QPainter painter(&drawn);
            KTBrowserHeaderCell cell;
            cell.setBackgroundFillColor(c.fill);
            cell.setBackgroundStrokeColor(c.stroke);
            cell.drawBackgroundInRect(painter, c.band);
        }
        EXPECT_EQ(drawn, expected);
    }
}

TEST(KTBrowserHeaderCell, TextRectanglesAreCentredInTheBand) {
    KTBrowserHeaderCell cell;
    const qreal h = cell.defaultTitleHeight();
    const QRectF title = cell.titleRectForBounds(kBand);
    // With h = 15.5, for example, the top is trunc(14 - 7.75) = 6 and the height 16.
    EXPECT_EQ(title, QRectF(10, std::trunc(14 - h / 2), 200, std::ceil(h)));
    // A long title may run 10 points past the band's right edge.
    EXPECT_EQ(title.right(), kBand.right() + 10);
    EXPECT_EQ(cell.subtitleRectForBounds(kBand).right(), kBand.right() - 10);
    const QRectF middle = cell.middleTitleRectForBounds(kBand);
    EXPECT_EQ(middle.left(), 10);
    EXPECT_EQ(middle.right(), kBand.right() - 10);
}

TEST(KTBrowserHeaderCell, NullOrHiddenTextsDrawNothing) {
    KTBrowserHeaderCell cell;
    cell.setTitle(QStringLiteral("Group 1"));
    cell.setMiddleTitle(QStringLiteral("Mid"));
    QImage image = render(cell);
    EXPECT_TRUE(hasInk(image, 10, 60));
    EXPECT_TRUE(hasInk(image, 80, 120));
    EXPECT_FALSE(hasInk(image, 150, 190));  // no subtitle

    cell.setSubtitle(QStringLiteral("3 photos"));
    EXPECT_TRUE(hasInk(render(cell), 150, 190));

    cell.setShouldShowMiddleTitle(false);
    EXPECT_TRUE(cell.middleTitleRectForBounds(kBand).isNull());
    image = render(cell);
    EXPECT_FALSE(hasInk(image, 80, 120));
}

TEST(KTBrowserHeaderCell, LongTitleIsCutInsideItsRectangle) {
    KTBrowserHeaderCell cell;
    cell.setTitle(QString(200, QLatin1Char('W')));
    const QImage image = render(cell);
    // The title's rectangle ends at x = 210. The ink check below shows that the text was cut and
    // not dropped.
    for (int x = 211; x < image.width(); ++x)
        for (int y = 0; y < 28; ++y) ASSERT_EQ(image.pixelColor(x, y).alpha(), 0) << x;
    EXPECT_TRUE(hasInk(image, 150, 199));
}
