#include "preferences/ktpreferenceswindowcontroller.h"

#include <algorithm>

#include <QAction>
#include <QCoreApplication>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/ktuserdefaults.h"
#include "preferences/ktpreferencesadvancedtab.h"
#include "preferences/ktpreferencesautolocktab.h"
#include "preferences/ktpreferencesautomarktab.h"
#include "preferences/ktpreferencesgeneraltab.h"
#include "preferences/ktpreferencessourcetab.h"

namespace {

struct Shown {
    QString title;
    QRect geometry;
    QString checkedItem;
};

Shown shown(const KTPreferencesWindowController &controller) {
    QStringList checked;
    for (QAction *action : controller.toolbar()->actions()) {
        if (action->isChecked()) checked.append(action->data().toString());
    }
    return {controller.window()->windowTitle(), controller.window()->geometry(), checked.join(',')};
}

TEST(KTPreferencesWindowController, ToolbarHasTheFiveTabsAsExclusiveItemsWithTextUnderIcons) {
    QTemporaryDir folder;
    KTUserDefaults defaults(folder.filePath("settings.ini"));
    KTPreferencesWindowController controller(defaults);
    EXPECT_EQ(KTPreferencesWindowController::toolbarItemIdentifiers(),
              QStringList({"General", "Source", "Automark", "AutoLock", "Advanced"}));
    QStringList labels;
    for (QAction *action : controller.toolbar()->actions()) {
        labels.append(action->text());
        EXPECT_TRUE(action->isCheckable());
        EXPECT_FALSE(action->icon().isNull());
    }
    EXPECT_EQ(labels, QStringList({"General", "Filtering", "Auto Mark", "Auto Lock", "Advanced"}));
    EXPECT_EQ(controller.toolbar()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

// The window opens on General; every switch keeps the top edge where it is, fits the height to
// the tab as far as the screen allows and titles the window after it. Identifiers without a tab
// change nothing.
TEST(KTPreferencesWindowController, SwitchingTabsKeepsTheTopEdgeAndTitlesTheWindow) {
    QTemporaryDir folder;
    KTUserDefaults defaults(folder.filePath("settings.ini"));
    KTPreferencesWindowController controller(defaults);
    QWidget *window = controller.window();
    EXPECT_EQ(controller.selectedTabIdentifier(), "General");
    EXPECT_EQ(window->windowTitle(), "General");
    controller.showWindow();
    window->move(window->x(), 120);
    const int top = window->geometry().top();
    const int toolbarHeight = controller.toolbar()->sizeHint().height();

    struct Case {
        QString identifier;
        QString title;
        KTViewController *tab;
    };
    const Case cases[] = {
        {"Source", "Filtering", controller.sourceTab()},
        {"Advanced", "Advanced", controller.advancedTab()},
        {"Automark", "Auto Mark", controller.automarkTab()},
        {"AutoLock", "Auto Lock", controller.autoLockTab()},
        {"General", "General", controller.generalTab()},
        {"Source", "Filtering", controller.sourceTab()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        controller.selectTabWithIdentifier(c.identifier);
        EXPECT_EQ(window->windowTitle(), c.title);
        const QRect area = window->screen()->availableGeometry();
        const QSize tabSize = c.tab->view()->sizeHint().expandedTo(c.tab->view()->minimumSize());
        const int height = std::min(toolbarHeight + tabSize.height(), area.height());
        EXPECT_EQ(window->height(), height);
        // Moved up only as far as the screen's bottom edge asks.
        EXPECT_EQ(window->geometry().top(), std::min(top, area.bottom() + 1 - height));
        EXPECT_EQ(shown(controller).checkedItem, c.identifier);
        EXPECT_EQ(c.tab->view()->parentWidget() != nullptr, true);
        EXPECT_TRUE(c.tab->view()->isVisible());
    }
    EXPECT_NE(controller.sourceTab()->view()->sizeHint().height(),
              controller.generalTab()->view()->sizeHint().height());
    // Only the tab on show is in the window.
    EXPECT_FALSE(controller.generalTab()->view()->isVisible());

    const Shown before = shown(controller);
    controller.selectTabWithIdentifier("Nothing");
    controller.selectTabWithIdentifier(QString());
    const Shown after = shown(controller);
    EXPECT_EQ(after.title, before.title);
    EXPECT_EQ(after.geometry, before.geometry);
    EXPECT_EQ(after.checkedItem, "Source");
    EXPECT_EQ(controller.selectedTabIdentifier(), "Source");
}

TEST(KTPreferencesWindowController, ShowFilteringAndClickingItemsSelectTheirTabs) {
    QTemporaryDir folder;
    KTUserDefaults defaults(folder.filePath("settings.ini"));
    KTPreferencesWindowController controller(defaults);
    controller.showFiltering();
    EXPECT_EQ(controller.selectedTabIdentifier(), "Source");
    controller.showAutomarkRules();
    EXPECT_EQ(controller.selectedTabIdentifier(), "Automark");
    EXPECT_EQ(controller.toolbarItem("Automark")->isChecked(), true);
    controller.toolbarItem("Advanced")->trigger();
    EXPECT_EQ(controller.selectedTabIdentifier(), "Advanced");
    EXPECT_EQ(controller.window()->windowTitle(), "Advanced");
}

// Ctrl+W and Escape, as on the desktop's dialogs, hide the window from the control that has the
// focus; shown again, it is on the tab it was closed on.
TEST(KTPreferencesWindowController, CtrlWAndEscapeCloseTheWindow) {
    for (const QKeyCombination key : {Qt::CTRL | Qt::Key_W, QKeyCombination(Qt::Key_Escape)}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        QTemporaryDir folder;
        KTUserDefaults defaults(folder.filePath("settings.ini"));
        KTPreferencesWindowController controller(defaults);
        controller.showFiltering();
        controller.showWindow();
        QWidget *window = controller.window();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTableView *table = controller.sourceTab()->fileTypeTable();
        table->setFocus();
        ASSERT_TRUE(table->hasFocus());

        QTest::keyClick(table, key.key(), key.keyboardModifiers());
        EXPECT_FALSE(window->isVisible());

        controller.showWindow();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(controller.selectedTabIdentifier(), "Source");
    }
}

}  // namespace

// Each tab opens inside the screen's available area, its frame included, with its controls
// inside the window or in reach of its scroll bar, however the window reaches it: opened on it,
// switched to it as it opens, or later, or before the window is shown where it was left low on
// the screen. A window is framed only once shown (a window manager frames it later still): until
// then, the frame of the application's main window stands in for its own. The Auto Lock tab's
// buttons are on show.
TEST(KTPreferencesWindowController, EveryTabFitsTheScreen) {
    // The application's main window, framed as the preferences window will be.
    QWidget mainWindow;
    mainWindow.setGeometry(0, 30, 1200, 700);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    const struct {
        const char *name;
        QRect area;  // empty: the screen's
    } screens[] = {
        {"the test screen", QRect()},
        {"1366x768 below a panel", QRect(0, 27, 1366, 741)},
        {"1366x768 above a panel", QRect(0, 0, 1366, 728)},
    };
    enum class Way { OpenedOnIt, SwitchedToAsItOpens, SwitchedToLater, SwitchedToBeforeShownLow };
    const struct {
        const char *name;
        Way way;
    } ways[] = {
        {"opened on it", Way::OpenedOnIt},
        {"switched to as it opens", Way::SwitchedToAsItOpens},
        {"switched to later", Way::SwitchedToLater},
        {"switched to before it is shown where it was left low", Way::SwitchedToBeforeShownLow},
    };
    for (const auto &screen : screens) {
        for (const auto &way : ways) {
            for (const QString &identifier :
                 KTPreferencesWindowController::toolbarItemIdentifiers()) {
                SCOPED_TRACE(std::string(screen.name) + ", " + way.name + ", " +
                             identifier.toStdString());
                QTemporaryDir folder;
                KTUserDefaults defaults(folder.filePath("settings.ini"));
                KTPreferencesWindowController controller(defaults);
                controller.setAvailableAreaForTesting(screen.area);
                QWidget *window = controller.window();
                const QRect area =
                    screen.area.isEmpty() ? window->screen()->availableGeometry() : screen.area;
                if (way.way == Way::OpenedOnIt) controller.selectTabWithIdentifier(identifier);
                if (way.way == Way::SwitchedToBeforeShownLow) {
                    // From another tab: the one on show already changes nothing.
                    if (identifier == controller.selectedTabIdentifier())
                        controller.selectTabWithIdentifier("Advanced");
                    window->move(area.left() + 100, area.bottom() - 200);
                    controller.selectTabWithIdentifier(identifier);
                }
                controller.showWindow(way.way != Way::SwitchedToBeforeShownLow);
                if (way.way == Way::SwitchedToAsItOpens)
                    controller.selectTabWithIdentifier(identifier);
                ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
                if (way.way == Way::SwitchedToLater) controller.selectTabWithIdentifier(identifier);
                EXPECT_TRUE(area.contains(window->frameGeometry()))
                    << window->frameGeometry().top() << "+" << window->frameGeometry().height()
                    << " in " << area.top() << "+" << area.height();
                // The user may make the window larger or smaller.
                EXPECT_LT(window->minimumHeight(), window->height());
                EXPECT_GT(window->maximumHeight(), area.height());
            }
        }
    }

    QTemporaryDir folder;
    KTUserDefaults defaults(folder.filePath("settings.ini"));
    KTPreferencesWindowController controller(defaults);
    controller.showWindow();
    QWidget *window = controller.window();
    controller.selectTabWithIdentifier("AutoLock");
    QCoreApplication::processEvents();
    KTPreferencesAutoLockTab *tab = controller.autoLockTab();
    for (QPushButton *button : {tab->addRuleButton(), tab->applyNowButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        ASSERT_TRUE(button->isVisible());
        const QRect onWindow(button->mapTo(window, QPoint()), button->size());
        EXPECT_TRUE(window->rect().contains(onWindow))
            << onWindow.y() << "+" << onWindow.height() << " in " << window->height();
    }
}

// A window that would leave the available area is shrunk to it and moved back in, never
// further than needed; the frame's margins count.
TEST(KTPreferencesWindowController, FrameInsideArea) {
    const QRect area(0, 30, 1366, 738);
    struct Case {
        QRect wanted;
        QMargins frame;
        QRect expected;
    };
    const Case cases[] = {
        {{100, 100, 600, 500}, {}, {100, 100, 600, 500}},
        {{100, 400, 600, 500}, {}, {100, 268, 600, 500}},
        {{100, 100, 600, 900}, {}, {100, 30, 600, 738}},
        {{1000, 100, 600, 500}, {}, {766, 100, 600, 500}},
        {{-50, 0, 600, 500}, {}, {0, 30, 600, 500}},
        {{100, 400, 600, 500}, {2, 28, 2, 2}, {100, 266, 600, 500}},
        {{100, 100, 600, 900}, {2, 28, 2, 2}, {100, 58, 600, 708}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ktpreferences::frameInsideArea(c.wanted, area, c.frame), c.expected)
            << c.wanted.y() << "," << c.wanted.height();
    }
    EXPECT_EQ(ktpreferences::frameInsideArea({5, 5, 10, 10}, QRect(), {}), QRect(5, 5, 10, 10));
}
