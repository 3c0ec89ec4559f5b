/*
 * Runs the application end to end through KTAppRun, on the fixture's folder and settings store,
 * and checks what a user would see along with what is left on disk. A block around a KTAppRun is
 * one launch: leaving the block destroys it, and another KTAppRun on the same folder and settings
 * plays the next launch. Work such as importing, restoring, comparing or trashing ends after the
 * call that starts it, so tests poll with waitUntil, which also lets events run. Questions are
 * fetched with question() and closed with answer(), whose last argument ticks "Don't show again".
 * Settings that steer a launch have to be written before it starts.
 */
#include "app/ktappdelegate.h"

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/appdelegatetest.h"
#include "app/ktapprun.h"
#include "app/ktmainwindow.h"
#include "app/ktmainwindowcontroller.h"
#include "app/ktstatisticsmanager.h"
#include "browser/ktbrowseritem.h"
#include "browser/ktbrowsermimedata.h"
#include "browser/ktbrowserview.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "engine/ktcompareresults.h"
#include "engine/ktcomparesettings.h"
#include "fileops/ktfilemanager.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryalbum.h"
#include "libraries/ktlibraryitem.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktuserdefaults.h"
#include "support/albumdatafixture.h"
#include "support/ktfileopsfakes.h"
#include "support/testutils.h"
#include "views/dialogs/ktcomparesettingsdialog.h"
#include "views/ktitemlistsupport.h"
#include "views/ktnavigationcontroller.h"
#include "views/marked/ktstagemarkedcontroller.h"
#include "views/mediapalette/ktmediapalettecontroller.h"
#include "views/photolist/ktstagesetupcontroller.h"
#include "views/results/ktstageresultscontroller.h"
#include "views/tipspalette/kttipspalettecontroller.h"

namespace {

using appdelegatetests::answer;
using appdelegatetests::KTAppDelegateTest;
using appdelegatetests::question;
using appdelegatetests::writePhoto;
using testutils::waitUntil;

// A new user: the Pictures folder holds one library, and Dupehound is opened with a folder of
// photos. The library is added once, the folder imported; quitting asks, Save keeps the list,
// and the next launch restores it.
TEST_F(KTAppDelegateTest, FirstLaunchAddsPicturesLibrariesOnceAndSavedListComesBack) {
    const QString library = m_folder.filePath("Pictures/Family.photolibrary");
    // Written before the launch, because the application looks for libraries in the Pictures
    // folder while it starts.
    ASSERT_TRUE(
        albumdatafixture::writeLibrary(library, albumdatafixture::syntheticLibrary(library, 3)));
    for (int i = 0; i < 3; ++i) photo(i);
    // Removed and not set to true, so that the run meets the setting as a new user has it, with
    // nothing stored; the palette seen below then comes from the setting's default.
    m_defaults->removeObjectForKey(kKTShowTipsOnLaunchKey);
    {
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch({m_folder.filePath("Photos")}));
        EXPECT_TRUE(run.delegate().mainWindowController()->mainWindow()->isMaximized());
        KTTipsPaletteController *tips = KTTipsPaletteController::sharedInstanceIfExist();
        ASSERT_TRUE(tips);
        EXPECT_TRUE(tips->isVisible());
        // Needed by the second launch as well: the palette was closed by the user, and that is why
        // it is expected to stay away there.
        tips->window()->close();
        // The import goes on after launch() has returned, and so does the loading of the library,
        // so each is waited for on its own. The two launch flags are read only after both have
        // arrived.
        ASSERT_TRUE(waitUntil([&] { return run.listCount() == 3; }));
        ASSERT_TRUE(waitUntil([&] { return run.manager().allLibraries().size() == 1; }));
        EXPECT_FALSE(m_defaults->boolForKey(kKTLoadDefaultLibrariesOnLaunchKey));
        EXPECT_FALSE(m_defaults->boolForKey(kKTFirstTimeLaunchKey));

        // requestQuit() returns with the question still open; the quit itself is reported by
        // quitRequested() only after the answer has been handled. The box is left unticked here,
        // so Save applies to this quit and is not stored as the rule for later ones.
        run.delegate().requestQuit();
        QMessageBox *box = question(run.delegate());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), "Would you like to save Photo List?");
        answer(*box, "Save", false);
        ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
    }
    {
        // Loading the Pictures folder again would add the library a second time.
        m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, true);
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch());
        EXPECT_EQ(run.listCount(), 3);
        // As the first run left it.
        EXPECT_TRUE(run.delegate().mainWindowController()->mainWindow()->isMaximized());
        // Closed on the first run, the tips stay away.
        const KTTipsPaletteController *tips = KTTipsPaletteController::sharedInstanceIfExist();
        EXPECT_FALSE(tips && tips->isVisible());
        // There is no condition to wait for when something must not happen. The pause gives a late
        // second loading time to finish, and processEvents() then delivers what was queued while
        // this thread slept; only after that does a count of 1 prove anything.
        QThread::msleep(200);
        QCoreApplication::processEvents();
        EXPECT_EQ(run.manager().allLibraries().size(), 1);
    }
}

