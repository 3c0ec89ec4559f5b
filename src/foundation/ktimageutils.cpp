/*
 * Makes new images from the bitmaps an image holds for its different densities, treating each
 * bitmap in turn and collecting the results in a new image sized in points. Cropping is the base
 * step: the stretchable image is nine crops laid out by its insets. Tinting paints on converted
 * copies, so the source image keeps its own pixels.
 */
#include "foundation/ktimageutils.h"

#include <QPainter>

namespace ktfoundation {

KTMultiResolutionImage imageFromRect(const KTMultiResolutionImage &image, const QRectF &rect) {
    KTMultiResolutionImage piece(rect.size());
    const QSizeF size = image.size();
    // An empty image size would make the divisions below divide by zero.
    if (size.isEmpty() || rect.isEmpty()) return piece;
    for (const QImage &bitmap : image.representations()) {
        // A bitmap 200 pixels wide in an image of 100 points has scale 2; a rectangle from x
        // 10.25, 5 wide, covers pixels 20.5 to 30.5 and is widened to 20 to 31.
        const qreal scaleX = bitmap.width() / size.width();
        const qreal scaleY = bitmap.height() / size.height();
        const QRect pixels = QRectF(rect.x() * scaleX, rect.y() * scaleY, rect.width() * scaleX,
                                    rect.height() * scaleY)
                                 .toAlignedRect()
                                 .intersected(bitmap.rect());
        if (pixels.isEmpty()) continue;
        QImage crop = bitmap.copy(pixels);
        // One ratio serves both axes, taken from the width.
        crop.setDevicePixelRatio(scaleX);
        piece.addRepresentation(crop);
    }
    return piece;
}

KTStretchableImage stretchableImageWithInsets(const KTMultiResolutionImage &image,
                                              const QMarginsF &insets) {
    const qreal t = insets.top(), l = insets.left(), b = insets.bottom(), r = insets.right();
    // What the insets leave for the centre: 30 points with insets of 10 and 12 leave 8, and the
    // right column starts at 18. When nothing is left, the parts of that width or height hold no
    // bitmaps.
    const qreal w = image.size().width() - l - r;
    const qreal h = image.size().height() - t - b;
    KTStretchableImage stretchable(image.size());
    stretchable.setTopLeftCorner(imageFromRect(image, QRectF(0, 0, l, t)));
    stretchable.setTopEdgeFill(imageFromRect(image, QRectF(l, 0, w, t)));
    stretchable.setTopRightCorner(imageFromRect(image, QRectF(l + w, 0, r, t)));
    stretchable.setLeftEdgeFill(imageFromRect(image, QRectF(0, t, l, h)));
    stretchable.setCenterFill(imageFromRect(image, QRectF(l, t, w, h)));
    stretchable.setRightEdgeFill(imageFromRect(image, QRectF(l + w, t, r, h)));
    stretchable.setBottomLeftCorner(imageFromRect(image, QRectF(0, t + h, l, b)));
    stretchable.setBottomEdgeFill(imageFromRect(image, QRectF(l, t + h, w, b)));
    stretchable.setBottomRightCorner(imageFromRect(image, QRectF(l + w, t + h, r, b)));
    return stretchable;
}

KTMultiResolutionImage tintedImageWithColor(const KTMultiResolutionImage &image,
                                            const QColor &color) {
    if (!color.isValid()) return image;
    KTMultiResolutionImage tinted(image.size());
    for (const QImage &bitmap : image.representations()) {
        // Source-atop needs an alpha channel to keep; premultiplied is what QPainter prefers.
        QImage copy = bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&copy);
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        // The painter counts in points once the bitmap has a pixel ratio, so the fill takes the
        // size in points, not pixels.
        painter.fillRect(QRectF(QPointF(0, 0), copy.deviceIndependentSize()), color);
        painter.end();
        tinted.addRepresentation(copy);
    }
    return tinted;
}

std::optional<KTMultiResolutionImage> imageWithRepresentation(const QImage &representation) {
    if (representation.isNull()) return std::nullopt;
    const QSizeF size = representation.deviceIndependentSize();
    // Written as negated comparisons so that a NaN is refused as well.
    if (!(size.width() > 0) || !(size.height() > 0)) return std::nullopt;
    KTMultiResolutionImage image(size);
    image.addRepresentation(representation);
    return image;
}

}  // namespace ktfoundation
