/*
 * Lays a set of named looks over Qt's Fusion style. A widget carries its look as a dynamic
 * property; each override looks it up and either handles the element itself or passes the call on
 * to Fusion unchanged. Painting, sub-control rectangles and metrics are asked for separately, so
 * the branches of one look in drawComplexControl(), subControlRect() and pixelMetric() have to
 * agree with each other. Polishing adds what painting cannot: selection colours for fields, and an
 * event filter that repaints buttons when their window's activation changes.
 */
#include "controls/ktstyle.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include "controls/ktcolors.h"
#include "controls/ktstyle_p.h"

namespace {

// The values the look property is compared with. A name that no branch tests for gets Fusion's
// drawing. KTSlider sets "dark" by its own literal, so a new spelling here has to be made there
// too.
const QString kDark = QStringLiteral("dark");
const QString kBlue = QStringLiteral("blue");
const QString kBase = QStringLiteral("base");
const QString kFlat = QStringLiteral("flat");
const QString kGray = QStringLiteral("gray");
const QString kZoom = QStringLiteral("zoom");
const QString kPredicate = QStringLiteral("predicate");
const QString kPredicatePopUp = QStringLiteral("predicatePopup");
const QString kPredicateCircle = QStringLiteral("predicateCircle");

// The looks that share one bevel painter and one label painter, each told which look to draw. Both
// stages use this test, so a button gets its bevel and its title from the same set.
bool isButtonLook(const QString &variant) {
    return variant == kDark || variant == kBlue || variant == kBase;
}

// Asked by the painting, the geometry and the extent of scroll bars alike, so that a bar drawn
// thin is also laid out and hit-tested as thin.
bool isThinScrollBar(const QString &variant) { return variant == kFlat || variant == kGray; }

// False for an option of another type as well as for a vertical slider. True therefore means that
// a cast to QStyleOptionSlider succeeds, which subControlRect() relies on when it dereferences
// one.
bool isHorizontalSlider(const QStyleOption *option) {
    const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option);
    return slider && slider->orientation == Qt::Horizontal;
}

// The splitter's handle draws the divider, but the look is asked for on the splitter.
QString splitterVariant(const QStyleOption *option, const QWidget *widget) {
    // The widget may be the handle or the splitter itself; both end at the splitter's look, so the
    // divider's width and its drawing follow the same value.
    if (qobject_cast<const QSplitterHandle *>(widget) && widget->parentWidget())
        return ktstyle::variantOf(option, widget->parentWidget());
    return ktstyle::variantOf(option, widget);
}

}  // namespace

// The proxy takes ownership of the Fusion style. Naming it gives the same fallback on each
// platform, where the default would be the desktop's own style.
KTStyle::KTStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

// Replaces Fusion's own palette, so that widgets without a look can take the dark colours too.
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
        // Setting a role without a group writes it to the active, inactive and disabled groups at
        // once, so the disabled colour has to come second or it would be overwritten.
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

// A widget on which the property was never set gives an invalid QVariant and so an empty string,
// which stands for no look.
QString KTStyle::variant(const QWidget &widget) {
    return widget.property(kVariantProperty).toString();
}

// Changes the look of a widget that may already be polished and laid out. Setting the property
// alone is enough only before the first polish, as in KTSlider's constructors.
void KTStyle::setVariant(QWidget &widget, const QString &variant) {
    // An invalid QVariant removes the dynamic property, so an empty name brings the widget back to
    // the state of one that never had a look.
    widget.setProperty(kVariantProperty, variant.isEmpty() ? QVariant() : QVariant(variant));
    // Sizes and the field editor's colours depend on the look, and Qt reads them at polish.
    widget.style()->unpolish(&widget);
    widget.style()->polish(&widget);
    // The size hint may differ between looks (a dark push button is 23 high), so the layout has to
    // ask again; update() alone would repaint at the old size.
    widget.updateGeometry();
    widget.update();
}

void KTStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                            const QWidget *widget) const {
    // The helpers take references, so both pointers must be set before any of them is called. A
    // helper that returns false leaves the element to Fusion below.
    if (option && painter) {
        const QString look = ktstyle::variantOf(option, widget);
        bool drawn = false;
        switch (element) {
            case PE_IndicatorCheckBox:
                // Small and mini boxes are drawn alike: the helper gets a single flag for both.
                if (look == kDark)
                    drawn = ktstyle::drawCheckBoxIndicator(
                        *option, *painter,
                        ktstyle::isSmall(option, widget) || ktstyle::isMini(option, widget));
                break;
            case PE_IndicatorRadioButton:
                if (look == kDark) drawn = ktstyle::drawRadioButtonIndicator(*option, *painter);
                break;
            case PE_PanelLineEdit:
                // qstyleoption_cast gives null for an option of another type. Then nothing is
                // marked as drawn and Fusion takes the element; the casts in the other drawing
                // methods work the same way.
                if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
                    frame && (look == kDark || look == kPredicate))
                    drawn = ktstyle::drawLineEditPanel(*frame, *painter, look);
                break;
            // Marking the element as drawn without painting anything suppresses it: Fusion's frame
            // would otherwise come on top of the bezel.
            case PE_FrameLineEdit:
                // The dark fields draw their whole bezel in the panel.
                drawn = look == kDark || look == kPredicate;
                break;
            case PE_FrameFocusRect:
                // The dark buttons and boxes show no dotted focus frame over their fills.
                drawn = look == kDark || look == kBlue || look == kBase ||
                        look == kPredicatePopUp || look == kPredicateCircle;
                break;
            case PE_PanelScrollAreaCorner:
                // Only "gray" has a corner of its own; with "flat" the corner is left to Fusion,
                // although both have thin bars.
                if (look == kGray) drawn = ktstyle::drawGrayScrollAreaCorner(*option, *painter);
                break;
            default:
                break;
        }
        if (drawn) return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void KTStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                          const QWidget *widget) const {
    if (option && painter) {
        const QString look = element == CE_Splitter ? splitterVariant(option, widget)
                                                    : ktstyle::variantOf(option, widget);
        bool drawn = false;
        switch (element) {
            // For other looks the base style splits the button into bevel and label and sends both
            // back through this method, where the cases below pick them up. The round button
            // returns before that split.
            case CE_PushButton:
                // The round button is drawn whole: its bezel, then its title.
                if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
                    button && look == kPredicateCircle)
                    drawn = ktstyle::drawPredicateCircleButton(*button, *painter);
                break;
            case CE_PushButtonBevel:
                // A button without a look is drawn here too, by the plain painter. Only a name
                // outside these branches, such as "flat", reaches Fusion's bevel.
                if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
                    button && look == kPredicatePopUp)
                    drawn = ktstyle::drawPredicatePopUpBezel(*button, *painter);
                else if (button && isButtonLook(look))
                    drawn = ktstyle::drawPushButtonBevel(*button, *painter, look);
                else if (button && look.isEmpty())
                    drawn = ktstyle::drawPlainPushButtonBevel(*this, *button, *painter, widget);
                break;
            case CE_PushButtonLabel:
                // The same branches in the same order as for the bevel. A look added to one and
                // not to the other would put Fusion's title on a custom bezel, or the reverse.
                if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
                    button && look == kPredicatePopUp)
                    drawn = ktstyle::drawPredicatePopUpTitle(button->text, button->rect, *painter);
                else if (button && isButtonLook(look))
                    drawn = ktstyle::drawPushButtonLabel(*this, *button, *painter, widget, look);
                else if (button && look.isEmpty())
                    drawn = ktstyle::drawPlainPushButtonLabel(*this, *button, *painter, widget);
                break;
            case CE_CheckBoxLabel:
            case CE_RadioButtonLabel:
                if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
                    button && look == kDark) {
                    // The dark boxes keep a light grey title in every state.
                    QStyleOptionButton light = *button;
                    // The base style picks the colour group from the widget's state, so all three
                    // are set; with one alone, a disabled or inactive title would change its
                    // shade. The change is made on a copy, as the caller's option is const.
                    for (const auto group :
                         {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                        light.palette.setColor(group, QPalette::WindowText,
                                               KTColors::white(2.0 / 3.0));
                    // Goes to the base class directly: calling this class's drawControl() with the
                    // same element and look would end here again without end.
                    QProxyStyle::drawControl(element, &light, painter, widget);
                    drawn = true;
                }
                break;
            case CE_ComboBoxLabel:
                // The title only; the bezel comes from drawComplexControl(). Mini counts as small
                // for the title but not for the bezel, so a mini pop-up has the small title in the
                // regular bezel.
                if (const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
                    combo && look == kPredicatePopUp)
                    drawn =
                        ktstyle::drawPredicatePopUpTitle(combo->currentText, combo->rect, *painter);
                else if (combo && (look == kDark || look == kBase))
                    drawn = ktstyle::drawComboBoxLabel(
                        *this, *combo, *painter, widget, look,
                        ktstyle::isSmall(option, widget) || ktstyle::isMini(option, widget));
                break;
            case CE_HeaderSection:
                if (const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option);
                    header && look == kDark)
                    drawn = ktstyle::drawHeaderSection(*header, *painter, widget);
                break;
            case CE_HeaderLabel:
                if (const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option);
                    header && look == kDark)
                    drawn = ktstyle::drawHeaderLabel(*header, *painter);
                break;
            case CE_HeaderEmptyArea:
                // The stretch beyond the last section is drawn in the same look, so that the
                // header does not change to Fusion's colours where its columns end.
                if (look == kDark) drawn = ktstyle::drawHeaderEmptyArea(*option, *painter);
                break;
            case CE_Splitter:
                // The divider has a single pixel to draw in, the width that pixelMetric() gives
                // this look.
                if (look == kDark) drawn = ktstyle::drawSplitter(*option, *painter);
                break;
            default:
                break;
        }
        if (drawn) return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void KTStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                 QPainter *painter, const QWidget *widget) const {
    if (option && painter) {
        const QString look = ktstyle::variantOf(option, widget);
        bool drawn = false;
        switch (control) {
            case CC_ComboBox:
                // "blue" is left out on purpose of the test here and for the label: as a combo box
                // look it has no painter, so such a box is Fusion's in both parts.
                if (const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
                    combo && look == kPredicatePopUp)
                    drawn = ktstyle::drawPredicatePopUpBezel(*combo, *painter);
                else if (combo && (look == kDark || look == kBase))
                    // Only the small size has the small bezel; a mini pop-up keeps the regular one.
                    drawn = ktstyle::drawComboBox(*combo, *painter, look,
                                                  ktstyle::isSmall(option, widget));
                break;
            case CC_Slider:
                // A vertical slider goes to Fusion whatever its look, and subControlRect() makes
                // the same distinction.
                if (const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option);
                    slider && slider->orientation == Qt::Horizontal) {
                    if (look == kZoom)
                        drawn = ktstyle::drawZoomSlider(
                            *slider, *painter,
                            ktstyle::isSmall(option, widget) || ktstyle::isMini(option, widget));
                    else if (look == kDark)
                        drawn = ktstyle::drawDarkSlider(*this, *slider, *painter, widget);
                }
                break;
            case CC_ScrollBar:
                // Qt describes scroll bars with the slider's option type, hence the cast.
                if (const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
                    bar && isThinScrollBar(look))
                    drawn = ktstyle::drawScrollBar(*bar, *painter, look);
                break;
            default:
                break;
        }
        if (drawn) return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

// Qt uses these rectangles to find what the mouse is over as well as to paint, so a knob or scroll
// bar part drawn in one place and reported in another could not be grabbed where it is seen.
QRect KTStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                              SubControl subControl, const QWidget *widget) const {
    if (option) {
        const QString look = ktstyle::variantOf(option, widget);
        if (control == CC_Slider && isHorizontalSlider(option)) {
            const auto &slider = *qstyleoption_cast<const QStyleOptionSlider *>(option);
            if (look == kZoom) {
                const bool small =
                    ktstyle::isSmall(option, widget) || ktstyle::isMini(option, widget);
                if (subControl == SC_SliderHandle)
                    return ktstyle::zoomSliderKnobRect(slider, small);
                // The groove is the whole widget, not a narrow band around the track.
                if (subControl == SC_SliderGroove) return option->rect;
            } else if (look == kDark && subControl == SC_SliderHandle) {
                // The helper is also given Fusion's handle rectangle. It is asked of the base
                // class, since this method would call itself again for the same look.
                return ktstyle::darkSliderKnobRect(
                    slider, QProxyStyle::subControlRect(control, option, subControl, widget));
            }
        }
        if (control == CC_ScrollBar && isThinScrollBar(look)) {
            // The minimum length is not overridden in pixelMetric(), so Fusion's value goes into
            // the layout of the thin bar.
            if (const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option))
                return ktstyle::scrollBarSubControlRect(
                    *bar, subControl, pixelMetric(PM_ScrollBarSliderMin, option, widget));
        }
    }
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

int KTStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
                         const QWidget *widget) const {
    const QString look = metric == PM_SplitterWidth ? splitterVariant(option, widget)
                                                    : ktstyle::variantOf(option, widget);
    const bool small = ktstyle::isSmall(option, widget) || ktstyle::isMini(option, widget);
    switch (metric) {
        // Length and thickness get one value, which makes the knob's box square.
        case PM_SliderLength:
        case PM_SliderControlThickness:
            if (look == kZoom) return ktstyle::zoomSliderKnobThickness(small);
            if (look == kDark) return ktstyle::kDarkSliderKnobSize;
            break;
        case PM_SliderThickness:
            // The widget is 2 pixels thicker than its knob.
            if (look == kZoom) return ktstyle::zoomSliderKnobThickness(small) + 2;
            // The knob hangs 7 below the top, where the tick marks are.
            if (look == kDark) return 7 + ktstyle::kDarkSliderKnobSize + 2;
            break;
        case PM_SliderTickmarkOffset:
            // The room above the knob is already part of PM_SliderThickness, so no further offset
            // is added for the tick marks.
            if (look == kDark) return 0;
            break;
        case PM_ScrollBarExtent:
            if (isThinScrollBar(look)) return ktstyle::kThinScrollBarExtent;
            break;
        case PM_SplitterWidth:
            if (look == kDark) return 1;
            break;
        default:
            break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize KTStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                const QWidget *widget) const {
    // The base size comes first and is then adjusted: a result of 80 by 25 becomes 96 by 23 for a
    // dark button. "blue" and "base" buttons keep the size Fusion gives them.
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    // The dark button is wider than its title needs and always of the one height.
    if (type == CT_PushButton && ktstyle::variantOf(option, widget) == kDark)
        result = QSize(result.width() + 16, 23);
    return result;
}

// Runs before a widget is first shown and again from setVariant(). Installing the same filter a
// second time does not double it, as Qt drops the earlier entry.
void KTStyle::polish(QWidget *widget) {
    QProxyStyle::polish(widget);
    if (!widget) return;
    // A blue or default button changes with its window's activation, which the palette does
    // not show; the filter repaints it then.
    if (qobject_cast<QAbstractButton *>(widget)) widget->installEventFilter(this);
    if (auto *field = qobject_cast<QLineEdit *>(widget)) {
        // The look is read at this moment, so a field whose property is set later without
        // setVariant() would keep the ordinary selection colours.
        const QString look = variant(*field);
        if (look == kDark || look == kPredicate) {
            // The field editor's selection: dark grey text on light grey.
            QPalette palette = field->palette();
            // Set in the field's own palette, so the application's highlight colour stays as it is
            // for other widgets.
            palette.setColor(QPalette::Highlight, KTColors::white(0.8));
            palette.setColor(QPalette::HighlightedText, KTColors::white(0.2));
            field->setPalette(palette);
        }
    }
}

void KTStyle::unpolish(QWidget *widget) {
    // Without this a style that has been replaced would go on filtering the widget's events. For a
    // widget that never had the filter the call does nothing.
    if (widget) widget->removeEventFilter(this);
    QProxyStyle::unpolish(widget);
}

bool KTStyle::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate ||
        event->type() == QEvent::ActivationChange) {
        // The look is checked on each event and not when the filter is installed, so a button
        // given a look later is repainted as well. Buttons without one are skipped.
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && !variant(*widget).isEmpty())
            widget->update();
    }
    // The event is only observed; whether it goes on to the widget is left to the base class.
    return QProxyStyle::eventFilter(watched, event);
}
