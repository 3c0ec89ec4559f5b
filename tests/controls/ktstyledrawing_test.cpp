// The looks of KTStyle drawn into images with hand-made options, a table per control.
#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QStyleOption>

#include <gtest/gtest.h>

#include "controls/ktcolors.h"
#include "controls/ktstyle.h"

namespace {

// One hue and saturation for the blue looks, so a table row varies the brightness alone. The
// pressed brightness 0.536 is 0.8 times the idle 0.67.
QColor blue(qreal brightness) { return QColor::fromHsvF(212.0 / 360.0, 0.7, brightness); }

// A transparent image of `size` with `draw` painted into it.
QImage paint(const QSize &size, const std::function<void(QPainter &)> &draw) {
    // Starts fully transparent, so that a pixel the style leaves alone reads as alpha 0 and a
    // translucent fill keeps its own alpha instead of being mixed with a background.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    // The painter has to let go of the image before the image is returned and read.
    painter.end();
    return image;
}

// Colours match to a couple of steps per channel, alpha included.
void expectColor(const QColor &actual, const QColor &expected, int tolerance = 2) {
    // Printed in hex as alpha, red, green, blue beside a failing channel. An untouched pixel reads
    // as 0 in all four, which is why the tables expect QColor(0, 0, 0, 0) where nothing is drawn
    // and not some other transparent colour.
    const std::string name = actual.name(QColor::HexArgb).toStdString();
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << name;
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << name;
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << name;
    EXPECT_NEAR(actual.alpha(), expected.alpha(), tolerance) << name;
}

// Builds a widget that asks for a look through the dynamic property KTStyle::kVariantProperty. The
// caller owns it and must keep it alive while its raw pointer is in use by the style. Widget needs
// a default constructor.
template <typename Widget>
std::unique_ptr<Widget> widgetWithVariant(const char *variant) {
    auto widget = std::make_unique<Widget>();
    widget->setProperty(KTStyle::kVariantProperty, QString::fromLatin1(variant));
    return widget;
}

// The two flags vary separately in the tables below: State_Active alone is a disabled control in
// an active window, State_Enabled alone an enabled control in an inactive window. Where a test
// hands its own option to the style, this state decides the look and not the state of the widget
// passed along.
const QStyle::State kIdle = QStyle::State_Enabled | QStyle::State_Active;

TEST(KTStyleDrawingTest, PushButtonBezelsFollowTheirState) {
    KTStyle style;
    struct Case {
        const char *variant;
        QStyle::State state;
        bool isDefault;
        QColor fill;
    };
    // Being pressed outranks being the default button: both dark rows with State_Sunken expect the
    // same blue. Being disabled outranks the look: dark, default dark and blue end at the same 7
    // percent white wash. The base look has no bezel while idle, so its pixel stays untouched. In
    // KTColors::white() the second value is the opacity.
    const Case cases[] = {
        {"dark", kIdle, false, KTColors::white(0.33)},
        {"dark", kIdle, true, blue(0.67)},
        {"dark", kIdle | QStyle::State_Sunken, true, blue(0.536)},
        {"dark", kIdle | QStyle::State_Sunken, false, blue(0.536)},
        {"dark", QStyle::State_Active, false, KTColors::white(1.0, 0.07)},
        {"dark", QStyle::State_Active, true, KTColors::white(1.0, 0.07)},
        // Inactive windows: the dark button keeps its grey, the blue one turns to a wash.
        {"dark", QStyle::State_Enabled, false, KTColors::white(0.33)},
        {"blue", kIdle, false, blue(0.67)},
        {"blue", QStyle::State_Enabled, false, KTColors::white(1.0, 0.2)},
        {"blue", kIdle | QStyle::State_Sunken, false, blue(0.536)},
        {"blue", QStyle::State_Active, false, KTColors::white(1.0, 0.07)},
        {"base", kIdle, false, QColor(0, 0, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " state " + std::to_string(int(c.state)) +
                     (c.isDefault ? " default" : ""));
        auto button = widgetWithVariant<QPushButton>(c.variant);
        QStyleOptionButton option;
        option.rect = QRect(0, 0, 80, 23);
        option.state = c.state;
        if (c.isDefault) option.features |= QStyleOptionButton::DefaultButton;
        const QImage image = paint(QSize(80, 23), [&](QPainter &painter) {
            style.drawControl(QStyle::CE_PushButtonBevel, &option, &painter, button.get());
        });
        // The middle of the 80 by 23 bezel. The bevel element is drawn without its label, so no
        // glyph can cover this point.
        expectColor(image.pixelColor(40, 11), c.fill);
    }
}

// The most opaque pixel of a drawn title: the colour of its glyphs' cores.
QColor titleColor(const QImage &image) {
    // Starts from full transparency and replaces on strictly greater alpha, so the first of
    // equally opaque pixels wins and an image without glyphs gives transparent black, which fails
    // the comparison. Antialiased glyph edges have the pen's colour at a lower alpha and lose to
    // the cores.
    QColor strongest(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > strongest.alpha())
                strongest = image.pixelColor(x, y);
    return strongest;
}

TEST(KTStyleDrawingTest, PushButtonTitlesFollowTheirState) {
    KTStyle style;
    struct Case {
        const char *variant;
        QStyle::State state;
        QColor title;
    };
    // A pressed title dims on the dark look, from 1.0 to 0.9, but brightens on the base look, from
    // 0.6 to 0.9. Disabled titles share white at a quarter opacity, so they are told from idle
    // ones by their alpha.
    const Case cases[] = {
        {"dark", kIdle, KTColors::white(1.0)},
        {"dark", kIdle | QStyle::State_Sunken, KTColors::white(0.9)},
        {"dark", QStyle::State_Active, KTColors::white(1.0, 0.25)},
        {"blue", kIdle, KTColors::white(1.0)},
        {"base", kIdle, KTColors::white(0.6)},
        {"base", kIdle | QStyle::State_Sunken, KTColors::white(0.9)},
        {"base", QStyle::State_Active, KTColors::white(1.0, 0.25)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " state " + std::to_string(int(c.state)));
        auto button = widgetWithVariant<QPushButton>(c.variant);
        QStyleOptionButton option;
        option.rect = QRect(0, 0, 120, 23);
        option.state = c.state;
        option.text = QStringLiteral("MWMWMW");
        // The label is drawn without a bezel under it; otherwise the bezel's opaque pixels would
        // win in titleColor().
        const QImage image = paint(QSize(120, 23), [&](QPainter &painter) {
            style.drawControl(QStyle::CE_PushButtonLabel, &option, &painter, button.get());
        });
        expectColor(titleColor(image), c.title, 4);
    }
}

// A disabled button fades into the bar, bezel and title alike, whatever its look; an enabled one
// stands out. A lighter grey bezel with a dark title, as disabled buttons had, read on the dark
// bar as a button like the others.
TEST(KTStyleDrawingTest, DisabledButtonsFadeIntoTheBar) {
    KTStyle style;
    const QColor bar = KTColors::toolbarBackgroundColor();
    // The bezel beside the title, and the title's brightest pixel, on the bar.
    const auto drawn = [&](const char *variant, QStyle::State state) {
        auto button = widgetWithVariant<QPushButton>(variant);
        QStyleOptionButton option;
        option.rect = QRect(0, 0, 120, 23);
        option.state = state;
        option.text = QStringLiteral("MWMWMW");
        option.palette = KTStyle::darkPalette();
        // No widget fills in this option, so the colour group is set by hand to agree with the
        // state. Otherwise a disabled draw could take its palette colours from the active group,
        // which matters for the plain variant, where no themed look is asked for.
        option.palette.setCurrentColorGroup((state & QStyle::State_Enabled) ? QPalette::Active
                                                                            : QPalette::Disabled);
        // Opaque and filled with the bar's colour, so that translucent fills are judged as they
        // look on the bar: the lightness read below is that of the mix.
        QImage image(120, 23, QImage::Format_RGB32);
        image.fill(bar);
        QPainter painter(&image);
        style.drawControl(QStyle::CE_PushButton, &option, &painter, button.get());
        painter.end();
        // The title is read as the brightest pixel over columns 20 to 99. Leaving out 20 columns
        // at each end keeps the side borders out of the reading; the bezel itself is read at
        // column 6.
        float title = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 20; x < 100; ++x)
                title = std::max(title, image.pixelColor(x, y).lightnessF());
        return std::pair{image.pixelColor(6, 11).lightnessF(), title};
    };
    for (const char *variant : {"dark", "blue", "base", ""}) {
        SCOPED_TRACE(*variant ? variant : "plain");
        const auto [enabledBezel, enabledTitle] = drawn(variant, kIdle);
        const auto [disabledBezel, disabledTitle] = drawn(variant, QStyle::State_Active);
        EXPECT_LT(disabledTitle, enabledTitle - 0.15);
        // Never lighter than the enabled bezel, and at most half as far from the bar.
        EXPECT_LE(disabledBezel, enabledBezel + 0.005);
        // Half the distance, plus about one 8-bit step. With a bar at lightness 0.20 and an
        // enabled bezel at 0.33, for instance, the disabled bezel may lie at most 0.13 / 2 + 0.005
        // = 0.07 from the bar, on either side.
        EXPECT_LE(std::abs(disabledBezel - bar.lightnessF()),
                  std::abs(enabledBezel - bar.lightnessF()) / 2 + 0.005);
    }
}

// A disabled pop-up or text field recedes behind the enabled ones beside it, as a disabled
// button does: never lighter, its edge nearer the surface and its text dimmer. The lighter grey
// they once had made the disabled ones stand out over the enabled ones in the Rename dialog.
TEST(KTStyleDrawingTest, DisabledPopUpsAndFieldsRecede) {
    KTStyle style;
    const QColor surface = KTColors::darkContentBackgroundColor();
    struct Drawn {
        float fill = 0;  // between the text and the arrows
        float edge = 0;  // how far the left edge stands from the surface
        float text = 0;  // the text's brightest pixel
    };
    // Unlike the tests with hand-made options, this renders whole widgets, so the state comes from
    // setEnabled() and the text passes through the widget's own painting.
    const auto drawn = [&](QWidget &widget, bool enabled) {
        widget.setPalette(KTStyle::darkPalette());
        // setStyle() does not take ownership, so the style must outlive the widgets. It is
        // declared at the top of the test, and the widgets go at the end of each round of the loop
        // below.
        widget.setStyle(&style);
        widget.setEnabled(enabled);
        widget.resize(140, 24);
        QImage image(widget.size(), QImage::Format_RGB32);
        image.fill(surface);
        // DrawChildren without DrawWindowBackground keeps the widget from painting its own
        // background over the surface colour filled in before.
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        Drawn result;
        const int middle = image.height() / 2;
        result.fill = image.pixelColor(110, middle).lightnessF();
        // The edge may fall on a different column from look to look, so the strongest departure
        // within the first five columns counts, whether lighter or darker.
        for (int x = 0; x < 5; ++x)
            result.edge = std::max(
                result.edge,
                float(std::abs(image.pixelColor(x, middle).lightnessF() - surface.lightnessF())));
        for (int y = 0; y < image.height(); ++y)
            for (int x = 5; x < 95; ++x)
                result.text = std::max(result.text, image.pixelColor(x, y).lightnessF());
        return result;
    };
    struct Case {
        const char *name;
        std::function<std::unique_ptr<QWidget>()> make;
    };
    // Returns a factory rather than a widget, because a case needs two separate ones, enabled and
    // disabled. The inner lambda copies variant and small: it is called after popUp() has
    // returned, when references to the parameters would dangle.
    const auto popUp = [](const char *variant, bool small) {
        return [=]() -> std::unique_ptr<QWidget> {
            auto combo = widgetWithVariant<QComboBox>(variant);
            // This attribute is how a widget asks KTStyle for the small look.
            if (small) combo->setAttribute(Qt::WA_MacSmallSize);
            combo->addItem(QStringLiteral("MWMWMW"));
            return combo;
        };
    };
    const auto field = [](const char *variant) {
        return [=]() -> std::unique_ptr<QWidget> {
            auto edit = widgetWithVariant<QLineEdit>(variant);
            edit->setText(QStringLiteral("MWMWMW"));
            return edit;
        };
    };
    const Case cases[] = {
        {"dark pop-up", popUp("dark", false)},   {"small dark pop-up", popUp("dark", true)},
        {"base pop-up", popUp("base", false)},   {"dark field", field("dark")},
        {"predicate field", field("predicate")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto enabledWidget = c.make();
        const auto disabledWidget = c.make();
        const Drawn enabled = drawn(*enabledWidget, true);
        const Drawn disabled = drawn(*disabledWidget, false);
        EXPECT_LE(disabled.fill, enabled.fill + 0.005);
        EXPECT_LT(disabled.edge, enabled.edge);
        EXPECT_LT(disabled.text, enabled.text - 0.1);
    }
}

// Each pop-up keeps its own disabled title, whichever kind was drawn first.
TEST(KTStyleDrawingTest, PopUpTitlesTakeTheirColoursFromTheirOwnLook) {
    KTStyle style;
    auto dark = widgetWithVariant<QComboBox>("dark");
    auto base = widgetWithVariant<QComboBox>("base");
    const auto disabledTitle = [&](QComboBox &combo) {
        QStyleOptionComboBox option;
        option.rect = QRect(0, 0, 140, 22);
        option.state = QStyle::State_Active;
        option.currentText = QStringLiteral("MWMWMW");
        return titleColor(paint(QSize(140, 22), [&](QPainter &painter) {
            style.drawControl(QStyle::CE_ComboBoxLabel, &option, &painter, &combo);
        }));
    };
    // One KTStyle draws all four titles: dark then base in the first round, base then dark in the
    // second. A colour remembered from the previous draw would show as 0.6 where 0.7 is due, or
    // the reverse, and the swapped order catches it whichever look it sticks to.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        expectColor(disabledTitle(round == 0 ? *dark : *base),
                    KTColors::white(1.0, round == 0 ? 0.6 : 0.7), 4);
        expectColor(disabledTitle(round == 0 ? *base : *dark),
                    KTColors::white(1.0, round == 0 ? 0.7 : 0.6), 4);
    }
}

