// The commands of KTGroupsTableViewController: marking and locking through the selected group and
// the pair's alternate item, the strip's context menu, the sort pop-up, and their validation.
#include "views/results/ktgroupstableviewcontroller.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

#include "browser/ktbrowserview.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktmenutag.h"
#include "controls/ktsettingskeys.h"
#include "engine/ktrequestgroup.h"
#include "items/ktitemcontainer.h"
#include "platform/ktuserdefaults.h"
#include "views/ktitemcontextmenu.h"
#include "views/ktitemlistsupport.h"
#include "views/ktmaincontroller.h"
#include "views/results/ktgroupstableview.h"
#include "views/results/ktresultsitemmenu.h"
#include "views/results/ktresultsmarking.h"

namespace {

// These two tags mean a sort direction; any other tag on a sort entry is taken as a sort kind. The
// tag itself is the value stored in the user defaults, so a new number here would no longer match
// a saved choice.
constexpr int kSortAscendingTag = 100;
constexpr int kSortDescendingTag = 101;

}  // namespace

// --- Commands.

void KTGroupsTableViewController::markSelectedGroups() {
    // Marks all the items of the selected group, whichever of them is selected in the strip.
    const std::shared_ptr<KTRequestGroup> group = selectedGroup();
    if (group && itemsContainer()) itemsContainer()->markItems(group->items());
}

void KTGroupsTableViewController::markSelectedGroupsExceptSelectedItems() {
    const std::shared_ptr<KTRequestGroup> group = selectedGroup();
    if (KTItemContainer *container = itemsContainer(); group && container)
        ktviews::markGroupsExceptSelectedItems(*container, group->items(), selectedItems());
}

// With no alternate item or no container, this command and the three after it do nothing.
void KTGroupsTableViewController::markAlternateSelectedItems() {
    if (auto item = alternateFirstSelectedItem(); item && itemsContainer())
        itemsContainer()->markItems({item});
}

void KTGroupsTableViewController::unmarkAlternateSelectedItems() {
    if (auto item = alternateFirstSelectedItem(); item && itemsContainer())
        itemsContainer()->unmarkItems({item});
}

void KTGroupsTableViewController::lockAlternateSelectedItems() {
    if (auto item = alternateFirstSelectedItem(); item && itemsContainer())
        itemsContainer()->lockItems({item});
}

void KTGroupsTableViewController::unlockAlternateSelectedItems() {
    if (auto item = alternateFirstSelectedItem(); item && itemsContainer())
        itemsContainer()->unlockItems({item});
}

// An item alone is not enough: outside the two-photo mode both toggles are off, even if a left or
// right item is still set.
bool KTGroupsTableViewController::canToggleMarkLeftImage() const {
    return m_twoImageMode && m_leftItem;
}

bool KTGroupsTableViewController::canToggleMarkRightImage() const {
    return m_twoImageMode && m_rightItem;
}

void KTGroupsTableViewController::toggleMarkLeftImage() {
    if (canToggleMarkLeftImage()) ktviews::toggleMark(itemsContainer(), m_leftItem);
}

void KTGroupsTableViewController::toggleMarkRightImage() {
    if (canToggleMarkRightImage()) ktviews::toggleMark(itemsContainer(), m_rightItem);
}

