/*
 * Lays out and paints one browser item: a framed picture box above a coloured text strip, with
 * badges on both. prepareToShowBrowserItem copies the item's values into the cell, and this has to
 * come before measuring, hit testing or drawing, because the picture's shape and the mark, lock
 * and flag change the rectangles. Geometry runs from the frame to the background, then to the
 * strip at its foot, the picture part above it and the picture inside that. Drawing, text
 * preparation and hit testing share these methods, so a change to one moves what is painted and
 * what is clicked together. The stretched frame artwork is kept as a rendered image between draws.
 */
#include "browser/ktbrowseritemcell.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QRegion>
#include <QWidget>

#include "browser/ktcellbadge.h"
#include "browser/ktcellgeometry.h"
#include "controls/ktcolors.h"
#include "controls/ktinterfaceimages.h"
#include "controls/ktsystemfonts.h"
#include "foundation/ktimageutils.h"
#include "items/ktbrowseriteminterface.h"

namespace {

using ktbrowser::atLeastOne;
using ktbrowser::badgeRect;
using ktbrowser::drawBadge;
using ktbrowser::insetRect;
using ktbrowser::integralRect;
using ktbrowser::kLargestBadgeNumber;
using ktcontrols::interfaceImage;

constexpr auto kSourceOver = QPainter::CompositionMode_SourceOver;

// The number of decimal digits of `number`, counted exactly (a logarithm rounds wrongly near
// powers of ten).
int digitCount(quint64 number) {
    // Starts at 1, so 0 counts as one digit; 100 goes to 10 and then to 1, which gives 3.
    int digits = 1;
    while (number >= 10) {
        number /= 10;
        ++digits;
    }
    return digits;
}

bool showsBadgeNumber(quint64 number) { return number >= 1 && number <= kLargestBadgeNumber; }

QColor lockedStripColor() { return KTColors::white(0.37); }
// Hue 0 is red and hue 1/3 is green; the equal saturation and value make the two strips equally
// muted.
QColor markedStripColor() { return QColor::fromHsvF(0, 0.5, 0.45); }
QColor plainStripColor() { return QColor::fromHsvF(1.0 / 3.0, 0.5, 0.45); }

}  // namespace

// Fills both variants of the artwork and of the text attributes, so the code that draws can switch
// between them without testing for one that was not set up.
KTBrowserItemCell::KTBrowserItemCell(QWidget *controlView) : m_controlView(controlView) {
    // A base constructor reaches only its own set-up methods; subclasses call theirs again.
    KTBrowserItemCell::setupDefaultBackgroundImage();
    KTBrowserItemCell::setupAlternateBackgroundImage();
    KTBrowserItemCell::setupDefaultTitleAttributes();
    KTBrowserItemCell::setupAlternateTitleAttributes();
    KTBrowserItemCell::setupDefaultSubtitleAttributes();
    KTBrowserItemCell::setupAlternateSubtitleAttributes();
    KTBrowserItemCell::setupDefaultBadgeNumberAttributes();
    KTBrowserItemCell::setupAlternateBadgeNumberAttributes();
}

// Makes a plain KTBrowserItemCell whatever the real type of this object is, so a subclass needs
// its own version to keep its type.
std::unique_ptr<KTBrowserItemCell> KTBrowserItemCell::clone() const {
    return std::make_unique<KTBrowserItemCell>(*this);
}

// --- Set-up

void KTBrowserItemCell::setupDefaultBackgroundImage() {
    // Only the frame and its corners: the picture box and the strip cover the middle.
    m_defaultBackgroundImage = ktfoundation::stretchableImageWithInsets(
        interfaceImage(QStringLiteral("CellBackground")), QMarginsF(6, 6, 6, 6));
    m_defaultBackgroundImage.setCenterFill(KTMultiResolutionImage());
    // The kept rendering was made from the previous artwork. renderedBackground compares only size
    // and pixel ratio, so without this reset it would go on drawing the old frame.
    m_defaultBackgroundRendering = {};
}

// Same artwork and insets as the default frame, held apart so that marked cells can be given their
// own.
void KTBrowserItemCell::setupAlternateBackgroundImage() {
    m_alternateBackgroundImage = ktfoundation::stretchableImageWithInsets(
        interfaceImage(QStringLiteral("CellBackground")), QMarginsF(6, 6, 6, 6));
    m_alternateBackgroundImage.setCenterFill(KTMultiResolutionImage());
    // Dropped for the same reason as the default rendering: its size would still match although
    // its artwork is gone.
    m_alternateBackgroundRendering = {};
}

void KTBrowserItemCell::setupDefaultTitleAttributes() {
    // Cutting in the middle keeps the start and the end of a long title visible, whereas the
    // subtitle is cut at its tail.
    m_defaultTitleAttributes = ktbrowser::cellTextAttributes(ktcontrols::kSystemFontSize, Qt::white,
                                                             Qt::AlignHCenter, Qt::ElideMiddle);
}

void KTBrowserItemCell::setupAlternateTitleAttributes() {
    m_alternateTitleAttributes = ktbrowser::cellTextAttributes(
        ktcontrols::kSystemFontSize, Qt::white, Qt::AlignHCenter, Qt::ElideMiddle);
}

void KTBrowserItemCell::setupDefaultSubtitleAttributes() {
    m_defaultSubtitleAttributes = ktbrowser::cellTextAttributes(
        ktcontrols::kSmallSystemFontSize, Qt::white, Qt::AlignHCenter, Qt::ElideRight);
}