// The window comes back at the place and size it had at the quit, maximized if it was, read from
// the settings file by the next launch. A place off the screen or a size larger than it is
// brought inside the screen's available area; a stored value that is no geometry leaves the
// window at its default size.
TEST_F(KTAppDelegateTest, TheWindowComesBackAsItWasLeft) {
    // The cases are built from the real screen, so they hold on whatever size the tests run with.
    // With an available area of 1920 x 1080 at 0,0, right() is 1919 and bottom() is 1079, which
    // puts the "off the screen" window at 2819,1779, wholly outside.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // How strictly the second launch is checked: Exactly compares the whole geometry, Maximized
    // looks at the window state alone, and Inside asks only that the window lies within the
    // available area, leaving open where it was moved or how far it was shrunk.
    enum class Back { Exactly, Maximized, Inside };
    struct Case {
        const char *name;
        QRect placed;  // empty: maximized
        Back back;
    };
    const Case cases[] = {
        // Above the window's smallest size, which its bars' controls set.
        {"moved and sized", QRect(40, 50, 720, 380), Back::Exactly},
        {"maximized", QRect(), Back::Maximized},
        {"off the screen", QRect(available.right() + 900, available.bottom() + 700, 500, 380),
         Back::Inside},
        {"larger than the screen", QRect(10, 40, available.width() * 2, available.height() * 2),
         Back::Inside},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A first launch opens maximized, as the first test shows, and the window here has to
        // start unmaximized, so the first-launch flag is switched off. The geometry is removed
        // because the case before has left its own in the store, and the maximized case would
        // otherwise show up in the one after it.
        m_defaults->setBool(kKTFirstTimeLaunchKey, false);
        m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
        m_defaults->removeObjectForKey(kKTMainWindowGeometryKey);
        {
            KTAppRun run(m_folder.path(), *m_defaults);
            ASSERT_TRUE(run.launch());
            KTMainWindow *window = run.delegate().mainWindowController()->mainWindow();
            EXPECT_FALSE(window->isMaximized());
            if (c.placed.isEmpty()) {
                window->showMaximized();
            } else {
                window->showNormal();
                window->setGeometry(c.placed);
            }
            // Lets the move, resize or state change reach the window before the quit, since what
            // is stored is the geometry the window has at that moment.
            QCoreApplication::processEvents();
            // The Photo List is empty, so the quit asks nothing and can be waited for directly;
            // QuitTable covers this for the different settings.
            run.delegate().requestQuit();
            ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
        }
        // As the next process reads the settings.
        KTUserDefaults settings(m_defaults->filePath());
        // The run uses the store read back from the file, not the object in memory, so a value
        // that never reached the file would show here. The store is declared first and is
        // therefore destroyed after the run that uses it.
        KTAppRun run(m_folder.path(), settings);
        ASSERT_TRUE(run.launch());
        KTMainWindow *window = run.delegate().mainWindowController()->mainWindow();
        const QRect shown = window->geometry();
        // Checked for each case, so a window that was only moved or was too large must not come
        // back maximized either.
        EXPECT_EQ(window->isMaximized(), c.back == Back::Maximized);
        if (c.back == Back::Exactly) {
            EXPECT_EQ(shown, c.placed);
        } else if (c.back == Back::Inside) {
            EXPECT_TRUE(available.contains(shown))
                << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
        }
        run.delegate().requestQuit();
        ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
    }

    // The value has the right type but bytes that cannot be read as a geometry. The launch must go
    // on as if nothing were stored: not maximized, at 1100 x 720. The flags set in the loop still
    // hold, so this does not count as a first launch.
    m_defaults->setObject(kKTMainWindowGeometryKey, QByteArray("not a geometry"));
    KTAppRun run(m_folder.path(), *m_defaults);
    ASSERT_TRUE(run.launch());
    KTMainWindow *window = run.delegate().mainWindowController()->mainWindow();
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(window->size(), QSize(1100, 720));
}

