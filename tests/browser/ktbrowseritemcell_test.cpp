/*
 * Checks the layout and drawing of a photo's cell in a browser, partly by asking it for rectangles
 * and partly by rendering it and reading pixels. The rectangles build on each other: the frame
 * gives a background, which splits into an image part and a text strip, and picture, texts and
 * badges are placed from those. Expected numbers are therefore often derived from another
 * rectangle or from the size of a badge image. Tests use cells of their own; the exception to
 * their independence is the application font, which one test changes and must put back.
 */
#include "browser/ktbrowseritemcell.h"

#include <memory>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <gtest/gtest.h>

#include "browser/ktbrowseritem.h"
#include "browser/ktcelltextattributes.h"
#include "controls/ktinterfaceimages.h"
#include "controls/ktsystemfonts.h"
#include "foundation/ktimageutils.h"
#include "support/ktfakebrowseritem.h"

namespace {

// Leaves 60 clear columns and rows beside and below it in the rendered image, where stray drawing
// would show.
const QRectF kFrame(0, 0, 200, 240);

// A null region means that no exposed area is given; the cell is then expected to draw in full.
QImage render(const KTBrowserItemCell &cell, const QRectF &frame = kFrame,
              const QRegion *exposed = nullptr) {
    QImage image(260, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    cell.drawWithFrame(painter, frame, exposed);
    return image;
}

QImage solidImage(int width, int height, const QColor &color = Qt::white) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Compares red, green and blue, not alpha, so a clear pixel passes for black. Check the alpha
// separately where that matters.
bool near(const QColor &a, const QColor &b, int tolerance = 4) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// Reading the size from the image itself keeps the layout tests right when a badge's artwork
// changes size.
QSizeF badgeSize(const char *name) {
    return ktcontrols::interfaceImage(QLatin1String(name)).size();
}

}  // namespace

// The lock wins: a cell both locked and marked gets the grey strip, not the red one. In 8-bit
// values the plain strip is about (57, 115, 57), the marked one (115, 57, 57) and the locked one
// (94, 94, 94), far enough apart for a tolerance of 4.
TEST(KTBrowserItemCell, StripColourFollowsLockThenMark) {
    struct Case {
        bool locked, marked;
        QColor strip;
    } cases[] = {
        {false, false, QColor::fromHsvF(1.0 / 3.0, 0.5, 0.45)},
        {false, true, QColor::fromHsvF(0, 0.5, 0.45)},
        {true, false, QColor::fromRgbF(0.37, 0.37, 0.37)},
        {true, true, QColor::fromRgbF(0.37, 0.37, 0.37)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "locked " << c.locked << " marked " << c.marked);
        KTBrowserItemCell cell;
        cell.setTitle(QStringLiteral("IMG_0001.JPG"));
        cell.setLocked(c.locked);
        cell.setMarked(c.marked);
        const QRectF strip = cell.titlePartRectForBounds(kFrame);
        const QImage image = render(cell);
        EXPECT_TRUE(near(image.pixelColor(int(strip.left()) + 1, int(strip.top()) + 1), c.strip));
        // The marked or locked badge sits at the strip's bottom right; a plain item has none.
        const QRectF badge = cell.badgeMarkedRectForTitlePartRect(strip);
        EXPECT_EQ(badge.right(), strip.right() - 2);
        EXPECT_EQ(badge.bottom(), strip.bottom() - 2);
        const QColor middle = image.pixelColor(badge.center().toPoint());
        // Both sides are yes or no: the pixel at the badge's centre has to look like the bare
        // strip exactly when the item is neither locked nor marked. The wider tolerance of 20
        // makes a badge prove itself by a clear difference.
        EXPECT_EQ(near(middle, c.strip, 20), !c.locked && !c.marked);
    }
}

// Plates exist for one to five digits, so 99999 gets the widest and 100000 gets none, just like 0.
// A single digit is set at 13 points and longer numbers at 12. The cases sit on both sides of each
// change in length, where a wrong comparison would show.
TEST(KTBrowserItemCell, NumberBadgePlateFollowsTheDigitCount) {
    struct Case {
        quint64 number;
        int plate;  // digits of the plate; 0 for no badge
        qreal digitSize;
    } cases[] = {
        {0, 0, 0},    {1, 1, 13},    {9, 1, 13},    {10, 2, 12},    {99, 2, 12},    {100, 3, 12},
        {999, 3, 12}, {1000, 4, 12}, {9999, 4, 12}, {10000, 5, 12}, {99999, 5, 12}, {100000, 0, 0},
    };
    KTBrowserItemCell plain;
    const QImage withoutBadge = render(plain);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        KTBrowserItemCell cell;
        cell.setBadgeNumber(c.number);
        const QRectF rect = cell.badgeNumberRectForBounds(kFrame);
        const QImage image = render(cell);
        if (c.plate == 0) {
            EXPECT_TRUE(rect.size().isEmpty());
            // Comparing with a whole cell that was never given a number also catches a stray digit
            // drawn without its plate.
            EXPECT_EQ(image, withoutBadge);
            continue;
        }
        const QString plate = QStringLiteral("Badge_%1").arg(c.plate);
        EXPECT_EQ(rect.size(), ktcontrols::interfaceImage(plate).size());
        // In the 200 × 240 frame the plate ends at x = 192 and y = 232 whatever its width, so
        // longer numbers grow to the left.
        EXPECT_EQ(rect.right(), kFrame.right() - 8);
        EXPECT_EQ(rect.bottom(), kFrame.bottom() - 8);
        EXPECT_EQ(cell.actualBadgeNumberAttributes().text.font.pointSizeF(),
                  ktcontrols::systemFontOfSize(c.digitSize).pointSizeF());
        // The plate's red shows near its left end, clear of the digits.
        const QColor left = image.pixelColor(int(rect.left()) + 4, int(rect.center().y()));
        EXPECT_GT(left.red(), left.green() + 80);
    }
}

