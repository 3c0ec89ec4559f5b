#include "app/ktwindowgeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/ktuserdefaults.h"

namespace {

const QString kKey = QStringLiteral("WindowGeometry");

// A window with its frame lands inside the area, moved before it is shrunk; of one too large,
// the top-left corner and the title bar stay in.
TEST(KTWindowGeometry, FittedInsideTheArea) {
    // A screen of 1440 x 900 with a panel of 28 along its top; a second one to its right.
    const QRect area(0, 28, 1440, 872);
    const QRect second(1440, 0, 1920, 1080);
    const QMargins frame(1, 24, 1, 1);
    const struct {
        const char *name;
        QRect geometry;
        QRect screen;
        QRect fitted;
    } cases[] = {
        {"inside", QRect(200, 150, 900, 600), area, QRect(200, 150, 900, 600)},
        {"title bar under the panel", QRect(200, 30, 900, 600), area, QRect(200, 52, 900, 600)},
        {"past the right and bottom", QRect(1000, 700, 900, 600), area, QRect(539, 299, 900, 600)},
        {"past the left and top", QRect(-300, -100, 900, 600), area, QRect(1, 52, 900, 600)},
        {"larger than the area", QRect(-50, 10, 3000, 2000), area, QRect(1, 52, 1438, 847)},
        {"on the second screen", QRect(2000, 300, 900, 600), second, QRect(2000, 300, 900, 600)},
        {"no frame", QRect(1200, 800, 300, 200), QRect(0, 0, 1366, 768),
         QRect(1066, 568, 300, 200)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QMargins margins = c.screen.height() == 768 ? QMargins() : frame;
        const QRect fitted = ktapp::windowGeometryFittedInside(c.geometry, margins, c.screen);
        EXPECT_EQ(fitted, c.fitted);
        EXPECT_TRUE(c.screen.contains(fitted.marginsAdded(margins)));
    }
}

class KTWindowGeometryStoreTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    KTUserDefaults defaults{folder.filePath(QStringLiteral("settings.ini"))};
};

// What is stored comes back in a new window, maximized when it was.
TEST_F(KTWindowGeometryStoreTest, StoredGeometryComesBack) {
    for (const bool maximized : {false, true}) {
        SCOPED_TRACE(maximized);
        QWidget window;
        window.show();
        window.setGeometry(70, 60, 420, 300);
        if (maximized) window.showMaximized();
        ktapp::storeWindowGeometry(window, defaults, kKey);

        KTUserDefaults reread(defaults.filePath());
        QWidget next;
        ASSERT_TRUE(ktapp::restoreWindowGeometry(next, reread, kKey));
        EXPECT_EQ(next.isMaximized(), maximized);
        next.show();
        if (maximized) next.showNormal();
        EXPECT_EQ(next.geometry(), QRect(70, 60, 420, 300));
    }
}

// Nothing stored, or something that is no geometry, leaves the window as it is.
TEST_F(KTWindowGeometryStoreTest, UnusableValuesLeaveTheWindowAlone) {
    const QVariantMap good{{"x", 10}, {"y", 20}, {"width", 300}, {"height", 200}};
    const auto with = [&](const QString &key, const QVariant &value) {
        QVariantMap map = good;
        map.insert(key, value);
        return map;
    };
    const QVariant cases[] = {
        QVariant(),
        QVariant(QStringLiteral("900x600")),
        QVariantMap{{"x", 10}, {"y", 20}, {"width", 300}},
        with("width", 0),
        with("height", -5),
        with("x", QStringLiteral("left")),
        with("y", 1e12),
        with("width", QVariant::fromValue(qint64(1) << 40)),
    };
    for (const QVariant &value : cases) {
        SCOPED_TRACE(value.toString().toStdString());
        defaults.setObject(kKey, value);
        QWidget window;
        window.setGeometry(5, 6, 123, 45);
        EXPECT_FALSE(ktapp::restoreWindowGeometry(window, defaults, kKey));
        EXPECT_EQ(window.geometry(), QRect(5, 6, 123, 45));
        EXPECT_FALSE(window.isMaximized());
    }
    // A frame that makes no sense counts as none.
    defaults.setObject(kKey, with("frame", QVariantList{-3, QStringLiteral("x"), 100000}));
    QWidget window;
    ASSERT_TRUE(ktapp::restoreWindowGeometry(window, defaults, kKey));
    EXPECT_EQ(window.geometry(), QRect(10, 20, 300, 200));
}

}  // namespace
