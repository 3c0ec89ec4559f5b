// What KTGroupsTableViewController has selected: the group, the strip's item or pair and what the
// child area shows of it, the steps from pair to pair, and the group list's keys that move them.
#include "views/results/ktgroupstableviewcontroller.h"

#include <algorithm>

#include <QKeyEvent>

#include "browser/ktbrowserview.h"
#include "views/ktbrowserphotos.h"
#include "views/ktmaincontroller.h"
#include "views/results/ktgroupstableview.h"
#include "views/review/ktfacetofaceviewcontroller.h"
#include "views/review/ktonebyoneviewcontroller.h"

using ktbrowserphotos::imageOf;
using ktbrowserphotos::imagesOf;

// --- Selection.

bool KTGroupsTableViewController::hasSelectedItems() const {
    // Without a strip the selection queries answer false, 0, null, an empty list or -1, so callers
    // may ask before there is one.
    return m_imageBrowser && m_imageBrowser->hasSelection();
}

quint64 KTGroupsTableViewController::numberOfSelectedItems() const {
    return m_imageBrowser ? quint64(m_imageBrowser->selectionCount()) : 0;
}

std::shared_ptr<KTImage> KTGroupsTableViewController::firstSelectedItem() const {
    return m_imageBrowser ? imageOf(m_imageBrowser->firstSelectedItem()) : nullptr;
}

std::shared_ptr<KTImage> KTGroupsTableViewController::lastSelectedItem() const {
    return m_imageBrowser ? imageOf(m_imageBrowser->lastSelectedItem()) : nullptr;
}

KTImageList KTGroupsTableViewController::selectedItems() const {
    return m_imageBrowser ? imagesOf(m_imageBrowser->selectedItems()) : KTImageList();
}

// The extra test on hasSelection() makes "nothing selected" a definite -1, which
// controllerDidChangeOrder() turns into 0 before it restores the place.
qint64 KTGroupsTableViewController::firstSelectedItemIndex() const {
    if (!m_imageBrowser || !m_imageBrowser->hasSelection()) return -1;
    return m_imageBrowser->firstSelectedItemIndex();
}

qint64 KTGroupsTableViewController::firstSelectedGroupIndex() const {
    return m_groupTable ? m_groupTable->selectedRow() : -1;
}

std::shared_ptr<KTImage> KTGroupsTableViewController::alternateFirstSelectedItem() const {
    return m_imageBrowser ? imageOf(m_imageBrowser->alternateFirstSelectedItem()) : nullptr;
}

// Both indexes are clamped rather than refused, so a place remembered from longer results still
// lands somewhere: group 7 of 5 rows becomes row 4. The row comes first, because choosing it fills
// the strip whose count then limits the item.
void KTGroupsTableViewController::selectItemAtIndex(quint64 index, quint64 groupIndex) {
    // The list and the strip are used unchecked from here on, so the view has to be loaded first.
    view();
    const int rows = m_groupTable->groupsModel().rowCount();
    // With no groups there is no row whose selection could clear the old photos. The strip is
    // reloaded, the child emptied and the signal sent by hand instead.
    if (rows == 0) {
        m_imageBrowser->reloadData();
        showItemsInChild(nullptr, nullptr);
        Q_EMIT selectedItemsChanged();
        updatePreviewPanelController();
        return;
    }
    const int row = int(std::min<quint64>(groupIndex, quint64(rows - 1)));
    // Selecting a row that is already selected raises no selection change, yet its group may hold
    // other photos now. The strip is therefore refilled by a direct call.
    if (m_groupTable->selectedRow() == row)
        tableViewSelectionDidChange();
    else
        m_groupTable->selectRow(row);
    // selectRow() scrolls by itself, but the branch for an already selected row does not.
    m_groupTable->scrollTo(m_groupTable->groupsModel().index(row));

    // The strip starts at its default selection; the item the user stood on is restored on top
    // of it, clamped to what the group holds now.
    const qint64 count = m_imageBrowser->numberOfItems();
    // Index 0 needs nothing more, as the default selection already includes the first photo.
    // Otherwise index 4 in a group of 3 becomes item 2, and in two-photo mode the pair is
    // alternate 1 and primary 2.
    if (count > 0 && index > 0) {
        const qint64 item = qint64(std::min<quint64>(index, quint64(count - 1)));
        if (m_twoImageMode && count > 1) {
            const qint64 primary = std::max<qint64>(item, 1);
            m_imageBrowser->alternateSelectIndex(primary - 1, false, true, false);
            m_imageBrowser->selectIndex(primary, false, false, true);
        } else if (!m_twoImageMode) {
            m_imageBrowser->selectIndex(item, false, true, true);
        }
    }
    updatePreviewPanelController();
}

