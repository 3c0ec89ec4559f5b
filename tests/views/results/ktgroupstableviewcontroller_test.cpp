#include "views/results/ktgroupstableviewcontroller.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "browser/ktbrowserview.h"
#include "browser/ktpreviewpanel.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktmenutag.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktstripebadgeview.h"
#include "engine/ktcomparerequest.h"
#include "engine/ktresourcemanager.h"
#include "groupsfixture.h"
#include "items/ktitemcontainer.h"
#include "platform/ktuserdefaults.h"
#include "views/ktmaincontroller.h"
#include "views/review/ktfacetofaceitemview.h"
#include "views/review/ktfacetofaceviewcontroller.h"
#include "views/review/ktonebyoneviewcontroller.h"

namespace {

class TestMainController : public GroupsMainController {
public:
    TestMainController() {
        userDefaults().registerDefaults({{kKTResultsChartViewIsVisibleKey, true}});
    }
    // As the main window does.
    void togglePreviewPanel(bool fullScreen) override {
        KTPreviewPanel &panel = KTPreviewPanel::sharedPreviewPanel();
        if (panel.isVisible())
            panel.closePanel();
        else
            panel.showPanel(fullScreen);
    }
};

// The presentation in one mode over results with groups of the given sizes, shown.
struct Presentation {
    std::shared_ptr<std::vector<KTImageServiceProtocol::ThumbnailReply>> replies =
        std::make_shared<std::vector<KTImageServiceProtocol::ThumbnailReply>>();
    KTResourceManager manager{std::make_unique<ScriptedImageService>(replies)};
    TestMainController main;
    KTGroupsTableViewController controller{&main, &manager};

    Presentation(const QList<int> &sizes, bool twoPhotos) {
        main.results = resultsWithGroupSizes(sizes);
        if (twoPhotos)
            controller.showTwoImageMode();
        else
            controller.showOneImageMode();
        controller.view()->resize(900, 600);
        controller.ktViewWillAppear(false);
        controller.view()->show();
        QCoreApplication::processEvents();
    }

    qint64 group() const { return controller.firstSelectedGroupIndex(); }
    qint64 primary() const { return controller.imageBrowser()->firstSelectedItemIndex(); }
    qint64 alternate() const {
        return controller.imageBrowser()->alternateFirstSelectedItemIndex();
    }
};

}  // namespace

// Choosing a group shows item 0 in the one-photo mode and the pair 0 (left, alternate) and 1
// (primary) in the two-photo mode.
TEST(KTGroupsTableViewController, ChoosingAGroupSelectsItsFirstItemOrPair) {
    Presentation one({2, 3, 4}, false);
    one.controller.selectItemAtIndex(0, 1);
    EXPECT_EQ(one.group(), 1);
    EXPECT_EQ(one.controller.imageBrowser()->numberOfItems(), 3);
    EXPECT_EQ(one.primary(), 0);
    EXPECT_EQ(one.controller.childItem(), one.main.results->itemAtIndex(0, 1));
    EXPECT_EQ(one.controller.selectedItems(), KTImageList{one.main.results->itemAtIndex(0, 1)});
    EXPECT_EQ(one.controller.statusText(), "9 photos in 3 groups");

    Presentation two({2, 3, 4}, true);
    two.controller.selectItemAtIndex(0, 2);
    EXPECT_EQ(two.group(), 2);
    EXPECT_EQ(two.alternate(), 0);
    EXPECT_EQ(two.primary(), 1);
    EXPECT_EQ(two.controller.childItem(), two.main.results->itemAtIndex(0, 2));
    EXPECT_EQ(two.controller.childRightItem(), two.main.results->itemAtIndex(1, 2));
    KTFaceToFaceViewController *child = two.controller.faceToFaceController();
    ASSERT_TRUE(child);
    EXPECT_EQ(child->leftItem(), two.main.results->itemAtIndex(0, 2));
    EXPECT_EQ(child->rightItem(), two.main.results->itemAtIndex(1, 2));
    EXPECT_FALSE(child->noPhotoBackgroundView()->isVisibleTo(two.controller.view()));
    EXPECT_FALSE(one.controller.faceToFaceController());
}

