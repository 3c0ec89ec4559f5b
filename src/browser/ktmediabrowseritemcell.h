#pragma once

#include <memory>

#include "browser/ktbrowseritemcell.h"

// The item cell of the media palette's browser, which shows the photos and videos of photo
// libraries on a white background in the manner of a photo application's own browser: no cell
// background, a rounded dark highlight behind a selected item, the picture in a soft shadow frame
// that hugs it, a black title under it and a tick on pictures already in the Photo List.
//
// Geometry (top-down, inside the frame F): the background is F inset by 5; the title part is the
// base's strip along its bottom (no subtitle); the image part is the rectangle that frames the
// picture with 5 points on the left, top and right and 7 at the bottom for the shadow. A picture
// wider than its box sits on the bottom of the box, next to the title; a taller one is centred
// across. The highlight covers the image part and the title part with 5 points to spare.
//
// Everything else (sizes, hit testing, the picture, the badges' pictures) is the base's.
// GUI thread only.
class KTMediaBrowserItemCell : public KTBrowserItemCell {
public:
    explicit KTMediaBrowserItemCell(QWidget *controlView = nullptr);

    std::unique_ptr<KTBrowserItemCell> clone() const override;

    // The selected variants while the cell is selected; a number badge follows the selection
    // too rather than its count of digits.
    const KTCellTextAttributes &actualTitleAttributes() const override;
    const KTCellTextAttributes &actualSubtitleAttributes() const override;
    const KTCellTextAttributes &actualBadgeNumberAttributes() const override;

    QRectF backgroundRectForBounds(const QRectF &bounds) const override;
    QRectF imagePartRectForBounds(const QRectF &bounds) const override;
    // The image part less 5 points on the left, top and right and 7 at the bottom; not rounded.
    QRectF imageRectForImagePartRect(const QRectF &rect) const override;
    // Not rounded.
    QRectF selectionRectForBounds(const QRectF &bounds) const override;
    // The top left of the picture.
    virtual QRectF badgeFlaggedRectForImageRect(const QRectF &rect) const;

    void drawBackgroundInRect(QPainter &painter, const QRectF &rect) const override;
    void drawSelectionInBounds(QPainter &painter, const QRectF &rect) const override;
    void drawTitlePartInRect(QPainter &painter, const QRectF &rect) const override;
    void drawImagePartInRect(QPainter &painter, const QRectF &rect) const override;
    // The eight pieces of the shadow frame around `rect` (no centre): `rect` is the image part,
    // not the picture.
    void drawImageFrameInRect(QPainter &painter, const QRectF &rect) const override;

protected:
    void setupDefaultTitleAttributes() override;
    void setupAlternateTitleAttributes() override;
};

namespace ktbrowser {

// The frame pieces by name: "MB_B_Left_Top", "MB_B_Middle_Top", "MB_B_Right_Top",
// "MB_B_Middle_Left", "MB_B_Middle_Right", "MB_B_Left_Bottom", "MB_B_Middle_Bottom" and
// "MB_B_Right_Bottom": 5 points thick on the left, top and right, 7 at the bottom. Painted on
// first use; an unknown name gives an empty image.
KTMultiResolutionImage mediaBrowserFrameImage(const QString &name);

}  // namespace ktbrowser