// Reloading makes the strip ask the data source methods for the newly selected group, so the count
// must be read after it. The default selection is then the first pair, or the first photo.
void KTGroupsTableViewController::tableViewSelectionDidChange() {
    m_imageBrowser->reloadData();
    const qint64 count = m_imageBrowser->numberOfItems();
    if (count == 0) {
        // An empty group offers nothing to select, so the selection handler is called directly to
        // update the child and the listeners.
        browserViewSelectionDidChange(m_imageBrowser);
        return;
    }
    // Photo 0 stands on the left either way: unswapped it is the alternate item, swapped it is the
    // primary one. Keeping the roles as they were preserves the user's swap from group to group.
    if (m_twoImageMode && count > 1) {
        const bool swapped = m_imageBrowser->isSelectionSwapped();
        m_imageBrowser->alternateSelectIndex(swapped ? 1 : 0, false, true, false);
        m_imageBrowser->selectIndex(swapped ? 0 : 1, false, false, true);
    } else {
        m_imageBrowser->selectIndex(0, false, false, true);
    }
}

// The photos are stored even when no child exists, because installChildForMode() fills a new child
// from them and the preview panel reads them too.
void KTGroupsTableViewController::showItemsInChild(const std::shared_ptr<KTImage> &left,
                                                   const std::shared_ptr<KTImage> &right) {
    m_leftItem = left;
    // A right photo is dropped when there is no left one, so testing m_leftItem is enough to know
    // whether anything is shown.
    m_rightItem = left ? right : nullptr;
    if (m_faceToFaceController) {
        // The alternate item stands on the left unless the selection is swapped.
        const bool swapped = m_imageBrowser->isSelectionSwapped();
        const bool hasPair = m_leftItem && m_rightItem;
        // The positions are passed in left and right order, not by role. Swapped with primary 3
        // and alternate 4, the left photo gets 3 and the right one 4; without a full pair both are
        // -1.
        const qint64 primary = hasPair ? m_imageBrowser->firstSelectedItemIndex() : -1;
        const qint64 alternate = hasPair ? m_imageBrowser->alternateFirstSelectedItemIndex() : -1;
        m_faceToFaceController->setLeftItemRightItem(
            m_leftItem, m_rightItem, !swapped, swapped ? primary : alternate,
            swapped ? alternate : primary, m_imageBrowser->numberOfItems());
        return;
    }
    if (m_oneByOneController) {
        m_oneByOneController->setItem(m_leftItem,
                                      m_leftItem ? m_imageBrowser->firstSelectedItemIndex() : -1,
                                      m_imageBrowser->numberOfItems());
    }
}

// --- Pairs.

qint64 KTGroupsTableViewController::pairStart() const {
    // The lower position is the start whatever the swap: primary 4 with alternate 3 gives 3.
    // Callers check that both selections exist before using it.
    const qint64 primary = m_imageBrowser->firstSelectionIndex();
    const qint64 alternate = m_imageBrowser->alternateFirstSelectionIndex();
    return std::min(primary, alternate);
}

// Pairs overlap by one photo, so a step needs only one more item after the pair. In a group of 3,
// start 0 can move on (2 < 3) but start 1 cannot, and then the next group decides.
bool KTGroupsTableViewController::canSelectNextPair() const {
    if (!m_imageBrowser || !m_imageBrowser->allowsAlternateSelection()) return false;
    if (m_imageBrowser->hasSelection() && m_imageBrowser->hasAlternateSelection() &&
        pairStart() + 2 < m_imageBrowser->numberOfItems())
        return true;
    const qint64 group = firstSelectedGroupIndex();
    return group >= 0 && group + 1 < m_groupTable->groupsModel().rowCount();
}

bool KTGroupsTableViewController::canSelectPrevPair() const {
    if (!m_imageBrowser || !m_imageBrowser->allowsAlternateSelection()) return false;
    if (m_imageBrowser->hasSelection() && m_imageBrowser->hasAlternateSelection() &&
        pairStart() != 0)
        return true;
    return firstSelectedGroupIndex() > 0;
}