// After a change the presentation comes back to the same group number and item number, each
// clamped to what is left; a group that shrank to one item is gone from the rows.
TEST(KTGroupsTableViewController, AReloadKeepsAClampedSelection) {
    Presentation shown({2, 3, 4}, false);
    shown.controller.selectItemAtIndex(3, 2);
    ASSERT_EQ(shown.group(), 2);
    ASSERT_EQ(shown.primary(), 3);

    // Group 0 shrinks to one item and disappears; the last group loses an item.
    const auto &results = shown.main.results;
    shown.main.results->unlinkItems({results->itemAtIndex(0, 0), results->itemAtIndex(3, 2)});
    ASSERT_EQ(results->numberOfGroups(), 2);
    shown.controller.controllerDidRemoveItems({});
    EXPECT_EQ(shown.controller.groupsTable()->model()->rowCount(), 2);
    EXPECT_EQ(shown.group(), 1);
    EXPECT_EQ(shown.primary(), 2);
    EXPECT_EQ(shown.controller.childItem(), results->itemAtIndex(2, 1));

    // Out-of-range numbers land on the last group and its last item.
    shown.controller.selectItemAtIndex(99, 99);
    EXPECT_EQ(shown.group(), 1);
    EXPECT_EQ(shown.primary(), 2);

    // Results replaced by empty ones: no rows, an empty strip and child, a full green ring.
    shown.main.results = resultsWithGroupSizes({});
    shown.controller.controllerDidChangeOrder();
    EXPECT_EQ(shown.controller.groupsTable()->model()->rowCount(), 0);
    EXPECT_EQ(shown.group(), -1);
    EXPECT_EQ(shown.controller.imageBrowser()->numberOfItems(), 0);
    EXPECT_EQ(shown.controller.childItem(), nullptr);
    ASSERT_NE(shown.controller.oneByOneController(), nullptr);
    EXPECT_EQ(shown.controller.oneByOneController()->item(), nullptr);
    EXPECT_TRUE(shown.controller.oneByOneController()->noPhotoLabel()->isVisibleTo(
        shown.controller.view()));
    EXPECT_EQ(shown.controller.statusText(), "No photos");
    ASSERT_EQ(shown.controller.chartView()->chartItems().size(), 1);
    EXPECT_EQ(shown.controller.chartView()->chartItems()[0].value, 1.0);
    EXPECT_TRUE(shown.controller.chartView()->toolTip().isEmpty());
}

