// The main window's keys and commands as a user meets them: the Edit menu, Enter, the zoom keys,
// the wheel and the zoom slider, the order of the Photo List after an import, the commands that
// act on nothing while the list is empty, and the media palette's and the window's raising.
#include <functional>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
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
#include "browser/ktpreviewpanel.h"
#include "controls/ktalert.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktmenutag.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "controls/ktslider.h"
#include "engine/ktcompareresults.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktuserdefaults.h"
#include "preferences/ktpreferenceswindowcontroller.h"
#include "support/desktopapplications.h"
#include "support/testutils.h"
#include "views/ktnavigationcontroller.h"
#include "views/ktzoomsliderbar.h"
#include "views/marked/ktstagemarkedcontroller.h"
#include "views/mediapalette/ktmediapalettecontroller.h"
#include "views/photolist/ktstagesetupcontroller.h"
#include "views/results/ktstageresultscontroller.h"
#include "views/review/ktfacetofaceitemview.h"

namespace {

using testutils::waitUntil;

class KTInterfaceKeysTest : public KTAppRunTest {
protected:
    // Made-up applications that open JPEG files, for the Open With submenu: GIO reads where
    // they are once, so before any test of the program asks it.
    static void SetUpTestSuite() { testutils::installDesktopApplications(); }

    void SetUp() override {
        KTAppRunTest::SetUp();
        if (HasFatalFailure()) return;
        setQuietLaunch();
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
        typeInto(browser(), key, modifiers);
    }
    void typeInto(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        widget->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), widget);
        QTest::keyClick(widget, key, modifiers);
    }
    void checkZoomControls(KTBrowserView *stageBrowser, KTZoomSliderBar *bar,
                           const QString &zoomKey);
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