// Every setting of the quit question, with an empty and a filled list, every answer, with and
// without "Don't show again".
TEST_F(KTAppDelegateTest, QuitTable) {
    // Saved and KeptRunning leave the photo of a filled list in the catalog, Cleaned leaves none.
    // KeptRunning also means that no quit was requested and that the question has closed.
    enum class Outcome { Saved, Cleaned, KeptRunning };
    struct Case {
        // No value is not the same as 0. Both make a filled list ask, but with no value the key is
        // absent before the quit and must still be absent afterwards unless a ticked answer stores
        // something.
        std::optional<int> keep;
        bool filled;
        const char *answer;  // null: no question expected
        bool box;
        Outcome outcome;
        std::optional<int> storedAfter;  // none: nothing stored
    };
    // An empty list is never asked about, whatever the setting, and ends cleaned. With a filled
    // list 1 saves and 2 or -1 cleans without asking, while 0 or no value asks. Ticking the box
    // turns the answer into the setting: Save stores 1 and Don't Save stores 2, but Cancel stores
    // nothing even when ticked, as the row {0, true, "Cancel", true} ends with 0.
    const Case cases[] = {
        {std::nullopt, false, nullptr, false, Outcome::Cleaned, std::nullopt},
        {0, false, nullptr, false, Outcome::Cleaned, 0},
        {1, false, nullptr, false, Outcome::Cleaned, 1},
        {2, false, nullptr, false, Outcome::Cleaned, 2},
        {-1, false, nullptr, false, Outcome::Cleaned, -1},
        {1, true, nullptr, false, Outcome::Saved, 1},
        {2, true, nullptr, false, Outcome::Cleaned, 2},
        {-1, true, nullptr, false, Outcome::Cleaned, -1},
        {std::nullopt, true, "Save", false, Outcome::Saved, std::nullopt},
        {std::nullopt, true, "Save", true, Outcome::Saved, 1},
        {std::nullopt, true, "Cancel", false, Outcome::KeptRunning, std::nullopt},
        {std::nullopt, true, "Cancel", true, Outcome::KeptRunning, std::nullopt},
        {std::nullopt, true, "Don't Save", false, Outcome::Cleaned, std::nullopt},
        {std::nullopt, true, "Don't Save", true, Outcome::Cleaned, 2},
        {0, true, "Save", false, Outcome::Saved, 0},
        {0, true, "Save", true, Outcome::Saved, 1},
        {0, true, "Cancel", false, Outcome::KeptRunning, 0},
        {0, true, "Cancel", true, Outcome::KeptRunning, 0},
        {0, true, "Don't Save", false, Outcome::Cleaned, 0},
        {0, true, "Don't Save", true, Outcome::Cleaned, 2},
    };
    int index = 0;
    for (const Case &c : cases) {
        // The rows have no names, so a failure is reported with the row's position in the table,
        // counted from 0.
        SCOPED_TRACE(index++);
        // Keeps the rows independent: the library file left by a row that saved its photo could
        // otherwise bring that photo back into a row meant to start with an empty list.
        QFile::remove(m_folder.filePath("Library.dhlib"));
        // Removed first and set only if the row has a value, because a key that holds 0 and a key
        // that is absent are told apart by hasStoredValueForKey() at the end.
        m_defaults->removeObjectForKey(kKTKeepPhotosBetweenSessionKey);
        if (c.keep) m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, *c.keep);
        m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
        {
            KTAppRun run(m_folder.path(), *m_defaults);
            ASSERT_TRUE(run.launch());
            if (c.filled) {
                photo(1);
                ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 1));
            }
            run.delegate().requestQuit();
            QMessageBox *box = question(run.delegate());
            // Fails both when an expected question is missing and when an unexpected one appears.
            // After it, an open box implies that the row has an answer, so c.answer can be turned
            // into a string.
            ASSERT_EQ(box != nullptr, c.answer != nullptr);
            if (box) answer(*box, QString::fromUtf8(c.answer), c.box);
            if (c.outcome == Outcome::KeptRunning) {
                // Gives a quit that was wrongly started the time to come through before its
                // absence is checked. The question has to be gone as well, since Cancel ends the
                // attempt and does not ask again.
                QThread::msleep(50);
                QCoreApplication::processEvents();
                EXPECT_FALSE(run.quitRequested());
                EXPECT_FALSE(question(run.delegate()));
            } else {
                ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
            }
        }
        // Read after the run has been destroyed, so these checks see what it left behind and not a
        // state it might still change.
        if (c.storedAfter) {
            EXPECT_TRUE(m_defaults->hasStoredValueForKey(kKTKeepPhotosBetweenSessionKey));
            EXPECT_EQ(m_defaults->integerForKey(kKTKeepPhotosBetweenSessionKey), *c.storedAfter);
        } else {
            EXPECT_FALSE(m_defaults->hasStoredValueForKey(kKTKeepPhotosBetweenSessionKey));
        }
        // Saved and KeptRunning share the second branch: a filled list leaves its one photo in the
        // catalog. For KeptRunning this shows that a run that ends without a completed quit does
        // not clean up.
        const qsizetype expected = c.outcome == Outcome::Cleaned ? 0 : (c.filled ? 1 : 0);
        EXPECT_EQ(catalogFileCount(), expected);
    }
}

// The close button while the restore's sheet is up is refused, as for any sheet: the catalog is
// not cleaned while it is read, and the restored list arrives whole. (The Quit command drops the
// restore instead, ktapplicationquit_test.)
TEST_F(KTAppDelegateTest, CloseButtonDuringRestoreIsRefusedAndCleansNothing) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    // With 1 stored, the first run saves its two photos at the quit without a question, which
    // gives the second run a list to restore.
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
    {
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch());
        photo(1);
        photo(2);
        ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 2));
        run.delegate().requestQuit();
        ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
    }
    // Switched to 2 between the runs so that the test can fail: if the close went through, the
    // quit would clean the catalog without asking and the count of 2 at the end would drop to 0.
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 2);
    KTAppRun run(m_folder.path(), *m_defaults);
    run.delegate().setSheetDelayForTesting(300);
    bool launched = false;
    // The launch is started by hand and not with run.launch(), because the test has to act while
    // it is still going on. The signal is connected before the start, so it cannot be missed
    // however early it comes.
    QObject::connect(&run.delegate(), &KTAppDelegate::launchFinished, [&] { launched = true; });
    run.delegate().applicationDidFinishLaunching();
    QCoreApplication::processEvents();
    // Makes sure the close below really meets the sheet; without one up, the test would be
    // checking an ordinary close.
    ASSERT_TRUE(ktcontrols::hasAttachedSheet(run.delegate().mainWindowController()->window()));
    run.delegate().mainWindowController()->mainWindow()->close();
    ASSERT_TRUE(waitUntil([&] { return launched; }));
    EXPECT_FALSE(run.quitRequested());
    EXPECT_EQ(run.listCount(), 2);
    EXPECT_EQ(catalogFileCount(), 2);
}

