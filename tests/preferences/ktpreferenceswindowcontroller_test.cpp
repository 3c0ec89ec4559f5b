#include "preferences/ktpreferenceswindowcontroller.h"

#include <QAction>
#include <QTemporaryDir>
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
// the tab and titles the window after it. Identifiers without a tab change nothing.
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
        EXPECT_EQ(window->geometry().top(), top);
        EXPECT_EQ(window->height(), toolbarHeight + c.tab->view()->sizeHint().height());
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

}  // namespace