TEST(KTBrowserItemCell, DragImageHasEvenSides) {
    KTBrowserItemCell cell;
    cell.setTitle(QStringLiteral("Title"));
    // Starts at a value the call cannot be meant to return, so an offset left unwritten would fail
    // the test.
    QPointF offset(-1, -1);
    const QImage image = cell.dragImageWithSize(QSizeF(101, 100), &offset);
    // The odd width of 101 is raised to 102 and the offset reports that one point; the height of
    // 100 is even already, so its part is 0.
    EXPECT_EQ(image.size(), QSize(102, 100));
    EXPECT_EQ(offset, QPointF(1, 0));
    EXPECT_GT(image.pixelColor(50, 50).alpha(), 0);
    // A zero or negative side gives a null image, and the offset pointer may be left out.
    EXPECT_TRUE(cell.dragImageWithSize(QSizeF(0, 0)).isNull());
    EXPECT_TRUE(cell.dragImageWithSize(QSizeF(-4, 10)).isNull());
}

// Without texts the side is 360 × scale + 14: 374 at scale 1 and 194 at 0.5. The smaller side of
// the bounds caps it, and the picture box never shrinks below 1, which gives the 15. Zero,
// negative and not-a-number scales have to end at that same minimum, since a NaN passed on would
// spoil the layout that uses the size.
TEST(KTBrowserItemCell, CellSizeFitsThePictureBox) {
    KTBrowserItemCell cell;
    cell.setShouldShowTitle(false);
    cell.setShouldShowSubtitle(false);
    struct Case {
        QRectF bounds;
        qreal scale;
        QSizeF size;
    } cases[] = {
        {{0, 0, 2000, 2000}, 1, {374, 374}},
        {{0, 0, 2000, 2000}, 0.5, {194, 194}},
        {{0, 0, 114, 2000}, 1, {114, 114}},  // a narrow browser keeps the square
        {{0, 0, 2000, 64}, 1, {64, 64}},     // and so does a low one
        {{0, 0, 5, 5}, 1, {15, 15}},         // never below a 1 × 1 box
        {{0, 0, 2000, 2000}, 0, {15, 15}},
        {{0, 0, 2000, 2000}, -3, {15, 15}},
        {{0, 0, 2000, 2000}, qQNaN(), {15, 15}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.bounds.width() << "x" << c.bounds.height() << " @" << c.scale);
        EXPECT_EQ(cell.cellSizeForBounds(c.bounds, c.scale), c.size);
    }
    cell.setShouldShowTitle(true);
    // Only the title is switched on, so the height grows by its line and 6 points of padding while
    // the width stays at 374. A line of 16.5 points would give 396.5, cut to 396.
    const qreal text = cell.defaultTitleHeight() + 6 + 14;
    EXPECT_EQ(cell.cellSizeForBounds(QRectF(0, 0, 2000, 2000), 1),
              QSizeF(374, std::trunc(text + 360)));
}