TEST(KTStyleDrawingTest, AButtonWithAMenuShowsOnePullDownTriangle) {
    KTStyle style;
    auto button = widgetWithVariant<QPushButton>("dark");
    QStyleOptionButton option;
    option.rect = QRect(0, 0, 100, 23);
    option.state = kIdle;
    // This flag on the option stands for a menu; the widget itself has none.
    option.features = QStyleOptionButton::HasMenu;
    const QImage image = paint(QSize(100, 23), [&](QPainter &painter) {
        style.drawControl(QStyle::CE_PushButtonBevel, &option, &painter, button.get());
    });
    // The triangle spans 85 to 93 under the middle line y = 11.5 and points down to 15.
    expectColor(image.pixelColor(89, 11), KTColors::white(1.0));
    // Column 89 runs through the triangle's tip. Above its flat side and below the tip the same
    // column shows the bezel's grey again, so the mark is bounded both ways.
    expectColor(image.pixelColor(89, 6), KTColors::white(0.33));
    expectColor(image.pixelColor(89, 17), KTColors::white(0.33));
}

TEST(KTStyleDrawingTest, TheDarkButtonIsWiderAndAlwaysOfOneHeight) {
    KTStyle style;
    auto dark = widgetWithVariant<QPushButton>("dark");
    QPushButton plain;
    QStyleOptionButton option;
    option.text = QStringLiteral("Compare");
    const QSize content(60, 30);
    // The plain button has no variant and gives Fusion's size for the same contents, so the themed
    // width can be stated relative to it, 16 pixels more. The height does not follow the contents:
    // 30 are asked for and 23 come out.
    const QSize fusion = style.sizeFromContents(QStyle::CT_PushButton, &option, content, &plain);
    const QSize themed =
        style.sizeFromContents(QStyle::CT_PushButton, &option, content, dark.get());
    EXPECT_EQ(themed, QSize(fusion.width() + 16, 23));
}

