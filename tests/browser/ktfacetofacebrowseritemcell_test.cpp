/*
 * Checks the geometry and the painting of a face-to-face browser cell whose title and subtitle are
 * switched off. The first three tests ask the cell for sizes and rectangles and compare them with
 * fixed numbers or with a test for well-formed values; the last paints the cell into an image and
 * reads single pixels back. The cells come from one helper that returns a fresh cell by value, so
 * state set in one case cannot reach another. Rectangles are asked for in the order the cell
 * layout needs: the picture's rectangle comes first and is then passed to the badge methods.
 */
#include "browser/ktfacetofacebrowseritemcell.h"

#include <cmath>
#include <limits>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "controls/ktinterfaceimages.h"

namespace {

// This is the tile size expected at scale 1.0 in a strip that is high enough, so the fixed numbers
// below describe a tile that has not been shrunk.
const QRectF kTileFrame(0, 0, 270, 270);

KTFaceToFaceBrowserItemCell stripCell() {
    KTFaceToFaceBrowserItemCell cell;
    cell.setShouldShowTitle(false);
    cell.setShouldShowSubtitle(false);
    return cell;
}

QImage picture(int width, int height, const QColor &color = Qt::blue) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the fill is needed before any colour is
    // compared. For a 0 by 0 picture the image is null and the fill does nothing.
    image.fill(color);
    return image;
}

QImage renderTile(const KTBrowserItemCell &cell, const QRectF &frame = kTileFrame) {
    // The canvas is 10 points larger than the default tile on the right and at the bottom, so the
    // tile is not cut off by the image's edge.
    QImage image(280, 280, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    cell.drawWithFrame(painter, frame);
    // The painter has to let go of the image before it is returned; otherwise it would still be
    // active on it while the result is handed over.
    painter.end();
    return image;
}

// Zero width or height passes, because an empty rectangle is a valid answer for a tiny tile. An
// infinite or NaN value fails the finite checks, and an inverted rectangle fails on its negative
// size.
bool isSound(const QRectF &rect) {
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height()) && rect.width() >= 0 && rect.height() >= 0;
}

// Each channel may differ by 2 out of 255, which leaves room for rounding between the fractional
// HSV colours and the 8-bit pixels. Alpha is not compared.
bool nearTile(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

}  // namespace

// The tile is the 256-point square plus 14 points of margins, shrunk to a low strip, and never
// below a one-point picture box however odd the strip or the scale.
TEST(KTFaceToFaceBrowserItemCell, CellSizeFollowsTheStrip) {
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    // At half scale the picture box is 256 * 0.5 = 128, and with the 14 points of margins the tile
    // is 142. The smaller side of the strip decides, so 100 by 400 gives 100. The smallest tile is
    // 1 + 14 = 15.
    struct Case {
        const char *name;
        QSizeF bounds;
        qreal scale;
        QSizeF expected;
    } cases[] = {
        {"high strip", {1000, 400}, 1.0, {270, 270}},
        {"exactly high enough", {1000, 270}, 1.0, {270, 270}},
        {"low strip", {1000, 200}, 1.0, {200, 200}},
        {"narrow strip", {100, 400}, 1.0, {100, 100}},
        {"half scale", {1000, 400}, 0.5, {142, 142}},
        {"lower than its margins", {1000, 10}, 1.0, {15, 15}},
        {"no bounds", {0, 0}, 1.0, {15, 15}},
        {"zero scale", {1000, 400}, 0.0, {15, 15}},
        {"negative scale", {1000, 400}, -2.0, {15, 15}},
        {"NaN scale", {1000, 400}, nan, {15, 15}},
        {"NaN bounds: the default tile", {nan, nan}, 1.0, {270, 270}},
    };
    const KTFaceToFaceBrowserItemCell cell = stripCell();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cell.cellSizeForBounds(QRectF(QPointF(0, 0), c.bounds), c.scale), c.expected);
    }
    // The scale may be left out; a strip 200 high then gives the same tile as scale 1.0 does
    // above.
    EXPECT_EQ(cell.cellSizeForBounds(QRectF(0, 0, 1000, 200)), QSizeF(200, 200));
}