TEST(KTBrowserItemCell, TextStripDecidesWhereTheImageGoes) {
    KTBrowserItemCell cell;
    cell.setImage(solidImage(300, 100));
    cell.setShouldShowTitle(false);
    cell.setShouldShowSubtitle(false);
    const QRectF background = cell.backgroundRectForBounds(kFrame);
    // The background keeps 3 points clear on every side: 200 - 6 = 194 and 240 - 6 = 234.
    EXPECT_EQ(background, QRectF(3, 3, 194, 234));
    EXPECT_TRUE(cell.titlePartRectForBounds(kFrame).isNull());
    EXPECT_EQ(cell.imagePartRectForBounds(kFrame), background);
    QRectF image = cell.imageRectForBounds(kFrame);
    // Without text a wide picture is centred down the box; the box is 186 × 226.
    EXPECT_EQ(image.width(), 186);
    EXPECT_NEAR(image.center().y(), background.center().y(), 1);

    cell.setShouldShowSubtitle(true);
    const QRectF strip = cell.titlePartRectForBounds(kFrame);
    // One line of text and 3 points above and below it; a hidden title must not reserve space.
    EXPECT_EQ(strip.height(), cell.defaultSubtitleHeight() + 6);
    EXPECT_EQ(strip.bottom(), background.bottom());
    // The two parts must meet without a gap or an overlap, as the strip takes its height from the
    // image part.
    EXPECT_EQ(cell.imagePartRectForBounds(kFrame).bottom(), strip.top());
    // With text it keeps to the top of the box.
    image = cell.imageRectForBounds(kFrame);
    EXPECT_EQ(image.top(), background.top() + 4);

    // A tall picture is centred across.
    cell.setImage(solidImage(100, 300));
    image = cell.imageRectForBounds(kFrame);
    EXPECT_NEAR(image.center().x(), background.center().x(), 1);
}

TEST(KTBrowserItemCell, BadgesNarrowTheSubtitle) {
    KTBrowserItemCell cell;
    const QRectF plain = cell.subtitleRectForBounds(kFrame);
    const QRectF strip = cell.titlePartRectForBounds(kFrame);
    // The title's line lies between them even though the title is empty: its space depends on
    // whether titles are shown, not on the text.
    EXPECT_EQ(plain.top(), strip.top() + 3 + cell.defaultTitleHeight() + 3);

    cell.setMarked(true);
    const qreal marked = badgeSize("MarkedBadge").width();
    // The marked badge sits at the right end of the subtitle's line and takes its own width and 2
    // points from it. The title's line is above the badge and keeps the strip's width less 6.
    EXPECT_EQ(cell.subtitleRectForBounds(kFrame).width(), plain.width() - marked - 2);
    EXPECT_EQ(cell.titleRectForBounds(kFrame).width(), strip.width() - 6);  // not the title

    cell.setMarked(false);
    cell.setFlagged(true);
    const QRectF flagged = cell.subtitleRectForBounds(kFrame);
    const QRectF badge = cell.badgeFlaggedRectForTitlePartRect(strip);
    // The flag stands at the left instead, so the subtitle's start moves and its right edge must
    // not.
    EXPECT_EQ(flagged.left(), badge.right() + 3);
    EXPECT_EQ(flagged.right(), plain.right());
}

