/*
 * Installs the application look and checks its style chain and palette, then the property by which
 * a widget asks for a variant. installApplicationLook() changes the global QApplication, so its
 * style and palette stay in force for later tests in the same process. The widgets checked against
 * the look are created after that call.
 */
#include "controls/ktstyle.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include "controls/ktapplicationlook.h"
#include "controls/ktcolors.h"

namespace {

TEST(KTStyleTest, TheApplicationLookIsFusionUnderKTStyleWithTheDarkPalette) {
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    ktcontrols::installApplicationLook(*app);

    auto *style = qobject_cast<KTStyle *>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->baseStyle()->name(), QStringLiteral("fusion"));

    // A window made afterwards inherits the palette, down to its labels.
    QWidget window;
    QLabel label(&window);
    // The window sets no style of its own, so style() falls back to the application's.
    EXPECT_EQ(window.style(), style);
    EXPECT_EQ(window.palette().color(QPalette::Window), KTColors::darkContentBackgroundColor());
    EXPECT_EQ(label.palette().color(QPalette::Base), KTColors::darkContentBackgroundColor());
    EXPECT_EQ(label.palette().color(QPalette::Button), KTColors::toolbarBackgroundColor());
    EXPECT_EQ(label.palette().color(QPalette::Highlight),
              KTColors::browserCellSelectionStrokeColor());
    // Text is light on the dark surfaces, and dimmer when disabled.
    EXPECT_GT(label.palette().color(QPalette::WindowText).lightnessF(), 0.6);
    EXPECT_LT(label.palette().color(QPalette::Disabled, QPalette::WindowText).lightnessF(),
              label.palette().color(QPalette::Active, QPalette::WindowText).lightnessF());
}

TEST(KTStyleTest, AWidgetAsksForAVariantByProperty) {
    QWidget widget;
    EXPECT_TRUE(KTStyle::variant(widget).isEmpty());
    KTStyle::setVariant(widget, QStringLiteral("dark"));
    EXPECT_EQ(KTStyle::variant(widget), QStringLiteral("dark"));
    EXPECT_EQ(widget.property(KTStyle::kVariantProperty).toString(), QStringLiteral("dark"));
    KTStyle::setVariant(widget, QString());
    // An empty name removes the dynamic property instead of storing an empty string, and isValid()
    // tells the two apart.
    EXPECT_FALSE(widget.property(KTStyle::kVariantProperty).isValid());
}

}  // namespace
