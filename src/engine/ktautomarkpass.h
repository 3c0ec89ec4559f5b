#pragma once

#include <vector>

#include <QList>
#include <QVariantList>

#include "engine/ktautomarkmanager.h"
#include "engine/ktautomarkvalues.h"
#include "engine/ktrequestgroup.h"

// One automatic marking of a set of groups, split so that the sorting can leave the GUI
// thread: the constructor copies, on the GUI thread, what the marking order compares of every
// item (its lock, its kept-list index and the values of the rules that are switched on); run()
// orders every group on those copies, on any thread, touching no item; and itemsToMark() hands
// the result back to the GUI thread, which marks them in one batch. The order is the one
// KTAutomarkManager::itemsInMarkingOrder() gives the items as they were at construction.
// Threads: construct and read the result on the GUI thread; run() once, on any thread, between.
class KTAutomarkPass {
public:
    // Null items are left out. `manager` is only read here.
    KTAutomarkPass(KTAutomarkManager &manager, QList<KTRequestGroup::ItemList> groups);

    // Orders each group for marking and collects all of its items but the last, leaving out
    // the items that were locked: what KTAutomarkManager::markItemsInGroup() would mark.
    void run();

    // The items to mark, group after group; empty before run().
    const KTRequestGroup::ItemList &itemsToMark() const { return m_itemsToMark; }

private:
    // The items, group after group: only handed back, never read after construction.
    KTRequestGroup::ItemList m_items;
    // Where each group ends in m_items and m_values.
    std::vector<qsizetype> m_groupEnds;
    KTAutomarkRules m_rules;
    // The copies of m_items, in the same order.
    std::vector<KTAutomarkValues> m_values;
    KTRequestGroup::ItemList m_itemsToMark;
};