TEST(KTBrowserItemCell, HitTestPrefersTheImage) {
    KTBrowserItemCell cell;
    cell.setTitle(QStringLiteral("Title"));
    const QRectF image = cell.imageRectForBounds(kFrame);
    const QRectF title = cell.titleRectForBounds(kFrame);
    const QRectF subtitle = cell.subtitleRectForBounds(kFrame);
    using Hit = KTBrowserItemCell::HitPart;
    EXPECT_EQ(cell.hitTestAtPoint(image.center(), kFrame), Hit::Image);
    EXPECT_EQ(cell.hitTestAtPoint(image.topLeft(), kFrame), Hit::Image);
    EXPECT_EQ(cell.hitTestAtPoint(title.center(), kFrame), Hit::Title);
    EXPECT_EQ(cell.hitTestAtPoint(subtitle.center(), kFrame), Hit::Subtitle);
    // This point lies in the 3-point margin outside the background, so a click there belongs to no
    // part.
    EXPECT_EQ(cell.hitTestAtPoint(QPointF(1, 1), kFrame), Hit::None);
    // The right and bottom edges belong to the neighbour.
    EXPECT_NE(cell.hitTestAtPoint(QPointF(image.right(), image.center().y()), kFrame), Hit::Image);
}

TEST(KTBrowserItemCell, OddPicturesAndTinyCellsGiveSaneRectangles) {
    KTBrowserItemCell cell;
    // No picture, a picture without pixels, two extreme shapes that scale to almost nothing, and
    // an ordinary one.
    const QImage pictures[] = {QImage(), QImage(0, 0, QImage::Format_RGB32), solidImage(100000, 1),
                               solidImage(1, 100000), solidImage(40, 30)};
    // Among these, 14 × 14 is the frame that the margins of 3 and 4 points on both sides use up
    // completely; smaller ones would give negative sizes if the layout only subtracted.
    const QRectF frames[] = {kFrame,           {10, 10, 0, 0},   {10, 10, 5, 5},
                             {10, 10, 14, 14}, {10, 10, 30, 12}, {10, 10, 12, 300}};
    for (const QImage &picture : pictures) {
        for (const QRectF &frame : frames) {
            SCOPED_TRACE(testing::Message() << picture.width() << "x" << picture.height() << " in "
                                            << frame.width() << "x" << frame.height());
            cell.setImage(picture);
            const QRectF rects[] = {
                cell.backgroundRectForBounds(frame), cell.imagePartRectForBounds(frame),
                cell.titlePartRectForBounds(frame),  cell.imageRectForBounds(frame),
                cell.titleRectForBounds(frame),      cell.subtitleRectForBounds(frame)};
            for (const QRectF &rect : rects) {
                EXPECT_GE(rect.width(), 0);
                EXPECT_GE(rect.height(), 0);
                // Empty rectangles are let off because QRectF::contains() answers false for a null
                // one, wherever it lies.
                if (!rect.isEmpty()) {
                    EXPECT_TRUE(frame.contains(rect));
                }
            }
            // Nothing lands beyond the frame picture's reach around the cell.
            const QImage image = render(cell, frame);
            // The background's picture reaches 3 points past the frame, so for the 200 × 240 frame
            // drawing is allowed from -3 to 203 across and from -3 to 243 down. Every third pixel
            // is sampled, so a thinner spill may slip through.
            const QRect reach = frame.adjusted(-3, -3, 3, 3).toAlignedRect();
            for (int y = 0; y < image.height(); y += 3)
                for (int x = 0; x < image.width(); x += 3)
                    if (!reach.contains(x, y)) {
                        ASSERT_EQ(image.pixelColor(x, y).alpha(), 0);
                    }
        }
    }
    // A 0 × 0 picture counts as none: the placeholder's shape is laid out.
    cell.setImage(QImage(0, 0, QImage::Format_RGB32));
    EXPECT_FALSE(cell.hasImage());
    const QRectF placeholder = cell.imageRectForBounds(kFrame);
    const QSizeF empty = badgeSize("EmptyPhoto");
    // The ratio is compared and not the size, with some slack for sides rounded to whole points.
    EXPECT_NEAR(placeholder.width() / placeholder.height(), empty.width() / empty.height(), 0.02);
    // An extreme shape still gets a visible picture inside its box.
    cell.setImage(solidImage(100000, 1));
    // Scaled to a width of 186, this picture would be about 0.002 points high, so the height has
    // to be raised to 1.
    EXPECT_GE(cell.imageRectForBounds(kFrame).height(), 1);
}