// Stepping pair by pair crosses into the next group's first pair and back into the previous
// group's last pair; there is nothing before the first pair of the first group.
TEST(KTGroupsTableViewController, PairsStepAcrossGroups) {
    Presentation two({2, 3, 4}, true);
    two.controller.selectItemAtIndex(0, 0);
    struct Step {
        bool next;
        qint64 group, alternate, primary;
    };
    const QList<Step> steps = {
        {true, 1, 0, 1},  {true, 1, 1, 2},  {true, 2, 0, 1},  {true, 2, 1, 2},  {true, 2, 2, 3},
        {false, 2, 1, 2}, {false, 2, 0, 1}, {false, 1, 1, 2}, {false, 1, 0, 1}, {false, 0, 0, 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(testing::Message() << (step.next ? "next to " : "prev to ") << step.group
                                        << ":" << step.alternate << "," << step.primary);
        ASSERT_TRUE(step.next ? two.controller.canSelectNextPair()
                              : two.controller.canSelectPrevPair());
        step.next ? two.controller.selectNextPair() : two.controller.selectPrevPair();
        EXPECT_EQ(two.group(), step.group);
        EXPECT_EQ(two.alternate(), step.alternate);
        EXPECT_EQ(two.primary(), step.primary);
    }
    EXPECT_FALSE(two.controller.canSelectPrevPair());
    two.controller.selectItemAtIndex(0, 2);
    two.controller.selectNextPair();
    two.controller.selectNextPair();
    EXPECT_FALSE(two.controller.canSelectNextPair());

    Presentation one({2, 3}, false);
    one.controller.selectItemAtIndex(0, 0);
    EXPECT_FALSE(one.controller.canSelectNextPair());
}

// Left and Right on the group list walk the strip; Up and Down change the group, and stop at the
// ends.
TEST(KTGroupsTableViewController, KeysOfTheGroupList) {
    Presentation one({2, 3, 4}, false);
    one.controller.selectItemAtIndex(0, 1);
    KTGroupsTableView *table = one.controller.groupsTable();
    QTest::keyClick(table, Qt::Key_Right);
    QTest::keyClick(table, Qt::Key_Right);
    EXPECT_EQ(one.primary(), 2);
    QTest::keyClick(table, Qt::Key_Left);
    EXPECT_EQ(one.primary(), 1);
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(one.group(), 2);
    EXPECT_EQ(one.primary(), 0);
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(one.group(), 2);
    one.controller.selectItemAtIndex(0, 0);
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_EQ(one.group(), 0);
}

// The sort menu stores the kind and the direction under their own keys, ticks the stored ones,
// and names the kind on the pop-up.
TEST(KTGroupsTableViewController, SortMenuStoresKindAndDirection) {
    Presentation one({2, 3}, false);
    QMenu *menu = one.controller.sortPopup()->menu();
    ASSERT_NE(menu, nullptr);
    const auto entry = [menu](int tag) -> QAction * {
        for (QAction *action : menu->actions())
            if (!action->isSeparator() && ktcontrols::tag(*action) == tag) return action;
        return nullptr;
    };
    KTUserDefaults &defaults = one.main.userDefaults();
    entry(3)->trigger();
    entry(101)->trigger();
    EXPECT_EQ(defaults.integerForKey(QLatin1String(kKTResultsSortKindKey)), 3);
    EXPECT_EQ(defaults.integerForKey(QLatin1String(kKTResultsSortDirectionKey)), 101);
    EXPECT_EQ(one.controller.sortPopup()->text(), "Sort by File Size");
    for (const auto &[tag, on] : std::vector<std::pair<int, bool>>{
             {0, false}, {3, true}, {4, false}, {100, false}, {101, true}}) {
        QAction *action = entry(tag);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(one.controller.validateCommand("sortDidChange:", action));
        EXPECT_EQ(action->isChecked(), on) << tag;
    }
}

// The alternate item's commands name what they will do, and act on the alternate item only.
TEST(KTGroupsTableViewController, AlternateCommandsFollowTheAlternateItem) {
    Presentation two({3}, true);
    two.controller.selectItemAtIndex(0, 0);
    const auto alternate = two.main.results->itemAtIndex(0, 0);
    const auto primary = two.main.results->itemAtIndex(1, 0);
    two.main.itemsContainer()->addItems(two.main.results->groupAtIndex(0)->items());
    QAction mark;
    QAction lock;
    EXPECT_TRUE(two.controller.validateCommand("markAlternateSelectedItems:", &mark));
    EXPECT_EQ(mark.text(), "Mark Alternate");
    alternate->setMarked(true);
    EXPECT_TRUE(two.controller.validateCommand("markAlternateSelectedItems:", &mark));
    EXPECT_EQ(mark.text(), "Unmark Alternate");
    EXPECT_EQ(KTCommandRouter::command(&mark), "unmarkAlternateSelectedItems:");
    alternate->setMarked(false);
    two.controller.markAlternateSelectedItems();
    EXPECT_TRUE(alternate->isMarked());
    EXPECT_FALSE(primary->isMarked());
    two.controller.lockAlternateSelectedItems();
    EXPECT_TRUE(two.controller.validateCommand("lockAlternateSelectedItems:", &lock));
    EXPECT_EQ(lock.text(), "Unlock Alternate");

    Presentation one({3}, false);
    one.controller.selectItemAtIndex(0, 0);
    EXPECT_FALSE(one.controller.validateCommand("markAlternateSelectedItems:", &mark));
    EXPECT_EQ(mark.text(), "Mark Alternate");
}

namespace {

QAction *entryWithCommand(QMenu &menu, const QByteArray &command) {
    for (QAction *action : menu.actions())
        if (KTCommandRouter::command(action) == command) return action;
    return nullptr;
}

// Reaches QSplitter's protected moveSplitter(), which a drag of a handle calls.
struct SplitterMover : QSplitter {
    static auto move() { return &SplitterMover::moveSplitter; }
};

QAction *entryWithTag(QMenu &menu, int tag) {
    for (QAction *action : menu.actions())
        if (ktcontrols::tag(*action) == tag) return action;
    return nullptr;
}

}  // namespace

// The strip's context menu shows the library entries for the chosen item's library only, the
// alternate entries only in the two-photo mode, and its toggling entries act as they read.
TEST(KTGroupsTableViewController, StripContextMenuFollowsTheItemAndTheMode) {
    struct Case {
        bool twoPhotos;
        KTMediaSource source;
        bool libraryEntry, iPhotoEntry, apertureEntry;
    };
    const Case cases[] = {
        {false, KTMediaSource::FileSystem, false, false, false},
        {false, KTMediaSource::IPhoto, true, true, false},
        {true, KTMediaSource::Aperture, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "two photos " << c.twoPhotos << ", source " << int(c.source));
        Presentation shown({3}, c.twoPhotos);
        shown.controller.selectItemAtIndex(0, 0);
        shown.controller.firstSelectedItem()->setMediaSource(c.source);
        QMenu *menu = shown.controller.imageBrowserContextMenu();
        ASSERT_NE(menu, nullptr);
        shown.controller.prepareContextMenu();
        EXPECT_EQ(entryWithTag(*menu, 301)->isVisible(), c.libraryEntry);
        EXPECT_EQ(entryWithTag(*menu, 302)->isVisible(), c.iPhotoEntry);
        EXPECT_EQ(entryWithTag(*menu, 303)->isVisible(), c.apertureEntry);
        EXPECT_TRUE(entryWithTag(*menu, 304)->isVisible());
        EXPECT_TRUE(entryWithTag(*menu, 305)->isVisible());
        EXPECT_TRUE(entryWithTag(*menu, 202)->isEnabled());
        EXPECT_EQ(entryWithCommand(*menu, "markAlternateSelectedItems:")->isVisible(), c.twoPhotos);
    }

    // The entries turn into what they will do, and do it.
    Presentation two({3}, true);
    two.controller.selectItemAtIndex(0, 0);
    const auto alternate = two.main.results->itemAtIndex(0, 0);
    const auto primary = two.main.results->itemAtIndex(1, 0);
    two.main.itemsContainer()->addItems(two.main.results->groupAtIndex(0)->items());
    QMenu &menu = *two.controller.imageBrowserContextMenu();
    QAction *markAlternate = entryWithCommand(menu, "markAlternateSelectedItems:");
    markAlternate->trigger();
    ASSERT_TRUE(alternate->isMarked());
    two.controller.prepareContextMenu();
    EXPECT_EQ(markAlternate->text(), "Unmark Alternate");
    markAlternate->trigger();
    EXPECT_FALSE(alternate->isMarked());
    QAction *mark = entryWithCommand(menu, "markSelectedItems:");
    mark->trigger();
    EXPECT_TRUE(primary->isMarked());
    two.controller.prepareContextMenu();
    EXPECT_EQ(mark->text(), "Unmark");
    EXPECT_FALSE(alternate->isMarked());

    // No selection, no menu.
    Presentation empty({}, false);
    empty.controller.browserViewCellWasRightClickedAtIndex(empty.controller.imageBrowser(), 0,
                                                           nullptr);
    EXPECT_FALSE(empty.controller.imageBrowserContextMenu()->isVisible());
}

// With the focus in the presentation the preview panel shows its item, or its pair left then
// right; it follows the strip, and its keys are the presentation's.
TEST(KTGroupsTableViewController, PreviewPanelShowsTheChosenItemOrPair) {
    KTPreviewPanel &panel = KTPreviewPanel::sharedPreviewPanel();
    for (const bool twoPhotos : {false, true}) {
        SCOPED_TRACE(twoPhotos ? "two photos" : "one photo");
        Presentation shown({2, 3}, twoPhotos);
        shown.controller.selectItemAtIndex(0, 1);
        const auto &results = shown.main.results;
        QApplication::setActiveWindow(shown.controller.view());
        shown.controller.ktViewDidAppear(false);
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), shown.controller.groupsTable());

        QTest::keyClick(shown.controller.groupsTable(), Qt::Key_Space);
        ASSERT_TRUE(panel.isVisible());
        ASSERT_NE(panel.currentController(), nullptr);
        EXPECT_EQ(panel.currentController(),
                  dynamic_cast<KTPreviewPanelController *>(shown.controller.view()));
        EXPECT_EQ(panel.numberOfPreviewItems(), twoPhotos ? 2 : 1);
        EXPECT_EQ(panel.currentPreviewItem(), results->itemAtIndex(0, 1));
        if (twoPhotos) {
            panel.setCurrentPreviewItemIndex(1);
            EXPECT_EQ(panel.currentPreviewItem(), results->itemAtIndex(1, 1));
        }

        // Right in the panel moves the strip (the primary item of the pair), and the panel
        // starts again at the left of what is chosen now.
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(&panel, &right);
        EXPECT_EQ(shown.primary(), twoPhotos ? 2 : 1);
        EXPECT_EQ(panel.currentPreviewItem(), results->itemAtIndex(twoPhotos ? 0 : 1, 1));
        // Up in the panel goes to the group before.
        QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
        QCoreApplication::sendEvent(&panel, &up);
        EXPECT_EQ(shown.group(), 0);
        EXPECT_EQ(panel.currentPreviewItem(), results->itemAtIndex(0, 0));
        // Space in the panel closes it.
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QCoreApplication::sendEvent(&panel, &space);
        EXPECT_FALSE(panel.isVisible());
    }
    Presentation empty({}, true);
    EXPECT_EQ(empty.controller.numberOfPreviewItems(), 0);

    // A presentation that goes while the panel shows its items leaves the panel with none.
    {
        auto going = std::make_unique<Presentation>(QList<int>{2}, false);
        going->controller.selectItemAtIndex(0, 0);
        QApplication::setActiveWindow(going->controller.view());
        going->controller.ktViewDidAppear(false);
        QCoreApplication::processEvents();
        panel.showPanel();
        ASSERT_EQ(panel.numberOfPreviewItems(), 1);
        going.reset();
    }
    EXPECT_EQ(panel.currentController(), nullptr);
    EXPECT_EQ(panel.numberOfPreviewItems(), 0);
    panel.closePanel();
}

