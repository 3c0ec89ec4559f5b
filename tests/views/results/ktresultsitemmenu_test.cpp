/*
 * Checks the context menus that the two results presentations give for their items, first as lists
 * of entries and then by triggering one entry and looking at the marks it leaves. Each test gives
 * a GroupsMainController its results before it makes a view controller on it, and reads the menu
 * only after the controller's view has been set up. For the lists, a menu is flattened to one
 * string per action, so that title, command, tag and order are compared together. The entries
 * common to both menus are kept once and appended to each presentation's own.
 */
#include "views/results/ktresultsitemmenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QStringList>

#include <gtest/gtest.h>

#include "controls/ktcommandrouter.h"
#include "controls/ktmenutag.h"
#include "groupsfixture.h"
#include "views/results/ktallinoneviewcontroller.h"
#include "views/results/ktgroupstableviewcontroller.h"

namespace {

// Each entry as "title command tag", a separator as "- tag".
QStringList entriesOf(const QMenu &menu) {
    QStringList entries;
    for (const QAction *action : menu.actions()) {
        // Read before the separator check because separators carry tags too: the one tagged 301
        // becomes "- 301".
        const QString tag = QString::number(ktcontrols::tag(*action));
        entries.append(action->isSeparator()
                           ? QStringLiteral("- ") + tag
                           : QStringList{action->text(),
                                         QString::fromLatin1(KTCommandRouter::command(action)), tag}
                                 .join(QLatin1Char(' ')));
    }
    return entries;
}

// What both presentations' menus end with.
const QStringList kSharedTail = {
    QStringLiteral("- 0"),
    QStringLiteral("Open With openWithDummyAction: 202"),
    QStringLiteral("Quick Look quickLook: 0"),
    QStringLiteral("- 301"),
    QStringLiteral("Show in iPhoto revealInIPhoto: 302"),
    QStringLiteral("Show in Aperture revealInAperture: 303"),
    QStringLiteral("- 304"),
    QStringLiteral("Show in File Manager revealInFinder: 305"),
    QStringLiteral("- 0"),
    QStringLiteral("Remove from Photo List removePhotosFromList: 0"),
    QStringLiteral("Move to Trash moveToTrash: 0"),
    QStringLiteral("Move to Folder\u2026 moveToFolderSelectedItems: 0"),
    QStringLiteral("Copy to Folder\u2026 copyToFolderSelectedItems: 0"),
    QStringLiteral("Export Selected Photos\u2026 exportSelectedItemsToXML: 0"),
};

}  // namespace

// Both presentations' item menus: the marking entries, each presentation's own among them, in
// their order, then the shared entries with their tags.
TEST(KTResultsItemMenu, EachPresentationHasItsEntriesInOrder) {
    GroupsMainController main;
    main.results = resultsWithGroupSizes({2});

    KTGroupsTableViewController table(&main);
    table.view();
    // List equality covers length and order, so a missing, extra or moved entry fails: 6 entries
    // of its own plus the 14 shared ones.
    EXPECT_EQ(entriesOf(*table.imageBrowserContextMenu()),
              QStringList({
                  QStringLiteral("Mark markSelectedItems: 0"),
                  QStringLiteral("Lock lockSelectedItems: 0"),
                  QStringLiteral("Mark Alternate markAlternateSelectedItems: 0"),
                  QStringLiteral("Lock Alternate lockAlternateSelectedItems: 0"),
                  QStringLiteral("Mark Group markSelectedGroups: 0"),
                  QStringLiteral("Mark Group Except Selected "
                                 "markSelectedGroupsExceptSelectedItems: 0"),
              }) + kSharedTail);

    KTAllInOneViewController allGroups(&main);
    allGroups.view();
    // Unlike the table's menu, this one has no Alternate entries and has the swap entry last
    // before the shared ones: 5 plus 14.
    EXPECT_EQ(entriesOf(*allGroups.imageBrowserContextMenu()),
              QStringList({
                  QStringLiteral("Mark markSelectedItems: 0"),
                  QStringLiteral("Lock lockSelectedItems: 0"),
                  QStringLiteral("Mark Group markSelectedGroups: 0"),
                  QStringLiteral("Mark Group Except Selected "
                                 "markSelectedGroupsExceptSelectedItems: 0"),
                  QStringLiteral("Swap Marked and Unmarked swapMarkedAndUnmarked: 0"),
              }) + kSharedTail);
}

// "Mark Group Except Selected" of the strip marks the rest of the chosen group.
TEST(KTResultsItemMenu, StripMarksTheGroupExceptTheChosenItem) {
    GroupsMainController main;
    // Three items leave two to be marked beside the chosen one; the second group shows whether
    // marking spills over.
    main.results = resultsWithGroupSizes({3, 2});
    for (const auto &group : main.results->sortedGroups())
        main.itemsContainer()->addItems(group->items());
    KTGroupsTableViewController table(&main);
    table.showOneImageMode();
    table.ktViewWillAppear(false);
    // The item's index comes first, then the group's: this is the middle item of the first group.
    table.selectItemAtIndex(1, 0);
    table.prepareContextMenu();

    // Found by command, so the test depends on neither the entry's title nor its position.
    for (QAction *action : table.imageBrowserContextMenu()->actions())
        if (KTCommandRouter::command(action) == "markSelectedGroupsExceptSelectedItems:")
            action->trigger();
    // With item 1 of group 0 chosen, items 0 and 2 get marked, while item 1 and the first item of
    // group 1 stay unmarked.
    EXPECT_TRUE(main.results->itemAtIndex(0, 0)->isMarked());
    EXPECT_FALSE(main.results->itemAtIndex(1, 0)->isMarked());
    EXPECT_TRUE(main.results->itemAtIndex(2, 0)->isMarked());
    EXPECT_FALSE(main.results->itemAtIndex(0, 1)->isMarked());
}