// A restore that hands its files over in several slices: the sheet stays up until the last one
// is in, the list ends whole in the order of the sort settings (sorted on the worker), and the
// files gone since the save are asked about once, all of them.
TEST_F(KTAppDelegateTest, RestoreInSlicesEndsSortedAndAsksOnceAboutMissingFiles) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
    {
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch());
        for (int i = 0; i < 7; ++i) photo(i);
        ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 7));
        run.delegate().requestQuit();
        ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
    }
    // Deleted after the list was saved, so the catalog still names seven photos while only five
    // exist on disk.
    ASSERT_TRUE(QFile::remove(m_folder.filePath("Photos/p2.jpg")));
    ASSERT_TRUE(QFile::remove(m_folder.filePath("Photos/p5.jpg")));
    // The sort settings change only after the first run has quit, so putting the list in this
    // order is left to the restore.
    m_defaults->setInteger(kKTSetupSortKindKey, ktitemlist::SortByTitle);
    m_defaults->setInteger(kKTSetupSortDirectionKey, ktitemlist::kSortDescending);

    KTAppRun run(m_folder.path(), *m_defaults);
    bool launched = false;
    QObject::connect(&run.delegate(), &KTAppDelegate::launchFinished, [&] { launched = true; });
    run.delegate().applicationDidFinishLaunching();
    KTMainWindowController &controller = run.controller();
    // Seven files in slices of 3 come as 3, 3 and 1, which makes the three entries expected in
    // sheetUpAtAppend. The size and the observer are both set before waitUntil() lets events run,
    // so the first slice is already cut to size and recorded.
    controller.setRestoreSliceSizeForTesting(3);
    QList<bool> sheetUpAtAppend;
    KTNotificationCenter &center = KTNotificationCenter::defaultCenter();
    // Records, at the moment of each append, whether the sheet is still attached. Looking after
    // the launch would be too late, as the sheet may be gone by then.
    const auto token = center.addObserver(
        kKTContainerDidAppendItemsNotification, controller.itemsContainer(),
        [&](const KTNotification &) {
            sheetUpAtAppend.append(ktcontrols::hasAttachedSheet(controller.window()));
        });
    ASSERT_TRUE(waitUntil([&] { return launched; }));
    // The notification center is shared and outlives this test, while the observer refers to local
    // variables. It has to be removed before they go, and before later changes to the container
    // could add entries to the list.
    center.removeObserver(token);

    EXPECT_EQ(sheetUpAtAppend, (QList<bool>{true, true, true}));
    QStringList names;
    // The missing p2 and p5 are in the list at their sorted places: the restore brings in all
    // seven, and only the answer to the question decides what becomes of the two.
    for (const auto &item : controller.itemsContainer()->items()) names << item->fileName();
    EXPECT_EQ(names,
              (QStringList{"p6.jpg", "p5.jpg", "p4.jpg", "p3.jpg", "p2.jpg", "p1.jpg", "p0.jpg"}));
    QMessageBox *box = question(run.delegate());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(),
              "2 photos could not be located. Do you want to remove these photos from Photo "
              "List?");
    answer(*box, "Keep and Mark", false);
    // The marks are counted once the question has closed. Keep and Mark removes nothing, so the
    // list stays at 7 with 2 of them marked.
    ASSERT_TRUE(waitUntil([&] { return !question(run.delegate()); }));
    EXPECT_EQ(controller.itemsContainer()->numberOfMarkedItems(), 2);
    EXPECT_EQ(run.listCount(), 7);
}

// The menu item of `command` in the main window's menus, validated as its menu opens.
QAction *menuItem(KTAppDelegate &delegate, const QByteArray &command) {
    KTMainWindow *window = delegate.mainWindowController()->mainWindow();
    // Looks one level deep: through the actions directly in each menu of the menu bar, not into
    // submenus. Entries of the bar that open no menu are skipped.
    for (QAction *top : window->menuBar()->actions()) {
        QMenu *menu = top->menu();
        if (!menu) continue;
        for (QAction *action : menu->actions()) {
            if (KTCommandRouter::command(action) == command) {
                // No menu is really opened in these tests, so the validation that would come with
                // it is done here. The enabled and checked states are those of this moment; after
                // a change in the application the item has to be looked up again to see its new
                // state.
                delegate.commandRouter()->validateAction(action);
                return action;
            }
        }
    }
    // A command without a menu item fails the test here, under the command's name, and the caller
    // gets null.
    ADD_FAILURE() << "no menu item for " << command.toStdString();
    return nullptr;
}

// Stages switch forward and back, and the menus follow the stage on top and the Photo List.
TEST_F(KTAppDelegateTest, StagesAndMenuValidation) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    KTAppRun run(m_folder.path(), *m_defaults);
    ASSERT_TRUE(run.launch());
    KTAppDelegate &delegate = run.delegate();
    KTMainWindowController *controller = delegate.mainWindowController();
    KTNavigationController *navigation = controller->navigationController();
    // Keeps the stage animation as short as possible; finishTransition() below then brings a
    // started one to its end, so the stages can be checked right after a switch.
    navigation->setTransitionDurationForTesting(1);
    ASSERT_EQ(navigation->numberOfChildViewControllers(), 1);
    EXPECT_EQ(controller->topStage(), controller->setupViewController());

    EXPECT_TRUE(menuItem(delegate, "showSetupMode:")->isChecked());
    EXPECT_FALSE(menuItem(delegate, "showResultsMode:")->isEnabled());
    EXPECT_FALSE(menuItem(delegate, "showMarkedPhotos:")->isEnabled());
    EXPECT_FALSE(menuItem(delegate, "clearPhotosList:")->isEnabled());
    // No photos, so none marked to show.
    EXPECT_FALSE(menuItem(delegate, "showMarkedMode:")->isEnabled());

    photo(1);
    photo(2);
    ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 2));
    EXPECT_TRUE(menuItem(delegate, "clearPhotosList:")->isEnabled());
    // One marked photo is enough to enable showMarkedPhotos:, which was disabled while nothing was
    // marked.
    controller->itemsContainer()->markItems({controller->itemsContainer()->itemAtIndex(0)});
    EXPECT_TRUE(menuItem(delegate, "showMarkedPhotos:")->isEnabled());
    // The results object holds no groups. That there is one is enough to enable the Results
    // command, so the test needs no comparison.
    controller->setCompareResults(std::make_shared<KTCompareResults>());
    EXPECT_TRUE(menuItem(delegate, "showResultsMode:")->isEnabled());

    // Marked Photos goes straight above the Photo List; choosing it again changes nothing.
    menuItem(delegate, "showMarkedPhotos:")->trigger();
    navigation->finishTransition();
    EXPECT_EQ(navigation->numberOfChildViewControllers(), 2);
    EXPECT_EQ(controller->topStage(), controller->markedViewController());
    // Two commands lead to the same stage and behave differently once it is on top:
    // showMarkedMode: is checked like the other stage items, while showMarkedPhotos: is disabled.
    EXPECT_TRUE(menuItem(delegate, "showMarkedMode:")->isChecked());
    EXPECT_FALSE(menuItem(delegate, "showMarkedPhotos:")->isEnabled());
    // Called on the controller, past the menu, so that the call itself has to notice that the
    // stage is already on top: no transition starts and the count stays at 2 instead of growing to
    // 3.
    controller->showMarkedMode();
    EXPECT_FALSE(navigation->isTransitioning());
    EXPECT_EQ(navigation->numberOfChildViewControllers(), 2);

    // Folders opened while another stage is in front are refused there.
    EXPECT_FALSE(controller->importItemsAtURLs({QUrl::fromLocalFile(m_folder.filePath("Photos"))}));

    // Back to the Photo List pops; the list stays as it was.
    menuItem(delegate, "showSetupMode:")->trigger();
    navigation->finishTransition();
    EXPECT_EQ(navigation->numberOfChildViewControllers(), 1);
    EXPECT_EQ(controller->topStage(), controller->setupViewController());
    EXPECT_EQ(run.listCount(), 2);
}