// Stars are drawn on a dark strip over the bottom of the picture. The picture is white, so a grey
// value below 150 at the probe means that the strip is there.
TEST(KTBrowserItemCell, FlagsStripAndMissingBadge) {
    KTBrowserItemCell cell;
    cell.setImage(solidImage(100, 100));
    const QRectF image = cell.imageRectForBounds(kFrame);
    // A point of the strip to the right of where the missing badge would be.
    const QPoint probe(int(image.left()) + 60, int(image.bottom()) - 4);
    const auto darkened = [&](const KTBrowserItemCell &c) {
        return qGray(render(c).pixel(probe)) < 150;
    };
    EXPECT_FALSE(darkened(cell));
    cell.setStarRating(5);
    // 2 points lead in, then every star takes its width and 2 more: a star 12 points wide would
    // make 2 + 5 × 14 = 72.
    EXPECT_EQ(cell.badgeFlagsRectForImageRect(image).width(),
              2 + 5 * (badgeSize("RatingStar").width() + 2));
    EXPECT_EQ(cell.badgeFlagsRectForImageRect(image).height(), 17);
    EXPECT_TRUE(darkened(cell));
    // The five stars are still set here, yet a missing and rejected photo must show no strip.
    cell.setMissing(true);
    cell.setRejected(true);
    EXPECT_FALSE(darkened(cell));
    cell.setMissing(false);
    cell.setRejected(false);
    // More than five stars counts as none and is not cut down to five, so only the 2 points of
    // lead-in are left.
    cell.setStarRating(6);
    EXPECT_FALSE(darkened(cell));
    EXPECT_EQ(cell.badgeFlagsRectForImageRect(image).width(), 2);
}

// Values next to the usable range, and a -1 turned unsigned, must be ignored and not used to look
// up an image or colour. The cells are copies of one baseline, so a differing pixel can only come
// from the value set.
TEST(KTBrowserItemCell, OutOfRangeLabelAndSourceDrawNothing) {
    KTBrowserItemCell baseline;
    baseline.setImage(solidImage(100, 100));
    const QImage plain = render(baseline);
    for (const quint32 label : {0u, 8u, 0xffffffffu}) {
        KTBrowserItemCell cell = baseline;
        cell.setLabelColor(label);
        EXPECT_EQ(render(cell), plain) << label;
    }
    for (const qint32 source : {0, -1, 4}) {
        KTBrowserItemCell cell = baseline;
        cell.setMediaSource(source);
        EXPECT_EQ(render(cell), plain) << source;
    }
    // Shows that a usable label does change the picture; without it the comparisons above would
    // also pass if labels were never drawn.
    KTBrowserItemCell labelled = baseline;
    labelled.setLabelColor(1);
    EXPECT_NE(render(labelled), plain);
}

