#pragma once

#include <utility>
#include <vector>

#include <QList>
#include <QVariantList>

#include "engine/ktautomarkmanager.h"
#include "engine/ktautomarkvalues.h"
#include "engine/ktrequestgroup.h"

// One automatic marking of a set of groups, split so that the sorting can leave the GUI
// thread: capture() copies, on the GUI thread, what the marking order compares of every item
// (its lock, its kept-list index and the values of the rules that are switched on); run()
// orders every group on those copies, on any thread, touching no item; and itemsToMark() hands
// the result back to the GUI thread, which marks them in one batch. The order is the one
// KTAutomarkManager::itemsInMarkingOrder() gives the items as they were at capture.
//
// A pass can be captured again once its result has been taken: it keeps the memory of the
// earlier captures, because a marking of a large result spends more of the GUI thread's time
// on the page faults of fresh memory than on copying the values.
//
// Threads: capture and read the result on the GUI thread; run() once per capture, on any
// thread, between. Never two of these at once.
class KTAutomarkPass {
public:
    KTAutomarkPass() = default;
    // Captures `groups` at once (see capture()).
    KTAutomarkPass(KTAutomarkManager &manager, const QList<KTRequestGroup::ItemList> &groups);

    // Replaces what an earlier capture held with copies of `groups`; the result is emptied.
    // Null items are left out. `manager` is only read here.
    void capture(KTAutomarkManager &manager, const QList<KTRequestGroup::ItemList> &groups);

    // Orders each group for marking and collects all of its items but the last, leaving out
    // the items that were locked: what KTAutomarkManager::markItemsInGroup() would mark. Lets go
    // of the captured items and copies afterwards, keeping their memory for the next capture.
    void run();

    // The items to mark, group after group; empty before run().
    const KTRequestGroup::ItemList &itemsToMark() const { return m_itemsToMark; }
    // Hands the result over, leaving the pass without it.
    KTRequestGroup::ItemList takeItemsToMark() { return std::exchange(m_itemsToMark, {}); }

private:
    // The groups without null items, shared with the caller's lists rather than copied item by
    // item: their items are only handed back, never read after capture.
    QList<KTRequestGroup::ItemList> m_groups;
    KTAutomarkRules m_rules;
    // The copies of the items, group after group.
    std::vector<KTAutomarkValues> m_values;
    std::vector<qsizetype> m_order;
    KTRequestGroup::ItemList m_itemsToMark;
};