void KTBrowserItemCell::setupAlternateSubtitleAttributes() {
    m_alternateSubtitleAttributes = ktbrowser::cellTextAttributes(
        ktcontrols::kSmallSystemFontSize, Qt::white, Qt::AlignHCenter, Qt::ElideRight);
}

// Used for a number of one digit. Left-aligned because drawBadgeNumberInRect works out the centred
// position itself; a centring alignment is not needed there.
void KTBrowserItemCell::setupDefaultBadgeNumberAttributes() {
    m_defaultBadgeNumberAttributes =
        ktbrowser::cellTextAttributes(13, Qt::white, Qt::AlignLeft, Qt::ElideNone);
}

// Used from 10 upwards; the smaller size leaves room for the extra digits on the plate.
void KTBrowserItemCell::setupAlternateBadgeNumberAttributes() {
    m_alternateBadgeNumberAttributes =
        ktbrowser::cellTextAttributes(12, Qt::white, Qt::AlignLeft, Qt::ElideNone);
}

// --- Loading

void KTBrowserItemCell::prepareToShowBrowserItem(const KTBrowserItemInterface &item) {
    // A part that is switched off is not asked for and keeps the value of the item shown before.
    // The drawing tests the same switches, so the stale value stays out of sight, but switching a
    // part on later calls for loading the item again.
    if (m_shouldShowTitle) m_title = item.browserItemTitle();
    if (m_shouldShowSubtitle) m_subtitle = item.browserItemSubtitle();
    if (m_shouldShowBadgeFlagged) m_flagged = item.isBrowserItemFlagged();
    // A negative label or rating reads as a huge unsigned value, which draws nothing.
    if (m_shouldShowBadgeLabel) m_labelColor = quint32(item.browserItemLabel().value_or(0));
    // A missing rating becomes 0, which lies outside the 1 to 5 that draw stars.
    if (m_shouldShowBadgeFlags) m_starRating = quint32(item.browserItemRating().value_or(0));
    if (m_shouldShowBadgeSource) m_mediaSource = qint32(item.browserItemMediaSource());
    m_image = item.browserItemIcon();
    // The states from here on are loaded whatever the switches say; the mark also selects the
    // frame and text variants. The missing state, the badge number and the selection are not read
    // from the item here and keep what they held.
    m_marked = item.isBrowserItemMarked();
    m_movie = item.browserItemMediaType() == KTMediaType::Movie;
    m_rejected = item.isBrowserItemRejected();
    m_hidden = item.isBrowserItemHidden();
    m_referenced = item.isBrowserItemReferenced();
    m_locked = item.isBrowserItemLocked();
}

bool KTBrowserItemCell::hasImage() const {
    // Decides between the item's picture and the placeholder, both for the shape of the picture
    // rectangle and for the drawing, so the two agree.
    return !m_image.isNull() && m_image.width() > 0 && m_image.height() > 0;
}

// --- Variants

const KTStretchableImage &KTBrowserItemCell::actualBackgroundImage() const {
    return m_marked ? m_alternateBackgroundImage : m_defaultBackgroundImage;
}

const KTCellTextAttributes &KTBrowserItemCell::actualTitleAttributes() const {
    // The mark alone picks the variant. A locked item that is not marked keeps the default text
    // and frame and differs only in its strip colour and badge.
    return m_marked ? m_alternateTitleAttributes : m_defaultTitleAttributes;
}

const KTCellTextAttributes &KTBrowserItemCell::actualSubtitleAttributes() const {
    return m_marked ? m_alternateSubtitleAttributes : m_defaultSubtitleAttributes;
}

const KTCellTextAttributes &KTBrowserItemCell::actualBadgeNumberAttributes() const {
    // Chosen by the length of the number and not by the mark: 9 takes the default attributes, 10
    // the alternate ones.
    return m_badgeNumber < 10 ? m_defaultBadgeNumberAttributes : m_alternateBadgeNumberAttributes;
}

// --- Badge pictures

KTMultiResolutionImage KTBrowserItemCell::markedBadgeImage() const {
    // A lock outranks a mark here as it does for the strip's colour. The subtitle's width is also
    // taken from this picture, so it follows whichever badge is shown.
    return interfaceImage(m_locked ? QStringLiteral("LockedBadge") : QStringLiteral("MarkedBadge"));
}

KTMultiResolutionImage KTBrowserItemCell::flaggedBadgeImage() const {
    return interfaceImage(QStringLiteral("Flagged"));
}

KTMultiResolutionImage KTBrowserItemCell::labelColorBadgeImage() const {
    static const char *const names[] = {"CircleRed",  "CircleOrange", "CircleYellow", "CircleGreen",
                                        "CircleBlue", "CircleViolet", "CircleGray"};
    // Guards the table: label 1 reads the first name and label 7 the last. 0 means no label, and a
    // negative label, such as -1 loaded as 4294967295, is turned away by the upper bound.
    if (m_labelColor < 1 || m_labelColor > 7) return {};
    return interfaceImage(QLatin1String(names[m_labelColor - 1]));
}

KTMultiResolutionImage KTBrowserItemCell::mediaSourceBadgeImage() const {
    switch (m_mediaSource) {
        case 1:
            return interfaceImage(QStringLiteral("iPhotoBadge"));
        case 2:
            return interfaceImage(QStringLiteral("ApertureBadge"));
        case 3:
            return interfaceImage(QStringLiteral("LightroomBadge"));
        // Any other source has no picture, and the empty image stands for that.
        default:
            return {};
    }
}

KTMultiResolutionImage KTBrowserItemCell::movieBadgeImage() const {
    return interfaceImage(QStringLiteral("VideoBadge"));
}

