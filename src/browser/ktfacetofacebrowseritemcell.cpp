/*
 * Lays out and paints a browser tile that has a picture but no title, on a background coloured by
 * its marked or locked state. drawWithFrame() is the way in: it paints background, selection,
 * picture part and number badge in that order, skipping what the exposed region does not touch.
 * The rectangle methods decide where each badge goes, and the drawing methods rely on the same
 * arithmetic, so the two must change together. The overlay badges for marked and locked tiles are
 * painted in code once and then shared by the cells.
 */
#include "browser/ktfacetofacebrowseritemcell.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QHash>
#include <QPainter>
#include <QPen>
#include <QRegion>

#include "browser/ktcellbadge.h"
#include "browser/ktcellgeometry.h"
#include "controls/ktcolors.h"
#include "controls/ktinterfaceimages.h"
#include "controls/ktsystemfonts.h"

namespace {

using ktbrowser::atLeastOne;
using ktbrowser::badgeRect;
using ktbrowser::drawBadge;
using ktbrowser::insetRect;
using ktbrowser::integralRect;
using ktbrowser::kLargestBadgeNumber;
using ktcontrols::interfaceImage;

// Twice the background margin (3) and the picture margin (4).
constexpr qreal kMargins = 14;
// Side of the square overlay badges, in points. The coordinates in makeOverlayBadges() are fixed
// numbers within this square, so they do not follow a change made here.
constexpr qreal kOverlayBadgeSize = 22;

// A rating of 0 or above 5 counts as none. Both the width of the flags strip and its drawing ask
// this, which keeps them in step.
bool hasRating(quint32 rating) { return rating >= 1 && rating <= 5; }

using Painting = std::function<void(QPainter &)>;

// Runs the same drawing twice, into 22 and 44 pixel images, so the badge stays sharp on displays
// of double density.
KTMultiResolutionImage paintedBadge(const Painting &paint) {
    KTMultiResolutionImage image(QSizeF(kOverlayBadgeSize, kOverlayBadgeSize));
    for (const qreal ratio : {1.0, 2.0}) {
        const int pixels = int(std::ceil(kOverlayBadgeSize * ratio));
        QImage representation(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        representation.fill(Qt::transparent);
        // Set before the painter opens, so that `paint` works in points at both ratios; without it
        // the drawing would fill only a quarter of the larger image.
        representation.setDevicePixelRatio(ratio);
        QPainter painter(&representation);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter);
        // Ended before the image is passed on, so that it is not copied while a painter is active
        // on it.
        painter.end();
        image.addRepresentation(representation);
    }
    return image;
}

// A disc in `fill` with a light rim, as the overlay badges' base.
void drawDisc(QPainter &p, const QColor &fill) {
    p.setPen(QPen(KTColors::white(1.0, 0.9), 1.5));
    p.setBrush(fill);
    // The inset of 1 leaves room for the outer half of the 1.5 rim: the disc ends at 21 and the
    // rim at 21.75, within the badge's 22.
    p.drawEllipse(QRectF(1, 1, kOverlayBadgeSize - 2, kOverlayBadgeSize - 2));
}

QHash<QString, KTMultiResolutionImage> makeOverlayBadges() {
    QHash<QString, KTMultiResolutionImage> badges;
    badges.insert(QStringLiteral("MarkedOverlayBadge"), paintedBadge([](QPainter &p) {
                      drawDisc(p, QColor::fromHsvF(0, 0.8, 0.75));
                      p.setPen(QPen(KTColors::white(1.0), 2.5, Qt::SolidLine, Qt::RoundCap));
                      // The two strokes cross at (11, 11), the centre of the badge.
                      p.drawLine(QPointF(7.5, 7.5), QPointF(14.5, 14.5));
                      p.drawLine(QPointF(14.5, 7.5), QPointF(7.5, 14.5));
                  }));
    badges.insert(QStringLiteral("LockedOverlayBadge"), paintedBadge([](QPainter &p) {
                      drawDisc(p, KTColors::white(0.35));
                      p.setPen(QPen(KTColors::white(1.0), 1.5));
                      p.setBrush(Qt::NoBrush);
                      p.drawRoundedRect(QRectF(8, 5, 6, 8), 3, 3);
                      p.setPen(Qt::NoPen);
                      p.setBrush(KTColors::white(1.0));
                      // The body covers y 10 to 17 and is drawn over the outline above, which
                      // spans 5 to 13, so only an arch stays visible as the shackle.
                      p.drawRoundedRect(QRectF(6.5, 10, 9, 7), 1.5, 1.5);
                  }));
    return badges;
}

}  // namespace