TEST(KTBrowserItemCell, FrameOnlyAroundARealPicture) {
    KTBrowserItemCell cell;
    cell.setImage(solidImage(100, 100));
    const QRectF image = cell.imageRectForBounds(kFrame);
    const QPoint corner = image.topLeft().toPoint();
    // Black at 0.65 leaves 0.35 × 255, about 89, of the white, well under 128.
    EXPECT_LT(qGray(render(cell).pixel(corner)), 128);  // black at 0.65 over white
    cell.setShouldFrameImage(false);
    EXPECT_EQ(qGray(render(cell).pixel(corner)), 255);
}

TEST(KTBrowserItemCell, ExposedRegionCullsTheCell) {
    KTBrowserItemCell cell;
    cell.setTitle(QStringLiteral("Title"));
    // This region lies wholly outside the 200 × 240 frame, so the cell should skip its drawing.
    const QRegion elsewhere(QRect(240, 290, 10, 10));
    const QImage culled = render(cell, kFrame, &elsewhere);
    EXPECT_EQ(culled.pixelColor(100, 100).alpha(), 0);
    // Culling works by part as well: the picture's area is drawn, while the text strip, which the
    // region does not touch, must stay clear.
    const QRegion imageOnly(cell.imagePartRectForBounds(kFrame).toAlignedRect());
    const QImage partial = render(cell, kFrame, &imageOnly);
    EXPECT_GT(partial.pixelColor(100, 100).alpha(), 0);
    const QRectF strip = cell.titlePartRectForBounds(kFrame);
    EXPECT_EQ(partial.pixelColor(strip.center().toPoint()).alpha(), 0);
}

// Sets many states away from their defaults, so that a member left out when cloning shows up as a
// differing pixel. A state added to the cell belongs in this list too.
TEST(KTBrowserItemCell, CloneDrawsTheSame) {
    KTBrowserItemCell cell;
    cell.setImage(solidImage(120, 80, Qt::blue));
    cell.setTitle(QStringLiteral("Title"));
    cell.setSubtitle(QStringLiteral("Subtitle"));
    cell.setMarked(true);
    cell.setFlagged(true);
    cell.setLabelColor(3);
    cell.setMediaSource(2);
    cell.setBadgeNumber(42);
    cell.setSelected(true);
    const std::unique_ptr<KTBrowserItemCell> copy = cell.clone();
    EXPECT_EQ(render(*copy), render(cell));
    // Changing the copy must not reach back into the original.
    copy->setMarked(false);
    EXPECT_TRUE(cell.isMarked());
}

TEST(KTBrowserItemCell, LoadsAnItemThroughItsWrapper) {
    auto item = std::make_shared<KTFakeBrowserItem>();
    item->title = QStringLiteral("Beach.jpg");
    item->subtitle = QStringLiteral("12 MB");
    item->label = 2;
    // Becomes a very large number in the cell's unsigned rating, which falls under the rule that
    // more than five stars shows none.
    item->rating = -1;
    item->mediaType = KTMediaType::Movie;
    item->mediaSource = KTMediaSource::Aperture;
    item->flagged = item->rejected = item->hidden = item->referenced = item->locked = true;
    item->marked = true;
    const std::shared_ptr<KTBrowserItem> wrapper = KTBrowserItem::itemWithRepresentedObject(item);
    ASSERT_TRUE(wrapper);

    KTBrowserItemCell cell;
    // Has to come before the item is loaded: loading skips the label while its badge is off, so
    // the 5 set here survives the item's 2.
    cell.setShouldShowBadgeLabel(false);
    cell.setLabelColor(5);
    cell.setSelected(true);
    cell.prepareToShowBrowserItem(*wrapper);
    EXPECT_EQ(cell.title(), QStringLiteral("Beach.jpg"));
    EXPECT_EQ(cell.subtitle(), QStringLiteral("12 MB"));
    EXPECT_EQ(cell.labelColor(), 5u);  // not shown, so not loaded
    EXPECT_GT(cell.starRating(), 5u);  // a negative rating shows no stars
    EXPECT_TRUE(cell.isMovie());
    EXPECT_EQ(cell.mediaSource(), 2);
    EXPECT_TRUE(cell.isFlagged() && cell.isRejected() && cell.isHidden() && cell.isReferenced());
    EXPECT_TRUE(cell.isLocked() && cell.isMarked());
    EXPECT_TRUE(cell.isSelected());  // the browser's to change
    // Loading brings in texts and states; the picture is not part of it and has to be set
    // separately.
    EXPECT_FALSE(cell.hasImage());
}

