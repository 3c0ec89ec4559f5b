// The application's commands that open the preferences window, and the window's Filtering tab
// as the next import sees it.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "app/ktappdelegate.h"
#include "app/ktmainmenu.h"
#include "app/ktmainwindowcontroller.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktsettingskeys.h"
#include "engine/ktresourcemanager.h"
#include "foundation/ktuttype.h"
#include "items/ktitemcontainer.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "platform/ktuserdefaults.h"
#include "preferences/ktpreferencessourcetab.h"
#include "preferences/ktpreferenceswindowcontroller.h"
#include "support/dngfixture.h"
#include "support/testutils.h"

namespace {

using testutils::waitUntil;

// Commands are sent to the delegate by name, as strings, and their effect is read from the
// preferences window itself: its visibility, title, position and selected tab. The steps share one
// window, so each one starts from the state the step before it left.
TEST(KTPreferencesCommands, CommandsOpenTheWindowOnTheirTab) {
    QTemporaryDir folder;
    KTUserDefaults defaults(folder.filePath("settings.ini"));
    KTLibraryManager manager(QUrl::fromLocalFile(folder.filePath("Library.dhlib")));
    KTAppDelegate delegate(manager, nullptr, defaults);
    KTPreferencesWindowController &preferences = delegate.preferencesWindowController();
    // The delegate uses a controller other than the shared instance, so the checks below have to
    // ask this one.
    EXPECT_NE(&preferences, &KTPreferencesWindowController::sharedInstance());
    QWidget *window = preferences.window();

    // The tab's identifier and its title differ: the Filtering command selects the tab identified
    // as "Source", and the window then takes the title "Filtering".
    ASSERT_TRUE(delegate.respondsToCommand("showPreferencesWithFiltering:"));
    delegate.performCommand("showPreferencesWithFiltering:", nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(preferences.selectedTabIdentifier(), "Source");
    EXPECT_EQ(window->windowTitle(), "Filtering");

    // A visible window is not centred again.
    window->move(5, 7);
    // The position is read back instead of compared with (5, 7), since the window system may place
    // the window elsewhere. Selecting "Advanced" first shows that the plain command, which names
    // no tab, keeps the tab selected before it.
    const QPoint moved = window->pos();
    preferences.selectTabWithIdentifier("Advanced");
    delegate.performCommand("showPreferences:", nullptr);
    EXPECT_EQ(window->pos(), moved);
    EXPECT_EQ(preferences.selectedTabIdentifier(), "Advanced");

    // A hidden window, unlike a visible one, is centred on its screen's available area when shown.
    // The move above took it off that centre, so the check can't pass merely because it never
    // moved.
    window->hide();
    delegate.performCommand("showPreferences:", nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry().center(), window->screen()->availableGeometry().center());

    // "Advanced" is still selected here, so ending on "Automark" is the work of this command.
    delegate.performCommand("showPreferencesWithAutomarkRules:", nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(preferences.selectedTabIdentifier(), "Automark");
}

// The router has no responders, as the test only inspects the actions and triggers none. The entry
// is found by the command attached to its action, which leaves its text and shortcut to be checked
// on their own.
TEST(KTPreferencesCommands, MainMenuHasThePreferencesEntry) {
    QMainWindow window;
    KTCommandRouter router([] { return QList<KTCommandResponder *>(); });
    ktapp::installMainMenu(window, router);
    QList<QAction *> entries;
    for (QAction *action : window.menuBar()->findChildren<QAction *>()) {
        if (KTCommandRouter::command(action) == "showPreferences:") entries.append(action);
    }
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first()->text(), "Preferences\u2026");
    // The desktop's habit, which the platform's own key for preferences is often not.
    EXPECT_EQ(entries.first()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
}

// Unchecking the RAW types in the Filtering tab of a running application: the import before
// collects a JPEG and a raw file, the next one the JPEG only.
TEST(KTPreferencesCommands, NextImportSkipsTypesUncheckedInTheFilteringTab) {
    ktlibraries::installLibraryModel();
    QTemporaryDir folder;
    KTUserDefaults defaults(folder.filePath("settings.ini"));
    ASSERT_TRUE(QDir().mkpath(folder.filePath("Pictures")));
    for (const QString name : {"Before", "After"}) {
        const QString photos = folder.filePath(name);
        ASSERT_TRUE(QDir().mkpath(photos));
        QImage image(32, 24, QImage::Format_RGB32);
        // The JPEGs of the two folders differ in colour and so in content, while both raw files
        // are written from the same default fixture.
        image.fill(name == "Before" ? Qt::darkCyan : Qt::darkRed);
        ASSERT_TRUE(image.save(photos + "/a.jpg", "JPEG"));
        ASSERT_TRUE(testutils::writeDNG(photos + "/b.dng", testutils::DNGFixture()));
    }

    {
        KTLibraryManager manager(QUrl::fromLocalFile(folder.filePath("Library.dhlib")));
        KTAppDelegate delegate(manager, nullptr, defaults);
        delegate.setSheetDelayForTesting(0);
        delegate.setPicturesFolderForTesting(folder.filePath("Pictures"));
        delegate.setQuitHandlerForTesting([] {});
        bool launched = false;
        // Connected before the launch starts, so that a signal sent during the launch call itself
        // is not missed.
        QObject::connect(&delegate, &KTAppDelegate::launchFinished, [&] { launched = true; });
        defaults.setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
        defaults.setBool(kKTShowMessageForSkippedPhotosKey, false);
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(waitUntil([&] { return launched; }));

        KTItemContainer *list = delegate.mainWindowController()->itemsContainer();
        delegate.openFiles({folder.filePath("Before")});
        // a.jpg and b.dng both arrive, which proves that raw files are collected under the
        // starting settings. Without this the count of 3 below would say nothing about the
        // unchecking.
        ASSERT_TRUE(waitUntil([&] { return list->numberOfItems() == 2; }));

        delegate.performCommand("showPreferencesWithFiltering:", nullptr);
        delegate.preferencesWindowController().sourceTab()->uncheckRAWImageTypes();
        EXPECT_TRUE(defaults.arrayForKey(kKTUndesirableFileTypesKey)
                        .contains(QVariant(KTUTType::identifierForExtension("dng"))));

        delegate.openFiles({folder.filePath("After")});
        // Two items from before plus a.jpg make 3; a collected b.dng would make 4. The wait ends
        // as soon as 3 is reached, so the pause and the event processing after it give a late
        // fourth item time to show up before the count is checked again.
        ASSERT_TRUE(waitUntil([&] { return list->numberOfItems() == 3; }));
        QThread::msleep(200);
        QCoreApplication::processEvents();
        EXPECT_EQ(list->numberOfItems(), 3);
        manager.prepareToTerminate();
    }
    // The file types are shared by the whole process, so they are made available again for the
    // tests that run after this one.
    for (KTUTType *type : KTResourceManager::supportedFileTypes()) type->setAvailable(true);
}

}  // namespace