namespace ktbrowser {

KTMultiResolutionImage faceToFaceOverlayBadgeImage(const QString &name) {
    // Built on the first call and kept from then on. A name that is not in the table gives a
    // default-constructed image.
    static const QHash<QString, KTMultiResolutionImage> badges = makeOverlayBadges();
    return badges.value(name);
}

}  // namespace ktbrowser

KTFaceToFaceBrowserItemCell::KTFaceToFaceBrowserItemCell(QWidget *controlView)
    : KTBrowserItemCell(controlView) {}

std::unique_ptr<KTBrowserItemCell> KTFaceToFaceBrowserItemCell::clone() const {
    return std::make_unique<KTFaceToFaceBrowserItemCell>(*this);
}

// --- Sizes

QSizeF KTFaceToFaceBrowserItemCell::cellSizeForBounds(const QRectF &bounds, qreal scale) const {
    // Fits the scaled picture box into the bounds less the margins, keeping its proportions. A box
    // of 200 by 150 in bounds of 300 by 114 has room for 200 by 100; the height limits it, so the
    // picture is 133.3 by 100 and the cell 147 by 114.
    const qreal boxWidth = atLeastOne(defaultImageWidth() * scale);
    const qreal boxHeight = atLeastOne(defaultImageHeight() * scale);
    const qreal aspect = boxWidth / boxHeight;
    // A strip lower or narrower than the margins still lays out a picture box of a point.
    const qreal roomWidth = atLeastOne(std::min(boxWidth, bounds.width() - kMargins));
    const qreal roomHeight = atLeastOne(std::min(boxHeight, bounds.height() - kMargins));
    qreal imageWidth = roomWidth;
    qreal imageHeight = roomHeight;
    // True when a picture of full height would be too wide, so the width sets the size; otherwise
    // the height does.
    if (aspect * roomHeight > roomWidth)
        imageHeight = atLeastOne(roomWidth / aspect);
    else
        imageWidth = atLeastOne(aspect * roomHeight);
    return {std::trunc(imageWidth + kMargins), std::trunc(imageHeight + kMargins)};
}

KTMultiResolutionImage KTFaceToFaceBrowserItemCell::markedBadgeImage() const {
    // Locked wins over marked, as in the background colours. The marked badge is also the answer
    // for a tile that is neither, so callers test the state before drawing.
    return ktbrowser::faceToFaceOverlayBadgeImage(
        isLocked() ? QStringLiteral("LockedOverlayBadge") : QStringLiteral("MarkedOverlayBadge"));
}

// --- Rectangles

QRectF KTFaceToFaceBrowserItemCell::titlePartRectForBounds(const QRectF &) const { return {}; }

// This and the next two are empty because the tile has no title part; the marked badge sits on the
// picture instead.
QRectF KTFaceToFaceBrowserItemCell::titleRectForTitlePartRect(const QRectF &) const { return {}; }

QRectF KTFaceToFaceBrowserItemCell::subtitleRectForTitlePartRect(const QRectF &) const {
    return {};
}

QRectF KTFaceToFaceBrowserItemCell::badgeMarkedRectForTitlePartRect(const QRectF &) const {
    return {};
}

QRectF KTFaceToFaceBrowserItemCell::imagePartRectForBounds(const QRectF &bounds) const {
    // The picture part takes the whole background, as no room is set aside for a title.
    return backgroundRectForBounds(bounds);
}

