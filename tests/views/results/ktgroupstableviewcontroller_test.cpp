#include "views/results/ktgroupstableviewcontroller.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/ktmenutag.h"
#include "controls/ktsettingskeys.h"
#include "engine/ktcomparerequest.h"
#include "engine/ktresourcemanager.h"
#include "groupsfixture.h"
#include "items/ktitemcontainer.h"
#include "platform/ktuserdefaults.h"
#include "views/ktmaincontroller.h"

namespace {

class TestMainController : public KTMainController {
public:
    TestMainController() : m_defaults(m_dir.filePath(QStringLiteral("defaults.ini"))) {
        m_defaults.registerDefaults({{kKTResultsChartViewIsVisibleKey, true}});
    }
    QWidget *window() const override { return nullptr; }
    KTItemContainer *itemsContainer() const override {
        return const_cast<KTItemContainer *>(&m_container);
    }
    std::shared_ptr<KTCompareResults> compareResults() const override { return results; }
    KTUserDefaults &userDefaults() const override {
        return const_cast<KTUserDefaults &>(m_defaults);
    }

    std::shared_ptr<KTCompareResults> results;

private:
    QTemporaryDir m_dir;
    KTUserDefaults m_defaults;
    KTItemContainer m_container;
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
    EXPECT_EQ(mark.data().toByteArray(), "unmarkAlternateSelectedItems:");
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
