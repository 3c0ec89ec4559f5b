#pragma once

#include <QList>
#include <QVariantList>

#include "engine/ktautomarkmanager.h"
#include "engine/ktrequestgroup.h"

// One automatic marking of a set of groups, split so that the sorting can leave the GUI
// thread: the constructor takes what the rules need on the GUI thread, run() orders every group
// on any thread, and itemsToMark() hands the result back to the GUI thread, which marks them in
// one batch.
// Threads: construct and read the result on the GUI thread; run() once, on any thread, between.
class KTAutomarkPass {
public:
    KTAutomarkPass(KTAutomarkManager &manager, QList<KTRequestGroup::ItemList> groups);

    // Orders each group for marking and collects all of its items but the last.
    void run();

    // The items to mark, group after group; empty before run().
    const KTRequestGroup::ItemList &itemsToMark() const { return m_itemsToMark; }

private:
    QList<KTRequestGroup::ItemList> m_groups;
    QVariantList m_rules;
    KTAutomarkManager::FolderIndexMap m_folderIndexes;
    KTRequestGroup::ItemList m_itemsToMark;
};
