/*
 * Draws a browser cell as a picture in a soft shadow frame with a title under it and a rounded
 * grey fill for the selection. The frame is painted once in code, cut into eight pieces and
 * stretched around each picture. The image part is shrunk to the picture's own shape plus the
 * frame's margins, and the image, badge and selection rectangles follow from it. Code that changes
 * the margins must keep the painted frame, imagePartRectForBounds and imageRectForImagePartRect in
 * step.
 */
#include "browser/ktmediabrowseritemcell.h"

#include <cmath>

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include "browser/ktcellgeometry.h"
#include "controls/ktinterfaceimages.h"
#include "controls/ktsystemfonts.h"
#include "foundation/ktimageutils.h"
#include "foundation/ktstretchableimage.h"

namespace {

using ktbrowser::integralRect;
using ktcontrols::interfaceImage;

// The shadow frame's thickness: the picture's box gives up 5 points on the left, top and right
// and 7 at the bottom, where the shadow falls.
constexpr qreal kFrameSide = 5;
// The margins are used both for painting the frame and for laying out the cell, so a change here
// moves the picture as well.
constexpr qreal kFrameBottom = 7;
// The middle of the painted frame, which the pieces stretch over.
constexpr qreal kFrameMiddle = 6;

// The whole frame at `ratio` pixels per point: a soft grey shadow around a hole the size of the
// middle, falling downwards, with a thin dark line where it meets the picture.
QImage renderFrame(qreal ratio) {
    // 5 + 6 + 5 by 5 + 6 + 7, so 16 × 18 points.
    const QSizeF size(2 * kFrameSide + kFrameMiddle, kFrameSide + kFrameMiddle + kFrameBottom);
    QImage image(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and the shadow is blended over what is there.
    image.fill(Qt::transparent);
    // Set before the painter opens, so that everything below is drawn in points at either ratio.
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF hole(kFrameSide, kFrameSide, kFrameMiddle, kFrameMiddle);
    painter.setPen(Qt::NoPen);
    // From the widest and faintest ring to the narrowest and darkest: the opacity goes from 0.05
    // at step 4 to 0.17 at step 1, and the overlaps add up towards the picture. Step 4 reaches 3
    // points above the hole, 4 to each side and 5.5 below, which stays inside the margins of 5, 5
    // and 7.
    for (int step = 4; step >= 1; --step) {
        const QRectF ring = hole.adjusted(-step, -step + 1, step, step + 1.5);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.05 + 0.04 * (4 - step)));
        painter.drawRoundedRect(ring, step, step);
    }
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.3), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a point outwards puts the 1-point line wholly outside the hole, against its edge, so
    // that clearing the hole does not cut into it.
    painter.drawRect(hole.adjusted(-0.5, -0.5, 0.5, 0.5));
    // The picture covers the hole; nothing of the shadow may show through a transparent one.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(hole, Qt::transparent);
    return image;
}

// Cuts the frame by its margins into four corners and four edges; the 6 × 6 middle is the hole and
// is not kept. Both pixel densities go into one image first, so each piece carries both.
QHash<QString, KTMultiResolutionImage> makeFramePieces() {
    KTMultiResolutionImage whole(
        QSizeF(2 * kFrameSide + kFrameMiddle, kFrameSide + kFrameMiddle + kFrameBottom));
    whole.addRepresentation(renderFrame(1));
    whole.addRepresentation(renderFrame(2));
    const KTStretchableImage parts = ktfoundation::stretchableImageWithInsets(
        whole, QMarginsF(kFrameSide, kFrameSide, kFrameSide, kFrameBottom));
    return {
        {QStringLiteral("MB_B_Left_Top"), parts.topLeftCorner()},
        {QStringLiteral("MB_B_Middle_Top"), parts.topEdgeFill()},
        {QStringLiteral("MB_B_Right_Top"), parts.topRightCorner()},
        {QStringLiteral("MB_B_Middle_Left"), parts.leftEdgeFill()},
        {QStringLiteral("MB_B_Middle_Right"), parts.rightEdgeFill()},
        {QStringLiteral("MB_B_Left_Bottom"), parts.bottomLeftCorner()},
        {QStringLiteral("MB_B_Middle_Bottom"), parts.bottomEdgeFill()},
        {QStringLiteral("MB_B_Right_Bottom"), parts.bottomRightCorner()},
    };
}

}  // namespace

namespace ktbrowser {

// The pieces are made on the first call and kept for the life of the program. An unknown name
// gives a default-constructed image.
KTMultiResolutionImage mediaBrowserFrameImage(const QString &name) {
    static const QHash<QString, KTMultiResolutionImage> pieces = makeFramePieces();
    return pieces.value(name);
}

}  // namespace ktbrowser