QRectF KTFaceToFaceBrowserItemCell::badgeMarkedRectForImageRect(const QRectF &rect) const {
    const KTMultiResolutionImage badge = markedBadgeImage();
    // Anchored to the bottom right corner. On a picture smaller than the badge it reaches past the
    // left or top edge, and drawWithFrame() clips it.
    return badgeRect(rect.right() - badge.size().width(), rect.bottom() - badge.size().height(),
                     badge);
}

QRectF KTFaceToFaceBrowserItemCell::badgeFlagsRectForImageRect(const QRectF &rect) const {
    // Adds up the steps drawBadgeFlagsInRect() takes: a gap of 2, then each badge's width and 2
    // more. A 12-point hidden badge and a rating with a 10-point star give 2 + 14 + 24 = 40.
    qreal width = 2;
    if (isReferenced()) width += referencedBadgeImage().size().width() + 2;
    if (isHidden()) width += hiddenBadgeImage().size().width() + 2;
    if (isRejected()) width += rejectedBadgeImage().size().width() + 2;
    if (hasRating(starRating())) width += 2 * ratingStarImage().size().width() + 4;
    return {std::trunc(rect.left()), std::trunc(rect.bottom() - 17), width, 17};
}

// --- Drawing

void KTFaceToFaceBrowserItemCell::drawWithFrame(QPainter &painter, const QRectF &frame,
                                                const QRegion *exposed) const {
    const auto needsToDraw = [exposed](const QRectF &rect) {
        // No region means everything is to be drawn. The rectangle is rounded outward so that a
        // partly touched pixel still counts.
        return !exposed || exposed->intersects(integralRect(rect).toAlignedRect());
    };
    const QRectF background = backgroundRectForBounds(frame);
    // A frame too small for its margins has nothing of the tile to draw.
    if (background.isEmpty()) return;
    // Tested 3 points wider than the background, so that exposing only the margin around it still
    // repaints the tile.
    if (!needsToDraw(background.adjusted(-3, -3, 3, 3))) return;
    painter.save();
    // Badges anchored to the corners of a tile smaller than they are stay on this tile.
    painter.setClipRect(frame.adjusted(-3, -3, 3, 3), Qt::IntersectClip);
    drawBackgroundInRect(painter, background);
    // Drawn over the background but before the picture, which therefore stays on top of the
    // selection.
    if (isSelected() || isSelectedAlternate())
        drawSelectionInBounds(painter, selectionRectForBounds(frame));
    const QRectF imagePart = imagePartRectForBounds(frame);
    if (needsToDraw(imagePart)) drawImagePartInRect(painter, imagePart);
    // A number of 0 or above the limit is left out altogether, not shortened. The badge comes
    // last, so it lies over the picture and its badges.
    if (shouldShowBadgeNumber() && badgeNumber() >= 1 && badgeNumber() <= kLargestBadgeNumber) {
        const QRectF number = badgeNumberRectForBounds(frame);
        if (needsToDraw(number)) drawBadgeNumberInRect(painter, number);
    }
    painter.restore();
}

QColor KTFaceToFaceBrowserItemCell::backgroundFillColor(bool marked, bool locked) {
    // Locked is tested first, so a tile that is both is grey; marked alone is red, and the rest
    // are green.
    if (locked) return QColor::fromHsvF(0, 0, 0.45);
    if (marked) return QColor::fromHsvF(0, 0.5, 0.45);
    return QColor::fromHsvF(1.0 / 3.0, 0.5, 0.45);
}

QColor KTFaceToFaceBrowserItemCell::backgroundStrokeColor(bool marked, bool locked) {
    // Same order and hues as the fill, but lighter (value 0.55 against 0.45), so the border stands
    // out from it.
    if (locked) return QColor::fromHsvF(0, 0, 0.55);
    if (marked) return QColor::fromHsvF(0, 0.5, 0.55);
    return QColor::fromHsvF(1.0 / 3.0, 0.5, 0.55);
}

