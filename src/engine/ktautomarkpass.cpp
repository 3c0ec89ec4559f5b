#include "engine/ktautomarkpass.h"

KTAutomarkPass::KTAutomarkPass(KTAutomarkManager &manager, QList<KTRequestGroup::ItemList> groups)
    : m_groups(std::move(groups)), m_rules(manager.ruleOrder()) {
    for (const KTRequestGroup::ItemList &group : std::as_const(m_groups))
        m_folderIndexes.insert(manager.folderIndexesForItems(group));
}

void KTAutomarkPass::run() {
    m_itemsToMark.clear();
    for (const KTRequestGroup::ItemList &group : std::as_const(m_groups)) {
        const KTRequestGroup::ItemList ordered =
            KTAutomarkManager::itemsInMarkingOrder(group, m_rules, m_folderIndexes);
        for (qsizetype i = 0; i + 1 < ordered.size(); ++i)
            m_itemsToMark.append(ordered.at(i));
    }
}
