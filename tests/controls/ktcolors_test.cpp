/*
 * Pins the KTColors palette to fixed 8-bit values. The table test passes its colours through
 * rgba() first, so a colour held in another model, such as HSV, is judged by its RGB result. The
 * other two tests check relations instead: browser backgrounds equal to the content backgrounds,
 * and four alternate selection colours sharing one grey.
 */
#include "controls/ktcolors.h"

#include <gtest/gtest.h>

namespace {

// Components in 8-bit steps, as the surfaces end up on screen.
struct RGBA {
    int red, green, blue, alpha;
    friend bool operator==(const RGBA &, const RGBA &) = default;
};

// toRgb() comes first so that the four components are read from one RGB value, whatever model the
// colour was built in.
RGBA rgba(const QColor &colour) {
    const QColor rgb = colour.toRgb();
    return {rgb.red(), rgb.green(), rgb.blue(), rgb.alpha()};
}

// GoogleTest finds this operator through the argument's type and uses it to print both sides of a
// failed EXPECT_EQ.
std::ostream &operator<<(std::ostream &out, const RGBA &c) {
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ", " << c.alpha << ")";
}

TEST(KTColorsTest, NamedColoursHaveTheirValues) {
    const struct {
        const char *name;
        QColor colour;
        RGBA expected;
    } cases[] = {
        {"systemSeparator", KTColors::systemSeparatorColor(), {166, 166, 166, 255}},
        {"darkContentBackground", KTColors::darkContentBackgroundColor(), {36, 36, 36, 255}},
        {"lightContentBackground", KTColors::lightContentBackgroundColor(), {64, 64, 64, 255}},
        {"darkSeparator", KTColors::darkSeparatorColor(), {26, 26, 26, 255}},
        {"lightSeparator", KTColors::lightSeparatorColor(), {255, 255, 255, 84}},
        {"navigationBackground", KTColors::navigationBackgroundColor(), {54, 54, 54, 255}},
        {"headerBackground", KTColors::headerBackgroundColor(), {41, 41, 41, 255}},
        {"sidePanelBackground", KTColors::sidePanelBackgroundColor(), {36, 36, 36, 255}},
        {"browserHeaderCellStroke", KTColors::browserHeaderCellStrokeColor(), {31, 31, 31, 255}},
        // Hue 212°, saturation 0.5, brightness 1.
        {"browserCellSelectionStroke",
         KTColors::browserCellSelectionStrokeColor(),
         {127, 187, 255, 255}},
        {"browserSelectingRectFill",
         KTColors::browserSelectingRectFillColor(),
         {127, 187, 255, 26}},
        {"mediaBrowserCellSelectionFill",
         KTColors::mediaBrowserCellSelectionFillColor(),
         {235, 181, 97, 77}},
        {"mediaBrowserViewBackground",
         KTColors::mediaBrowserViewBackgroundColor(),
         {255, 255, 255, 255}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rgba(c.colour), c.expected);
    }
}

TEST(KTColorsTest, BrowserBackgroundsFollowTheContentBackgrounds) {
    // QColor's own equality also compares the colour model, so this is stricter than comparing
    // rgba() results.
    EXPECT_EQ(KTColors::browserViewDarkBackgroundColor(), KTColors::darkContentBackgroundColor());
    EXPECT_EQ(KTColors::browserViewLightBackgroundColor(), KTColors::lightContentBackgroundColor());
}

TEST(KTColorsTest, AlternateSelectionColoursAreNeutralGreys) {
    for (const QColor &colour : {KTColors::browserAlternateSelectingRectFillColor(),
                                 KTColors::browserAlternateSelectingRectStrokeColor(),
                                 KTColors::browserAlternateCellSelectionFillColor(),
                                 KTColors::browserAlternateCellSelectionStrokeColor()}) {
        const QColor rgb = colour.toRgb();
        // 191 is three quarters of 255, 191.25, cut to a whole step.
        EXPECT_EQ(rgb.red(), 191);
        EXPECT_EQ(rgb.green(), 191);
        EXPECT_EQ(rgb.blue(), 191);
    }
    // 0.3 of 255 is 76.5, which rounds to 77. The loop above leaves alpha out, so the other three
    // greys may differ in it.
    EXPECT_EQ(KTColors::browserAlternateCellSelectionFillColor().alpha(), 77);
}

}  // namespace