// Help > Tips shows the palette and hides it again; hiding switches it off for the next launch.
TEST_F(KTAppDelegateTest, TipsMenuCommandTogglesThePalette) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    m_defaults->setBool(kKTShowTipsOnLaunchKey, true);
    KTAppRun run(m_folder.path(), *m_defaults);
    ASSERT_TRUE(run.launch());
    KTTipsPaletteController *tips = KTTipsPaletteController::sharedInstanceIfExist();
    ASSERT_TRUE(tips);
    ASSERT_TRUE(tips->isVisible());

    // Looked up once and triggered twice, because the same item hides and shows. The same text is
    // expected on it while the palette is up, so it does not switch between two names.
    QAction *item = menuItem(run.delegate(), "showHideTipsPalette:");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), "Tips");
    item->trigger();
    EXPECT_FALSE(tips->isVisible());
    EXPECT_FALSE(m_defaults->boolForKey(kKTShowTipsOnLaunchKey));
    item->trigger();
    EXPECT_TRUE(tips->isVisible());
    // Hiding keeps the palette object and showing brings the same one back, so the pointer taken
    // at the start stays good.
    EXPECT_EQ(KTTipsPaletteController::sharedInstanceIfExist(), tips);

    // Its help entries reach the application's own commands.
    const QList<QAction *> entries = tips->otherActionsPopup()->menu()->actions();
    // Without this check an empty menu would pass, since the loop below would have nothing to look
    // at.
    ASSERT_FALSE(entries.isEmpty());
    for (QAction *entry : entries) EXPECT_TRUE(entry->isEnabled());
}

// Empty Cache is offered while the cache folder exists, asks first, and empties it.
TEST_F(KTAppDelegateTest, EmptyCacheAsksAndEmptiesTheFolder) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    KTAppRun run(m_folder.path(), *m_defaults);
    ASSERT_TRUE(run.launch());
    const QString cache = KTImage::cachedThumbnailsDirectoryPath();
    // The launch or an earlier test may have left a cache folder; removing it gives the disabled
    // state a known cause.
    QDir(cache).removeRecursively();
    EXPECT_FALSE(menuItem(run.delegate(), "emptyCache:")->isEnabled());

    // Nested folders, so that emptying has to work through the whole tree and not just remove
    // files at the top.
    ASSERT_TRUE(QDir().mkpath(cache + "/some/folder"));
    QAction *item = menuItem(run.delegate(), "emptyCache:");
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    QMessageBox *box = question(run.delegate());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Are you sure you want to empty the cache?");
    answer(*box, "Cancel", false);
    EXPECT_TRUE(QFileInfo::exists(cache));

    item->trigger();
    box = question(run.delegate());
    ASSERT_TRUE(box);
    answer(*box, "Empty", false);
    // The removal goes on after the answer and is waited for. Emptying takes the cache folder
    // itself away as well, and with it the command is disabled again.
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(cache); }));
    EXPECT_FALSE(menuItem(run.delegate(), "emptyCache:")->isEnabled());
}

// Clearing asks first; Cancel changes nothing, Clear empties the list and the catalog.
TEST_F(KTAppDelegateTest, ClearPhotoListAsksFirst) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    KTAppRun run(m_folder.path(), *m_defaults);
    ASSERT_TRUE(run.launch());
    photo(1);
    ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 1));
    KTMainWindowController *controller = run.delegate().mainWindowController();

    controller->clearPhotosList();
    QMessageBox *box = question(run.delegate());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Are you sure you want to clear Photo List?");
    answer(*box, "Cancel", false);
    EXPECT_EQ(run.listCount(), 1);

    controller->clearPhotosList();
    box = question(run.delegate());
    ASSERT_TRUE(box);
    answer(*box, "Clear", false);
    // Clear takes effect as the answer is given, so nothing is waited for. The list and the
    // catalog are checked separately, because a photo left in the catalog could come back with a
    // later restore.
    EXPECT_EQ(run.listCount(), 0);
    EXPECT_TRUE(run.manager().allFiles().isEmpty());
}