// No title part: the picture is centred in the whole tile, the overlay badge sits on its bottom
// right corner, and a rating takes a number and one star.
TEST(KTFaceToFaceBrowserItemCell, PictureFillsTheTileWithoutTitlePart) {
    KTFaceToFaceBrowserItemCell cell = stripCell();
    cell.setImage(picture(200, 100));
    const QRectF background = cell.backgroundRectForBounds(kTileFrame);
    // The background is inset by 3 points on every side: 270 - 6 = 264.
    EXPECT_EQ(background, QRectF(3, 3, 264, 264));
    EXPECT_EQ(cell.imagePartRectForBounds(kTileFrame), background);
    EXPECT_TRUE(cell.titlePartRectForBounds(kTileFrame).isNull());
    EXPECT_TRUE(cell.titleRectForBounds(kTileFrame).isNull());
    EXPECT_TRUE(cell.subtitleRectForBounds(kTileFrame).isNull());
    EXPECT_TRUE(cell.badgeMarkedRectForTitlePartRect(background).isNull());

    const QRectF image = cell.imageRectForBounds(kTileFrame);
    // The 2:1 picture is enlarged to the full box width of 256 and so is 128 high. Centring puts
    // it at (270 - 256) / 2 = 7 across and (270 - 128) / 2 = 71 down.
    EXPECT_EQ(image, QRectF(7, 71, 256, 128));
    EXPECT_EQ(cell.hitTestAtPoint(image.center(), kTileFrame), KTBrowserItemCell::HitPart::Image);
    // This point lies inside the tile's background but above the picture's top at 71, so the
    // background alone does not count as a hit.
    EXPECT_EQ(cell.hitTestAtPoint(QPointF(135, 20), kTileFrame), KTBrowserItemCell::HitPart::None);

    cell.setMarked(true);
    const QSizeF badge = cell.markedBadgeImage().size();
    ASSERT_FALSE(badge.isEmpty());
    EXPECT_EQ(cell.badgeMarkedRectForImageRect(image),
              QRectF(image.right() - badge.width(), image.bottom() - badge.height(), badge.width(),
                     badge.height()));
    // The item is still marked here, so a badge that differs from the marked one shows that the
    // lock wins.
    cell.setLocked(true);
    EXPECT_NE(
        cell.markedBadgeImage().representations().first(),
        ktbrowser::faceToFaceOverlayBadgeImage("MarkedOverlayBadge").representations().first());

    const qreal star = ktcontrols::interfaceImage("RatingStar").size().width();
    // The lowest and the highest valid rating must give the same width, so the width does not grow
    // with the rating.
    for (quint32 rating : {1u, 5u}) {
        cell.setStarRating(rating);
        EXPECT_EQ(cell.badgeFlagsRectForImageRect(image).width(), 2 + 2 * star + 4);
    }
    // A rating above 5 adds neither number nor star, and only the constant 2 points remain.
    cell.setStarRating(6);
    EXPECT_EQ(cell.badgeFlagsRectForImageRect(image).width(), 2);
}

// A tile smaller than its margins, or a picture without size, gives empty rectangles rather than
// inverted or NaN ones, and drawing it is harmless.
TEST(KTFaceToFaceBrowserItemCell, TinyTilesAndEmptyPicturesStayWellFormed) {
    const QRectF frames[] = {
        {0, 0, 0, 0}, {10, 10, 4, 4}, {0, 0, 7, 7}, {0, 0, 270, 5}, {0, 0, 15, 15}};
    // The first two pictures are both null. The other two are so thin that fitting them into a
    // small box leaves almost nothing of their short side.
    const QImage pictures[] = {QImage(), picture(0, 0), picture(1, 1000), picture(1000, 1)};
    for (const QRectF &frame : frames) {
        for (const QImage &image : pictures) {
            SCOPED_TRACE(QStringLiteral("frame %1x%2 picture %3x%4")
                             .arg(frame.width())
                             .arg(frame.height())
                             .arg(image.width())
                             .arg(image.height())
                             .toStdString());
            KTFaceToFaceBrowserItemCell cell = stripCell();
            cell.setImage(image);
            cell.setMarked(true);
            cell.setRejected(true);
            cell.setStarRating(3);
            cell.setBadgeNumber(7);
            // The badge methods below get this rectangle even when it is empty, so they too must
            // cope with a picture that takes no room.
            const QRectF imageRect = cell.imageRectForBounds(frame);
            EXPECT_TRUE(isSound(cell.backgroundRectForBounds(frame)));
            EXPECT_TRUE(isSound(cell.imagePartRectForBounds(frame)));
            EXPECT_TRUE(isSound(imageRect));
            EXPECT_TRUE(isSound(cell.badgeMarkedRectForImageRect(imageRect)));
            EXPECT_TRUE(isSound(cell.badgeFlagsRectForImageRect(imageRect)));
            // The image is dropped on purpose: the check is that painting returns at all.
            renderTile(cell, frame);
        }
    }
}

// The tile's colour tells the state, a lock outranking a mark; the overlay badge shows only on a
// marked or locked item.
TEST(KTFaceToFaceBrowserItemCell, TileColourAndOverlayFollowTheState) {
    // The fills are a dull green near (57, 115, 57), a dull red near (115, 57, 57) and a grey near
    // 115 in each channel, far enough apart for the tolerance of 2.
    struct Case {
        const char *name;
        bool marked;
        bool locked;
        QColor fill;
        bool badge;
    } cases[] = {
        {"plain", false, false, QColor::fromHsvF(1.0 / 3.0, 0.5, 0.45), false},
        {"marked", true, false, QColor::fromHsvF(0, 0.5, 0.45), true},
        {"locked and marked", true, true, QColor::fromHsvF(0, 0, 0.45), true},
        {"locked", false, true, QColor::fromHsvF(0, 0, 0.45), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KTFaceToFaceBrowserItemCell cell = stripCell();
        cell.setImage(picture(200, 100, Qt::blue));
        cell.setMarked(c.marked);
        cell.setLocked(c.locked);
        const QImage drawn = renderTile(cell);
        // Above the wide picture, inside the tile's outline.
        EXPECT_TRUE(nearTile(drawn.pixelColor(135, 20), c.fill));
        const QRectF image = cell.imageRectForBounds(kTileFrame);
        const QPointF badgeCentre = cell.badgeMarkedRectForImageRect(image).center();
        // The picture is plain blue, so any other colour at the badge's centre means that a badge
        // was painted over it.
        EXPECT_EQ(drawn.pixelColor(badgeCentre.toPoint()) != QColor(Qt::blue), c.badge);
    }
}
