// The main window's keys and commands as a user meets them: the Edit menu, Enter, the zoom keys,
// the wheel and the zoom slider, the order of the Photo List after an import, the commands that
// act on nothing while the list is empty, and the media palette's and the window's raising.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "app/ktappdelegate.h"
#include "app/ktapprun.h"
#include "app/ktmainwindow.h"
#include "app/ktmainwindowcontroller.h"
#include "browser/ktbrowseritem.h"
#include "browser/ktbrowserview.h"
#include "controls/ktalert.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktmenutag.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "controls/ktslider.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktuserdefaults.h"
#include "support/testutils.h"
#include "views/ktnavigationcontroller.h"
#include "views/ktzoomsliderbar.h"
#include "views/mediapalette/ktmediapalettecontroller.h"
#include "views/photolist/ktstagesetupcontroller.h"

namespace {

using testutils::waitUntil;

class KTInterfaceKeysTest : public KTAppRunTest {
protected:
    void SetUp() override {
        KTAppRunTest::SetUp();
        if (HasFatalFailure()) return;
        m_defaults->setBool(kKTShowTipsOnLaunchKey, false);
        m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
        m_defaults->setBool(kKTShowMediaBrowserOnLaunchKey, false);
        m_run = std::make_unique<KTAppRun>(m_folder.path(), *m_defaults);
    }
    void TearDown() override { m_run.reset(); }

    void launch() {
        ASSERT_TRUE(m_run->launch());
        window()->resize(1200, 800);
        window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    }
    // Photos named `names` in the Photos folder, imported as a user drops the folder.
    void importPhotos(const QStringList &names) {
        for (int i = 0; i < names.size(); ++i) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 50 % 360, 200, 200));
            ASSERT_TRUE(image.save(m_folder.filePath("Photos/" + names[i]), "JPEG"));
        }
        m_run->delegate().openFiles({m_folder.filePath("Photos")});
        ASSERT_TRUE(waitUntil([&] { return container().numberOfItems() == names.size(); }));
        // The end of the loading (its sort) follows the last file.
        ASSERT_TRUE(waitUntil([&] { return !setup().isLoading(); }));
    }

    KTMainWindowController &controller() { return m_run->controller(); }
    QWidget *window() { return controller().window(); }
    KTItemContainer &container() { return *controller().itemsContainer(); }
    KTStageSetupController &setup() { return *controller().setupViewController(); }
    KTBrowserView *browser() { return setup().imageBrowser(); }

    QAction *menuItem(const QByteArray &command) {
        for (QAction *top : controller().mainWindow()->menuBar()->actions()) {
            if (!top->menu()) continue;
            for (QAction *action : top->menu()->actions()) {
                if (KTCommandRouter::command(action) == command) {
                    m_run->delegate().commandRouter()->validateAction(action);
                    return action;
                }
            }
        }
        ADD_FAILURE() << "no menu item for " << command.toStdString();
        return nullptr;
    }
    bool enabled(const QByteArray &command) {
        QAction *action = menuItem(command);
        return action && action->isEnabled();
    }
    // A key as the user types it into the focused browser of the main window.
    void type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        browser()->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), browser());
        QTest::keyClick(browser(), key, modifiers);
    }
    QStringList shownNames() {
        QStringList names;
        for (qint64 i = 0; i < browser()->numberOfItems(); ++i) {
            const auto image =
                std::dynamic_pointer_cast<KTImage>(browser()->itemAtIndex(i)->representedObject());
            names.append(image ? QFileInfo(image->filePath()).fileName() : QString());
        }
        return names;
    }

    std::unique_ptr<KTAppRun> m_run;
};

}  // namespace

