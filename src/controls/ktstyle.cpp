#include "controls/ktstyle.h"

#include <QStyleFactory>
#include <QWidget>

#include "controls/ktcolors.h"

KTStyle::KTStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

QPalette KTStyle::standardPalette() const { return darkPalette(); }

QPalette KTStyle::darkPalette() {
    const QColor text = KTColors::white(2.0 / 3.0);
    const QColor disabledText = KTColors::white(0.5);

    QPalette palette;
    palette.setColor(QPalette::Window, KTColors::darkContentBackgroundColor());
    palette.setColor(QPalette::Base, KTColors::darkContentBackgroundColor());
    palette.setColor(QPalette::AlternateBase, KTColors::headerBackgroundColor());
    palette.setColor(QPalette::Button, KTColors::toolbarBackgroundColor());
    palette.setColor(QPalette::ToolTipBase, KTColors::headerBackgroundColor());
    // Labels and fields on the dark surfaces read light grey, as the dialogs' text does.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText}) {
        palette.setColor(role, text);
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::BrightText, KTColors::white(1.0));
    // Fusion draws its bevels from these: lighter above the surfaces, darker down to the
    // separator lines.
    palette.setColor(QPalette::Light, KTColors::lightContentBackgroundColor());
    palette.setColor(QPalette::Midlight, KTColors::toolbarBackgroundColor());
    palette.setColor(QPalette::Mid, KTColors::headerBackgroundColor());
    palette.setColor(QPalette::Dark, KTColors::darkSeparatorColor());
    palette.setColor(QPalette::Shadow, KTColors::white(0.0));
    palette.setColor(QPalette::Highlight, KTColors::browserCellSelectionStrokeColor());
    palette.setColor(QPalette::HighlightedText, KTColors::darkContentBackgroundColor());
    palette.setColor(QPalette::Link, KTColors::browserSelectingRectStrokeColor());
    palette.setColor(QPalette::LinkVisited, KTColors::browserSelectingRectStrokeColor());
    return palette;
}

QString KTStyle::variant(const QWidget &widget) {
    return widget.property(kVariantProperty).toString();
}

void KTStyle::setVariant(QWidget &widget, const QString &variant) {
    widget.setProperty(kVariantProperty, variant.isEmpty() ? QVariant() : QVariant(variant));
    widget.update();
}
