// The dark-theme buttons that draw themselves: the method, toolbar and show-hide buttons.
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include "controls/ktcolors.h"
#include "controls/ktmethodbutton.h"
#include "controls/ktshowhideareabutton.h"
#include "controls/kttoolbarbutton.h"

namespace {

QImage rendered(QWidget &widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(KTThemedButtonsTest, AMethodButtonLiesUnderAWashWhileChosenOrPressed) {
    KTMethodButton button;
    QPixmap picture(32, 32);
    picture.fill(Qt::red);
    button.setIcon(QIcon(picture));
    button.setText(QStringLiteral("Similar"));
    button.resize(button.sizeHint());
    // Room for the icon 8 below the top and the title under it, plus the margins.
    EXPECT_GE(button.height(), 32 + 16 + button.fontMetrics().height());

    EXPECT_EQ(rendered(button).pixelColor(1, 1).alpha(), 0);
    button.setChecked(true);
    EXPECT_NEAR(rendered(button).pixelColor(1, 1).alpha(), 0.2 * 255, 2);
    // The icon starts 8 below the top, centred.
    EXPECT_EQ(rendered(button).pixelColor(button.width() / 2, 9), QColor(Qt::red));
    button.setChecked(false);
    button.setDown(true);
    EXPECT_NEAR(rendered(button).pixelColor(1, 1).alpha(), 0.2 * 255, 2);
}

TEST(KTThemedButtonsTest, ACheckedToolbarButtonShowsItsFrame) {
    KTToolbarButton button;
    button.setText(QStringLiteral("Info"));
    button.resize(60, 40);
    EXPECT_EQ(rendered(button).pixelColor(30, 0).alpha(), 0);
    button.setCheckable(true);
    button.setChecked(true);
    const QImage image = rendered(button);
    // The stroke along the top edge and the translucent fill inside.
    EXPECT_NEAR(image.pixelColor(30, 0).red(), 0.5 * 255, 3);
    EXPECT_NEAR(image.pixelColor(3, 20).alpha(), 0.2 * 255, 3);
}

TEST(KTThemedButtonsTest, TheShowHideButtonMovesItsLineAndChevronWithItsState) {
    KTShowHideAreaButton button;
    button.resize(22, 15);
    // Rows 1 and 13: the extra line inside the outline, at the top when shown.
    const QImage hidden = rendered(button);
    button.setChecked(true);
    const QImage shown = rendered(button);
    EXPECT_GT(shown.pixelColor(5, 1).alpha(), 100);
    EXPECT_LT(shown.pixelColor(5, 13).alpha(), 100);
    EXPECT_LT(hidden.pixelColor(5, 1).alpha(), 100);
    EXPECT_GT(hidden.pixelColor(5, 13).alpha(), 100);
    // The chevron's tip: below the middle when shown, above it when hidden.
    EXPECT_GT(shown.pixelColor(10, 9).alpha() + shown.pixelColor(11, 9).alpha(), 0);
    EXPECT_EQ(shown.pixelColor(11, 4).alpha(), 0);
    EXPECT_GT(hidden.pixelColor(11, 5).alpha(), 0);
    EXPECT_EQ(hidden.pixelColor(11, 11).alpha(), 0);
}

}  // namespace