KTMultiResolutionImage KTBrowserItemCell::missingBadgeImage() const {
    return interfaceImage(QStringLiteral("BadgeMissing"));
}

KTMultiResolutionImage KTBrowserItemCell::rejectedBadgeImage() const {
    return interfaceImage(QStringLiteral("Rejected"));
}

KTMultiResolutionImage KTBrowserItemCell::hiddenBadgeImage() const {
    return interfaceImage(QStringLiteral("Hidden"));
}

KTMultiResolutionImage KTBrowserItemCell::referencedBadgeImage() const {
    return interfaceImage(QStringLiteral("Referenced"));
}

KTMultiResolutionImage KTBrowserItemCell::importedBadgeImage() const {
    return interfaceImage(QStringLiteral("BadgeChecked"));
}

KTMultiResolutionImage KTBrowserItemCell::ratingStarImage() const {
    return interfaceImage(QStringLiteral("RatingStar"));
}

KTMultiResolutionImage KTBrowserItemCell::numberBadgeImage() const {
    if (!showsBadgeNumber(m_badgeNumber)) return {};
    // The plate is chosen by the number of digits: 7 uses Badge_1 and 42 uses Badge_2.
    return interfaceImage(QStringLiteral("Badge_%1").arg(digitCount(m_badgeNumber)));
}

// --- Sizes

qreal KTBrowserItemCell::defaultTitleHeight() const {
    return ktbrowser::systemFontLineHeight(ktcontrols::kSystemFontSize);
}

qreal KTBrowserItemCell::defaultSubtitleHeight() const {
    return ktbrowser::systemFontLineHeight(ktcontrols::kSmallSystemFontSize);
}

// Finds the largest cell that fits the bounds while its picture box keeps the proportions of the
// default image size. With a box of 160 by 120, a title line of 16 and bounds of 200 by 116, the
// texts and margins take 16 + 6 + 14 = 36, which leaves 80 for the height; the width follows as
// about 106.67, and the cell is 120 by 116.
QSizeF KTBrowserItemCell::cellSizeForBounds(const QRectF &bounds, qreal scale) const {
    // The 14 points are twice the background margin (3) and the picture margin (4).
    qreal textHeight = 14;
    if (m_shouldShowTitle) {
        // The 6 is the space of 3 above and 3 below the line. Apart from the 14, these sums have
        // to match titlePartHeight, or the strip would take room from the picture box.
        textHeight = defaultTitleHeight() + 6 + 14;
        if (m_shouldShowSubtitle) textHeight += defaultSubtitleHeight() + 3;
    } else if (m_shouldShowSubtitle) {
        textHeight = defaultSubtitleHeight() + 6 + 14;
    }
    const qreal boxWidth = atLeastOne(defaultImageWidth() * scale);
    const qreal boxHeight = atLeastOne(defaultImageHeight() * scale);
    const qreal aspect = boxWidth / boxHeight;
    const qreal roomWidth = atLeastOne(std::min(boxWidth, bounds.width() - 14));
    const qreal roomHeight = atLeastOne(std::min(boxHeight, bounds.height() - textHeight));
    qreal imageWidth = roomWidth;
    qreal imageHeight = roomHeight;
    // True when the width is the tighter limit: at full height the box would be wider than the
    // room, so the height is reduced instead.
    if (aspect * roomHeight > roomWidth)
        imageHeight = atLeastOne(roomWidth / aspect);
    else
        imageWidth = atLeastOne(aspect * roomHeight);
    // Cut to whole points, never up, so that rounding can't push the cell beyond the room it was
    // fitted to.
    return {std::trunc(imageWidth + 14), std::trunc(textHeight + imageHeight)};
}

// --- Rectangles

QRectF KTBrowserItemCell::backgroundRectForBounds(const QRectF &bounds) const {
    // The margin of 3 leaves room for the frame artwork, which drawBackgroundInRect extends 3
    // points beyond the sides of this rectangle.
    return integralRect(insetRect(bounds, 3, 3));
}

QRectF KTBrowserItemCell::selectionRectForBounds(const QRectF &bounds) const {
    // Inset by 1 so that the 2-point selection line, centred on this edge, covers the outermost 2
    // points of the frame and stays clear of the background, which starts at 3.
    return integralRect(insetRect(bounds, 1, 1));
}

qreal KTBrowserItemCell::titlePartHeight() const {
    if (m_shouldShowTitle) {
        // With lines of 16 and 14 the strip is 16 + 6 + 14 + 3 = 39 high: 3 above, between and
        // below the lines.
        qreal height = defaultTitleHeight() + 3 + 3;
        if (m_shouldShowSubtitle) height += defaultSubtitleHeight() + 3;
        return height;
    }
    if (m_shouldShowSubtitle) return defaultSubtitleHeight() + 3 + 3;
    return 0;
}

QRectF KTBrowserItemCell::titlePartRectForBounds(const QRectF &bounds) const {
    const qreal height = titlePartHeight();
    // Without texts there is no strip, and the empty rectangle's height of 0 lets the picture part
    // take the whole background.
    if (height == 0) return {};
    const QRectF background = backgroundRectForBounds(bounds);
    // In a cell too low for its texts the strip takes the whole background, no more.
    const qreal top = std::max(background.top(), background.bottom() - height);
    return integralRect(
        QRectF(background.left(), top, background.width(), background.bottom() - top));
}