// The background is drawn from a rendering kept per cell size, without its clear centre: every
// draw must still match the stretched picture drawn directly, after a change of size, of variant
// and of picture (with a centre and without), at an offset, on one and two pixels a point.
TEST(KTBrowserItemCell, KeptBackgroundMatchesTheStretchedPicture) {
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const auto drawn = [ratio](const auto &draw) {
            // At ratio 2 this is 520 × 600 pixels for the same 260 × 300 points, so a rendering
            // kept at the wrong density would come out blurred or the wrong size.
            QImage image(int(260 * ratio), int(300 * ratio), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            // Not clear, so that a band drawn twice or a centre drawn over shows.
            image.fill(QColor(40, 90, 160));
            QPainter painter(&image);
            painter.translate(7, 5);
            draw(painter);
            return image;
        };
        // One cell serves all the steps of a ratio. The steps depend on their order, as each
        // starts with the rendering that the one before it left behind.
        KTBrowserItemCell cell;
        // 24 pixels for 12 points, two to a point. Insets of 4 leave an opaque 4 × 4 centre to be
        // stretched, so this picture's centre must be drawn, unlike a clear one.
        KTMultiResolutionImage red(QSizeF(12, 12));
        red.addRepresentation(solidImage(24, 24, Qt::red));
        struct Step {
            const char *name;
            QRectF rect;
            bool marked;
            bool newPicture;
        } steps[] = {
            {"first size", QRectF(3, 3, 194, 234), false, false},
            {"same size again", QRectF(3, 3, 194, 234), false, false},
            {"another size", QRectF(10, 20, 120, 90), false, false},
            {"marked", QRectF(10, 20, 120, 90), true, false},
            {"new picture", QRectF(10, 20, 120, 90), false, true},
            {"new picture, another size", QRectF(3, 3, 194, 234), false, true},
        };
        for (const Step &step : steps) {
            SCOPED_TRACE(step.name);
            // The picture replaces the unmarked variant, which is why these steps also clear the
            // mark; otherwise the new picture would not be the one in use.
            if (step.newPicture)
                cell.setDefaultBackgroundImage(
                    ktfoundation::stretchableImageWithInsets(red, QMarginsF(4, 4, 4, 4)));
            cell.setMarked(step.marked);
            const QImage kept =
                drawn([&](QPainter &p) { cell.drawBackgroundInRect(p, step.rect); });
            const QImage direct = drawn([&](QPainter &p) {
                const QRectF r = step.rect;
                // The picture extends past the rectangle by 3 points left and right, 1 above and 5
                // below: 3, 3, 194 × 234 becomes 0, 2, 200 × 240. The cell's own drawing has to
                // use the same margins for the images to match.
                cell.actualBackgroundImage().drawInRect(
                    p, QRectF(r.left() - 3, r.top() - 1, r.width() + 6, r.height() + 6),
                    QPainter::CompositionMode_SourceOver, 1.0, true);
            });
            EXPECT_EQ(kept, direct);
        }
    }
}