// Answers whether a command can run now and, for the paired commands, rewrites the menu entry to
// fit the item's state. `item` may be null, and then only the answer is worked out. Names not
// handled here go to the base class.
bool KTGroupsTableViewController::validateCommand(const QByteArray &command, QAction *item) {
    const bool hasAlternate = m_imageBrowser && m_imageBrowser->hasAlternateSelection();
    const std::shared_ptr<KTImage> alternate = alternateFirstSelectedItem();
    // Both names lead here because one entry serves both. For a locked alternate it becomes
    // "Unlock Alternate" with the unlock command; the next validation then arrives under that name
    // and can turn it back.
    if (command == "lockAlternateSelectedItems:" || command == "unlockAlternateSelectedItems:") {
        const bool unlock = alternate && alternate->isLocked();
        if (item) {
            item->setText(unlock ? tr("Unlock Alternate") : tr("Lock Alternate"));
            KTCommandRouter::setCommand(
                item, unlock ? "unlockAlternateSelectedItems:" : "lockAlternateSelectedItems:");
        }
        return hasAlternate;
    }
    // The same swap for marks; with no alternate item the entry falls back to "Mark Alternate".
    if (command == "markAlternateSelectedItems:" || command == "unmarkAlternateSelectedItems:") {
        const bool unmark = alternate && alternate->isMarked();
        if (item) {
            item->setText(unmark ? tr("Unmark Alternate") : tr("Mark Alternate"));
            KTCommandRouter::setCommand(
                item, unmark ? "unmarkAlternateSelectedItems:" : "markAlternateSelectedItems:");
        }
        return hasAlternate;
    }
    if (command == "markSelectedGroups:" || command == "markSelectedGroupsExceptSelectedItems:")
        return hasSelectedItems();
    if (command == "nextPair:") return canSelectNextPair();
    if (command == "prevPair:") return canSelectPrevPair();
    if (command == "toggleChartView:") return true;
    if (command == "toggleMarkLeftImage:") return canToggleMarkLeftImage();
    if (command == "toggleMarkRightImage:") return canToggleMarkRightImage();
    if (command == "sortDidChange:") {
        if (item && mainController()) {
            // The tag picks the key, and the entry is checked when the value under that key equals
            // the tag. With 101 stored as the direction, the entry tagged 101 is checked and the
            // one tagged 100 is not. Kinds are compared under their own key, so a kind and a
            // direction can be checked together.
            const int tag = ktcontrols::tag(*item);
            const bool direction = tag == kSortAscendingTag || tag == kSortDescendingTag;
            const QString key =
                QLatin1String(direction ? kKTResultsSortDirectionKey : kKTResultsSortKindKey);
            item->setChecked(mainController()->userDefaults().integerForKey(key) == tag);
        }
        return true;
    }
    return KTStageControllerBase::validateCommand(command, item);
}

// --- Context menu.

void KTGroupsTableViewController::makeContextMenu() {
    // The entries are this presentation's commands and the shared item commands, validated by
    // it as the menu opens.
    m_imageBrowserContextMenu =
        ktviews::newResultsItemMenu(m_imageBrowser, *this, KTResultsItemMenuKind::GroupsTableStrip);
    connect(m_imageBrowserContextMenu, &QMenu::aboutToShow, this,
            &KTGroupsTableViewController::prepareContextMenu);
}

void KTGroupsTableViewController::prepareContextMenu() {
    if (!m_imageBrowserContextMenu) return;
    // With nothing selected there is no media source to read, and the menu is prepared for
    // NotDetermined.
    const std::shared_ptr<KTImage> first = firstSelectedItem();
    ktitemlist::prepareItemContextMenu(*m_imageBrowserContextMenu,
                                       qsizetype(numberOfSelectedItems()),
                                       first ? first->mediaSource() : KTMediaSource::NotDetermined);
    // The alternate item exists only in the two-photo mode.
    for (QAction *action : m_imageBrowserContextMenu->actions()) {
        // Matching the common ending catches the lock, unlock, mark and unmark names alike, so it
        // works whichever of them validation last left on the entry.
        if (KTCommandRouter::command(action).contains("AlternateSelectedItems:"))
            action->setVisible(m_twoImageMode);
    }
    ktitemlist::validateItemContextMenu(*m_imageBrowserContextMenu, *this);
}

void KTGroupsTableViewController::browserViewCellWasRightClickedAtIndex(KTBrowserView *view, qint64,
                                                                        QMouseEvent *event) {
    if (!hasSelectedItems() || !m_imageBrowserContextMenu) return;
    prepareContextMenu();
    // Without an event the menu opens at the view's top left corner, as the null point maps to its
    // origin.
    const QPoint at = event ? event->globalPosition().toPoint() : view->mapToGlobal(QPoint());
    m_imageBrowserContextMenu->popup(at);
}

// --- Sorting.

void KTGroupsTableViewController::sortDidChange(QObject *sender) {
    const auto *action = qobject_cast<QAction *>(sender);
    if (!action || !mainController()) return;
    const int tag = ktcontrols::tag(*action);
    // The same split as in validateCommand(): the two direction tags go under the direction key,
    // all others under the kind key. The two places must agree, or the check marks would be read
    // from a key that this method does not write.
    const bool direction = tag == kSortAscendingTag || tag == kSortDescendingTag;
    mainController()->userDefaults().setInteger(
        QLatin1String(direction ? kKTResultsSortDirectionKey : kKTResultsSortKindKey), tag);
    updateSortPopup();
}

// Only the sort kind shows in the pop-up's title, so a change of direction leaves the text the
// same.
void KTGroupsTableViewController::updateSortPopup() {
    if (!m_sortPopup || !mainController()) return;
    const QString title = ktitemlist::sortTitle(
        int(mainController()->userDefaults().integerForKey(QLatin1String(kKTResultsSortKindKey))));
    // A stored kind the pop-up has no entry for leaves the title as it was.
    if (!title.isEmpty()) m_sortPopup->setText(title);
}
