/*
 * Keeps an ordered list of items and an ordered sub-list of marked ones, with hashed look-ups and
 * running byte totals beside them that must change in step. Methods that change the contents
 * update this state first, then tell the mark observer where marks are affected, and post a
 * notification last, so listeners see the finished state. Between beginEditing() and endEditing()
 * the append, change and removal notices are held back and merged, while order notices and
 * observer calls go out at once.
 */
#include "items/ktitemcontainer.h"

#include <algorithm>
#include <utility>

#include "foundation/ktindexset.h"
#include "items/ktimage.h"
#include "platform/ktnotificationcenter.h"

KTItemContainer::KTItemContainer(KTNotificationCenter *center)
    : m_center(center ? center : &KTNotificationCenter::defaultCenter()) {}

KTItemContainer::~KTItemContainer() = default;

std::shared_ptr<KTImage> KTItemContainer::itemAtIndex(qsizetype index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

qsizetype KTItemContainer::indexOfItem(const KTImage *item) const {
    // The membership test spares non-members the linear scan; a member still costs one.
    if (!containsItem(item)) return KTNotFound;
    const auto found = std::find_if(m_items.cbegin(), m_items.cend(),
                                    [item](const auto &entry) { return entry.get() == item; });
    return found == m_items.cend() ? KTNotFound : found - m_items.cbegin();
}

// Answers in list order whatever the order of the request, and drops repeats and indexes out of
// range: with five items, {4, 1, 4, -2} gives items 1 and 4.
KTImageList KTItemContainer::itemsAtIndexes(const QList<qsizetype> &indexes) const {
    QList<qsizetype> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    KTImageList result;
    for (qsizetype index : sorted) {
        if (index >= 0 && index < m_items.size()) result.append(m_items.at(index));
    }
    return result;
}

std::shared_ptr<KTImage> KTItemContainer::markedItemAtIndex(qsizetype index) const {
    return index >= 0 && index < m_markedItems.size() ? m_markedItems.at(index) : nullptr;
}

// The index counts within the marked list, which has its own order, and is not an index into the
// main list.
qsizetype KTItemContainer::indexOfMarkedItem(const KTImage *item) const {
    if (!m_markedSet.contains(item)) return KTNotFound;
    const auto found = std::find_if(m_markedItems.cbegin(), m_markedItems.cend(),
                                    [item](const auto &entry) { return entry.get() == item; });
    return found == m_markedItems.cend() ? KTNotFound : found - m_markedItems.cbegin();
}

// Null and items already present are ignored without a notice. An item that arrives marked joins
// the marked list directly, and the mark observer is not told.
void KTItemContainer::addItem(const std::shared_ptr<KTImage> &item, bool notify) {
    if (!item || containsItem(item.get())) return;
    const quint64 size = item->fileSize().value_or(0);
    // An unknown size is stored as 0, because the entry itself matters: removeItems() and
    // markItems() use this table as their membership test.
    m_countedSizes.insert(item.get(), size);
    if (item->isMarked()) {
        m_markedSize += size;
        m_markedItems.append(item);
        m_markedSet.insert(item.get());
    }
    m_totalSize += size;
    m_items.append(item);
    if (notify) noteDidAppendItems();
}

// Sends one notice for the whole batch, even if each item was already present.
void KTItemContainer::addItems(const KTImageList &items) {
    if (items.isEmpty()) return;
    for (const auto &item : items) addItem(item, false);
    noteDidAppendItems();
}

void KTItemContainer::removeItem(const std::shared_ptr<KTImage> &item) {
    if (!item || !containsItem(item.get())) return;
    removeItems({item});
}

// Handles the batch in one pass over the list and ignores null, repeated and foreign entries. The
// items keep their own marked flag; only this container's lists and totals change.
void KTItemContainer::removeItems(const KTImageList &items) {
    if (items.isEmpty()) return;
    KTImageList collected;
    QSet<const KTImage *> collectedSet;
    for (const auto &item : items) {
        if (!item || collectedSet.contains(item.get())) continue;
        const auto counted = m_countedSizes.constFind(item.get());
        if (counted == m_countedSizes.cend()) continue;
        // Subtract what was counted when the item came in, whatever its size is now.
        m_totalSize -= *counted;
        if (m_markedSet.contains(item.get())) m_markedSize -= *counted;
        m_countedSizes.erase(counted);
        collectedSet.insert(item.get());
        collected.append(item);
    }
    if (collected.isEmpty()) return;
    KTImageList leftMarked;
    // Has to be gathered before dropFromMarked() clears the set it is read from.
    if (m_markObserver) {
        for (const auto &item : std::as_const(collected))
            if (m_markedSet.contains(item.get())) leftMarked.append(item);
    }
    dropFromMarked(collectedSet);
    m_items.removeIf([&](const auto &entry) { return collectedSet.contains(entry.get()); });
    tellMarkObserver({}, leftMarked);
    noteDidRemoveItems(collected);
}

void KTItemContainer::removeItemsAtIndexes(const QList<qsizetype> &indexes) {
    // The indexes are turned into items first, so removing one cannot shift the meaning of the
    // next.
    removeItems(itemsAtIndexes(indexes));
}

void KTItemContainer::removeAllItems() {
    if (m_items.isEmpty()) return;
    // The copy keeps the items alive and becomes the content of the removal notice after the list
    // is cleared.
    const KTImageList snapshot = m_items;
    const KTImageList leftMarked = std::exchange(m_markedItems, {});
    m_items.clear();
    m_countedSizes.clear();
    m_markedSet.clear();
    m_totalSize = 0;
    m_markedSize = 0;
    tellMarkObserver({}, leftMarked);
    noteDidRemoveItems(snapshot);
}

// A negative comparator result puts the left item first, and equal items keep their order. The
// marked list is not touched; it has a sort of its own.
void KTItemContainer::sortItems(const KTItemComparator &comparator) {
    if (m_items.isEmpty() || !comparator) return;
    std::stable_sort(m_items.begin(), m_items.end(), [&](const auto &left, const auto &right) {
        return comparator(*left, *right) < 0;
    });
    noteDidChangeOrder();
}

void KTItemContainer::sortMarkedItems(const KTItemComparator &comparator) {
    if (m_markedItems.isEmpty() || !comparator) return;
    std::stable_sort(
        m_markedItems.begin(), m_markedItems.end(),
        [&](const auto &left, const auto &right) { return comparator(*left, *right) < 0; });
    noteDidChangeOrder();
}

// Equal length, members only and no repeats together prove that nothing is lost or added. For A,
// B, C the list A, B fails on length and A, A, B on the repeat.
bool KTItemContainer::isPermutation(const KTImageList &ordered, qsizetype size,
                                    const std::function<bool(const KTImage *)> &isMember) {
    if (ordered.size() != size) return false;
    QSet<const KTImage *> seen;
    seen.reserve(size);
    for (const auto &item : ordered) {
        if (!item || !isMember(item.get()) || seen.contains(item.get())) return false;
        seen.insert(item.get());
    }
    return true;
}

// A rejected order changes nothing and returns false. Sizes and marks need no update, since the
// set of items stays the same.
bool KTItemContainer::reorderItems(const KTImageList &ordered) {
    if (!isPermutation(ordered, m_items.size(),
                       [this](const KTImage *item) { return containsItem(item); }))
        return false;
    if (m_items.isEmpty()) return true;
    m_items = ordered;
    noteDidChangeOrder();
    return true;
}

bool KTItemContainer::reorderMarkedItems(const KTImageList &ordered) {
    if (!isPermutation(ordered, m_markedItems.size(),
                       [this](const KTImage *item) { return m_markedSet.contains(item); }))
        return false;
    if (m_markedItems.isEmpty()) return true;
    m_markedItems = ordered;
    noteDidChangeOrder();
    return true;
}

// Locked items and those already in the marked list are skipped. The change notice is sent for any
// non-empty request, even if no item was newly marked, while the observer hears only of new ones.
void KTItemContainer::markItems(const KTImageList &items) {
    if (items.isEmpty()) return;
    m_markedSet.reserve(m_markedSet.size() + items.size());
    KTImageList marked;
    for (const auto &item : items) {
        // Only members are marked: a stranger in the marked list would never leave it.
        if (!item) continue;
        // One look-up gives both the membership and the size to add to the marked total.
        const auto counted = m_countedSizes.constFind(item.get());
        if (counted == m_countedSizes.cend()) continue;
        if (item->isLocked()) continue;
        // One look-up for both the test and the insertion.
        const qsizetype before = m_markedSet.size();
        m_markedSet.insert(item.get());
        if (m_markedSet.size() == before) continue;
        item->setMarked(true);
        m_markedItems.append(item);
        m_markedSize += *counted;
        if (m_markObserver) marked.append(item);
    }
    tellMarkObserver(marked, {});
    noteDidChangeItems();
}

void KTItemContainer::markAllItems() {
    if (!m_items.isEmpty()) markItems(m_items);
}

// Clears the flag, the set entry and the size, but leaves the item in m_markedItems: the caller
// removes the whole batch there in one pass. The item must not be null. Returns true also for an
// item that carries the flag without being in the marked list.
bool KTItemContainer::unmarkOne(const std::shared_ptr<KTImage> &item) {
    const bool inMarkedList = m_markedSet.contains(item.get());
    if (!inMarkedList && !item->isMarked()) return false;
    item->setMarked(false);
    if (inMarkedList) {
        m_markedSize -= m_countedSizes.value(item.get());
        m_markedSet.remove(item.get());
    }
    return true;
}

void KTItemContainer::unmarkItems(const KTImageList &items) {
    if (items.isEmpty()) return;
    bool changed = false;
    QSet<const KTImage *> unmarked;
    KTImageList left;
    for (const auto &item : items) {
        if (!item) continue;
        const bool inMarkedList = m_markedSet.contains(item.get());
        if (unmarkOne(item)) {
            changed = true;
            // Only these have an entry in the list to remove; the observer is told of the others
            // as well.
            if (inMarkedList) unmarked.insert(item.get());
            if (m_markObserver) left.append(item);
        }
    }
    if (!unmarked.isEmpty()) {
        m_markedItems.removeIf([&](const auto &entry) { return unmarked.contains(entry.get()); });
    }
    tellMarkObserver({}, left);
    if (changed) noteDidChangeItems();
}

void KTItemContainer::unmarkAllItems() {
    if (m_markedItems.isEmpty()) return;
    // Every marked item leaves: the lists are emptied whole instead of item by item, which a
    // re-marking of a large result would otherwise pay for on the GUI thread.
    for (const auto &item : std::as_const(m_markedItems)) item->setMarked(false);
    const KTImageList left = std::exchange(m_markedItems, {});
    m_markedSet.clear();
    m_markedSize = 0;
    tellMarkObserver({}, left);
    noteDidChangeItems();
}

// Unmarks each item before locking it, so a locked item does not stay in the marked list. The lock
// is also set on items that were not marked.
void KTItemContainer::lockItems(const KTImageList &items) {
    if (items.isEmpty()) return;
    QSet<const KTImage *> unmarked;
    KTImageList left;
    for (const auto &item : items) {
        if (!item) continue;
        const bool inMarkedList = m_markedSet.contains(item.get());
        if (unmarkOne(item)) {
            if (inMarkedList) unmarked.insert(item.get());
            if (m_markObserver) left.append(item);
        }
        item->setLocked(true);
    }
    if (!unmarked.isEmpty()) {
        m_markedItems.removeIf([&](const auto &entry) { return unmarked.contains(entry.get()); });
    }
    tellMarkObserver({}, left);
    noteDidChangeItems();
}

void KTItemContainer::lockAllItems() {
    if (!m_items.isEmpty()) lockItems(m_items);
}

void KTItemContainer::unlockItems(const KTImageList &items) {
    if (items.isEmpty()) return;
    for (const auto &item : items) {
        if (item && item->isLocked()) item->setLocked(false);
    }
    noteDidChangeItems();
}

void KTItemContainer::unlockAllItems() { unlockItems(m_items); }

// Brings the marked list back in step after flags were cleared on the items themselves. The sizes
// are subtracted here because dropFromMarked() does not touch the total.
void KTItemContainer::dropItemsNoLongerMarked() {
    QSet<const KTImage *> unmarked;
    KTImageList left;
    for (const auto &item : std::as_const(m_markedItems)) {
        if (item->isMarked()) continue;
        m_markedSize -= m_countedSizes.value(item.get());
        unmarked.insert(item.get());
        if (m_markObserver) left.append(item);
    }
    if (unmarked.isEmpty()) return;
    dropFromMarked(unmarked);
    tellMarkObserver({}, left);
    noteDidChangeItems();
}

// Clears the set and the list only, so callers adjust m_markedSize themselves. The list is scanned
// only if the set really lost an entry.
void KTItemContainer::dropFromMarked(const QSet<const KTImage *> &items) {
    bool any = false;
    for (const KTImage *item : items) any |= m_markedSet.remove(item);
    if (any) m_markedItems.removeIf([&](const auto &entry) { return items.contains(entry.get()); });
}

void KTItemContainer::beginEditing() { ++m_editingCount; }

// Only the outermost call sends the held notices: with two nested edits the first call lowers the
// count to 1 and stays silent. A call without a matching beginEditing() is ignored.
void KTItemContainer::endEditing() {
    if (m_editingCount < 1) return;
    if (--m_editingCount > 0) return;
    // The count is already 0 here, so these calls post instead of deferring again. Additions are
    // announced before removals.
    if (m_pendingAppend) noteDidAppendItems();
    if (m_pendingChange) noteDidChangeItems();
    if (m_pendingRemoval) noteDidRemoveItems();
}

void KTItemContainer::noteDidAppendItems() {
    if (isEditing()) {
        m_pendingAppend = true;
        return;
    }
    m_pendingAppend = false;
    post(kKTContainerDidAppendItemsNotification);
}

void KTItemContainer::noteDidChangeItems() {
    if (isEditing()) {
        m_pendingChange = true;
        return;
    }
    m_pendingChange = false;
    post(kKTContainerDidChangeItemsNotification);
}

void KTItemContainer::noteDidChangeOrder() { post(kKTContainerDidChangeOrderNotification); }

// With a list, the items are posted at once, or collected during an edit. Without one, as
// endEditing() calls it, the collected items are sent and the collection is emptied.
void KTItemContainer::noteDidRemoveItems(const std::optional<KTImageList> &items) {
    if (isEditing()) {
        if (items) {
            if (!m_removedItems) m_removedItems.emplace();
            m_removedItems->append(*items);
        }
        m_pendingRemoval = true;
        return;
    }
    std::optional<KTImageList> removed = items;
    if (!removed) {
        removed = std::move(m_removedItems);
        // Moving from an optional leaves it engaged, so it is reset for the next edit to start
        // with no list.
        m_removedItems.reset();
        m_pendingRemoval = false;
    }
    QVariantMap userInfo;
    if (removed) userInfo.insert(kKTContainerItemsKey, QVariant::fromValue(*removed));
    post(kKTContainerDidRemoveItemsNotification, userInfo);
}

// A missing key or a value of another type gives an empty list.
KTImageList KTItemContainer::itemsFromUserInfo(const QVariantMap &userInfo) {
    return userInfo.value(kKTContainerItemsKey).value<KTImageList>();
}

// Stays silent when both lists are empty, so callers need not check first.
void KTItemContainer::tellMarkObserver(const KTImageList &marked, const KTImageList &left) const {
    if (m_markObserver && (!marked.isEmpty() || !left.isEmpty())) m_markObserver(marked, left);
}

void KTItemContainer::post(const QString &name, const QVariantMap &userInfo) {
    m_center->post(name, this, userInfo);
}
