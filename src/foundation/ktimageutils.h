#pragma once

#include <optional>

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QRectF>

#include "foundation/ktmultiresolutionimage.h"
#include "foundation/ktstretchableimage.h"

// Helpers that cut, tint and wrap images of several resolutions for the interface's frames and
// badges. Rectangles are in points from the image's top-left corner. Any thread (they only
// touch QImages).
namespace ktfoundation {

// A new image of the rectangle's size holding, for each representation of `image`, its pixels
// inside `rect` at that representation's own density (the rectangle times its pixels per point,
// rounded outward to whole pixels and kept inside the bitmap). A representation that has no
// pixels there is left out, so a rectangle outside the image gives one without any.
KTMultiResolutionImage imageFromRect(const KTMultiResolutionImage &image, const QRectF &rect);

// A stretchable image of the size of `image` whose nine parts are cut from it along `insets`
// (top, left, bottom, right in points) with imageFromRect(): the corners of the insets' sizes,
// the edges between them, and the centre the rest.
KTStretchableImage stretchableImageWithInsets(const KTMultiResolutionImage &image,
                                              const QMarginsF &insets);

// A copy of `image`; with a valid colour, every pixel takes the colour and keeps its own
// opacity (source-atop), so transparent pixels stay transparent. An invalid colour gives the
// plain copy.
KTMultiResolutionImage tintedImageWithColor(const KTMultiResolutionImage &image,
                                            const QColor &color);

// An image of the representation's point size (pixels over its device pixel ratio) holding it;
// std::nullopt for a null representation or one without positive width and height.
std::optional<KTMultiResolutionImage> imageWithRepresentation(const QImage &representation);

}  // namespace ktfoundation