QRectF KTBrowserItemCell::imagePartRectForBounds(const QRectF &bounds) const {
    // The picture part is whatever the strip leaves, so the two meet without a gap and together
    // fill the background.
    const QRectF background = backgroundRectForBounds(bounds);
    const qreal height = background.height() - titlePartRectForBounds(bounds).height();
    // In a cell too low for its texts the picture gets nothing rather than a negative height.
    return {background.left(), background.top(), background.width(), std::max(0.0, height)};
}

// Fits the picture, or the placeholder, into the part less its margin and keeps its proportions; a
// small picture is scaled up to the box too. The badges that sit on the picture are placed from
// this result, so they follow its real edges.
QRectF KTBrowserItemCell::imageRectForImagePartRect(const QRectF &rect) const {
    QRectF box = insetRect(rect, 4, 4);
    QSizeF picture;
    if (hasImage())
        picture = m_image.deviceIndependentSize();
    else
        picture = interfaceImage(QStringLiteral("EmptyPhoto")).size();
    if (!(picture.width() > 0) || !(picture.height() > 0) || box.isEmpty())
        return integralRect(box);
    // The test above has ruled out zero sides, negative sides and NaN, so the ratio is positive
    // and can be divided by.
    const qreal aspect = picture.width() / picture.height();
    // The picture is wider than the box. In a box of 100 by 80, a picture of ratio 1.5 would need
    // a width of 120, so it is cut to a height of about 66.67. Above a strip it stays at the top;
    // without one it moves down by half of the 13.33 left over.
    if (box.height() * aspect > box.width()) {
        const qreal height = box.width() / aspect;
        if (!m_shouldShowTitle && !m_shouldShowSubtitle)
            box.moveTop(box.top() + (box.height() - height) / 2);
        box.setHeight(height);
    } else {
        const qreal width = box.height() * aspect;
        // Moved before it is narrowed, since moving keeps the size and the free space is measured
        // from the full box. A picture of ratio 0.5 in a box of 100 by 80 is 40 wide and starts 30
        // in.
        box.moveLeft(box.left() + (box.width() - width) / 2);
        box.setWidth(width);
    }
    return integralRect(box);
}

QRectF KTBrowserItemCell::titleRectForTitlePartRect(const QRectF &rect) const {
    if (!m_shouldShowTitle) return {};
    // Only a strip squeezed by a tiny cell cuts the line; a laid-out strip always holds it.
    return integralRect(
        QRectF(rect.left() + 3, rect.top() + 3, rect.width() - 6, defaultTitleHeight())
            .intersected(rect));
}

QRectF KTBrowserItemCell::subtitleRectForTitlePartRect(const QRectF &rect) const {
    if (!m_shouldShowSubtitle) return {};
    QRectF subtitle(rect.left() + 3, rect.top() + 3, rect.width() - 6, defaultSubtitleHeight());
    // One title line and a gap of 3 further down, the same step that titlePartHeight allows for.
    if (m_shouldShowTitle) subtitle.translate(0, defaultTitleHeight() + 3);
    if (m_marked || m_locked)
        subtitle.setWidth(subtitle.width() - markedBadgeImage().size().width() - 2);
    if (m_shouldShowBadgeFlagged && m_flagged) {
        const qreal room = flaggedBadgeImage().size().width() + 3;
        // setLeft narrows the rectangle and leaves its right edge where it is, so the room made
        // for the mark or lock badge is kept. The flag starts 3 points in, and adding its width
        // and 3 leaves a gap of 3 after it.
        subtitle.setLeft(subtitle.left() + room);
    }
    return integralRect(subtitle.intersected(rect));
}

// Runs the whole chain from the frame, so a caller outside the drawing gets the same rectangle
// that drawImagePartInRect works out from the part.
QRectF KTBrowserItemCell::imageRectForBounds(const QRectF &bounds) const {
    return imageRectForImagePartRect(imagePartRectForBounds(bounds));
}

QRectF KTBrowserItemCell::titleRectForBounds(const QRectF &bounds) const {
    return titleRectForTitlePartRect(titlePartRectForBounds(bounds));
}

QRectF KTBrowserItemCell::subtitleRectForBounds(const QRectF &bounds) const {
    return subtitleRectForTitlePartRect(titlePartRectForBounds(bounds));
}

QRectF KTBrowserItemCell::badgeMarkedRectForTitlePartRect(const QRectF &rect) const {
    // Held in a local so that the size and the rectangle come from one picture; which one it is
    // depends on the lock.
    const KTMultiResolutionImage badge = markedBadgeImage();
    return badgeRect(rect.right() - badge.size().width() - 2,
                     rect.bottom() - badge.size().height() - 2, badge);
}

QRectF KTBrowserItemCell::badgeFlaggedRectForTitlePartRect(const QRectF &rect) const {
    const KTMultiResolutionImage badge = flaggedBadgeImage();
    return badgeRect(rect.left() + 3, rect.bottom() - badge.size().height() - 3, badge);
}

// Measured from the cell's bounds and not from the picture, so the number stays in one place
// whatever the picture's shape. It may lie over the strip, which is why it is drawn last.
QRectF KTBrowserItemCell::badgeNumberRectForBounds(const QRectF &bounds) const {
    const KTMultiResolutionImage badge = numberBadgeImage();
    return badgeRect(bounds.right() - badge.size().width() - 8,
                     bounds.bottom() - badge.size().height() - 8, badge);
}

QRectF KTBrowserItemCell::badgeImportedRectForImageRect(const QRectF &rect) const {
    const KTMultiResolutionImage badge = importedBadgeImage();
    return badgeRect(rect.right() - badge.size().width() - 4,
                     rect.bottom() - badge.size().height() - 4, badge);
}