TEST(KTStyleDrawingTest, DarkCheckBoxesAndRadioButtonsShowTheirState) {
    KTStyle style;
    auto box = widgetWithVariant<QCheckBox>("dark");
    const QColor outline = KTColors::white(1.0, 0.5);
    struct Case {
        QStyle::PrimitiveElement element;
        QStyle::State state;
        QColor centre;
        QColor edge;
    };
    const QColor none(0, 0, 0, 0);
    // For a check box, edge is its outline at the left side; for a radio button it is the corner
    // pixel, which lies outside the circle. Pressing dims the check box outline from 0.5 to 0.4
    // and fills the radio button's middle with that same 0.4. One check box widget serves both
    // elements, because the look comes from its variant and the element is named in the call.
    const Case cases[] = {
        {QStyle::PE_IndicatorCheckBox, kIdle | QStyle::State_On, KTColors::white(1.0), outline},
        {QStyle::PE_IndicatorCheckBox, kIdle | QStyle::State_Off, none, outline},
        // Mixed shows the outline alone.
        {QStyle::PE_IndicatorCheckBox, kIdle | QStyle::State_NoChange, none, outline},
        {QStyle::PE_IndicatorCheckBox, kIdle | QStyle::State_Sunken | QStyle::State_Off, none,
         KTColors::white(1.0, 0.4)},
        {QStyle::PE_IndicatorRadioButton, kIdle | QStyle::State_On, outline, none},
        {QStyle::PE_IndicatorRadioButton, kIdle | QStyle::State_Off, none, none},
        {QStyle::PE_IndicatorRadioButton, kIdle | QStyle::State_Sunken | QStyle::State_Off,
         KTColors::white(1.0, 0.4), none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(int(c.element)) + " state " + std::to_string(int(c.state)));
        QStyleOptionButton option;
        option.rect = QRect(0, 0, 20, 20);
        option.state = c.state;
        const QImage image = paint(QSize(20, 20), [&](QPainter &painter) {
            style.drawPrimitive(c.element, &option, &painter, box.get());
        });
        // The tick's antialiased stroke need not cover the middle pixel whole.
        expectColor(image.pixelColor(10, 10), c.centre, c.centre == KTColors::white(1.0) ? 40 : 2);
        // The box's left side, half-way down; the radio button's corner stays clear.
        if (c.element == QStyle::PE_IndicatorCheckBox)
            expectColor(image.pixelColor(1, 10), c.edge);
        else
            expectColor(image.pixelColor(0, 0), c.edge);
    }
}

