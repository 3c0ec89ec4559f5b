#pragma once

// The drawing of KTStyle's looks, one file per kind of control. Each function draws one look
// of one element and answers whether it did; false hands the element back to Fusion. Callers
// have checked that the option is of the element's type. GUI thread only.

#include <QColor>
#include <QRect>
#include <QString>
#include <QStyle>
#include <QStyleOption>

class QPainter;
class QStyleOptionButton;
class QStyleOptionComboBox;
class QStyleOptionFrame;
class QStyleOptionHeader;
class QStyleOptionSlider;
class QWidget;

namespace ktstyle {

// The look asked for: the widget's "ktVariant", else that of the option's style object.
QString variantOf(const QStyleOption *option, const QWidget *widget);
// Whether the control is drawn at the small (or mini) size.
bool isSmall(const QStyleOption *option, const QWidget *widget);
bool isMini(const QStyleOption *option, const QWidget *widget);
inline bool isPressed(const QStyleOption &option) { return option.state & QStyle::State_Sunken; }
inline bool isEnabled(const QStyleOption &option) { return option.state & QStyle::State_Enabled; }
// A rounded rectangle filled (and stroked with a one-pixel pen when `stroke` is valid).
void fillRounded(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill,
                 const QColor &stroke = QColor());
// The bezel of a disabled button or pop-up: a faint wash that fades into the surface behind it.
// A lighter grey, the old sign of a disabled control, reads on the dark surfaces as a control
// brought forward.
QColor disabledBezelFill();
QColor disabledBezelStroke();

// Buttons, check boxes and radio buttons.
bool drawPushButtonBevel(const QStyleOptionButton &option, QPainter &painter,
                         const QString &variant);
bool drawPushButtonLabel(const QStyle &style, const QStyleOptionButton &option, QPainter &painter,
                         const QWidget *widget, const QString &variant);
QColor pushButtonTitleColor(const QStyleOptionButton &option, const QString &variant);
// A push button of no look of ours: Fusion's, faded when disabled (false while enabled, where
// Fusion's own stands).
bool drawPlainPushButtonBevel(const QStyle &style, const QStyleOptionButton &option,
                              QPainter &painter, const QWidget *widget);
bool drawPlainPushButtonLabel(const QStyle &style, const QStyleOptionButton &option,
                              QPainter &painter, const QWidget *widget);
bool drawCheckBoxIndicator(const QStyleOption &option, QPainter &painter, bool small);
bool drawRadioButtonIndicator(const QStyleOption &option, QPainter &painter);

// Pop-up buttons.
bool drawComboBox(const QStyleOptionComboBox &option, QPainter &painter, const QString &variant,
                  bool small);
bool drawComboBoxLabel(const QStyle &style, const QStyleOptionComboBox &option, QPainter &painter,
                       const QWidget *widget, const QString &variant, bool small);

// The rule editor's pop-ups (combo boxes and buttons with a menu) and round buttons.
bool drawPredicatePopUpBezel(const QStyleOption &option, QPainter &painter);
bool drawPredicatePopUpTitle(const QString &title, const QRect &frame, QPainter &painter);
bool drawPredicateCircleButton(const QStyleOptionButton &option, QPainter &painter);

// Sliders.
QRect zoomSliderKnobRect(const QStyleOptionSlider &option, bool small);
int zoomSliderKnobThickness(bool small);
bool drawZoomSlider(const QStyleOptionSlider &option, QPainter &painter, bool small);
QRect darkSliderKnobRect(const QStyleOptionSlider &option, const QRect &inheritedKnob);
bool drawDarkSlider(const QStyle &style, const QStyleOptionSlider &option, QPainter &painter,
                    const QWidget *widget);
constexpr int kDarkSliderKnobSize = 12;

// Text fields.
bool drawLineEditPanel(const QStyleOptionFrame &option, QPainter &painter, const QString &variant);

// Tables, scrollers and split views.
bool drawHeaderSection(const QStyleOptionHeader &option, QPainter &painter, const QWidget *widget);
bool drawHeaderLabel(const QStyleOptionHeader &option, QPainter &painter);
bool drawHeaderEmptyArea(const QStyleOption &option, QPainter &painter);
// The header's gradient over `rect`: top to bottom from the lighter to the darker grey.
void fillHeaderGradient(QPainter &painter, const QRectF &rect, bool pressed);
QRect scrollBarSubControlRect(const QStyleOptionSlider &option, QStyle::SubControl subControl,
                              int minimumKnobLength);
bool drawScrollBar(const QStyleOptionSlider &option, QPainter &painter, const QString &variant);
bool drawGrayScrollAreaCorner(const QStyleOption &option, QPainter &painter);
bool drawSplitter(const QStyleOption &option, QPainter &painter);
constexpr int kThinScrollBarExtent = 10;

}  // namespace ktstyle