QRectF KTBrowserItemCell::badgeLabelColorRectForImageRect(const QRectF &rect) const {
    const KTMultiResolutionImage badge = labelColorBadgeImage();
    // The top right corner of the picture itself, 2 points in, so the label moves with the
    // picture's edge.
    return badgeRect(rect.right() - badge.size().width() - 2, rect.top() + 2, badge);
}

// Anchored to the corner of the picture part, not of the picture, so it stays put when the picture
// is narrower than its box.
QRectF KTBrowserItemCell::badgeMediaSourceRectForImagePartRect(const QRectF &rect) const {
    return badgeRect(rect.left(), rect.top(), mediaSourceBadgeImage());
}

// Sits in the same bottom left corner as the bar of flags; drawImagePartInRect shows one or the
// other.
QRectF KTBrowserItemCell::badgeMissingRectForImageRect(const QRectF &rect) const {
    const KTMultiResolutionImage badge = missingBadgeImage();
    return badgeRect(rect.left() + 2, rect.bottom() - badge.size().height() - 2, badge);
}

QRectF KTBrowserItemCell::badgeMovieRectForImageRect(const QRectF &rect) const {
    const KTMultiResolutionImage badge = movieBadgeImage();
    return badgeRect(rect.right() - badge.size().width(), rect.bottom() - badge.size().height(),
                     badge);
}

// Adds up the same steps that drawBadgeFlagsInRect takes, so the two have to change together. With
// a referenced badge 12 wide and three stars 10 wide, the bar is 2 + 14 + 3 * 12 = 52, where the
// first 2 ends up as the margin on the right.
QRectF KTBrowserItemCell::badgeFlagsRectForImageRect(const QRectF &rect) const {
    qreal width = 2;
    if (m_referenced) width += referencedBadgeImage().size().width() + 2;
    if (m_hidden) width += hiddenBadgeImage().size().width() + 2;
    if (m_rejected) width += rejectedBadgeImage().size().width() + 2;
    if (m_starRating >= 1 && m_starRating <= 5)
        width += m_starRating * (ratingStarImage().size().width() + 2);
    return {std::trunc(rect.left()), std::trunc(rect.bottom() - 17), width, 17};
}

KTBrowserItemCell::HitPart KTBrowserItemCell::hitTestAtPoint(const QPointF &point,
                                                             const QRectF &frame) const {
    // Tests what the user sees, the fitted picture and the two text lines. The empty space beside
    // a narrow picture and the margins of the strip give None.
    if (ktbrowser::pointInRect(point, imageRectForBounds(frame))) return HitPart::Image;
    if (ktbrowser::pointInRect(point, titleRectForBounds(frame))) return HitPart::Title;
    if (ktbrowser::pointInRect(point, subtitleRectForBounds(frame))) return HitPart::Subtitle;
    return HitPart::None;
}

// --- Drawing

void KTBrowserItemCell::prepareTextsForFrame(const QRectF &frame) const {
    // The item has to be loaded first: its mark, lock and flag narrow the subtitle's rectangle,
    // and a layout for another width would not fit the drawing.
    if (m_shouldShowTitle)
        ktbrowser::prepareCellText(m_title, titleRectForBounds(frame), actualTitleAttributes(),
                                   m_controlView);
    if (m_shouldShowSubtitle)
        ktbrowser::prepareCellText(m_subtitle, subtitleRectForBounds(frame),
                                   actualSubtitleAttributes(), m_controlView);
}

// Paints from back to front and skips parts that lie outside the exposed region; a null region
// means that nothing is skipped on that account. The frame is the cell's full rectangle, from
// which the parts are worked out again on each call, so nothing has to be laid out beforehand.
void KTBrowserItemCell::drawWithFrame(QPainter &painter, const QRectF &frame,
                                      const QRegion *exposed) const {
    const auto needsToDraw = [exposed](const QRectF &rect) {
        // The region is in whole coordinates, so the rectangle is widened to whole ones; a part
        // that is exposed by a fraction at its edge is then still drawn.
        return !exposed || exposed->intersects(integralRect(rect).toAlignedRect());
    };
    const QRectF background = backgroundRectForBounds(frame);
    // A frame too small for its margins has an empty background, which lies at the origin
    // rather than in the frame: there is nothing of the cell to draw.
    if (background.isEmpty()) return;
    // The frame picture reaches 3 points beyond the background rectangle.
    const QRectF reach = background.adjusted(-3, -3, 3, 3);
    if (!needsToDraw(reach)) return;
    painter.save();
    // Badges anchored to the corners of a cell smaller than they are would land on the
    // neighbours; nothing of a cell is drawn beyond its reach.
    painter.setClipRect(frame.adjusted(-3, -3, 3, 3), Qt::IntersectClip);
    drawBackgroundInRect(painter, background);
    if (m_selected || m_selectedAlternate) {
        const QRectF selection = selectionRectForBounds(frame);
        // Widened by half of the 2-point pen, which reaches 1 point beyond the rectangle.
        if (needsToDraw(selection.adjusted(-1, -1, 1, 1)))
            drawSelectionInBounds(painter, selection);
    }
    const QRectF imagePart = imagePartRectForBounds(frame);
    if (needsToDraw(imagePart)) drawImagePartInRect(painter, imagePart);
    if (m_shouldShowTitle || m_shouldShowSubtitle) {
        const QRectF titlePart = titlePartRectForBounds(frame);
        if (needsToDraw(titlePart)) drawTitlePartInRect(painter, titlePart);
    }
    // Tested before the rectangle is asked for, because a number out of range has no plate to
    // measure.
    if (m_shouldShowBadgeNumber && showsBadgeNumber(m_badgeNumber)) {
        const QRectF number = badgeNumberRectForBounds(frame);
        if (needsToDraw(number)) drawBadgeNumberInRect(painter, number);
    }
    painter.restore();
}

