#pragma once

#include <QColor>

// The application's named colours. Every dark or light surface of the windows, dialogs and
// browsers takes its colour from here by name, so that the look changes in one place; views
// never mix these greys and blues themselves.
//
// Greys are given as a white level and an opacity; the browser's blue has the hue 212°.
// GUI thread only.
class KTColors final {
public:
    KTColors() = delete;

    // The top and bottom lines of the media palette's search bar. The desktop has no named
    // separator colour to borrow, so this is the fixed grey, made once.
    static QColor systemSeparatorColor();
    static QColor darkContentBackgroundColor();
    static QColor lightContentBackgroundColor();
    static QColor darkSeparatorColor();
    static QColor lightSeparatorColor();
    static QColor navigationBackgroundColor();
    static QColor headerBackgroundColor();
    static QColor footerBackgroundColor();
    static QColor sidePanelBackgroundColor();
    static QColor toolbarBackgroundColor();
    // The same as darkContentBackgroundColor.
    static QColor browserViewDarkBackgroundColor();
    // The same as lightContentBackgroundColor.
    static QColor browserViewLightBackgroundColor();
    static QColor browserHeaderCellFillColor();
    static QColor browserHeaderCellStrokeColor();
    static QColor browserSelectingRectFillColor();
    static QColor browserSelectingRectStrokeColor();
    static QColor browserCellSelectionFillColor();
    static QColor browserCellSelectionStrokeColor();
    // The alternate selection is a neutral grey: the browser's hue with no saturation.
    static QColor browserAlternateSelectingRectFillColor();
    static QColor browserAlternateSelectingRectStrokeColor();
    static QColor browserAlternateCellSelectionFillColor();
    static QColor browserAlternateCellSelectionStrokeColor();
    // The media palette is a light window: its browser lies on the plain control background.
    static QColor mediaBrowserViewBackgroundColor();
    static QColor mediaBrowserSelectingRectFillColor();
    static QColor mediaBrowserSelectingRectStrokeColor();
    static QColor mediaBrowserCellSelectionFillColor();
    static QColor mediaBrowserCellSelectionStrokeColor();

    // A grey of `white` (0 black, 1 white) at `alpha` opacity.
    static QColor white(qreal white, qreal alpha = 1.0);
};
