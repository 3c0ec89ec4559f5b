#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QVariantMap>

class KTImage;
class KTNotificationCenter;

using KTImageList = QList<std::shared_ptr<KTImage>>;
Q_DECLARE_METATYPE(KTImageList)

// Notifications of KTItemContainer, posted through KTNotificationCenter with the container as
// sender. Only the removal carries user info: kKTContainerItemsKey, the removed items
// (a KTImageList; read it with KTItemContainer::itemsFromUserInfo()).
inline const QString kKTContainerDidAppendItemsNotification =
    QStringLiteral("kKTContainerDidAppendItemsNotification");
inline const QString kKTContainerDidChangeItemsNotification =
    QStringLiteral("kKTContainerDidChangeItemsNotification");
inline const QString kKTContainerDidChangeOrderNotification =
    QStringLiteral("kKTContainerDidChangeOrderNotification");
inline const QString kKTContainerDidRemoveItemsNotification =
    QStringLiteral("kKTContainerDidRemoveItemsNotification");
inline const QString kKTContainerItemsKey = QStringLiteral("kKTContainerItemsKey");

// The working list of the Photo List: the items in order, the subset of them that is marked, the
// byte totals of both, the operations that mark, unmark, lock and unlock items, and change
// notifications. A batch (beginEditing/endEditing) collapses its appends, changes and removals
// into one notification of each kind at its end.
//
// Invariants:
//  1. Items appear once; the marked items are a subset of the items.
//  2. Each item's size is counted once, when it is added. totalSize is the sum of the counted
//     sizes of the items and markedSize that of the marked items, so a size that changes while
//     the item is listed cannot make them drift.
//  3. A locked item is never among the marked items: it never enters them (a locked record is
//     never marked), locking takes an item out of them, and dropItemsNoLongerMarked() takes out
//     one locked behind the container's back.
//  4. Removal bookkeeping follows membership of the marked items, not the item's flag.
//
// Ownership: the container shares its items (std::shared_ptr); the flags live in the items.
// Threads: GUI thread only. Notifications are delivered synchronously before the call returns.
class KTItemContainer {
public:
    // Negative when the first item sorts before the second, 0 when equal, positive when after.
    using KTItemComparator = std::function<int(const KTImage &, const KTImage &)>;
    // Told right after the marked items change, before the change notification: the items that
    // were marked, and those that left the marked items (unmarked, locked or removed). Either
    // list may be empty. Items added already marked (a restored list) are not told.
    using MarkObserver = std::function<void(const KTImageList &marked, const KTImageList &left)>;

    // Posts to `center`, which must outlive the container; the default center when null.
    explicit KTItemContainer(KTNotificationCenter *center = nullptr);
    ~KTItemContainer();

    KTItemContainer(const KTItemContainer &) = delete;
    KTItemContainer &operator=(const KTItemContainer &) = delete;

    // Copies of the lists, in order.
    KTImageList items() const { return m_items; }
    KTImageList markedItems() const { return m_markedItems; }

    qsizetype numberOfItems() const { return m_items.size(); }
    // Null out of range.
    std::shared_ptr<KTImage> itemAtIndex(qsizetype index) const;
    // KTNotFound when the item is not in the container.
    qsizetype indexOfItem(const KTImage *item) const;
    // The items at those positions, in increasing position order; positions out of range are
    // skipped.
    KTImageList itemsAtIndexes(const QList<qsizetype> &indexes) const;
    bool containsItem(const KTImage *item) const { return m_countedSizes.contains(item); }

    qsizetype numberOfMarkedItems() const { return m_markedItems.size(); }
    std::shared_ptr<KTImage> markedItemAtIndex(qsizetype index) const;
    // KTNotFound when the item is not marked in the container.
    qsizetype indexOfMarkedItem(const KTImage *item) const;

    quint64 totalSize() const { return m_totalSize; }
    quint64 markedSize() const { return m_markedSize; }