// With an empty Photo List the commands that would act on nothing are disabled; photos, a
// selection and a lock enable them one by one.
TEST_F(KTInterfaceKeysTest, CommandsAreEnabledByWhatTheyWouldActOn) {
    launch();
    for (const QByteArray command :
         {"quickLook:", "showPreviousMode:", "showMarkedMode:", "unlockAllItems:",
          "autoLockAllItems:", "updateFiles:", "selectAll:", "copy:", "openWithDummyAction:"})
        EXPECT_FALSE(enabled(command)) << command.toStdString();

    importPhotos({"a.jpg", "b.jpg", "c.jpg"});
    for (const QByteArray command : {"showMarkedMode:", "autoLockAllItems:", "updateFiles:"})
        EXPECT_TRUE(enabled(command)) << command.toStdString();
    EXPECT_FALSE(enabled("quickLook:"));
    EXPECT_FALSE(enabled("unlockAllItems:"));
    EXPECT_FALSE(enabled("showPreviousMode:"));

    browser()->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(enabled("selectAll:"));
    EXPECT_FALSE(enabled("copy:"));
    browser()->selectIndex(0, false, false);
    EXPECT_TRUE(enabled("quickLook:"));
    EXPECT_TRUE(enabled("copy:"));
    container().lockItems({container().itemAtIndex(1)});
    EXPECT_TRUE(enabled("unlockAllItems:"));

    // The Marked Photos stage leads back.
    controller().navigationController()->setTransitionDurationForTesting(1);
    controller().showMarkedMode();
    controller().navigationController()->finishTransition();
    EXPECT_TRUE(enabled("showPreviousMode:"));
}

// The main menu holds the Open With submenu (tag 202) listing applications for the selection,
// the Photo List's refresh and the desktop's key for the preferences.
TEST_F(KTInterfaceKeysTest, MainMenuHoldsOpenWithRefreshAndThePreferencesKey) {
    launch();
    QMenu *openWith = nullptr;
    for (QAction *top : controller().mainWindow()->menuBar()->actions()) {
        for (QAction *action : top->menu()->actions()) {
            if (action->menu() && ktcontrols::tag(*action) == 202) openWith = action->menu();
        }
    }
    ASSERT_TRUE(openWith);
    EXPECT_EQ(KTCommandRouter::command(openWith->menuAction()), "openWithDummyAction:");
    Q_EMIT openWith->aboutToShow();
    EXPECT_FALSE(openWith->isEmpty());

    ASSERT_TRUE(menuItem("updateFiles:"));
    QAction *preferences = menuItem("showPreferences:");
    ASSERT_TRUE(preferences);
    EXPECT_TRUE(preferences->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Comma)));
}

