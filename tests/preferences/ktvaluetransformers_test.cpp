/*
 * Checks the named value transformers that turn stored settings into slider positions and texts,
 * and some of them back again. The table tests look a transformer up by name and run lists of
 * input and expected output through it in one direction or the other. The last two tests put a
 * transformer between a real control and a settings file in a temporary folder, and watch values
 * pass both ways. Inputs that are missing, of the wrong type or out of range sit beside the
 * ordinary ones, because their fallback results differ between transformers.
 */
#include "preferences/ktvaluetransformers.h"

#include <cmath>

#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "controls/ktdefaultsbinding.h"
#include "controls/ktvaluetransformer.h"
#include "platform/ktuserdefaults.h"
#include "views/ktsliderscales.h"

namespace {

// Registers before each lookup, so a test works when run alone; the tests therefore rely on
// repeated registration being harmless. An unknown name is recorded as a failure without stopping
// the test, and a default transformer is returned, because the ASSERT macros can't be used in a
// function that returns a value.
KTValueTransformer transformer(const char *name) {
    ktpreferences::registerValueTransformers();
    const auto found = ktcontrols::valueTransformerForName(QLatin1String(name));
    EXPECT_TRUE(found.has_value()) << name;
    return found.value_or(KTValueTransformer{});
}

struct Case {
    QVariant in;
    QVariant out;
};

// Results are compared as text, so the number 4 matches "4" whatever its numeric type, and an
// invalid variant matches the empty string. A test that cares about those differences has to check
// them itself.
void expectForward(const char *name, std::initializer_list<Case> cases) {
    const KTValueTransformer t = transformer(name);
    for (const Case &c : cases) {
        // The type is named because inputs such as 1 and 1.0 print alike.
        SCOPED_TRACE(testing::Message() << name << " of " << c.in.toString().toStdString() << " ("
                                        << c.in.typeName() << ")");
        const QVariant out = t.transformedValue(c.in);
        EXPECT_EQ(out.toString(), c.out.toString());
    }
}

void expectReverse(const char *name, std::initializer_list<Case> cases) {
    const KTValueTransformer t = transformer(name);
    // Leaves only this helper on failure; the calling test carries on with its next statement.
    ASSERT_TRUE(t.allowsReverseTransformation());
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << name << " back from " << c.in.toString().toStdString());
        EXPECT_EQ(t.reverseTransformedValue(c.in).toString(), c.out.toString());
    }
}

// An invalid variant, standing for a setting with no value.
const QVariant kMissing;
// Holds a number as text, to show that a transformer goes by the type and doesn't parse the
// string.
const QVariant kText(QStringLiteral("48"));
const QVariant kYes(true);
const QVariant kNaN(std::nan(""));

TEST(KTValueTransformersTest, MinimumImageSizeReadsInPixels) {
    expectForward("KTMinImageSizeToStringTransformer",
                  {{0, "Any Size"},
                   {0.0, "Any Size"},
                   {-0.5, "Any Size"},
                   {0.3, "912+ pixels"},
                   {1.0, "10000+ pixels"},
                   {1, "10000+ pixels"},
                   // Settings of the wrong type read as no number.
                   {QStringLiteral("0.3"), "Any Size"},
                   {kYes, "Any Size"},
                   {kNaN, "Any Size"},
                   {kMissing, "Any Size"}});
    EXPECT_FALSE(transformer("KTMinImageSizeToStringTransformer").allowsReverseTransformation());
}

// The position is (size - 16) / 8 with the fraction dropped: 48 gives 4, and 47 gives 31 / 8 = 3.
// Text gives 0 directly and isn't put through the formula, which would make -2 of a zero. The
// lowest 64-bit value is first held at INT_MIN; subtracting 16 from that no longer fits an int, so
// the expected value is worked out in 64 bits.
TEST(KTValueTransformersTest, QualityStepsTheBitmapSizeByEightFromSixteen) {
    expectForward("KTRequiredQualitySliderTransformer",
                  {{16, 0}, {48, 4}, {47, 3}, {8, -1}, {48.9, 4}, {kText, 0}, {kMissing, 0}});
    // Going back is 16 + 8 * position, so 5 gives 56. Text gives a size of 0, not the 16 that
    // position 0 stands for.
    expectReverse("KTRequiredQualitySliderTransformer", {{0, 16}, {5, 56}, {kText, 0}});
    expectForward("KTRequiredQualityStringTransformer",
                  {{48, "48x48 pixels"}, {kText, "0x0 pixels"}, {kMissing, "0x0 pixels"}});
    // Huge values are held in range rather than overflowing.
    expectForward("KTRequiredQualitySliderTransformer",
                  {{qint64(-9223372036854775807LL - 1), (qint64(INT_MIN) - 16) / 8}});
}

// A stored true isn't taken for 1, which would read as "1 pixel".
TEST(KTValueTransformersTest, BlurReadsNoneOnePixelOrPixels) {
    expectForward("KTRequiredBlurStringTransformer",
                  {{0, "None"}, {1, "1 pixel"}, {5, "5 pixels"}, {kText, "None"}, {kYes, "None"}});
}