// The strip is used unchecked, so the command asks canSelectNextPair() first.
void KTGroupsTableViewController::selectNextPair() {
    const bool swapped = m_imageBrowser->isSelectionSwapped();
    const bool hasPair = m_imageBrowser->hasSelection() && m_imageBrowser->hasAlternateSelection();
    const qint64 start = hasPair ? pairStart() : 0;
    if (hasPair && start + 2 < m_imageBrowser->numberOfItems()) {
        // From start 1 the step leads to photos 2 and 3. The lower one goes to the alternate item,
        // or to the primary one when swapped, so the left side keeps the earlier photo.
        m_imageBrowser->alternateSelectIndex(swapped ? start + 2 : start + 1, false, true, false);
        m_imageBrowser->selectIndex(swapped ? start + 1 : start + 2, false, false, true);
    } else if (const qint64 group = firstSelectedGroupIndex();
               group >= 0 && group + 1 < m_groupTable->groupsModel().rowCount()) {
        // The selection change refills the strip, which puts the new group at its first pair.
        m_groupTable->selectRow(int(group + 1));
    }
    updatePreviewPanelController();
}

void KTGroupsTableViewController::selectPrevPair() {
    const bool swapped = m_imageBrowser->isSelectionSwapped();
    const bool hasPair = m_imageBrowser->hasSelection() && m_imageBrowser->hasAlternateSelection();
    const qint64 start = hasPair ? pairStart() : 0;
    if (hasPair && start != 0) {
        // From start 3 the step leads to photos 2 and 3, again with the earlier one on the left.
        m_imageBrowser->alternateSelectIndex(swapped ? start : start - 1, false, true, false);
        m_imageBrowser->selectIndex(swapped ? start - 1 : start, false, false, true);
    } else if (const qint64 group = firstSelectedGroupIndex(); group > 0) {
        // Going back should continue from the end of the previous group, but a row change selects
        // the first pair. The last pair is therefore set on top of it: with 5 photos, 3 and 4.
        m_groupTable->selectRow(int(group - 1));
        const qint64 count = m_imageBrowser->numberOfItems();
        if (count >= 2) {
            // The swap is read again because the strip was reloaded since the first reading.
            const bool nowSwapped = m_imageBrowser->isSelectionSwapped();
            m_imageBrowser->alternateSelectIndex(nowSwapped ? count - 1 : count - 2, false, true,
                                                 false);
            m_imageBrowser->selectIndex(nowSwapped ? count - 2 : count - 1, false, false, true);
        }
    }
    updatePreviewPanelController();
}

// --- Keys.

bool KTGroupsTableViewController::eventFilter(QObject *watched, QEvent *event) {
    // Only key presses on the group list are taken over, which also makes the cast below valid. A
    // false answer from handleKey() lets the list treat the key itself.
    if (watched != m_groupTable || event->type() != QEvent::KeyPress)
        return KTStageControllerBase::eventFilter(watched, event);
    return handleKey(*static_cast<QKeyEvent *>(event));
}

// The group list and the preview panel share this, so the return value has to tell whether the key
// was used. Alt picks the moveWord steps, the same ones the two-photo arrows use for the photo
// that is not primary.
bool KTGroupsTableViewController::handleKey(const QKeyEvent &key) {
    const bool alt = key.modifiers().testFlag(Qt::AltModifier);
    switch (key.key()) {
        case Qt::Key_Left:
            alt ? m_imageBrowser->moveWordLeft() : m_imageBrowser->moveLeft();
            return true;
        case Qt::Key_Right:
            alt ? m_imageBrowser->moveWordRight() : m_imageBrowser->moveRight();
            return true;
        case Qt::Key_Up:
            // The guard matters at the top row, since selectRow(-1) would clear the selection. The
            // key still counts as used.
            if (const int row = m_groupTable->selectedRow(); row > 0)
                m_groupTable->selectRow(row - 1);
            return true;
        case Qt::Key_Down:
            // Without a selected row the value is -1, so Down selects row 0 if there is any group.
            if (const int row = m_groupTable->selectedRow();
                row + 1 < m_groupTable->groupsModel().rowCount())
                m_groupTable->selectRow(row + 1);
            return true;
        case Qt::Key_Space:
            if (mainController()) mainController()->togglePreviewPanel(alt);
            return true;
        default:
            return false;
    }
}