TEST(KTStyleDrawingTest, TheZoomKnobTravelsFromTheLeftEdgeToItsWidthBeforeTheRight) {
    KTStyle style;
    auto regular = widgetWithVariant<QSlider>("zoom");
    auto small = widgetWithVariant<QSlider>("zoom");
    small->setAttribute(Qt::WA_MacSmallSize);
    struct Case {
        QSlider *slider;
        int minimum, maximum, position;
        QRect knob;
    };
    // The knob's left edge travels over the slider's width minus the knob: 200 - 14 = 186 pixels,
    // or 200 - 12 = 188 for the small one. So the minimum 35 gives x = 0 and the maximum 100 gives
    // x = 186. Vertically the knob is centred in 20 pixels: (20 - 14) / 2 = 3 and (20 - 12) / 2 =
    // 4.
    const Case cases[] = {
        {regular.get(), 35, 100, 35, QRect(0, 3, 14, 14)},
        {regular.get(), 35, 100, 100, QRect(200 - 14, 3, 14, 14)},
        {small.get(), 35, 100, 100, QRect(200 - 12, 4, 12, 12)},
        // Nowhere to go: the knob stays at the left rather than dividing by zero.
        {regular.get(), 50, 50, 50, QRect(0, 3, 14, 14)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.position));
        QStyleOptionSlider option;
        option.rect = QRect(0, 0, 200, 20);
        option.orientation = Qt::Horizontal;
        option.state = kIdle;
        option.minimum = c.minimum;
        option.maximum = c.maximum;
        option.sliderPosition = option.sliderValue = c.position;
        const QRect knob =
            style.subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, c.slider);
        EXPECT_EQ(knob, c.knob);
        const QImage image = paint(QSize(200, 20), [&](QPainter &painter) {
            style.drawComplexControl(QStyle::CC_Slider, &option, &painter, c.slider);
        });
        // The drawn knob must cover the centre of the rectangle reported above, so picture and hit
        // area cannot drift apart unnoticed.
        expectColor(image.pixelColor(knob.center()), KTColors::white(1.0));
    }
}

