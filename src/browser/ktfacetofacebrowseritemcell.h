#pragma once

#include <memory>

#include "browser/ktbrowseritemcell.h"

// The item cell of the strip of thumbnails under the one- and two-photo views: a compact tile
// without texts, coloured whole by the item's state (dark green, dark red when marked, grey when
// locked), the picture in the middle, and the marked or locked state as an overlay badge over the
// picture's bottom right corner. The owner turns the title and subtitle off; the strip runs at
// scale 1.0.
//
// Geometry (top-down, inside the frame F): the background is F inset by 3; the image part is the
// whole background; the picture is fitted into it less 4 points and centred both ways; there is
// no title part. Sizes are guarded as the base's are: a strip lower than its margins or a
// picture without size still lays out a picture box of at least 1 × 1 point, and no rectangle
// is ever inverted or NaN.
//
// Everything else is the base's. GUI thread only.
class KTFaceToFaceBrowserItemCell : public KTBrowserItemCell {
public:
    explicit KTFaceToFaceBrowserItemCell(QWidget *controlView = nullptr);

    std::unique_ptr<KTBrowserItemCell> clone() const override;

    qreal defaultImageWidth() const override { return 256; }
    qreal defaultImageHeight() const override { return 256; }
    // The picture box at the scale, shrunk to the bounds less 14 points with its square shape
    // kept, plus 14 points of margins; whole points, never below 15 × 15.
    QSizeF cellSizeForBounds(const QRectF &bounds, qreal scale = 1.0) const override;

    // "LockedOverlayBadge" when locked, else "MarkedOverlayBadge".
    KTMultiResolutionImage markedBadgeImage() const override;

    // No title part: these are all the zero rectangle.
    QRectF titlePartRectForBounds(const QRectF &bounds) const override;
    QRectF titleRectForTitlePartRect(const QRectF &rect) const override;
    QRectF subtitleRectForTitlePartRect(const QRectF &rect) const override;
    QRectF badgeMarkedRectForTitlePartRect(const QRectF &rect) const override;
    // The background rectangle.
    QRectF imagePartRectForBounds(const QRectF &bounds) const override;
    // The overlay badge over the bottom right corner of the picture at `rect`.
    virtual QRectF badgeMarkedRectForImageRect(const QRectF &rect) const;
    // As the base, but a rating takes one number and one star.
    QRectF badgeFlagsRectForImageRect(const QRectF &rect) const override;

    void drawWithFrame(QPainter &painter, const QRectF &frame,
                       const QRegion *exposed = nullptr) const override;
    // A flat fill in the state's colour with a lighter 1-point outline.
    void drawBackgroundInRect(QPainter &painter, const QRectF &rect) const override;
    void drawImagePartInRect(QPainter &painter, const QRectF &rect) const override;
    // The picture (or the empty-photo placeholder, framed as well when framing is on) and the
    // badges over it. Unlike the base, a missing item still shows its flags strip, and no movie
    // badge is drawn.
    void drawImageInRect(QPainter &painter, const QRectF &rect) const override;
    // A rating shows as its number and one star.
    void drawBadgeFlagsInRect(QPainter &painter, const QRectF &rect) const override;

    // The fill and outline of a tile in each state; a lock outranks a mark.
    static QColor backgroundFillColor(bool marked, bool locked);
    static QColor backgroundStrokeColor(bool marked, bool locked);
};

namespace ktbrowser {

// The overlay badges by name: "MarkedOverlayBadge" and "LockedOverlayBadge"; painted on first use
// at one and two pixels per point. An unknown name gives an empty image.
KTMultiResolutionImage faceToFaceOverlayBadgeImage(const QString &name);

}  // namespace ktbrowser