    // Adds one item (a marked one joins the marked items too); an item already present or null
    // is ignored. Notes an append when `notify` is true and the item was added.
    void addItem(const std::shared_ptr<KTImage> &item, bool notify = true);
    // Adds every item without notifying, then notes one append (even when all were present);
    // an empty list does nothing.
    void addItems(const KTImageList &items);
    // Removes the item and notes its removal; null or a stranger is ignored.
    void removeItem(const std::shared_ptr<KTImage> &item);
    // Removes the listed items that are in the container (each once) and notes their removal
    // when there were any.
    void removeItems(const KTImageList &items);
    void removeItemsAtIndexes(const QList<qsizetype> &indexes);
    // Empties the container and notes the removal of everything; nothing when already empty.
    void removeAllItems();

    // Stable sorts; the order change is posted at once, batch or not. Empty lists are left alone.
    void sortItems(const KTItemComparator &comparator);
    void sortMarkedItems(const KTItemComparator &comparator);
    // Take the order of `ordered`, which must hold exactly the items (the marked items) once
    // each, such as a sorted copy of items(); any other list is refused with false and changes
    // nothing. For orders whose keys cost too much to compute on every comparison. Posts the
    // order change like the sorts.
    bool reorderItems(const KTImageList &ordered);
    bool reorderMarkedItems(const KTImageList &ordered);

    // Marks the listed items of this container that are neither locked nor marked, then notes a
    // change (also when nothing changed); an empty list does nothing.
    void markItems(const KTImageList &items);
    void markAllItems();
    // Unmarks the listed marked items; notes a change only when one was unmarked.
    void unmarkItems(const KTImageList &items);
    void unmarkAllItems();
    // Unmarks the listed marked items, locks every listed item, notes a change.
    void lockItems(const KTImageList &items);
    void lockAllItems();
    // Unlocks the listed locked items, notes a change.
    void unlockItems(const KTImageList &items);
    void unlockAllItems();
    // Takes out of the marked items those whose record is no longer marked, and notes a change
    // when there were any. A merge of two records of one photo may lock a listed record behind
    // the container's back (a locked photo is never marked), which must not leave it among the
    // marked items that the bulk commands act on.
    void dropItemsNoLongerMarked();

    // One observer at a time; empty to stop.
    void setMarkObserver(MarkObserver observer) { m_markObserver = std::move(observer); }

    // Opens and closes a batch. Batches nest; the outermost end posts what is owed: an append,
    // then a change, then a removal carrying every item removed during the batch, in order. An
    // end without a begin does nothing.
    void beginEditing();
    void endEditing();
    bool isEditing() const { return m_editingCount > 0; }

    // Post at once, or owe until the end of the batch.
    void noteDidAppendItems();
    void noteDidChangeItems();
    // Always posts at once.
    void noteDidChangeOrder();
    // Inside a batch collects the items; outside posts them (without items: the collected ones,
    // or a removal without user info when none were collected).
    void noteDidRemoveItems(const std::optional<KTImageList> &items = std::nullopt);

    // The removed items of a removal notification's user info; empty for any other.
    static KTImageList itemsFromUserInfo(const QVariantMap &userInfo);

private:
    void post(const QString &name, const QVariantMap &userInfo = {});
    void tellMarkObserver(const KTImageList &marked, const KTImageList &left) const;
    void dropFromMarked(const QSet<const KTImage *> &items);
    bool unmarkOne(const std::shared_ptr<KTImage> &item);
    static bool isPermutation(const KTImageList &ordered, qsizetype size,
                              const std::function<bool(const KTImage *)> &isMember);

    KTNotificationCenter *const m_center;
    KTImageList m_items;
    KTImageList m_markedItems;
    // The size counted for each item when it was added; the membership test of m_items.
    QHash<const KTImage *, quint64> m_countedSizes;
    QSet<const KTImage *> m_markedSet;
    quint64 m_totalSize = 0;
    quint64 m_markedSize = 0;

    qint64 m_editingCount = 0;
    bool m_pendingAppend = false;
    bool m_pendingChange = false;
    bool m_pendingRemoval = false;
    std::optional<KTImageList> m_removedItems;
    MarkObserver m_markObserver;
};