TEST(KTStyleDrawingTest, TheDarkSliderKnobHangsAtOneHeight) {
    KTStyle style;
    auto slider = widgetWithVariant<QSlider>("dark");
    // The knob stays at y = 7 for both heights, so it hangs from the top: centring would put it at
    // (40 - 12) / 2 = 14 in the taller slider.
    for (const int height : {21, 40}) {
        SCOPED_TRACE(height);
        QStyleOptionSlider option;
        option.rect = QRect(0, 0, 200, height);
        option.orientation = Qt::Horizontal;
        option.state = kIdle;
        option.maximum = 100;
        option.sliderPosition = option.sliderValue = 50;
        const QRect knob =
            style.subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider.get());
        EXPECT_EQ(knob.y(), 7);
        EXPECT_EQ(knob.size(), QSize(12, 12));
        // Halfway along 200 - 12 = 188 pixels of travel puts the left edge at 94 and the middle
        // near 100. The tolerance of 3 allows for rounding and for a slightly inset track.
        EXPECT_NEAR(knob.center().x(), 100, 3);
    }
}

TEST(KTStyleDrawingTest, TextFieldFillsFollowTheirStateAndLook) {
    KTStyle style;
    struct Case {
        const char *variant;
        QStyle::State state;
        QColor fill;
    };
    // The dark look is black at 20 percent opacity in its three states, so there focus shows in
    // the ring and not in the fill. The predicate look darkens its grey from 0.12 to 0.08 while
    // focused. A disabled field keeps the idle fill in both looks.
    const Case cases[] = {
        {"dark", kIdle, KTColors::white(0.0, 0.2)},
        {"dark", kIdle | QStyle::State_HasFocus, KTColors::white(0.0, 0.2)},
        {"dark", QStyle::State_Active, KTColors::white(0.0, 0.2)},
        {"predicate", kIdle, KTColors::white(0.12)},
        {"predicate", kIdle | QStyle::State_HasFocus, KTColors::white(0.08)},
        {"predicate", QStyle::State_Active, KTColors::white(0.12)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " state " + std::to_string(int(c.state)));
        auto field = widgetWithVariant<QLineEdit>(c.variant);
        QStyleOptionFrame option;
        option.rect = QRect(0, 0, 100, 22);
        option.state = c.state;
        option.lineWidth = 1;
        const QImage image = paint(QSize(100, 22), [&](QPainter &painter) {
            style.drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, field.get());
        });
        expectColor(image.pixelColor(50, 11), c.fill);
        // Only a field being edited has the square focus ring in its corner.
        EXPECT_EQ(image.pixelColor(0, 0).alpha() > 0, bool(c.state & QStyle::State_HasFocus));
    }
    // A field without a frame is its text alone.
    auto field = widgetWithVariant<QLineEdit>("dark");
    QStyleOptionFrame option;
    option.rect = QRect(0, 0, 100, 22);
    option.state = kIdle;
    // A lineWidth of 0 is how a QLineEdit's option says that the frame is switched off; the panel
    // must then paint no fill either.
    option.lineWidth = 0;
    const QImage image = paint(QSize(100, 22), [&](QPainter &painter) {
        style.drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, field.get());
    });
    EXPECT_EQ(image.pixelColor(50, 11).alpha(), 0);
}

TEST(KTStyleDrawingTest, HeaderSectionsDrawTheirGradientAndBorders) {
    KTStyle style;
    // Built by hand because widgetWithVariant() needs a default constructor and QHeaderView has to
    // be given an orientation.
    auto header = std::make_unique<QHeaderView>(Qt::Horizontal);
    header->setProperty(KTStyle::kVariantProperty, QStringLiteral("dark"));
    // The width matters: the last section is recognised by its right edge meeting the header's,
    // here 200 + 100 = 300. The section that ends at 100 therefore keeps its separator.
    header->resize(300, 20);
    struct Case {
        QRect rect;
        bool pressed;
        qreal top;
        bool separator;
    };
    const Case cases[] = {
        {QRect(0, 0, 100, 20), false, 0.25, true},
        {QRect(0, 0, 100, 20), true, 0.28, true},
        // The last section reaches the header's right edge and has no separator.
        {QRect(200, 0, 100, 20), false, 0.25, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rect.x()) + (c.pressed ? " pressed" : ""));
        QStyleOptionHeader option;
        option.rect = c.rect;
        option.orientation = Qt::Horizontal;
        option.state = kIdle | (c.pressed ? QStyle::State_Sunken : QStyle::State_None);
        const QImage image = paint(QSize(300, 20), [&](QPainter &painter) {
            style.drawControl(QStyle::CE_HeaderSection, &option, &painter, header.get());
        });
        const int x = c.rect.x();
        // Row 0 has the gradient's starting colour, 0.25, or 0.28 when pressed. The slope is then
        // judged between rows 1 and 17, clear of the top row and of the line in row 19.
        expectColor(image.pixelColor(x + 50, 0), KTColors::white(c.top));
        // Darker downwards, to the bottom line.
        EXPECT_LT(image.pixelColor(x + 50, 17).red(), image.pixelColor(x + 50, 1).red());
        expectColor(image.pixelColor(x + 50, 19), KTColors::white(0.1));
        // The separator is the section's own last column, x + 99, and has to be more than 10 steps
        // darker than the column beside it. Without one the two may differ by at most 2.
        const QColor right = image.pixelColor(x + 99, 10);
        const QColor inside = image.pixelColor(x + 98, 10);
        if (c.separator)
            EXPECT_LT(right.red(), inside.red() - 10);
        else
            EXPECT_NEAR(right.red(), inside.red(), 2);
    }
}