// Every item of the main menu that has a key, pressed with no menu opened: in a state where the
// item is valid its command runs, in one where it is not nothing happens. The menus were last
// validated in the other state, as when the user clicks a photo and presses Ctrl+L at once.
TEST_F(KTInterfaceKeysTest, EveryMenuKeyWorksExactlyWhenItsItemIsValid) {
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);  // Ctrl+Q saves without asking
    launch();
    importPhotos({"a.jpg", "b.jpg", "c.jpg"});
    KTNavigationController &navigation = *controller().navigationController();
    navigation.setTransitionDurationForTesting(1);
    const KTImageList photos = container().items();
    KTPreferencesWindowController &preferences = m_run->delegate().preferencesWindowController();

    const auto focusOn = [&](QWidget *widget) {
        window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
        widget->setFocus(Qt::OtherFocusReason);
    };
    const auto showStage = [&](void (KTMainWindowController::*show)()) {
        (controller().*show)();
        navigation.finishTransition();
    };
    const auto onPhotoList = [&] {
        showStage(&KTMainWindowController::showSetupMode);
        focusOn(browser());
    };
    const auto onMarked = [&] {
        showStage(&KTMainWindowController::showMarkedMode);
        focusOn(controller().markedViewController()->imageBrowser());
    };
    // The Results stage in another view mode than `mode`.
    const auto onResultsOutside = [&](qint64 mode) {
        return [&, mode] {
            controller().setCompareResults(std::make_shared<KTCompareResults>());
            showStage(&KTMainWindowController::showResultsMode);
            KTStageResultsController &results = *controller().resultsViewController();
            if (mode == KTStageResultsController::kOneImageMode)
                results.showAllImageMode();
            else
                results.showOneImageMode();
            focusOn(window());
        };
    };
    const auto inResultsMode = [&](qint64 mode) {
        return [&, mode] {
            return controller().resultsViewController() &&
                   controller().resultsViewController()->currentModeIndex() == mode;
        };
    };
    const auto select = [&] {
        browser()->setSelectionIndexes(KTIndexRangeSet(KTIndexRange{0, 1}), false);
    };
    const auto deselect = [&] { browser()->setSelectionIndexes(KTIndexRangeSet(), false); };
    const auto emptyList = [&] { container().removeItems(photos); };
    const auto fillList = [&] { container().addItems(photos); };
    const auto zoom = [&](double value) { return [&, value] { setup().setZoomValue(value); }; };
    const auto clipboardHolds = [](const QList<QUrl> &urls) {
        auto *data = new QMimeData;
        data->setUrls(urls);
        QGuiApplication::clipboard()->setMimeData(data);
    };
    // The state every case starts from: the Photo List on top with its browser focused,
    // nothing selected, locked or marked, no other window open.
    const auto reset = [&] {
        if (auto *sheet = qobject_cast<QDialog *>(ktcontrols::attachedSheet(window())))
            sheet->reject();
        if (KTPreviewPanel::sharedPreviewPanelExists())
            KTPreviewPanel::sharedPreviewPanel().closePanel();
        preferences.window()->hide();
        controller().hideMediaPalette();
        if (setup().isFindBarVisible()) setup().performCommand("showFilterPanel:", nullptr);
        ASSERT_TRUE(waitUntil([&] { return !setup().isLoading(); }));
        if (container().numberOfItems() == 0) container().addItems(photos);
        controller().setCompareResults(nullptr);
        container().unlockItems(photos);
        container().unmarkItems(photos);
        onPhotoList();
        browser()->setSelectionIndexes(KTIndexRangeSet(), false);
        setup().setZoomValue(0.7);
        QGuiApplication::clipboard()->clear();
    };

    using Step = std::function<void()>;
    // Called before the key: notes what it needs and answers whether the command ran.
    using Watch = std::function<std::function<bool()>()>;
    const auto is = [](std::function<bool()> check) -> Watch { return [check] { return check; }; };
    const auto changes = [](std::function<QVariant()> value) -> Watch {
        return [value] {
            const QVariant before = value();
            return [value, before] { return value() != before; };
        };
    };
    struct Case {
        const char *command;
        QKeySequence key;
        Step valid;
        Step invalid;  // none: the item is always valid
        Watch ran;
    };
    const QUrl photosFolder = QUrl::fromLocalFile(m_folder.filePath("Photos"));
    const Case cases[] = {
        {"addFolderButtonClicked:", QKeySequence::Open, onPhotoList, onMarked,
         is([&] { return ktcontrols::hasAttachedSheet(window()); })},
        {"quickLook:", QKeySequence(Qt::CTRL | Qt::Key_Y), select, deselect, is([] {
             return KTPreviewPanel::sharedPreviewPanelExists() &&
                    KTPreviewPanel::sharedPreviewPanel().isVisible();
         })},
        {"showPreferences:", QKeySequence(Qt::CTRL | Qt::Key_Comma), onPhotoList, nullptr,
         is([&] { return preferences.window()->isVisible(); })},
        {"copy:", QKeySequence::Copy, select, deselect, is([] {
             const QMimeData *data = QGuiApplication::clipboard()->mimeData();
             return data && data->hasUrls();
         })},
        {"paste:", QKeySequence::Paste, [&] { clipboardHolds({photosFolder}); },
         [] { QGuiApplication::clipboard()->setText(QStringLiteral("words")); },
         is([&] { return setup().isLoading(); })},
        {"selectAll:", QKeySequence::SelectAll, onPhotoList, [&] { focusOn(setup().sortPopup()); },
         is([&] { return browser()->selectionCount() == container().numberOfItems(); })},
        {"showSetupMode:", QKeySequence(Qt::CTRL | Qt::Key_1), onMarked, nullptr,
         is([&] { return controller().topStage() == &setup(); })},
        {"showResultsMode:", QKeySequence(Qt::CTRL | Qt::Key_2),
         [&] { controller().setCompareResults(std::make_shared<KTCompareResults>()); },
         [&] { controller().setCompareResults(nullptr); },
         is([&] { return controller().topStage() == controller().resultsViewController(); })},
        {"showMarkedMode:", QKeySequence(Qt::CTRL | Qt::Key_3), fillList, emptyList,
         is([&] { return controller().topStage() == controller().markedViewController(); })},
        {"showPreviousMode:", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), onMarked, onPhotoList,
         changes([&] { return navigation.numberOfChildViewControllers(); })},
        {"showOneImageMode:", QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_1),
         onResultsOutside(KTStageResultsController::kOneImageMode), onPhotoList,
         is(inResultsMode(KTStageResultsController::kOneImageMode))},
        {"showTwoImageMode:", QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_2),
         onResultsOutside(KTStageResultsController::kTwoImageMode), onPhotoList,
         is(inResultsMode(KTStageResultsController::kTwoImageMode))},
        {"showAllImageMode:", QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_3),
         onResultsOutside(KTStageResultsController::kAllImageMode), onPhotoList,
         is(inResultsMode(KTStageResultsController::kAllImageMode))},
        {"toggleImageInfo:", QKeySequence(Qt::CTRL | Qt::Key_I), onPhotoList, nullptr,
         changes([&] { return setup().isInfoPanelVisible(); })},
        {"zoomIn:", QKeySequence(Qt::CTRL | Qt::Key_Plus), zoom(0.7), zoom(1.0),
         changes([&] { return browser()->scale(); })},
        {"zoomIn:", QKeySequence(Qt::CTRL | Qt::Key_Equal), zoom(0.7), zoom(1.0),
         changes([&] { return browser()->scale(); })},
        {"zoomOut:", QKeySequence(Qt::CTRL | Qt::Key_Minus), zoom(0.7), zoom(0.5),
         changes([&] { return browser()->scale(); })},
        {"toggleMediaPalette:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M), onPhotoList, nullptr,
         is([&] {
             return controller().mediaPaletteIfExists() &&
                    controller().mediaPaletteIfExists()->isVisible();
         })},
        {"lockSelectedItems:", QKeySequence(Qt::CTRL | Qt::Key_L), select, deselect,
         is([&] { return photos.first()->isLocked(); })},
        {"showFilterPanel:", QKeySequence::Find, onPhotoList, onMarked,
         is([&] { return setup().isFindBarVisible(); })},
        {"updateFiles:", QKeySequence(Qt::Key_F5), onPhotoList, onMarked,
         is([&] { return setup().isLoading(); })},
        // Last: the application saves the list and ends.
        {"terminate:", QKeySequence::Quit, onPhotoList, nullptr,
         is([&] { return waitUntil([&] { return m_run->quitRequested(); }); })},
    };

    QStringList keyed;
    for (const Case &c : cases) keyed.append(QString::fromLatin1(c.command));
    for (QAction *top : controller().mainWindow()->menuBar()->actions()) {
        for (QAction *action : top->menu()->actions()) {
            if (action->shortcut().isEmpty()) continue;
            EXPECT_TRUE(keyed.contains(QString::fromLatin1(KTCommandRouter::command(action))))
                << action->text().toStdString() << " has a key but no case";
        }
    }

    for (const Case &c : cases) {
        // The platform may bind no key to a standard command (the offscreen one has no Quit).
        if (c.key.isEmpty()) continue;
        for (const bool valid : {true, false}) {
            if (!valid && !c.invalid) continue;
            SCOPED_TRACE(testing::Message() << c.command << " " << c.key.toString().toStdString()
                                            << (valid ? " valid" : " not valid"));
            reset();
            if (HasFatalFailure()) return;
            // The menus saw the other state last.
            if (const Step &before = valid ? c.invalid : c.valid) before();
            m_run->delegate().commandRouter()->validateAll();
            (valid ? c.valid : c.invalid)();
            if (HasFatalFailure()) return;
            const std::function<bool()> ran = c.ran();
            QWidget *focus = QApplication::focusWidget();
            QTest::keySequence(focus ? focus : window(), c.key);
            EXPECT_EQ(ran(), valid);
        }
    }
}