// Longer gaps have lower positions, and a negative gap is -1 in both directions. A gap must match
// a table entry exactly: 45 seconds isn't rounded to a neighbour. Text and missing values give
// position 0, which is the full day and not a gap of zero.
TEST(KTValueTransformersTest, TimeGapPositionsRunFromADayDownToNone) {
    expectForward("KTRequiredTimeIntervalSliderTransformer",
                  {{86400, 0},
                   {60, 11},
                   {0, 18},
                   {-5, -1},
                   {45, ktviews::kTimeIntervalPositionNotFound},
                   {kText, 0},
                   {kMissing, 0}});
    expectReverse("KTRequiredTimeIntervalSliderTransformer",
                  {{0, 86400},
                   {11, 60},
                   {18, 0},
                   {-3, -1},
                   {kText, 0},
                   // Past the last position reads as the last one.
                   {19, 0},
                   {1000000, 0},
                   {ktviews::kTimeIntervalPositionNotFound, 0}});
    // Positions 0 to 18, the same range the slider is given in the binding test below.
    EXPECT_EQ(ktviews::timeIntervalPositions().size(), 19);
}

// The unit is chosen before rounding, so 3599 seconds stays in minutes and reads as 60 minutes,
// not 1 hour. Halves round up: 89 seconds is 1 minute, 90 is 2. Hours are the largest unit, so a
// day reads as 24 hours.
TEST(KTValueTransformersTest, TimeGapTextsRoundToTheNearestUnit) {
    expectForward("KTRequiredTimeIntervalStringTransformer", {{-1, "Unlimited"},
                                                              {0, "0 seconds"},
                                                              {1, "1 second and less"},
                                                              {2, "2 seconds and less"},
                                                              {59, "59 seconds and less"},
                                                              {60, "1 minute and less"},
                                                              {89, "1 minute and less"},
                                                              {90, "2 minutes and less"},
                                                              {3599, "60 minutes and less"},
                                                              {3600, "1 hour and less"},
                                                              {5400, "2 hours and less"},
                                                              {86400, "24 hours and less"},
                                                              {kText, "0 seconds"},
                                                              {kMissing, "0 seconds"}});
}

TEST(KTValueTransformersTest, NullAvoidingTransformersReplaceOnlyAMissingValue) {
    expectForward("KTNullAvoidStringTransformer", {{kMissing, ""}, {QStringLiteral("a"), "a"}});
    expectReverse("KTNullAvoidStringTransformer", {{kMissing, ""}, {QString(), ""}});
    expectForward("KTNullAvoidNumberTransformer", {{kMissing, 0}, {7, 7}});
    expectReverse("KTNullAvoidNumberTransformer", {{kMissing, 0}, {7, 7}});
    // The text comparison above can't tell an invalid variant from an empty string, so the results
    // are checked directly here.
    const KTValueTransformer string = transformer("KTNullAvoidStringTransformer");
    EXPECT_FALSE(string.transformedValue(kMissing).isNull());
    EXPECT_FALSE(string.reverseTransformedValue(QVariant(QString())).isNull());
}

TEST(KTValueTransformersTest, AClearedFieldStoresTheEmptyStringNotNothing) {
    ktpreferences::registerValueTransformers();
    QTemporaryDir dir;
    KTUserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
    QLineEdit field;
    // Starting with some text shows that creating the binding overwrites the field, even though
    // the key has no value yet.
    field.setText(QStringLiteral("x"));
    new KTDefaultsBinding(field, "text", defaults, QStringLiteral("Prefix"),
                          QStringLiteral("KTNullAvoidStringTransformer"));
    EXPECT_TRUE(field.text().isEmpty());

    field.setText(QStringLiteral("IMG_"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("Prefix")), QStringLiteral("IMG_"));
    field.clear();
    EXPECT_TRUE(defaults.hasStoredValueForKey(QStringLiteral("Prefix")));
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("Prefix")), QVariant(QStringLiteral("")));
}

TEST(KTValueTransformersTest, TheTimeGapSliderShowsAndStoresTheGap) {
    ktpreferences::registerValueTransformers();
    QTemporaryDir dir;
    KTUserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
    defaults.setInteger(QStringLiteral("Gap"), 60);
    QSlider slider;
    slider.setRange(0, 18);
    new KTDefaultsBinding(slider, "value", defaults, QStringLiteral("Gap"),
                          QStringLiteral("KTRequiredTimeIntervalSliderTransformer"));
    EXPECT_EQ(slider.value(), 11);
    // Position 15 is the 3-second gap, so moving the slider runs the reverse transformation.
    slider.setValue(15);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("Gap")), 3);

    // A gap off the table holds the slider at its end, as far as it goes, without storing
    // anything new.
    defaults.setInteger(QStringLiteral("Gap"), 45);
    EXPECT_EQ(slider.value(), 18);
    // Position 18 means 0 seconds, so writing the held position back would have replaced 45 with
    // 0.
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("Gap")), 45);
}

}  // namespace