TEST(KTStyleDrawingTest, PopUpArrowsAndBezelsFollowTheSize) {
    KTStyle style;
    struct Case {
        bool small;
        bool enabled;
        QPoint arrow;
        QColor arrowColor;
        QColor fill;
    };
    // A 100 × 22 frame: the bezels' right edge is 97.5, their middle line y = 10. A disabled
    // pop-up's dimmed arrows lie over its faint wash.
    const QColor faded = KTColors::white(1.0, 0.07);
    // Two whites laid over each other: arrows at opacity 0.6 over a wash of 0.07 give 0.6 + 0.07 *
    // (1 - 0.6) = 0.628. The pixel is therefore a little more opaque than the arrow's own colour.
    const QColor dimmed = KTColors::white(1.0, 0.6 + 0.07 * 0.4);
    // Regular and small differ in where the arrows sit, by one pixel each way, and in the enabled
    // fill: a white wash of 0.2 against a grey of 0.43. Once disabled, both share the faded wash.
    const Case cases[] = {
        {false, true, QPoint(88, 13), KTColors::white(1.0), KTColors::white(1.0, 0.2)},
        {false, false, QPoint(88, 13), dimmed, faded},
        {true, true, QPoint(87, 12), KTColors::white(1.0), KTColors::white(0.43)},
        {true, false, QPoint(87, 12), dimmed, faded},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.small ? "small" : "regular") + (c.enabled ? "" : " disabled"));
        auto combo = widgetWithVariant<QComboBox>("dark");
        if (c.small) combo->setAttribute(Qt::WA_MacSmallSize);
        QStyleOptionComboBox option;
        option.rect = QRect(0, 0, 100, 22);
        option.state = c.enabled ? kIdle : QStyle::State_Active;
        const QImage image = paint(QSize(100, 22), [&](QPainter &painter) {
            style.drawComplexControl(QStyle::CC_ComboBox, &option, &painter, combo.get());
        });
        // The mirrored probe that follows uses 20 - y because the middle row is 10: a point in row
        // 13 has its twin in row 7, and one in row 12 has it in row 8.
        expectColor(image.pixelColor(c.arrow), c.arrowColor);
        // The same point mirrored over the middle line is in the other arrow.
        expectColor(image.pixelColor(c.arrow.x(), 20 - c.arrow.y()), c.arrowColor);
        // Between the two arrows, and left of them, the bezel's fill.
        expectColor(image.pixelColor(c.arrow.x(), 10), c.fill);
        expectColor(image.pixelColor(40, 10), c.fill);
    }
}

TEST(KTStyleDrawingTest, ThinScrollBarsHaveNoArrowsAndAKnobAlongTheWholeSlot) {
    KTStyle style;
    auto bar = widgetWithVariant<QScrollBar>("flat");
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar.get()), 10);
    QStyleOptionSlider option;
    option.rect = QRect(0, 0, 10, 200);
    option.orientation = Qt::Vertical;
    option.state = kIdle;
    option.minimum = 0;
    // The maximum is the last scroll position, so the content is 300 + 100 = 400 long. The knob
    // takes 200 * 100 / 400 = 50 of the 200 pixels, and the remaining 150 are its travel, which
    // puts it at y = 150 for position 300.
    option.maximum = 300;
    option.pageStep = 100;
    struct Case {
        int position;
        QRect knob;
    };
    // A page of 100 in 400 is a quarter of the slot.
    for (const Case &c : {Case{0, QRect(0, 0, 10, 50)}, Case{300, QRect(0, 150, 10, 50)}}) {
        option.sliderPosition = option.sliderValue = c.position;
        EXPECT_EQ(style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                       bar.get()),
                  c.knob);
    }
    EXPECT_TRUE(
        style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar.get())
            .isEmpty());
    // The option still holds position 300 from the loop's last round, so the knob covers rows 150
    // to 199. Row 175 hits it, and row 20, above it, counts as paging back, since there is no
    // arrow button at the top to catch the click.
    EXPECT_EQ(style.hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(5, 175), bar.get()),
              QStyle::SC_ScrollBarSlider);
    EXPECT_EQ(style.hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(5, 20), bar.get()),
              QStyle::SC_ScrollBarSubPage);
}

