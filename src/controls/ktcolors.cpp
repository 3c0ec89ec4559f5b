/*
 * Builds the palette's colours on request and keeps no state but one cached separator. Plain greys
 * go through white(), the browser's selection colours, neutral alternates included, through
 * browserBlue(), and the media palette's warm tones are written directly as RGB. In each selection
 * pair the fill is translucent, 0.1 for the selecting rectangle and 0.3 for a cell, so what lies
 * beneath shows through, while the stroke is opaque.
 */
#include "controls/ktcolors.h"

namespace {

// QColor::fromHsvF takes the hue as a fraction of the full circle, hence the division by 360.
constexpr qreal kBrowserHue = 212.0 / 360.0;

QColor browserBlue(qreal saturation, qreal brightness, qreal alpha) {
    return QColor::fromHsvF(kBrowserHue, saturation, brightness, alpha);
}

}  // namespace

QColor KTColors::white(qreal white, qreal alpha) {
    // fromRgbF returns an invalid colour when alpha lies outside 0 to 1.
    return QColor::fromRgbF(white, white, white, alpha);
}

QColor KTColors::systemSeparatorColor() {
    // Built on the first call; later calls return a copy of the same colour.
    static const QColor separator = white(0.65);
    return separator;
}

QColor KTColors::darkContentBackgroundColor() { return white(0.14); }
QColor KTColors::lightContentBackgroundColor() { return white(0.25); }
QColor KTColors::darkSeparatorColor() { return white(0.1); }
QColor KTColors::lightSeparatorColor() { return white(1.0, 0.33); }
QColor KTColors::navigationBackgroundColor() { return white(0.21); }
QColor KTColors::headerBackgroundColor() { return white(0.16); }
QColor KTColors::footerBackgroundColor() { return white(0.16); }
QColor KTColors::sidePanelBackgroundColor() { return white(0.14); }
QColor KTColors::toolbarBackgroundColor() { return white(0.21); }
QColor KTColors::browserViewDarkBackgroundColor() { return darkContentBackgroundColor(); }
QColor KTColors::browserViewLightBackgroundColor() { return lightContentBackgroundColor(); }
QColor KTColors::browserHeaderCellFillColor() { return white(0.2); }
QColor KTColors::browserHeaderCellStrokeColor() { return white(0.12); }
// Saturation 0.5 at brightness 1.0 comes out as about red 0.5, green 0.73, blue 1.0.
QColor KTColors::browserSelectingRectFillColor() { return browserBlue(0.5, 1.0, 0.1); }
QColor KTColors::browserSelectingRectStrokeColor() { return browserBlue(0.5, 1.0, 1.0); }
QColor KTColors::browserCellSelectionFillColor() { return browserBlue(0.5, 1.0, 0.3); }
QColor KTColors::browserCellSelectionStrokeColor() { return browserBlue(0.5, 1.0, 1.0); }
QColor KTColors::browserAlternateSelectingRectFillColor() { return browserBlue(0, 0.75, 0.1); }
QColor KTColors::browserAlternateSelectingRectStrokeColor() { return browserBlue(0, 0.75, 1.0); }
QColor KTColors::browserAlternateCellSelectionFillColor() { return browserBlue(0, 0.75, 0.3); }
QColor KTColors::browserAlternateCellSelectionStrokeColor() { return browserBlue(0, 0.75, 1.0); }
QColor KTColors::mediaBrowserViewBackgroundColor() { return white(1.0); }

QColor KTColors::mediaBrowserSelectingRectFillColor() {
    return QColor::fromRgbF(0.98, 0.88, 0.58, 0.1);
}

QColor KTColors::mediaBrowserSelectingRectStrokeColor() {
    return QColor::fromRgbF(0.98, 0.88, 0.58, 1.0);
}

QColor KTColors::mediaBrowserCellSelectionFillColor() {
    return QColor::fromRgbF(0.92, 0.71, 0.38, 0.3);
}

QColor KTColors::mediaBrowserCellSelectionStrokeColor() {
    return QColor::fromRgbF(0.98, 0.88, 0.58, 1.0);
}