void KTFaceToFaceBrowserItemCell::drawBackgroundInRect(QPainter &painter,
                                                       const QRectF &rect) const {
    if (rect.isEmpty()) return;
    painter.save();
    painter.fillRect(rect, backgroundFillColor(isMarked(), isLocked()));
    painter.setPen(QPen(backgroundStrokeColor(isMarked(), isLocked()), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, so that the line falls wholly inside: for a left edge at 10
    // it covers 10 to 11.
    painter.drawRect(insetRect(rect, 0.5, 0.5));
    painter.restore();
}

void KTFaceToFaceBrowserItemCell::drawImagePartInRect(QPainter &painter, const QRectF &rect) const {
    drawImageInRect(painter, imageRectForImagePartRect(rect));
    if (shouldShowBadgeSource() && mediaSource() != 0)
        drawBadgeMediaSourceInRect(painter, badgeMediaSourceRectForImagePartRect(rect));
    // With no title part to place it in, the flagged badge is laid out in the picture part, using
    // the title part's method.
    if (shouldShowBadgeFlagged() && isFlagged())
        drawBadgeFlaggedInRect(painter, badgeFlaggedRectForTitlePartRect(rect));
}

void KTFaceToFaceBrowserItemCell::drawImageInRect(QPainter &painter, const QRectF &rect) const {
    if (rect.isEmpty()) return;
    if (hasImage()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect, image());
        painter.restore();
    } else {
        // drawBadge() serves here to paint the placeholder into the picture's whole rectangle.
        drawBadge(painter, interfaceImage(QStringLiteral("EmptyPhoto")), rect);
    }
    // Framed with or without a picture of its own, so an empty tile keeps its outline.
    if (shouldFrameImage()) drawImageFrameInRect(painter, rect);
    if (shouldShowBadgeLabel() && labelColor() != 0)
        drawBadgeLabelColorInRect(painter, badgeLabelColorRectForImageRect(rect));
    if (isMissing()) drawBadgeMissingInRect(painter, badgeMissingRectForImageRect(rect));
    // Like the missing badge, this one depends on the state alone, while the label and flags also
    // need their show settings.
    if (isMarked() || isLocked()) drawBadgeMarkedInRect(painter, badgeMarkedRectForImageRect(rect));
    // At least one flag must be set, or the strip would be drawn as a bare dark bar 2 points wide.
    if (shouldShowBadgeFlags() &&
        (isReferenced() || isHidden() || isRejected() || hasRating(starRating())))
        drawBadgeFlagsInRect(painter, badgeFlagsRectForImageRect(rect));
}

void KTFaceToFaceBrowserItemCell::drawBadgeFlagsInRect(QPainter &painter,
                                                       const QRectF &rect) const {
    painter.fillRect(rect, KTColors::white(0.0, 0.67));
    qreal x = rect.left();
    // Leaves x at the right edge of the badge just drawn: from 0, a 12-point badge covers 2 to 14
    // and x becomes 14. The order of the calls below sets the order on screen.
    const auto place = [&](const KTMultiResolutionImage &badge, qreal dy) {
        drawBadge(painter, badge, badgeRect(x + 2, rect.top() + dy, badge));
        x += 2 + badge.size().width();
    };
    if (isReferenced()) place(referencedBadgeImage(), 2);
    if (isHidden()) place(hiddenBadgeImage(), 1);
    if (isRejected()) place(rejectedBadgeImage(), 1);
    if (!hasRating(starRating())) return;
    // The strip is too short for five stars on a small tile: the number and one star say it.
    const KTMultiResolutionImage star = ratingStarImage();
    const QSizeF starSize = star.size();
    painter.save();
    painter.setFont(ktcontrols::systemFontOfSize(ktcontrols::kSmallSystemFontSize));
    painter.setPen(KTColors::white(1.0, 0.7));
    painter.drawText(QRectF(x + 3, rect.top() + 1, starSize.width(), starSize.height() + 2),
                     Qt::AlignCenter, QString::number(starRating()));
    painter.restore();
    // Starts a point after the number's box. With x at 14 and a 10-point star, the number takes 17
    // to 27 and the star 28 to 38, leaving 2 of the strip's 40.
    drawBadge(painter, star, badgeRect(x + 4 + starSize.width(), rect.top() + 2, star));
}