TEST(KTStyleDrawingTest, TheThinSplitViewHasAOnePixelDarkDivider) {
    KTStyle style;
    QSplitter splitter;
    // The same splitter is measured before and after it gets the property, so the metric has to
    // look the variant up at the time of the call.
    EXPECT_GT(style.pixelMetric(QStyle::PM_SplitterWidth, nullptr, &splitter), 1);
    splitter.setProperty(KTStyle::kVariantProperty, QStringLiteral("dark"));
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SplitterWidth, nullptr, &splitter), 1);
    QStyleOption option;
    option.rect = QRect(0, 0, 1, 50);
    option.state = kIdle;
    const QImage image = paint(QSize(1, 50), [&](QPainter &painter) {
        style.drawControl(QStyle::CE_Splitter, &option, &painter, &splitter);
    });
    expectColor(image.pixelColor(0, 25), KTColors::darkSeparatorColor());
}

// Every themed element, drawn over rectangles that hold no pixel, leaves the image untouched.
TEST(KTStyleDrawingTest, EmptyAndNegativeRectanglesDrawNothing) {
    KTStyle style;
    using Draw = std::function<void(QPainter &, const QRect &, const QWidget *)>;
    // Checked and focused as well as enabled, to switch on the optional marks, such as a tick or a
    // focus ring, that could leave pixels behind.
    const QStyle::State state = kIdle | QStyle::State_On | QStyle::State_HasFocus;
    // These lambdas share style and state by reference and take the widget as an argument, so that
    // one of them can serve several variants in the table below.
    const Draw button = [&](QPainter &painter, const QRect &rect, const QWidget *widget) {
        QStyleOptionButton option;
        option.rect = rect;
        option.state = state;
        option.text = QStringLiteral("OK");
        style.drawControl(QStyle::CE_PushButtonBevel, &option, &painter, widget);
        style.drawControl(QStyle::CE_PushButtonLabel, &option, &painter, widget);
    };
    const Draw boxes = [&](QPainter &painter, const QRect &rect, const QWidget *widget) {
        QStyleOptionButton option;
        option.rect = rect;
        option.state = state;
        style.drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, widget);
        style.drawPrimitive(QStyle::PE_IndicatorRadioButton, &option, &painter, widget);
    };
    const Draw popUp = [&](QPainter &painter, const QRect &rect, const QWidget *widget) {
        QStyleOptionComboBox option;
        option.rect = rect;
        option.state = state;
        option.currentText = QStringLiteral("Title");
        style.drawComplexControl(QStyle::CC_ComboBox, &option, &painter, widget);
        style.drawControl(QStyle::CE_ComboBoxLabel, &option, &painter, widget);
    };
    const Draw slider = [&](QPainter &painter, const QRect &rect, const QWidget *widget) {
        QStyleOptionSlider option;
        option.rect = rect;
        option.state = state;
        option.maximum = 10;
        option.sliderPosition = 5;
        option.tickPosition = QSlider::TicksBelow;
        // The result is not needed; the call runs the knob's geometry on rectangles that have no
        // room for a knob.
        style.subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, widget);
        style.drawComplexControl(QStyle::CC_Slider, &option, &painter, widget);
    };
    const Draw scrollBar = [&](QPainter &painter, const QRect &rect, const QWidget *widget) {
        QStyleOptionSlider option;
        option.rect = rect;
        option.state = state;
        option.orientation = Qt::Vertical;
        option.maximum = 10;
        option.pageStep = 3;
        style.drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, widget);
        // Also called for its arithmetic alone: with an empty slot the knob's length and travel
        // have nothing to be divided over.
        style.hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(0, 0), widget);
    };
    const Draw corner = [&](QPainter &painter, const QRect &rect, const QWidget *widget) {
        QStyleOption option;
        option.rect = rect;
        option.state = state;
        style.drawPrimitive(QStyle::PE_PanelScrollAreaCorner, &option, &painter, widget);
    };
    const Draw field = [&](QPainter &painter, const QRect &rect, const QWidget *widget) {
        QStyleOptionFrame option;
        option.rect = rect;
        option.state = state;
        option.lineWidth = 1;
        style.drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, widget);
    };
    const Draw table = [&](QPainter &painter, const QRect &rect, const QWidget *widget) {
        QStyleOptionHeader option;
        option.rect = rect;
        option.state = state;
        option.text = QStringLiteral("Name");
        style.drawControl(QStyle::CE_HeaderSection, &option, &painter, widget);
        style.drawControl(QStyle::CE_HeaderLabel, &option, &painter, widget);
        style.drawControl(QStyle::CE_HeaderEmptyArea, &option, &painter, widget);
        style.drawControl(QStyle::CE_Splitter, &option, &painter, widget);
    };
    struct Case {
        const char *variant;
        Draw draw;
    };
    const Case cases[] = {{"dark", button},     {"blue", button}, {"base", button},
                          {"dark", boxes},      {"dark", popUp},  {"base", popUp},
                          {"dark", slider},     {"zoom", slider}, {"flat", scrollBar},
                          {"gray", scrollBar},  {"gray", corner}, {"dark", field},
                          {"predicate", field}, {"dark", table}};
    // Four ways to hold no pixel: a null rectangle, negative width and height, zero width, and
    // zero height. The last two have one positive side, so a guard that looks at a single
    // dimension would let one of them through.
    const QRect rects[] = {QRect(), QRect(10, 10, -20, -20), QRect(5, 5, 0, 12),
                           QRect(5, 5, 30, 0)};
    QImage blank(QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    for (const Case &c : cases) {
        // A bare QWidget carries the variant for whatever is drawn, so the themed code also has to
        // cope with a widget that is not of the control's own class.
        QWidget widget;
        widget.setProperty(KTStyle::kVariantProperty, QString::fromLatin1(c.variant));
        for (const QRect &rect : rects) {
            SCOPED_TRACE(std::string(c.variant) + " " + std::to_string(rect.width()) + "x" +
                         std::to_string(rect.height()));
            const QImage image =
                paint(QSize(40, 40), [&](QPainter &painter) { c.draw(painter, rect, &widget); });
            // Whole images are compared without a tolerance, so a single stray pixel fails.
            EXPECT_EQ(image, blank);
        }
    }
}

}  // namespace