// Items moved or trashed by the file manager leave the catalog and the list: catalog files by
// their id, photo-library items through the catalog files that share their identity.
TEST_F(KTAppDelegateTest, MovedAndTrashedItemsLeaveTheList) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    // Declared before the run so that they are destroyed after it: the file manager is given the
    // inhibitor, and the run is given the file manager. The test needs its own file manager to be
    // able to post in its name.
    KTCountingSleepInhibitor inhibitor;
    KTFileManager fileManager(&inhibitor);
    KTAppRun run(m_folder.path(), *m_defaults, {.fileManager = &fileManager});
    ASSERT_TRUE(run.launch());
    for (int i = 1; i <= 3; ++i) photo(i);
    ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 3));
    // A copy of the list taken before anything is removed, so files.at(2) still names the expected
    // survivor when the catalog has shrunk.
    const KTImageList files = run.manager().allFiles();
    files.at(1)->setLibraryItemUUID(QStringLiteral("LIBRARY-ITEM"));

    auto libraryItem = std::make_shared<KTTestOperationItem>();
    // With a file id of 0 the item cannot be found in the catalog by id; only the identity given
    // to files.at(1) above connects the two.
    libraryItem->fileID = 0;
    libraryItem->libraryItemUUID = QStringLiteral("LIBRARY-ITEM");
    // Matches nothing in the catalog and has to be passed over without harm to the rest. Of the
    // three items posted two are found, so 3 - 2 leaves one photo.
    auto unknown = std::make_shared<KTTestOperationItem>();
    unknown->fileID = 0;
    unknown->libraryItemUUID = QStringLiteral("NOT-IN-THE-CATALOG");
    KTOperationItemList trashed{files.at(0), libraryItem, unknown};
    // Only the notice is posted and no file on disk is moved, so the test covers how the
    // application reacts to it and not the trashing itself.
    KTNotificationCenter::defaultCenter().post(
        kKTFileManagerDidMoveItemsToTrashNotification, &fileManager,
        {{kKTFileManagerItemsKey, QVariant::fromValue(trashed)}});
    EXPECT_EQ(run.listCount(), 1);
    ASSERT_EQ(run.manager().allFiles().size(), 1);
    EXPECT_EQ(run.manager().allFiles().first(), files.at(2));
}

// A new user drops a folder of photos on the empty Photo List, selects two, moves them to the
// Trash and saves the list at quit; the next launch shows the rest as it was left.
TEST_F(KTAppDelegateTest, NewUserDropsTrashesAndComesBack) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    for (int i = 0; i < 3; ++i) photo(i);
    KTCountingSleepInhibitor inhibitor;
    KTFileManager fileManager(&inhibitor);
    // Declared outside both blocks, as it carries the path of the remaining photo from the first
    // launch to the second.
    QString kept;
    {
        KTAppRun run(m_folder.path(), *m_defaults, {.fileManager = &fileManager});
        ASSERT_TRUE(run.launch());
        KTMainWindowController *controller = run.delegate().mainWindowController();
        KTStageSetupController *stage = controller->setupViewController();
        ASSERT_TRUE(stage->importItemsAtURLs({QUrl::fromLocalFile(m_folder.filePath("Photos"))}));
        ASSERT_TRUE(waitUntil([&] { return !stage->isLoading() && run.listCount() == 3; }));
        KTBrowserView *browser = stage->imageBrowser();
        EXPECT_EQ(browser->numberOfItems(), 3);
        const KTItemContainer &container = *controller->itemsContainer();
        // The expected text comes from photoListStatusLine() itself, so this checks the numbers on
        // the label, three photos and their total size, and leaves the wording to that function.
        EXPECT_EQ(stage->numberOfPhotosLabel()->text(),
                  ktitemlist::photoListStatusLine(false, 3, 0, 0, 0, container.totalSize()));

        browser->setSelectionIndexes(KTIndexRangeSet({0, 1}), false);
        // The paths are noted before the command runs, because the selected items leave the list
        // with it. Index 2 below is the one photo outside the selection {0, 1}.
        const QStringList trashed = stage->selectedPaths();
        ASSERT_EQ(trashed.size(), 2);
        kept = controller->itemsContainer()->items().at(2)->filePath();
        ASSERT_TRUE(controller->sendCommand("moveToTrash:", nullptr));
        QMessageBox *box = question(run.delegate());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), "Are you sure you want to delete the 2 selected photos?");
        answer(*box, "Trash", false);
        // question() finds the confirmation as well as the summary, and the first may still be
        // there when polling starts. Only a different box whose text begins with "2 photos" is
        // taken for the summary.
        ASSERT_TRUE(waitUntil([&] {
            QMessageBox *summary = question(run.delegate());
            return summary && summary != box && summary->text().startsWith("2 photos");
        }));
        answer(*question(run.delegate()), "OK", false);
        EXPECT_EQ(run.listCount(), 1);
        EXPECT_EQ(browser->numberOfItems(), 1);
        // The home Trash of the freedesktop.org layout: the file goes to files and its record to
        // info, so p0.jpg gives files/p0.jpg and info/p0.jpg.trashinfo. The names match only if no
        // file of the same name was in the Trash before.
        const QString trash = QDir::homePath() + "/.local/share/Trash";
        for (const QString &path : trashed) {
            const QString name = QFileInfo(path).fileName();
            EXPECT_FALSE(QFile::exists(path));
            EXPECT_TRUE(QFile::exists(trash + "/files/" + name)) << name.toStdString();
            EXPECT_TRUE(QFile::exists(trash + "/info/" + name + ".trashinfo"))
                << name.toStdString();
        }

        // Two view settings are changed just before the quit, so that the second launch can show
        // that it restores them and does not merely show defaults.
        stage->setInfoPanelVisible(false);
        stage->setZoomValue(0.9);
        run.delegate().requestQuit();
        QMessageBox *save = question(run.delegate());
        ASSERT_TRUE(save);
        answer(*save, "Save", false);
        ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
    }
    {
        KTAppRun run(m_folder.path(), *m_defaults, {.fileManager = &fileManager});
        ASSERT_TRUE(run.launch());
        ASSERT_EQ(run.listCount(), 1);
        KTStageSetupController *stage =
            run.delegate().mainWindowController()->setupViewController();
        ASSERT_EQ(stage->imageBrowser()->numberOfItems(), 1);
        EXPECT_EQ(stage->filteredItems().first()->filePath(), kept);
        EXPECT_FALSE(stage->isInfoPanelVisible());
        EXPECT_FALSE(stage->infoButton()->isChecked());
        // QSplitter reports 0 for a hidden pane, so this confirms that the panel takes no room,
        // beyond what the controller and the button say.
        EXPECT_EQ(stage->horizontalSplitView()->sizes().value(1), 0);
        EXPECT_DOUBLE_EQ(stage->zoomValue(), 0.9);
    }
}