KTMediaBrowserItemCell::KTMediaBrowserItemCell(QWidget *controlView)
    : KTBrowserItemCell(controlView) {
    // The base constructor reached only its own set-up.
    KTMediaBrowserItemCell::setupDefaultTitleAttributes();
    KTMediaBrowserItemCell::setupAlternateTitleAttributes();
    // drawTitlePartInRect draws no subtitle, so the setting is turned off to match.
    setShouldShowSubtitle(false);
}

// Copies this class's part only, so a subclass needs an override of its own or its clones lose
// their type.
std::unique_ptr<KTBrowserItemCell> KTMediaBrowserItemCell::clone() const {
    return std::make_unique<KTMediaBrowserItemCell>(*this);
}

void KTMediaBrowserItemCell::setupDefaultTitleAttributes() {
    setDefaultTitleAttributes(ktbrowser::cellTextAttributes(ktcontrols::kSystemFontSize, Qt::black,
                                                            Qt::AlignHCenter, Qt::ElideMiddle));
}

// The same values as the default attributes: a selected title keeps its look, and the fill behind
// it shows the selection.
void KTMediaBrowserItemCell::setupAlternateTitleAttributes() {
    setAlternateTitleAttributes(ktbrowser::cellTextAttributes(
        ktcontrols::kSystemFontSize, Qt::black, Qt::AlignHCenter, Qt::ElideMiddle));
}

// Selection alone decides between the two sets, here and in the two methods below.
const KTCellTextAttributes &KTMediaBrowserItemCell::actualTitleAttributes() const {
    return isSelected() ? alternateTitleAttributes() : defaultTitleAttributes();
}

const KTCellTextAttributes &KTMediaBrowserItemCell::actualSubtitleAttributes() const {
    return isSelected() ? alternateSubtitleAttributes() : defaultSubtitleAttributes();
}

const KTCellTextAttributes &KTMediaBrowserItemCell::actualBadgeNumberAttributes() const {
    return isSelected() ? alternateBadgeNumberAttributes() : defaultBadgeNumberAttributes();
}

QRectF KTMediaBrowserItemCell::backgroundRectForBounds(const QRectF &bounds) const {
    return integralRect(ktbrowser::insetRect(bounds, 5, 5));
}

// The base's image part less the margins is the box the picture is fitted into. For a part of 110
// × 112 the box is 100 × 100: a 200 × 100 picture becomes 100 × 50 at the bottom of the box and
// the result is 110 × 62, while a 100 × 200 picture becomes 50 × 100, centred, and the result is
// 60 × 112.
QRectF KTMediaBrowserItemCell::imagePartRectForBounds(const QRectF &bounds) const {
    const QRectF part = KTBrowserItemCell::imagePartRectForBounds(bounds);
    QRectF box(part.x() + kFrameSide, part.y() + kFrameSide, part.width() - 2 * kFrameSide,
               part.height() - kFrameSide - kFrameBottom);
    QSizeF picture;
    if (hasImage())
        picture = image().deviceIndependentSize();
    else
        picture = interfaceImage(QStringLiteral("EmptyPhoto")).size();
    // A cell too small for the frame keeps the box as it is rather than dividing by nothing.
    if (picture.width() > 0 && picture.height() > 0 && box.width() > 0 && box.height() > 0) {
        // Multiplying the aspect by the box's height gives the width the picture would need at
        // full height; if that is too much, the width is the limit.
        const qreal aspect = picture.width() / picture.height();
        if (aspect * box.height() > box.width()) {
            // Wider than the box: on the bottom of the box, next to the title.
            const qreal height = box.width() / aspect;
            // The move comes first because it needs the old height; setHeight then keeps the new
            // top.
            box.moveTop(box.top() + box.height() - height);
            box.setHeight(height);
        } else {
            const qreal width = aspect * box.height();
            box.moveLeft(box.left() + (box.width() - width) / 2);
            box.setWidth(width);
        }
    }
    // The margins go back on, so the result is the frame's outer rectangle, which
    // imageRectForImagePartRect reduces to the picture again.
    return integralRect(QRectF(box.x() - kFrameSide, box.y() - kFrameSide,
                               box.width() + 2 * kFrameSide,
                               box.height() + kFrameSide + kFrameBottom));
}

// Takes off exactly the margins that imagePartRectForBounds put on; it expects that outer
// rectangle, not the bounds.
QRectF KTMediaBrowserItemCell::imageRectForImagePartRect(const QRectF &rect) const {
    return {rect.x() + kFrameSide, rect.y() + kFrameSide, rect.width() - 2 * kFrameSide,
            rect.height() - kFrameSide - kFrameBottom};
}