// Ctrl+A through the Edit menu selects every photo; Enter (and keypad Enter) marks the
// selection as the Mark command does, leaving a locked photo unmarked, and unmarks it again.
TEST_F(KTInterfaceKeysTest, SelectAllAndEnterMarkThroughTheWindowsKeys) {
    launch();
    importPhotos({"a.jpg", "b.jpg", "c.jpg"});
    const auto locked = container().itemAtIndex(2);
    container().lockItems({locked});

    type(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(browser()->selectionCount(), 3);

    browser()->selectIndex(0, false, false);
    browser()->setSelectionIndexes(KTIndexRangeSet(KTIndexRange{0, 3}), false);
    type(Qt::Key_Return);
    EXPECT_EQ(container().numberOfMarkedItems(), 2);
    EXPECT_FALSE(locked->isMarked());

    // The first selected photo is marked: Enter unmarks.
    type(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(container().numberOfMarkedItems(), 0);

    // Nothing selected: nothing happens.
    browser()->setSelectionIndexes(KTIndexRangeSet(), false);
    type(Qt::Key_Return);
    EXPECT_EQ(container().numberOfMarkedItems(), 0);
}

// Ctrl+plus, Ctrl+minus and Ctrl+wheel step the Photo List's zoom by a tenth of its range; the
// slider of the bottom bar follows and sets it, its picture buttons jump to the ends, and the
// setting keeps it.
TEST_F(KTInterfaceKeysTest, ZoomKeysWheelAndSliderMoveTheSameZoom) {
    launch();
    importPhotos({"a.jpg", "b.jpg"});
    KTZoomSliderBar *bar = setup().zoomSliderBar();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->slider()->value(), 700);

    type(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_NEAR(browser()->scale(), 0.75, 1e-9);
    EXPECT_EQ(bar->slider()->value(), 750);
    type(Qt::Key_Minus, Qt::ControlModifier);
    type(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_NEAR(browser()->scale(), 0.65, 1e-9);
    EXPECT_NEAR(m_defaults->doubleForKey(kKTSetupZoomKey), 0.65, 1e-9);

    const QPointF at(20, 20);
    QWheelEvent wheel(at, browser()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(browser()->viewport(), &wheel);
    EXPECT_NEAR(browser()->scale(), 0.70, 1e-9);
    EXPECT_EQ(bar->slider()->value(), 700);

    bar->slider()->setValue(900);
    EXPECT_NEAR(browser()->scale(), 0.9, 1e-9);
    bar->largePictureButton()->click();
    EXPECT_DOUBLE_EQ(browser()->scale(), 1.0);
    EXPECT_FALSE(enabled("zoomIn:"));
    EXPECT_TRUE(enabled("zoomOut:"));
    bar->smallPictureButton()->click();
    EXPECT_DOUBLE_EQ(browser()->scale(), 0.5);
    EXPECT_EQ(bar->slider()->value(), 500);
    EXPECT_DOUBLE_EQ(m_defaults->doubleForKey(kKTSetupZoomKey), 0.5);
}

// Right after an import the list is in the order the sort pop-up names; choosing another order
// keeps the first selected position, as every reload of the Photo List does, and lets the rest
// of the selection go.
TEST_F(KTInterfaceKeysTest, ImportedListFollowsThePopUpAndAResortKeepsTheFirstSelectedPosition) {
    m_defaults->setInteger(kKTSetupSortKindKey, 2);         // title
    m_defaults->setInteger(kKTSetupSortDirectionKey, 101);  // descending
    launch();
    importPhotos({"b.jpg", "a.jpg", "d.jpg", "c.jpg"});
    EXPECT_EQ(shownNames(), (QStringList{"d.jpg", "c.jpg", "b.jpg", "a.jpg"}));
    EXPECT_EQ(setup().sortPopup()->text(), "Sort by Title");

    browser()->setSelectionIndexes(KTIndexRangeSet(KTIndexRange{1, 2}), false);  // c.jpg, b.jpg
    QAction *ascending = nullptr;
    for (QAction *action : setup().sortPopup()->menu()->actions()) {
        if (ktcontrols::tag(*action) == 100) ascending = action;
    }
    ASSERT_TRUE(ascending);
    ascending->trigger();
    EXPECT_EQ(shownNames(), (QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    ASSERT_EQ(browser()->selectionCount(), 1);
    EXPECT_EQ(browser()->firstSelectionIndex(), 1);
}

// Asked for access to a library's folder after the launch, the media palette shows; while a
// question is up on it, hiding it leaves it open.
TEST_F(KTInterfaceKeysTest, GrantAccessShowsThePaletteAndItsSheetKeepsItOpen) {
    launch();
    ASSERT_FALSE(controller().mediaPaletteIfExists());
    KTNotificationCenter::defaultCenter().post(kKTLibraryManagerWillShowGrantAccess,
                                               &m_run->manager());
    ASSERT_TRUE(waitUntil([&] {
        return controller().mediaPaletteIfExists() &&
               controller().mediaPaletteIfExists()->isVisible();
    }));

    KTMediaPaletteController &palette = *controller().mediaPaletteIfExists();
    KTAlert alert;
    alert.setMessageText(QStringLiteral("A question"));
    QPushButton *ok = alert.addButtonWithTitle(QStringLiteral("OK"));
    alert.beginSheetModalForWindow(palette.window(), {});
    ASSERT_TRUE(ktcontrols::hasAttachedSheet(palette.window()));
    controller().sendCommand("toggleMediaPalette:", nullptr);
    EXPECT_TRUE(palette.isVisible());
    ok->click();
    ASSERT_TRUE(waitUntil([&] { return !ktcontrols::hasAttachedSheet(palette.window()); }));
    controller().sendCommand("toggleMediaPalette:", nullptr);
    EXPECT_FALSE(palette.isVisible());
}

// A second launch raises the running window, restored from the task bar, with the keyboard.
TEST_F(KTInterfaceKeysTest, ASecondLaunchRaisesTheWindow) {
    launch();
    window()->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return window()->isMinimized(); }));
    m_run->delegate().activateMainWindow();
    EXPECT_FALSE(window()->isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window()));
}