// A new user adds a folder of photos, each with a copy saved again at a lower quality, compares
// them for similar photos, lets Auto Mark mark the copies and trashes the marked ones: one photo
// of each group stays, the rest is in the Trash, and the summary and the statistics count it.
TEST_F(KTAppDelegateTest, NewUserComparesAutoMarksAndTrashesTheCopies) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    // The question and summary texts below spell out the 3, and the gradients are chosen for i
    // from 0 to 2, so a change of this number has to be carried through there too.
    const int originals = 3;
    for (int i = 0; i < originals; ++i) {
        // Three smooth pictures unlike each other, so that saving again changes them little:
        // gradients across, down and back across.
        QImage image(160, 120, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // In the middle column, x = 80 of 160, picture 0 gets 80 * 255 / 160 = 127 and
                // picture 2 gets 255 - 127 = 128. Green is shifted by 80 * i and wrapped to stay
                // below 256: for picture 2, (128 + 160) % 256 = 32.
                const int value = i == 0   ? x * 255 / image.width()
                                  : i == 1 ? y * 255 / image.height()
                                           : 255 - x * 255 / image.width();
                image.setPixel(x, y, qRgb(value, (value + 80 * i) % 256, 255 - value));
            }
        }
        ASSERT_TRUE(
            image.save(m_folder.filePath(QStringLiteral("Photos/p%1.jpg").arg(i)), "JPEG", 95));
        // The copy is made from the photo as read back from its file, not from the picture in
        // memory, so it is a second JPEG generation, as when a user opens a photo and saves it
        // again.
        const QImage reread(m_folder.filePath(QStringLiteral("Photos/p%1.jpg").arg(i)));
        ASSERT_TRUE(reread.save(m_folder.filePath(QStringLiteral("Photos/p%1 copy.jpg").arg(i)),
                                "JPEG", 75));
    }
    KTCountingSleepInhibitor inhibitor;
    KTFileManager fileManager(&inhibitor);
    KTAppRun run(m_folder.path(), *m_defaults, {.fileManager = &fileManager});
    ASSERT_TRUE(run.launch());
    KTMainWindowController *controller = run.delegate().mainWindowController();
    ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 2 * originals));

    // The command only opens the settings sheet. The kind of comparison has to be set on the
    // sheet's own settings before its default button starts the work; the cast gives null if some
    // other sheet is up.
    ASSERT_TRUE(controller->sendCommand("startComparing:", nullptr));
    auto *settings =
        qobject_cast<KTCompareSettingsDialog *>(ktcontrols::attachedSheet(controller->window()));
    ASSERT_TRUE(settings);
    settings->compareSettings()->setCompareToFindKind(
        KTCompareSettings::CompareKind::SimilarPhotos);
    settings->defaultButtonClick();

    // The question comes as the Results stage appears.
    QMessageBox *ask = nullptr;
    // The limit is raised because the comparison of all six photos has to finish first. The text
    // is compared too, so another question is not taken for this one, and ask keeps the box for
    // the answer below.
    ASSERT_TRUE(waitUntil(
        [&] {
            ask = question(run.delegate());
            return ask && ask->text() == "Would you like to mark photos automatically?";
        },
        60000));
    KTStageResultsController *results = controller->resultsViewController();
    ASSERT_TRUE(results);
    EXPECT_EQ(controller->topStage(), results);
    // This results object is read again at the end, when the trashing has taken its groups away.
    const auto groups = controller->compareResults();
    ASSERT_EQ(groups->numberOfGroups(), originals);
    answer(*ask, "Auto Mark", false);
    KTItemContainer &container = *controller->itemsContainer();
    ASSERT_TRUE(waitUntil([&] { return container.numberOfMarkedItems() == originals; }));
    QStringList marked, kept;
    // The paths are sorted into marked and kept now, while each group still holds its two photos;
    // after the trashing the groups and the marks are gone. The conditional picks the list that
    // the path is appended to.
    for (qsizetype g = 0; g < groups->numberOfGroups(); ++g) {
        ASSERT_EQ(groups->numberOfItemsInGroup(g), 2);
        for (const auto &item : groups->groupAtIndex(g)->items())
            (item->isMarked() ? marked : kept).append(item->filePath());
    }
    ASSERT_EQ(kept.size(), originals);

    results->removeAllInBoxButton()->click();
    QMessageBox *confirm = question(run.delegate());
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text(), "Are you sure you want to delete the 3 marked photos?");
    answer(*confirm, "Trash", false);
    ASSERT_TRUE(waitUntil([&] {
        QMessageBox *summary = question(run.delegate());
        return summary && summary != confirm && summary->text().startsWith("3 photos");
    }));
    answer(*question(run.delegate()), "OK", false);

    EXPECT_EQ(run.listCount(), originals);
    EXPECT_EQ(container.numberOfMarkedItems(), 0);
    // Every group shrank to one photo and left the results.
    EXPECT_EQ(groups->numberOfGroups(), 0);
    EXPECT_FALSE(results->automarkButton()->isEnabled());
    const QString trash = QDir::homePath() + "/.local/share/Trash";
    for (const QString &path : marked) {
        const QString name = QFileInfo(path).fileName();
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(QFile::exists(trash + "/files/" + name)) << name.toStdString();
    }
    for (const QString &path : kept) EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    // The statistics count the photos freed by the last operation, here the three copies, and not
    // the six that were compared.
    EXPECT_EQ(KTStatisticsManager::sharedInstance().lastFreedCount(), quint64(originals));
}