// The main menu holds the Open With submenu (tag 202) listing applications for the selection,
// the Photo List's refresh and the desktop's key for the preferences.
TEST_F(KTInterfaceKeysTest, MainMenuHoldsOpenWithRefreshAndThePreferencesKey) {
    launch();
    importPhotos({"a.jpg", "b.jpg"});
    QMenu *openWith = nullptr;
    for (QAction *top : controller().mainWindow()->menuBar()->actions()) {
        for (QAction *action : top->menu()->actions()) {
            if (action->menu() && ktcontrols::tag(*action) == 202) openWith = action->menu();
        }
    }
    ASSERT_TRUE(openWith);
    EXPECT_EQ(KTCommandRouter::command(openWith->menuAction()), "openWithDummyAction:");
    browser()->setSelectionIndexes(KTIndexRangeSet(KTIndexRange{0, 2}), false);
    Q_EMIT openWith->aboutToShow();
    // The JPEG files' default application first, enabled, known by its desktop file.
    ASSERT_FALSE(openWith->isEmpty());
    QAction *first = openWith->actions().first();
    EXPECT_EQ(first->text(), "Viewer");
    EXPECT_TRUE(first->isEnabled());
    EXPECT_EQ(first->data().toString(), "dh-viewer.desktop");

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

// Ctrl+F, then a name typed at once, with no click in between: the list narrows with each key,
// and a name that matches nothing empties the browser. Ctrl+F again gives the keys back to it.
TEST_F(KTInterfaceKeysTest, CtrlFThenTypingFiltersAtOnce) {
    launch();
    importPhotos({"IMG_1.jpg", "IMG_1 copy.jpg", "IMG_2.jpg"});
    browser()->setFocus(Qt::OtherFocusReason);
    QWindow *keys = window()->windowHandle();

    QTest::keyClick(keys, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(setup().isFindBarVisible());
    for (const char c : QByteArray("copy")) QTest::keyClick(keys, c);
    EXPECT_EQ(shownNames(), QStringList{"IMG_1 copy.jpg"});
    QTest::keyClick(keys, 'z');
    EXPECT_EQ(browser()->numberOfItems(), 0);

    QTest::keyClick(keys, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(setup().isFindBarVisible());
    EXPECT_EQ(browser()->numberOfItems(), 3);
    EXPECT_EQ(QApplication::focusWidget(), browser());
}

// Ctrl+plus, Ctrl+minus and Ctrl+wheel step a stage's zoom by a tenth of its range; the slider
// of the bottom bar follows and sets it, its picture buttons jump to the ends, and the setting
// `zoomKey` keeps it.
void KTInterfaceKeysTest::checkZoomControls(KTBrowserView *stageBrowser, KTZoomSliderBar *bar,
                                            const QString &zoomKey) {
    ASSERT_TRUE(stageBrowser);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->slider()->value(), 700);

    typeInto(stageBrowser, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_NEAR(stageBrowser->scale(), 0.75, 1e-9);
    EXPECT_EQ(bar->slider()->value(), 750);
    typeInto(stageBrowser, Qt::Key_Minus, Qt::ControlModifier);
    typeInto(stageBrowser, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_NEAR(stageBrowser->scale(), 0.65, 1e-9);
    EXPECT_NEAR(m_defaults->doubleForKey(zoomKey), 0.65, 1e-9);

    const QPointF at(20, 20);
    QWheelEvent wheel(at, stageBrowser->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(stageBrowser->viewport(), &wheel);
    EXPECT_NEAR(stageBrowser->scale(), 0.70, 1e-9);
    EXPECT_EQ(bar->slider()->value(), 700);

    bar->slider()->setValue(900);
    EXPECT_NEAR(stageBrowser->scale(), 0.9, 1e-9);
    bar->largePictureButton()->click();
    EXPECT_DOUBLE_EQ(stageBrowser->scale(), 1.0);
    EXPECT_FALSE(enabled("zoomIn:"));
    EXPECT_TRUE(enabled("zoomOut:"));
    bar->smallPictureButton()->click();
    EXPECT_DOUBLE_EQ(stageBrowser->scale(), 0.5);
    EXPECT_EQ(bar->slider()->value(), 500);
    EXPECT_DOUBLE_EQ(m_defaults->doubleForKey(zoomKey), 0.5);
}

TEST_F(KTInterfaceKeysTest, ZoomKeysWheelAndSliderMoveTheSameZoom) {
    launch();
    importPhotos({"a.jpg", "b.jpg"});
    checkZoomControls(browser(), setup().zoomSliderBar(), kKTSetupZoomKey);
}

// The Marked Photos stage's zoom answers the same controls, within its own range and setting;
// the Photo List's zoom stays where it was.
TEST_F(KTInterfaceKeysTest, MarkedPhotosZoomKeysWheelAndSliderMoveTheSameZoom) {
    launch();
    importPhotos({"a.jpg", "b.jpg"});
    container().markItems(container().items());
    controller().navigationController()->setTransitionDurationForTesting(1);
    controller().showMarkedMode();
    controller().navigationController()->finishTransition();
    KTStageMarkedController *marked = controller().markedViewController();
    ASSERT_TRUE(marked);
    ASSERT_EQ(controller().topStage(), marked);
    checkZoomControls(marked->imageBrowser(), marked->zoomSliderBar(), kKTMarkedViewZoomKey);
    EXPECT_DOUBLE_EQ(m_defaults->doubleForKey(kKTSetupZoomKey), 0.7);
    EXPECT_DOUBLE_EQ(browser()->scale(), 0.7);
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

// At the window's smallest size every control of every stage's bars shows whole: the window
// can't be made smaller than the stage on show needs, and a stage that needs more when it comes
// widens the window.
TEST_F(KTInterfaceKeysTest, TheSmallestWindowShowsEveryStagesControlsWhole) {
    launch();
    importPhotos({"a.jpg", "b.jpg"});
    KTNavigationController &navigation = *controller().navigationController();
    navigation.setTransitionDurationForTesting(1);
    const auto checkControlsWhole = [&](const char *stage) {
        SCOPED_TRACE(stage);
        navigation.finishTransition();
        window()->resize(320, 240);
        QCoreApplication::processEvents();
        ASSERT_GT(window()->width(), 320);
        QWidget *view = navigation.topViewController()->view();
        for (QAbstractButton *button : view->findChildren<QAbstractButton *>()) {
            if (!button->isVisible() || button->text().isEmpty()) continue;
            EXPECT_GE(button->width(), button->sizeHint().width())
                << "“" << button->text().toStdString() << "” is cut";
        }
        // A large photo keeps room for its picture and its state band's text.
        for (const KTFaceToFaceItemView *photo : view->findChildren<KTFaceToFaceItemView *>()) {
            if (!photo->isVisible()) continue;
            EXPECT_GE(photo->width(), photo->minimumSizeHint().width());
            EXPECT_GE(photo->height(), photo->minimumSizeHint().height());
        }
        // Usable on a 1366 × 768 screen.
        EXPECT_LE(window()->minimumWidth(), 1366 - 20);
        EXPECT_LE(window()->minimumHeight(), 768 - 120);
    };
    checkControlsWhole("Photo List");
    controller().setCompareResults(std::make_shared<KTCompareResults>());
    controller().showResultsMode();
    KTStageResultsController &results = *controller().resultsViewController();
    results.showOneImageMode();
    checkControlsWhole("Results, one photo");
    results.showTwoImageMode();
    checkControlsWhole("Results, two photos");
    results.showAllImageMode();
    checkControlsWhole("Results, all groups");
    controller().showMarkedMode();
    checkControlsWhole("Marked Photos");
    controller().showSetupMode();
    checkControlsWhole("Photo List again");
}

// Photos being added show their progress and Stop in the Photo List's bar without widening the
// window, at its smallest as at any size: the sort pop-up, which the end of the loading applies
// anyway, makes way for them, and comes back when the loading ends.
TEST_F(KTInterfaceKeysTest, AddingPhotosKeepsTheWindowsWidth) {
    launch();
    importPhotos({"a.jpg"});
    QPushButton *stop = nullptr;
    for (QPushButton *button : setup().view()->findChildren<QPushButton *>()) {
        if (button->text() == "Stop") stop = button;
    }
    ASSERT_TRUE(stop);
    QPushButton *sortPopup = setup().sortPopup();
    ASSERT_TRUE(sortPopup->isVisible());
    for (const QSize asked : {QSize(320, 240), QSize(1000, 700)}) {
        SCOPED_TRACE(asked.width());
        window()->resize(asked);
        QCoreApplication::processEvents();
        const int width = window()->width();

        setup().showLoadingProgress(false);
        QCoreApplication::processEvents();
        EXPECT_EQ(window()->width(), width);
        EXPECT_TRUE(stop->isVisible());
        EXPECT_FALSE(sortPopup->isVisible());
        for (QAbstractButton *button : setup().view()->findChildren<QAbstractButton *>()) {
            if (!button->isVisible() || button->text().isEmpty()) continue;
            EXPECT_GE(button->width(), button->sizeHint().width())
                << "“" << button->text().toStdString() << "” is cut";
        }

        setup().hideLoadingProgress();
        QCoreApplication::processEvents();
        EXPECT_EQ(window()->width(), width);
        EXPECT_FALSE(stop->isVisible());
        EXPECT_TRUE(sortPopup->isVisible());
    }
}