// Draws the frame artwork, from the kept rendering where the painter allows it and by stretching
// the artwork directly where it does not. Both ways fill the same rectangle.
void KTBrowserItemCell::drawBackgroundInRect(QPainter &painter, const QRectF &rect) const {
    // 3 points beyond the sides, 1 above and 5 below: the frame's shadow falls downwards.
    const QRectF frame(rect.left() - 3, rect.top() - 1, rect.width() + 6, rect.height() + 6);
    const BackgroundRendering &rendered = renderedBackground(painter, frame);
    // A null image is the sign that the rendering can't be used for this painter or frame.
    if (rendered.image.isNull()) {
        actualBackgroundImage().drawInRect(painter, frame, kSourceOver, 1.0, true);
        return;
    }
    painter.save();
    painter.setCompositionMode(kSourceOver);
    const QImage &image = rendered.image;
    const QRect clear = rendered.clearPixels;
    // Without a clear centre there is nothing to leave out. The image carries its pixel ratio, so
    // it is drawn at its size in points.
    if (clear.isEmpty()) {
        painter.drawImage(frame.topLeft(), image);
    } else {
        // Source-over of a fully transparent pixel leaves the pixel below as it was, so the
        // four bands around the clear centre draw the same picture.
        const qreal ratio = image.devicePixelRatio();
        // The clear rectangle's right and bottom are its last pixels, hence the + 1 and - 1. In an
        // image of 100 by 80 with columns 10 to 89 and rows 8 to 69 clear, the bands are 100 by 8,
        // 100 by 10, and 10 by 62 on each side; they do not overlap, so no pixel is blended twice.
        const QRect bands[] = {
            QRect(0, 0, image.width(), clear.top()),
            QRect(0, clear.bottom() + 1, image.width(), image.height() - clear.bottom() - 1),
            QRect(0, clear.top(), clear.left(), clear.height()),
            QRect(clear.right() + 1, clear.top(), image.width() - clear.right() - 1,
                  clear.height()),
        };
        for (const QRect &band : bands) {
            // A band is empty where the clear centre reaches that edge of the image.
            if (band.isEmpty()) continue;
            // The source band is in image pixels and the target in points: at a ratio of 2, row
            // 140 lies 70 points below the frame's top.
            const QRectF target(frame.left() + band.x() / ratio, frame.top() + band.y() / ratio,
                                band.width() / ratio, band.height() / ratio);
            painter.drawImage(target, image, band);
        }
    }
    painter.restore();
}

