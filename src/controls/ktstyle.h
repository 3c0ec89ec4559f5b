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
// The looks, by variant and control (a kind of widget not listed keeps Fusion's look):
//   "dark"       QPushButton: the dark button, white 0.33, blue while it is the default button.
//                QCheckBox, QRadioButton: a light outline and tick or dot, light grey title.
//                QComboBox: the dark pop-up button (rounded bezel, white arrows and title).
//                QSlider (horizontal): a thin grey bar with tick marks and a round knob.
//                QLineEdit: the translucent dark field with a square focus ring.
//                QHeaderView: dark gradient sections with a light grey title and thin borders.
//                QSplitter: a one-pixel divider in the dark separator colour.
//   "blue"       QPushButton: blue in an active window, a translucent white wash otherwise.
//   "base"       QPushButton: no bezel, only a title whose grey follows the state.
//                QComboBox: the pop-up button of the base look (its disabled title is brighter).
//   "flat"       QScrollBar: a thin bar without arrows, its slot in the view's background.
//   "gray"       QScrollBar: the thin bar over a grey gradient slot with a separator line.
//                QAbstractScrollArea: the square between its two scroll bars painted grey.
//   "zoom"       QSlider (horizontal): the compact zoom slider with a round white knob.
//   "predicate"  QLineEdit: the darker field of the rule editors.
//   "predicatePopup"   QComboBox, QPushButton with a menu: the rule editor's pop-up, a grey
//                rounded body with one white arrow pointing down and a white title.
//   "predicateCircle"  QPushButton: the rule editor's round button; the titles "+", "-" and
//                "⋯" are drawn as lines, others as text.
//   (none)       QPushButton: Fusion's.
//
// A disabled push button of the "dark", "blue", "base" or plain look fades into the surface
// behind it, bezel and title alike, so that it never reads as one brought forward; so does the
// bezel of a disabled "dark" or "base" pop-up, with its arrows and title dimmed. A disabled
// "dark" or "predicate" field keeps its fill and fades its outline.
//
// States come from the option: pressed is State_Sunken, an active window State_Active, a mixed
// check box State_NoChange, the small and mini sizes State_Small and State_Mini (or the widget's
// WA_MacSmallSize and WA_MacMiniSize), the default button the DefaultButton feature. Buttons
// repaint when their window is activated or deactivated, since the palette alone does not
// change then. An empty or negative rectangle draws nothing.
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
    // Asks for a look of `widget`, polishes it again for that look and repaints it; an empty
    // name goes back to the plain look.
    static void setVariant(QWidget &widget, const QString &variant);

    static constexpr char kVariantProperty[] = "ktVariant";

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                         SubControl subControl, const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget = nullptr) const override;

    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
