/*
 * Tests the two-way link between a widget property and a key in KTUserDefaults. A binding shows
 * the setting when it is made, follows later changes to it, and writes the control's own changes
 * back, passing values through a transformer looked up by name. The transformers must therefore be
 * registered before a binding names them. Settings live in a file in a temporary directory, so the
 * tests share no stored values.
 */
#include "controls/ktdefaultsbinding.h"

#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "controls/ktvaluetransformer.h"
#include "platform/ktuserdefaults.h"

namespace {

// Stored sizes 16, 24, 32… show as slider positions 0, 1, 2…
void registerSizeTransformer() {
    // The first function turns the setting into the shown value and the second turns it back: 48
    // gives (48 - 16) / 8 = 4, and 4 * 8 + 16 is 48 again. The division drops remainders, so 20
    // would show as 0 and come back as 16.
    ktcontrols::registerValueTransformer(
        QStringLiteral("TestSizeToPosition"),
        {[](const QVariant &v) { return QVariant((v.toInt() - 16) / 8); },
         [](const QVariant &v) { return QVariant(v.toInt() * 8 + 16); }});
    // The empty second function is what makes this transformer one-way.
    ktcontrols::registerValueTransformer(
        QStringLiteral("TestSizeToText"),
        {[](const QVariant &v) { return QVariant(QStringLiteral("%1 px").arg(v.toInt())); }, {}});
}

TEST(KTDefaultsBindingTest, ASliderFollowsTheSettingAndStoresItsMovesBothThroughTheTransformer) {
    registerSizeTransformer();
    QTemporaryDir dir;
    KTUserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
    defaults.registerDefaults({{QStringLiteral("Size"), 48}});

    // Declared after the defaults so that it is destroyed before them; a binding must not outlive
    // the settings it refers to.
    QSlider slider;
    slider.setRange(0, 10);
    new KTDefaultsBinding(slider, "value", defaults, QStringLiteral("Size"),
                          QStringLiteral("TestSizeToPosition"));
    EXPECT_EQ(slider.value(), 4);

    defaults.setInteger(QStringLiteral("Size"), 32);
    EXPECT_EQ(slider.value(), 2);

    // Position 5 is stored as 5 * 8 + 16 = 56. That change of the setting maps back to 5, so the
    // slider stays where it was put.
    slider.setValue(5);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("Size")), 56);
    EXPECT_EQ(slider.value(), 5);

    // Other keys leave it alone.
    defaults.setInteger(QStringLiteral("Other"), 16);
    EXPECT_EQ(slider.value(), 5);
}

// The stored zoom default 0.3 lies below the zoom slider's 0.35: showing it moves the knob to
// the minimum, and the clamped value must not be stored over the setting.
TEST(KTDefaultsBindingTest, ASliderFilledFromASettingOutsideItsRangeLeavesTheSettingAlone) {
    // Rounding matters because 0.29 * 100 comes out just below 29 in floating point and would be
    // cut to 28.
    ktcontrols::registerValueTransformer(
        QStringLiteral("TestZoomToPosition"),
        {[](const QVariant &v) { return QVariant(qRound(v.toDouble() * 100)); },
         [](const QVariant &v) { return QVariant(v.toInt() / 100.0); }});
    QTemporaryDir dir;
    KTUserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
    defaults.registerDefaults({{QStringLiteral("Zoom"), 0.3}});

    QSlider slider;
    slider.setProperty("ktVariant", QStringLiteral("zoom"));
    // 0.3 maps to 30, which QSlider raises to 35. Writing that back would turn the setting into
    // 0.35.
    slider.setRange(35, 100);
    new KTDefaultsBinding(slider, "value", defaults, QStringLiteral("Zoom"),
                          QStringLiteral("TestZoomToPosition"));
    EXPECT_EQ(slider.value(), 35);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(QStringLiteral("Zoom")), 0.3);
    // 0.2 maps to 20 and is raised to 35 again, so the slider does not move although the setting
    // did.
    defaults.setDouble(QStringLiteral("Zoom"), 0.2);
    EXPECT_EQ(slider.value(), 35);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(QStringLiteral("Zoom")), 0.2);
    // The user's own move is stored.
    slider.setValue(60);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(QStringLiteral("Zoom")), 0.6);
}

TEST(KTDefaultsBindingTest, AOneWayTransformerOnlyShowsTheSetting) {
    registerSizeTransformer();
    QTemporaryDir dir;
    KTUserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
    defaults.setInteger(QStringLiteral("Size"), 48);

    QSlider slider;
    // The range holds both 48 and 64, so clamping plays no part in this test.
    slider.setRange(0, 100);
    new KTDefaultsBinding(slider, "value", defaults, QStringLiteral("Size"));
    QLabel label;
    new KTDefaultsBinding(label, "text", defaults, QStringLiteral("Size"),
                          QStringLiteral("TestSizeToText"));
    EXPECT_EQ(label.text(), QStringLiteral("48 px"));
    EXPECT_EQ(slider.value(), 48);

    // Without a transformer the slider writes its own value; the label follows through its
    // one-way transformer and writes nothing back.
    slider.setValue(64);
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("Size")), QVariant(64));
    EXPECT_EQ(label.text(), QStringLiteral("64 px"));
    label.setText(QStringLiteral("typed"));
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("Size")), QVariant(64));
}

TEST(KTDefaultsBindingTest, AnUnknownTransformerNameBindsThePlainValue) {
    QTemporaryDir dir;
    KTUserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
    defaults.setInteger(QStringLiteral("Size"), 7);
    QSlider slider;
    new KTDefaultsBinding(slider, "value", defaults, QStringLiteral("Size"),
                          QStringLiteral("NoSuchTransformer"));
    // 7 lies within QSlider's default range of 0 to 99, so it shows unchanged.
    EXPECT_EQ(slider.value(), 7);
}

TEST(KTDefaultsBindingTest, TheBindingEndsWithItsControl) {
    QTemporaryDir dir;
    KTUserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
    {
        // The inner scope destroys the slider while the defaults live on. A binding that survived
        // it would answer the change below by writing to a destroyed widget.
        QSlider slider;
        new KTDefaultsBinding(slider, "value", defaults, QStringLiteral("Size"));
    }
    // Nobody is left to answer the change.
    defaults.setInteger(QStringLiteral("Size"), 3);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("Size")), 3);
}

}  // namespace