namespace {

// The largest rectangle around the centre of `image` whose pixels are all fully transparent,
// found along the centre row and column and then checked pixel by pixel; empty when the centre
// pixel is not transparent or the rectangle is not wholly clear.
QRect clearCentre(const QImage &image) {
    // The format makes the cast to 32-bit pixels valid, and with premultiplied colour a fully
    // transparent pixel is zero throughout, so one comparison tests it.
    if (image.format() != QImage::Format_ARGB32_Premultiplied || image.isNull()) return {};
    const auto pixel = [&image](int x, int y) {
        return reinterpret_cast<const quint32 *>(image.constScanLine(y))[x];
    };
    const int cx = image.width() / 2;
    const int cy = image.height() / 2;
    if (pixel(cx, cy) != 0) return {};
    int left = cx;
    int right = cx;
    int top = cy;
    int bottom = cy;
    while (left > 0 && pixel(left - 1, cy) == 0) --left;
    while (right + 1 < image.width() && pixel(right + 1, cy) == 0) ++right;
    while (top > 0 && pixel(cx, top - 1) == 0) --top;
    while (bottom + 1 < image.height() && pixel(cx, bottom + 1) == 0) ++bottom;
    // The scans above prove only the centre row and column. Artwork that juts into a corner of the
    // rectangle would be missed by them and then left out of the drawing, so one such pixel
    // rejects the whole rectangle.
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            if (pixel(x, y) != 0) return {};
        }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

// Returns the frame artwork rendered at the painter's pixel size, or a null rendering when the
// caller should draw directly. One image is held for marked cells and one for the others, without
// the position, so cells of one size share it wherever they lie; a different size replaces it. The
// reference is meant for use at once, since the next call may refill it.
const KTBrowserItemCell::BackgroundRendering &KTBrowserItemCell::renderedBackground(
    QPainter &painter, const QRectF &frame) const {
    static const BackgroundRendering none;
    if (frame.isEmpty() || !painter.device()) return none;
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QTransform transform = painter.deviceTransform();
    // Only a translation (on top of the device's own scale) keeps the parts on the pixels a
    // rendering at the origin puts them on; a flipped painter draws the picture mirrored.
    if (transform.type() > QTransform::TxScale || transform.m11() != ratio ||
        transform.m22() != ratio)
        return none;
    const QRectF pixels = transform.mapRect(frame);
    // A kept image matches direct drawing only if it lands on whole pixels. At a ratio of 1.5 a
    // width of 100 gives 150 pixels and can be kept, while 101 gives 151.5 and is drawn directly.
    // The tolerance absorbs floating-point error.
    const auto whole = [](qreal value) { return std::abs(value - std::round(value)) < 1e-6; };
    if (!whole(pixels.x()) || !whole(pixels.y()) || !whole(pixels.width()) ||
        !whole(pixels.height()) || pixels.width() > 4096 || pixels.height() > 4096)
        return none;
    const QSize size(int(std::round(pixels.width())), int(std::round(pixels.height())));
    // Has to choose by the same test as actualBackgroundImage, or one variant's picture would be
    // kept under the other's name.
    BackgroundRendering &rendering =
        m_marked ? m_alternateBackgroundRendering : m_defaultBackgroundRendering;
    if (rendering.image.size() == size && rendering.image.devicePixelRatio() == ratio)
        return rendering;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return none;
    // Set before the painter is opened, so that the artwork can be drawn in points and still fill
    // the pixels.
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels; the transparent ground is also what clearCentre looks
    // for.
    image.fill(Qt::transparent);
    QPainter imagePainter(&image);
    actualBackgroundImage().drawInRect(imagePainter, QRectF(QPointF(0, 0), frame.size()),
                                       kSourceOver, 1.0, true);
    // Ended before the image goes into the cache, because a QImage that is still being painted on
    // is copied in full instead of being shared.
    imagePainter.end();
    rendering = {image, clearCentre(image)};
    return rendering;
}

void KTBrowserItemCell::drawSelectionInBounds(QPainter &painter, const QRectF &rect) const {
    // When both kinds of selection are set, the ordinary one decides the colour.
    const QColor color = m_selected ? KTColors::browserCellSelectionStrokeColor()
                                    : KTColors::browserAlternateCellSelectionStrokeColor();
    painter.save();
    painter.setPen(QPen(color, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    painter.restore();
}

// The order is the stacking: ground, picture, its outline, then the badges, which would be hidden
// if the picture came later. Most badges take their place from the fitted picture, the media
// source from the whole part.
void KTBrowserItemCell::drawImagePartInRect(QPainter &painter, const QRectF &rect) const {
    drawImagePartBackgroundInRect(painter, rect);
    const QRectF imageRect = imageRectForImagePartRect(rect);
    drawImageInRect(painter, imageRect);
    // The placeholder gets no outline.
    if (m_shouldFrameImage && hasImage()) drawImageFrameInRect(painter, imageRect);
    if (m_shouldShowBadgeLabel && m_labelColor != 0)
        drawBadgeLabelColorInRect(painter, badgeLabelColorRectForImageRect(imageRect));
    if (m_shouldShowBadgeSource && m_mediaSource != 0)
        drawBadgeMediaSourceInRect(painter, badgeMediaSourceRectForImagePartRect(rect));
    if (m_movie) drawBadgeMovieInRect(painter, badgeMovieRectForImageRect(imageRect));
    if (m_missing) {
        // A missing item shows its badge in place of the flags and stars, which would use the same
        // corner.
        drawBadgeMissingInRect(painter, badgeMissingRectForImageRect(imageRect));
    } else if (m_shouldShowBadgeFlags && (m_referenced || m_hidden || m_rejected ||
                                          (m_starRating >= 1 && m_starRating <= 5))) {
        drawBadgeFlagsInRect(painter, badgeFlagsRectForImageRect(imageRect));
    }
}

void KTBrowserItemCell::drawImagePartBackgroundInRect(QPainter &painter, const QRectF &rect) const {
    // This ground shows in the margin and wherever the picture's proportions leave part of the box
    // free.
    painter.fillRect(rect, KTColors::white(0.87));
}

void KTBrowserItemCell::drawImageInRect(QPainter &painter, const QRectF &rect) const {
    if (rect.isEmpty()) return;
    if (!hasImage()) {
        interfaceImage(QStringLiteral("EmptyPhoto"))
            .drawInRect(painter, rect, kSourceOver, 1.0, true);
        return;
    }
    painter.save();
    // Smooths the scaling of the picture to its rectangle; the hint is undone by the restore.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, m_image);
    painter.restore();
}

void KTBrowserItemCell::drawImageFrameInRect(QPainter &painter, const QRectF &rect) const {
    painter.save();
    painter.setPen(QPen(KTColors::white(0.0, 0.65), 1));
    painter.setBrush(Qt::NoBrush);
    // Drawn half a point inside, so that the 1-point line covers the picture's outermost points
    // and does not spill onto the ground: an edge at 10 is covered from 10 to 11.
    painter.drawRect(insetRect(rect, 0.5, 0.5));
    painter.restore();
}

// The strip's colour is filled first, then the texts and badges go on top.
// subtitleRectForTitlePartRect has already left room for the two badges, under the same conditions
// as those tested here.
void KTBrowserItemCell::drawTitlePartInRect(QPainter &painter, const QRectF &rect) const {
    drawTitlePartBackgroundInRect(painter, rect);
    if (m_shouldShowTitle) drawTitleInRect(painter, titleRectForTitlePartRect(rect));
    if (m_shouldShowSubtitle) drawSubtitleInRect(painter, subtitleRectForTitlePartRect(rect));
    if (m_marked || m_locked) drawBadgeMarkedInRect(painter, badgeMarkedRectForTitlePartRect(rect));
    if (m_shouldShowBadgeFlagged && m_flagged)
        drawBadgeFlaggedInRect(painter, badgeFlaggedRectForTitlePartRect(rect));
}

void KTBrowserItemCell::drawTitlePartBackgroundInRect(QPainter &painter, const QRectF &rect) const {
    // A lock outranks a mark: a locked item can never be removed.
    const QColor color = m_locked   ? lockedStripColor()
                         : m_marked ? markedStripColor()
                                    : plainStripColor();
    painter.fillRect(rect, color);
}

void KTBrowserItemCell::drawTitleInRect(QPainter &painter, const QRectF &rect) const {
    ktbrowser::drawCellText(painter, m_title, rect, actualTitleAttributes());
}

void KTBrowserItemCell::drawSubtitleInRect(QPainter &painter, const QRectF &rect) const {
    ktbrowser::drawCellText(painter, m_subtitle, rect, actualSubtitleAttributes());
}

// Draws the plate and centres the digits on it by measuring them. The number has to be one that
// has a plate, which drawWithFrame checks before the call.
void KTBrowserItemCell::drawBadgeNumberInRect(QPainter &painter, const QRectF &rect) const {
    drawBadge(painter, numberBadgeImage(), rect);
    const KTCellTextAttributes &attributes = actualBadgeNumberAttributes();
    const QString digits = QString::number(m_badgeNumber);
    const QFontMetricsF metrics(attributes.text.font);
    const qreal textWidth = metrics.horizontalAdvance(digits);
    const qreal textHeight = metrics.lineSpacing();
    // On a plate from 100 to 130, digits 15 wide would start at 107.5, which becomes 108 and,
    // after the shift below, 107.
    const qreal x = std::ceil(rect.left() + rect.width() / 2 - textWidth / 2);
    const qreal y = std::ceil(rect.top() + rect.height() / 2 - textHeight / 2);
    // The digits sit a point left of and two points above the plate's centre, where its
    // artwork looks centred.
    ktbrowser::drawCellText(painter, digits, QRectF(x - 1, y - 2, textWidth, textHeight),
                            attributes);
}

void KTBrowserItemCell::drawBadgeFlagsInRect(QPainter &painter, const QRectF &rect) const {
    painter.fillRect(rect, KTColors::white(0.0, 0.67));
    qreal x = rect.left();
    // Draws one badge 2 points after the last one and moves x to its right edge. `dy` is the
    // distance from the top of the bar, set for each kind of badge.
    const auto place = [&](const KTMultiResolutionImage &badge, qreal dy) {
        drawBadge(painter, badge, badgeRect(x + 2, rect.top() + dy, badge));
        x += 2 + badge.size().width();
    };
    if (m_referenced) place(referencedBadgeImage(), 2);
    if (m_hidden) place(hiddenBadgeImage(), 1);
    if (m_rejected) place(rejectedBadgeImage(), 1);
    // The range test also bounds the loop: a negative rating is held as a huge unsigned number and
    // would otherwise be counted through.
    if (m_starRating >= 1 && m_starRating <= 5) {
        const KTMultiResolutionImage star = ratingStarImage();
        for (quint32 i = 0; i < m_starRating; ++i) place(star, 2);
    }
}

// The rectangle is expected from badgeMarkedRectForTitlePartRect, which measures the same picture;
// the lock must not change between the two calls.
void KTBrowserItemCell::drawBadgeMarkedInRect(QPainter &painter, const QRectF &rect) const {
    drawBadge(painter, markedBadgeImage(), rect);
}

void KTBrowserItemCell::drawBadgeFlaggedInRect(QPainter &painter, const QRectF &rect) const {
    drawBadge(painter, flaggedBadgeImage(), rect);
}

void KTBrowserItemCell::drawBadgeLabelColorInRect(QPainter &painter, const QRectF &rect) const {
    drawBadge(painter, labelColorBadgeImage(), rect);
}

void KTBrowserItemCell::drawBadgeMediaSourceInRect(QPainter &painter, const QRectF &rect) const {
    drawBadge(painter, mediaSourceBadgeImage(), rect);
}

void KTBrowserItemCell::drawBadgeMovieInRect(QPainter &painter, const QRectF &rect) const {
    drawBadge(painter, movieBadgeImage(), rect);
}

void KTBrowserItemCell::drawBadgeMissingInRect(QPainter &painter, const QRectF &rect) const {
    drawBadge(painter, missingBadgeImage(), rect);
}

void KTBrowserItemCell::drawBadgeImportedInRect(QPainter &painter, const QRectF &rect) const {
    drawBadge(painter, importedBadgeImage(), rect);
}

// Draws the loaded cell, with its selection and badges, into a new transparent image. A null image
// means that the size was not positive, too large or could not be allocated, and `offset` is then
// left untouched.
QImage KTBrowserItemCell::dragImageWithSize(const QSizeF &size, QPointF *offset) const {
    if (!(size.width() > 0) || !(size.height() > 0)) return {};
    // Even sides, so that the image centres on the pointer without a half-point shift.
    const qreal width = 2 * std::ceil(size.width() / 2);
    const qreal height = 2 * std::ceil(size.height() / 2);
    // Without a control view there is no screen to ask, and one pixel per point is used.
    const qreal ratio = m_controlView ? m_controlView->devicePixelRatioF() : 1.0;
    // Beyond what a QImage can hold (and an int can count) there is no drag image.
    if (width * ratio > 32767 || height * ratio > 32767) return {};
    // Rounded up so that a fractional pixel ratio does not cut off the last row or column.
    QImage image(QSize(int(std::ceil(width * ratio)), int(std::ceil(height * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    // Tells the caller how much the rounding added: a width of 101 becomes 102 and gives an x
    // offset of 1, while an even width gives 0.
    if (offset) *offset = QPointF(width - size.width(), height - size.height());
    QPainter painter(&image);
    // The cell is drawn at the image's origin in the size asked for, so the added points lie at
    // the right and bottom. No exposed region is passed, so no part is skipped for lying outside
    // one.
    drawWithFrame(painter, QRectF(QPointF(0, 0), size));
    return image;
}