// Line heights are measured once per application font, and again when that font changes: a
// cell laid out with the old font's height would cut its texts.
TEST(KTBrowserItemCell, LineHeightsFollowTheApplicationFont) {
    const QFont original = QGuiApplication::font();
    KTBrowserItemCell cell;
    // Measures once under the original font, so that a kept height exists which the font change
    // has to replace.
    const qreal before = cell.defaultTitleHeight();
    QFont changed;
    for (const char *family : {"DejaVu Serif", "Nimbus Mono PS", "URW Bookman", "C059"}) {
        QFont font = original;
        font.setFamily(QLatin1String(family));
        QGuiApplication::setFont(font);
        // A family that is not installed falls back to another font and may well measure the same,
        // so the search goes on until a height really differs.
        if (ktcontrols::lineHeight(ktcontrols::systemFontOfSize(ktcontrols::kSystemFontSize)) !=
            before) {
            changed = font;
            break;
        }
    }
    // Must come before the comparison below: QFont() takes the application's font, and `changed`
    // still equals it only if no family was found.
    QGuiApplication::setFont(original);
    if (changed == QFont()) GTEST_SKIP() << "no installed font has other line heights";

    QGuiApplication::setFont(changed);
    EXPECT_EQ(cell.defaultTitleHeight(),
              ktcontrols::lineHeight(ktcontrols::systemFontOfSize(ktcontrols::kSystemFontSize)));
    EXPECT_NE(cell.defaultTitleHeight(), before);
    // The font belongs to the whole process, so later tests would be laid out with the wrong one
    // if it were not put back. The last check also shows that the old height returns with it.
    QGuiApplication::setFont(original);
    EXPECT_EQ(cell.defaultTitleHeight(), before);
}

// At the default zoom a photo's name, and its date, dimensions and file size below it, show
// whole: drawn larger than the rest of the interface's text, "17 Dec 2026  4032x3024  123.7 …"
// was all most cells showed of them. A name too long for any cell is cut once, in its middle,
// keeping its start and its extension readable.
TEST(KTBrowserItemCell, LabelsShowWholeAtTheDefaultZoom) {
    KTBrowserItemCell cell;
    // A scale of 0.7 gives a picture box of about 252 points and so a cell about 266 wide; these
    // bounds are large enough not to limit it.
    const QRectF frame(QPointF(0, 0), cell.cellSizeForBounds(QRectF(0, 0, 1000, 650), 0.7));
    QImage image(frame.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const QRectF title = cell.titleRectForBounds(frame);
    const QRectF subtitle = cell.subtitleRectForBounds(frame);
    for (const char *text : {"123.7 something.jpg", "IMG_1234.jpg", "DSC_0001 (copy 2).JPEG"}) {
        const QString name = QString::fromUtf8(text);
        // Getting the same string back means that nothing was cut, in the very rectangle and font
        // the cell would use.
        EXPECT_EQ(ktbrowser::shownCellText(painter, name, title, cell.actualTitleAttributes()),
                  name);
    }
    for (const char *text :
         {"17 Dec 2026  4032x3024  123.7 kB", "28 Sep 2026  6000x4000  123.7 MB"}) {
        const QString details = QString::fromUtf8(text);
        EXPECT_EQ(
            ktbrowser::shownCellText(painter, details, subtitle, cell.actualSubtitleAttributes()),
            details);
    }
    const QString longName =
        QStringLiteral("A long name of a photo from a summer trip to the seaside in 2019.jpg");
    // The start and the end are checked along with the single ellipsis because one placed at the
    // end would hide the extension.
    const QString cut =
        ktbrowser::shownCellText(painter, longName, title, cell.actualTitleAttributes());
    EXPECT_EQ(cut.count(QChar(0x2026)), 1) << cut.toStdString();
    EXPECT_TRUE(cut.startsWith(QStringLiteral("A long name"))) << cut.toStdString();
    EXPECT_TRUE(cut.endsWith(QStringLiteral("2019.jpg"))) << cut.toStdString();
}