// The groups pane keeps 220 to 320 points and the strip 150 to 278, whatever the divider is
// dragged to; a window resize changes the child area alone; neither pane folds away.
TEST(KTGroupsTableViewController, DividersKeepThePanesInBounds) {
    Presentation shown({2, 3}, true);
    QSplitter *sideBySide = shown.controller.verticalSplitView();
    QSplitter *stacked = shown.controller.horizontalSplitView();
    ASSERT_TRUE(sideBySide && stacked);
    QWidget *groupsPane = sideBySide->widget(0);
    QWidget *strip = stacked->widget(1);
    struct Drag {
        QSplitter *splitter;
        int position;
        QWidget *pane;
        int width, height;  // -1: not checked.
    };
    const Drag drags[] = {
        {sideBySide, 600, groupsPane, 320, -1},
        {sideBySide, 10, groupsPane, 220, -1},
        {sideBySide, 280, groupsPane, 280, -1},
        {stacked, 10, strip, -1, 278},
        {stacked, 590, strip, -1, 150},
        {stacked, 400, strip, -1, 600 - 400 - stacked->handleWidth()},
    };
    for (const Drag &drag : drags) {
        SCOPED_TRACE(testing::Message() << drag.position);
        // What a mouse drag of the handle ends in.
        (drag.splitter->*SplitterMover::move())(drag.position, 1);
        if (drag.width >= 0) {
            EXPECT_EQ(drag.pane->width(), drag.width);
        }
        if (drag.height >= 0) {
            EXPECT_EQ(drag.pane->height(), drag.height);
        }
    }
    const int paneWidth = groupsPane->width();
    const int stripHeight = strip->height();
    const int childHeight = stacked->widget(0)->height();
    shown.controller.view()->resize(1300, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(groupsPane->width(), paneWidth);
    EXPECT_EQ(strip->height(), stripHeight);
    EXPECT_EQ(stacked->widget(0)->height(), childHeight + 200);
    EXPECT_FALSE(sideBySide->childrenCollapsible());
    EXPECT_FALSE(stacked->childrenCollapsible());
}

// The info panel's setting is the mode's own; the path bar's is the stages' one. Each tells of a
// change once, and of no change not at all.
TEST(KTGroupsTableViewController, InfoPanelAndPathBarSettings) {
    struct Case {
        bool twoPhotos;
        QString key, otherKey;
    };
    const Case cases[] = {
        {false, kKTResultsOneImageViewIsInfoVisibleKey, kKTResultsTwoImageViewIsInfoVisibleKey},
        {true, kKTResultsTwoImageViewIsInfoVisibleKey, kKTResultsOneImageViewIsInfoVisibleKey},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        Presentation shown({2}, c.twoPhotos);
        KTUserDefaults &defaults = shown.main.userDefaults();
        QSignalSpy info(&shown.controller, &KTGroupsTableViewController::infoPanelVisibleChanged);
        EXPECT_FALSE(shown.controller.isInfoPanelVisible());
        shown.controller.setInfoPanelVisible(true);
        shown.controller.setInfoPanelVisible(true);
        EXPECT_TRUE(defaults.boolForKey(c.key));
        EXPECT_FALSE(defaults.boolForKey(c.otherKey));
        ASSERT_EQ(info.count(), 1);
        EXPECT_TRUE(info.at(0).at(0).toBool());
        QAction toggle;
        EXPECT_TRUE(shown.controller.validateCommand("toggleImageInfo:", &toggle));
        EXPECT_EQ(toggle.text(), "Hide Image Info");

        defaults.setBool(kKTShowsPathBarKey, true);
        QSignalSpy pathBar(&shown.controller, &KTGroupsTableViewController::pathBarVisibleChanged);
        shown.controller.setPathBarVisible(false);
        shown.controller.setPathBarVisible(false);
        EXPECT_FALSE(defaults.boolForKey(kKTShowsPathBarKey));
        EXPECT_FALSE(shown.controller.isPathBarVisible());
        ASSERT_EQ(pathBar.count(), 1);
        EXPECT_TRUE(shown.controller.validateCommand("togglePathBar:", &toggle));
        EXPECT_EQ(toggle.text(), "Show Path Bar");
    }
}

// The two-photo mode's left and right commands toggle their own item's mark; a locked item is
// never marked; without a pair (or in the one-photo mode) they are off.
TEST(KTGroupsTableViewController, ToggleMarkOfTheLeftAndRightItem) {
    Presentation two({3}, true);
    two.controller.selectItemAtIndex(0, 0);
    two.main.itemsContainer()->addItems(two.main.results->groupAtIndex(0)->items());
    const auto left = two.controller.childItem();
    const auto right = two.controller.childRightItem();
    ASSERT_TRUE(left && right);
    two.main.itemsContainer()->lockItems({right});
    EXPECT_TRUE(two.controller.validateCommand("toggleMarkRightImage:", nullptr));
    two.controller.performCommand("toggleMarkRightImage:", nullptr);
    EXPECT_FALSE(right->isMarked());
    two.controller.performCommand("toggleMarkLeftImage:", nullptr);
    EXPECT_TRUE(left->isMarked());
    two.controller.performCommand("toggleMarkLeftImage:", nullptr);
    EXPECT_FALSE(left->isMarked());

    Presentation one({3}, false);
    one.controller.selectItemAtIndex(0, 0);
    EXPECT_FALSE(one.controller.validateCommand("toggleMarkLeftImage:", nullptr));
    EXPECT_FALSE(one.controller.validateCommand("toggleMarkRightImage:", nullptr));
}

// The two-photo view follows the pair: a step shows the next pair with the arrows of its place,
// the arrows move the item they belong to, and a click on a picture toggles that item's mark.
TEST(KTGroupsTableViewController, TwoPhotoViewStepsThePairAndMarksByClick) {
    Presentation two({4}, true);
    two.controller.selectItemAtIndex(0, 0);
    two.main.itemsContainer()->addItems(two.main.results->groupAtIndex(0)->items());
    const auto item = [&two](int index) { return two.main.results->itemAtIndex(index, 0); };
    KTFaceToFaceViewController *child = two.controller.faceToFaceController();
    ASSERT_TRUE(child);
    EXPECT_FALSE(child->leftItemView()->canMoveLeft());

    two.controller.selectNextPair();
    EXPECT_EQ(child->leftItem(), item(1));
    EXPECT_EQ(child->rightItem(), item(2));
    EXPECT_TRUE(child->leftItemView()->canMoveLeft());
    EXPECT_TRUE(child->rightItemView()->canMoveRight());

    // The right item is the primary one: its arrow moves the primary selection.
    child->rightItemView()->rightArrowButton()->click();
    EXPECT_EQ(two.alternate(), 1);
    EXPECT_EQ(two.primary(), 3);
    EXPECT_EQ(child->rightItem(), item(3));
    // The left one is the alternate.
    child->leftItemView()->rightArrowButton()->click();
    EXPECT_EQ(two.alternate(), 2);
    EXPECT_EQ(child->leftItem(), item(2));

    KTFaceToFaceItemView *left = child->leftItemView();
    const QPoint picture = left->imageRect().center().toPoint();
    QTest::mouseClick(left, Qt::LeftButton, {}, picture);
    EXPECT_TRUE(item(2)->isMarked());
    EXPECT_FALSE(item(3)->isMarked());
    QTest::mouseClick(left, Qt::LeftButton, {}, picture);
    EXPECT_FALSE(item(2)->isMarked());
}

// Folded or open, the chart area gives the Chart button, the status line and the sort pop-up
// their full height, one below the other.
TEST(KTGroupsTableViewController, ChartAreaKeepsItsControlsWholeWhenFolded) {
    Presentation shown({2, 3, 4}, true);
    for (const bool visible : {false, true, false}) {
        SCOPED_TRACE(visible);
        shown.controller.setChartViewVisible(visible);
        QCoreApplication::processEvents();
        QWidget *parts[] = {shown.controller.chartButton(), shown.controller.statusLabel(),
                            shown.controller.sortPopup()};
        int bottom = -1;
        for (QWidget *part : parts) {
            ASSERT_TRUE(part);
            EXPECT_TRUE(part->isVisible());
            EXPECT_GE(part->height(), part->sizeHint().height()) << part->metaObject()->className();
            const QRect area = part->geometry();
            EXPECT_GE(area.top(), bottom) << part->metaObject()->className();
            EXPECT_LE(area.bottom(), part->parentWidget()->rect().bottom());
            bottom = area.bottom() + 1;
        }
    }
}

// A click on the stripe of the alternate (left) item swaps which item is the alternate; the pair
// stays where it stands. The primary item's stripe changes nothing.
TEST(KTGroupsTableViewController, StripeClickOfTheAlternateSwapsThePair) {
    Presentation two({3}, true);
    two.controller.selectItemAtIndex(0, 0);
    KTFaceToFaceViewController *child = two.controller.faceToFaceController();
    ASSERT_TRUE(child);
    const auto item = [&two](int index) { return two.main.results->itemAtIndex(index, 0); };
    const auto clickStripe = [](KTFaceToFaceItemView *view) {
        QWidget *stripe = view->stripeBadgeView();
        ASSERT_TRUE(stripe && stripe->isVisible());
        QTest::mouseClick(view, Qt::LeftButton, {}, stripe->geometry().center());
    };
    ASSERT_EQ(child->leftItem(), item(0));
    ASSERT_EQ(two.alternate(), 0);

    clickStripe(child->rightItemView());
    EXPECT_EQ(two.alternate(), 0);
    EXPECT_EQ(two.primary(), 1);

    clickStripe(child->leftItemView());
    EXPECT_TRUE(two.controller.imageBrowser()->isSelectionSwapped());
    EXPECT_EQ(two.alternate(), 1);
    EXPECT_EQ(two.primary(), 0);
    EXPECT_EQ(child->leftItem(), item(0));
    EXPECT_EQ(child->rightItem(), item(1));

    // The alternate is now on the right; its stripe swaps back.
    clickStripe(child->rightItemView());
    EXPECT_FALSE(two.controller.imageBrowser()->isSelectionSwapped());
    EXPECT_EQ(two.alternate(), 0);
    EXPECT_EQ(child->leftItem(), item(0));
}

// Copying from the strip puts the selected item's file on the clipboard.
TEST(KTGroupsTableViewController, StripCopiesItsSelectedFile) {
    Presentation one({2, 3}, false);
    one.controller.selectItemAtIndex(1, 1);
    KTBrowserView *strip = one.controller.imageBrowser();
    ASSERT_TRUE(strip->canCopy());
    QMimeData data;
    EXPECT_EQ(strip->writeSelectedItemsToPasteboard(data), 1);
    EXPECT_EQ(data.urls(),
              QList<QUrl>{QUrl::fromLocalFile(one.main.results->itemAtIndex(1, 1)->filePath())});
}
