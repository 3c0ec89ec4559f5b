#pragma once

#include <QPalette>
#include <QProxyStyle>
#include <QString>

class QWidget;

// The application's one style: Fusion underneath, with the dark palette of the named colours
// and the drawing of our themed controls on top. A widget asks for one of a control's looks
// through the dynamic property "ktVariant" (setVariant()), never through a style sheet, so that
// everything else stays Fusion's and the palette is inherited as usual.
//
// Owned by the application once installed (installApplicationLook()). GUI thread only.
class KTStyle : public QProxyStyle {
    Q_OBJECT

public:
    // A proxy for Fusion.
    KTStyle();

    // The dark palette every window inherits.
    QPalette standardPalette() const override;
    static QPalette darkPalette();

    // The look `widget` asked for; empty for the control's plain look.
    static QString variant(const QWidget &widget);
    // Asks for a look of `widget` and repaints it; an empty name goes back to the plain look.
    static void setVariant(QWidget &widget, const QString &variant);

    static constexpr char kVariantProperty[] = "ktVariant";
};