TEST(KTStyleDrawingTest, RuleEditorPopUpsHaveAGreyBodyAndOneArrowDown) {
    KTStyle style;
    // Pressing multiplies both colours by 0.75: 0.33 * 0.75 = 0.2475 for the body and 1.0 * 0.75 =
    // 0.75 for the arrow. A disabled pop-up has the same dimmed arrow but a lighter body, 0.53.
    struct Case {
        const char *name;
        QStyle::State state;
        QColor body;
        QColor arrow;
    };
    // A 100 × 20 frame: the body spans y 0 … 19, the arrow x 88 … 95 from y 6 (base) to 11 (tip).
    const Case cases[] = {
        {"idle", kIdle, KTColors::white(0.33), KTColors::white(1.0)},
        {"pressed", kIdle | QStyle::State_Sunken, KTColors::white(0.2475), KTColors::white(0.75)},
        {"disabled", QStyle::State_Active, KTColors::white(0.53), KTColors::white(0.75)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto combo = widgetWithVariant<QComboBox>("predicatePopup");
        QStyleOptionComboBox option;
        option.rect = QRect(0, 0, 100, 20);
        option.state = c.state;
        const QImage image = paint(QSize(100, 20), [&](QPainter &painter) {
            style.drawComplexControl(QStyle::CC_ComboBox, &option, &painter, combo.get());
        });
        expectColor(image.pixelColor(40, 10), c.body);
        // Column 91 is near the middle of the arrow's 88 to 95, so row 7, just under the base,
        // lies well inside it. The probes in rows 13 and 4 stay in this column.
        expectColor(image.pixelColor(91, 7), c.arrow);
        // Below the tip and above the base the body shows: the arrow points down.
        expectColor(image.pixelColor(91, 13), c.body);
        expectColor(image.pixelColor(91, 4), c.body);
        // Only one arrow: none mirrored over the middle line.
        expectColor(image.pixelColor(91, 19 - 7), c.body);
    }
}

TEST(KTStyleDrawingTest, RuleEditorRoundButtonsDrawTheirSignAsLines) {
    KTStyle style;
    auto button = widgetWithVariant<QPushButton>("predicateCircle");
    const QColor body = KTColors::white(0.33), ink = KTColors::white(0.9);
    // Points in inked must show the sign's colour, points in bare the body's. The plus is inked
    // from 6 to 14 along both axes. The minus reaches columns 7 and 13 but not 14, so it is
    // shorter than the plus's bar. The dots show at columns 4, 5 and 8 with a gap at 6 and 7.
    struct Case {
        QString title;
        QStyle::State state;
        QList<QPoint> inked;
        QList<QPoint> bare;
    };
    // A 20 × 20 frame: the middle lines are x 9–10 and y 9–10 (two pixels wide).
    const Case cases[] = {
        {"+", kIdle, {{9, 6}, {10, 14}, {6, 9}, {14, 10}}, {{9, 3}, {3, 9}}},
        {"-", kIdle, {{7, 9}, {13, 10}}, {{9, 6}, {5, 9}, {14, 9}}},
        {QString(QChar(0x22EF)), kIdle, {{4, 9}, {5, 9}, {8, 9}}, {{6, 9}, {7, 9}, {9, 6}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        QStyleOptionButton option;
        option.rect = QRect(0, 0, 20, 20);
        option.state = c.state;
        option.text = c.title;
        const QImage image = paint(QSize(20, 20), [&](QPainter &painter) {
            // Draws the whole button, bezel and label together, because sign and body are compared
            // in one picture.
            style.drawControl(QStyle::CE_PushButton, &option, &painter, button.get());
        });
        for (const QPoint &point : c.inked) {
            // Packs the point into one number for the failure message: (10, 14) reads as 1014.
            SCOPED_TRACE(point.x() * 100 + point.y());
            expectColor(image.pixelColor(point), ink);
        }
        for (const QPoint &point : c.bare) {
            SCOPED_TRACE(point.x() * 100 + point.y());
            expectColor(image.pixelColor(point), body);
        }
        // The bezel leaves a one-pixel margin.
        EXPECT_EQ(image.pixelColor(0, 10).alpha(), 0);
    }
}