// A new user opens the Media Browser, drops an iPhoto library on it, opens an album, filters it
// and drags three photos onto the Photo List: each is imported once and ticked in the palette.
TEST_F(KTAppDelegateTest, NewUserDragsLibraryPhotosFromTheMediaBrowser) {
    m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    // Keeps the palette from opening at launch, so that the test can see that none exists until
    // the command creates it.
    m_defaults->setBool(kKTShowMediaBrowserOnLaunchKey, false);
    const QString path = m_folder.filePath("Family.photolibrary");
    albumdatafixture::Library library;
    library.archivePath = path;
    albumdatafixture::Album album;
    album.albumID = 1;
    album.guid = QStringLiteral("album-summer");
    album.name = QStringLiteral("Summer");
    // Chosen for two filters in a row: the album takes the first four, which leaves out "Harbour",
    // and the search for "beach" drops "Dunes" and must ignore case to keep "Beach 1", "Beach 2"
    // and "beach 3". That makes the 3 items expected below.
    const QStringList titles{"Beach 1", "Beach 2", "Dunes", "beach 3", "Harbour"};
    // Creates the library folder and its Originals folder in one go, before the photos are written
    // into it.
    QDir().mkpath(path + QStringLiteral("/Originals"));
    for (int i = 0; i < titles.size(); ++i) {
        albumdatafixture::Image image;
        // The album refers to its photos by these keys and not by position, so it ends up holding
        // "1" to "4".
        image.key = QString::number(i + 1);
        image.guid = QStringLiteral("image-%1").arg(i);
        image.caption = titles[i];
        image.originalPath = QStringLiteral("%1/Originals/%2.jpg").arg(path).arg(i);
        image.imagePath = image.originalPath;
        image.date = 300000000.0 + i * 60.0;
        writePhoto(image.originalPath, i);
        library.images.append(image);
        if (i < 4) album.keys.append(image.key);
    }
    library.albums.append(album);
    ASSERT_TRUE(albumdatafixture::writeLibrary(path, library));

    KTAppRun run(m_folder.path(), *m_defaults);
    ASSERT_TRUE(run.launch());
    KTMainWindowController *controller = run.delegate().mainWindowController();
    EXPECT_FALSE(controller->mediaPaletteIfExists());
    ASSERT_TRUE(controller->sendCommand("toggleMediaPalette:", nullptr));
    KTMediaPaletteController *palette = controller->mediaPaletteIfExists();
    ASSERT_TRUE(palette);
    ASSERT_TRUE(palette->isVisible());
    EXPECT_EQ(palette->window()->parentWidget(), controller->window());

    // The event only points to the mime data and does not own it, so the data is declared first
    // and stays alive for the whole drop.
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(path)});
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    ASSERT_TRUE(palette->overlayViewPerformDragOperation(*palette->overlayDroppableView(), drop));
    ASSERT_TRUE(waitUntil([&] { return !palette->isReading(); }));
    // Once read, the dropped library is the selected node. The cast gives null if something other
    // than a library is selected.
    const auto added = std::dynamic_pointer_cast<KTLibrary>(palette->selectedLibraryNode());
    ASSERT_TRUE(added);
    // The album lies somewhere below the library's own folders.
    std::shared_ptr<KTLibraryAlbum> summer;
    // A std::function, because the search has to call itself by name for the albums inside albums.
    // It goes depth first, and the test of summer in the loop ends the search on each level once
    // the album is found.
    std::function<void(const KTLibraryNode &)> find = [&](const KTLibraryNode &node) {
        for (qint64 i = 0; i < node.numberOfAlbums() && !summer; ++i) {
            const auto album = node.albumAtIndex(i);
            if (album->title() == QStringLiteral("Summer"))
                summer = album;
            else
                find(*album);
        }
    };
    find(*added);
    ASSERT_TRUE(summer);
    palette->selectLibraryNode(summer.get());
    QTest::keyClicks(palette->filterSearchField(), QStringLiteral("beach"));
    KTBrowserView *browser = palette->imageBrowser();
    ASSERT_EQ(browser->numberOfItems(), 3);
    EXPECT_EQ(palette->itemsLabel()->text(), "3 items displayed");

    // The drag: the palette's browser writes its selection, the Photo List's browser reads it.
    // Dropped twice, the photos still come in once.
    KTStageSetupController *stage = controller->setupViewController();
    browser->setSelectionIndexes(KTIndexRangeSet({0, 1, 2}), false);
    // On the second pass the count is 3 from the start, so there the wait depends on isLoading()
    // alone. That no photo came in twice is settled by the two counts after the loop, for the list
    // and for the catalog.
    for (int attempt = 0; attempt < 2; ++attempt) {
        KTBrowserMimeData data;
        ASSERT_EQ(browser->writeSelectedItemsToPasteboard(data), 3);
        ASSERT_TRUE(stage->imageBrowser()->readItemsFromPasteboard(&data));
        ASSERT_TRUE(waitUntil([&] { return !stage->isLoading() && run.listCount() == 3; }));
    }
    EXPECT_EQ(run.listCount(), 3);
    EXPECT_EQ(run.manager().allFiles().size(), 3);
    for (qint64 i = 0; i < browser->numberOfItems(); ++i) {
        const auto item = browser->itemAtIndex(i);
        // The tick is brought up to date when the browser asks for an item, so that request is
        // made by hand before isImported() is read.
        palette->browserViewUpdateItem(browser, *item, i, 0);
        EXPECT_TRUE(item->isImported()) << item->browserItemTitle().toStdString();
    }
    EXPECT_EQ(palette->importedItemUUIDs().size(), 3);
}

}  // namespace