// Since the image part hugs the picture, the selection does too, rather than filling the cell.
QRectF KTMediaBrowserItemCell::selectionRectForBounds(const QRectF &bounds) const {
    const QRectF united = titlePartRectForBounds(bounds).united(imagePartRectForBounds(bounds));
    return united.adjusted(-5, -5, 5, 5);
}

// The badge keeps its own size, so it does not shrink with a small picture.
QRectF KTMediaBrowserItemCell::badgeFlaggedRectForImageRect(const QRectF &rect) const {
    const QSizeF size = flaggedBadgeImage().size();
    return {rect.x() + 3, rect.y() + 2, size.width(), size.height()};
}

// Deliberately empty: it replaces the base's drawing, and whatever lies behind the cell stays
// visible.
void KTMediaBrowserItemCell::drawBackgroundInRect(QPainter &painter, const QRectF &rect) const {
    (void)painter;
    (void)rect;
}

// Painter settings are restored afterwards, so the drawing that follows does not inherit the brush
// or the missing pen.
void KTMediaBrowserItemCell::drawSelectionInBounds(QPainter &painter, const QRectF &rect) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.21));
    painter.drawRoundedRect(rect, 3, 3);
    painter.restore();
}

void KTMediaBrowserItemCell::drawTitlePartInRect(QPainter &painter, const QRectF &rect) const {
    if (shouldShowTitle()) drawTitleInRect(painter, titleRectForTitlePartRect(rect));
}

// The order is the stacking order: picture, frame, then badges on top. The frame takes the outer
// rectangle, while the picture and the badges go by the inner one.
void KTMediaBrowserItemCell::drawImagePartInRect(QPainter &painter, const QRectF &rect) const {
    const QRectF imageRect = imageRectForImagePartRect(rect);
    drawImageInRect(painter, imageRect);
    // The placeholder shown without an image gets no frame, though its margins are still laid out.
    if (shouldFrameImage() && hasImage()) drawImageFrameInRect(painter, rect);
    if (shouldShowBadgeLabel() && labelColor() != 0)
        drawBadgeLabelColorInRect(painter, badgeLabelColorRectForImageRect(imageRect));
    // An imported movie shows the tick: what matters here is whether it is in the Photo List.
    if (isImported())
        drawBadgeImportedInRect(painter, badgeImportedRectForImageRect(imageRect));
    else if (isMovie())
        drawBadgeMovieInRect(painter, badgeMovieRectForImageRect(imageRect));
    // The flag stands apart from the choices around it and can appear beside any of them.
    if (isFlagged()) drawBadgeFlaggedInRect(painter, badgeFlaggedRectForImageRect(imageRect));
    // A missing item shows its badge in place of the flags strip. Otherwise the strip needs at
    // least one reason to appear, and a rating outside 1 to 5 is none.
    if (isMissing()) {
        drawBadgeMissingInRect(painter, badgeMissingRectForImageRect(imageRect));
    } else if (shouldShowBadgeFlags() && (isReferenced() || isHidden() || isRejected() ||
                                          (starRating() >= 1 && starRating() <= 5))) {
        drawBadgeFlagsInRect(painter, badgeFlagsRectForImageRect(imageRect));
    }
}

void KTMediaBrowserItemCell::drawImageFrameInRect(QPainter &painter, const QRectF &rect) const {
    // drawImagePartInRect has tested this already; the test here covers direct calls.
    if (!shouldFrameImage()) return;
    using ktbrowser::mediaBrowserFrameImage;
    // The centre piece is left unset, because the picture has already been drawn there.
    KTStretchableImage frame(rect.size());
    frame.setTopLeftCorner(mediaBrowserFrameImage(QStringLiteral("MB_B_Left_Top")));
    frame.setTopEdgeFill(mediaBrowserFrameImage(QStringLiteral("MB_B_Middle_Top")));
    frame.setTopRightCorner(mediaBrowserFrameImage(QStringLiteral("MB_B_Right_Top")));
    frame.setLeftEdgeFill(mediaBrowserFrameImage(QStringLiteral("MB_B_Middle_Left")));
    frame.setRightEdgeFill(mediaBrowserFrameImage(QStringLiteral("MB_B_Middle_Right")));
    frame.setBottomLeftCorner(mediaBrowserFrameImage(QStringLiteral("MB_B_Left_Bottom")));
    frame.setBottomEdgeFill(mediaBrowserFrameImage(QStringLiteral("MB_B_Middle_Bottom")));
    frame.setBottomRightCorner(mediaBrowserFrameImage(QStringLiteral("MB_B_Right_Bottom")));
    frame.drawInRect(painter, rect, QRectF(), QPainter::CompositionMode_SourceOver, 1.0, true);
}
