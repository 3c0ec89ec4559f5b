#include "engine/ktautomarkpass.h"

#include <numeric>

#include "items/ktimage.h"

KTAutomarkPass::KTAutomarkPass(KTAutomarkManager &manager, QList<KTRequestGroup::ItemList> groups)
    : m_rules(manager.ruleOrder()) {
    qsizetype count = 0;
    for (const KTRequestGroup::ItemList &group : std::as_const(groups)) count += group.size();
    m_items.reserve(count);
    m_values.reserve(size_t(count));
    m_groupEnds.reserve(size_t(groups.size()));
    const quint32 readKinds = m_rules.readKinds();
    for (const KTRequestGroup::ItemList &group : std::as_const(groups)) {
        for (const auto &item : group) {
            if (!item) continue;
            m_values.push_back(
                KTAutomarkValues::copyOfItem(*item, readKinds, manager.folderIndexForItem(*item)));
            m_items.append(item);
        }
        m_groupEnds.push_back(m_items.size());
    }
}

void KTAutomarkPass::run() {
    m_itemsToMark.clear();
    // Derived here, off the GUI thread, into memory of the worker's own.
    std::vector<KTAutomarkKeys> keys;
    keys.reserve(m_values.size());
    for (const KTAutomarkValues &values : m_values) {
        keys.push_back(
            KTAutomarkKeys::ofValues(values, m_rules.readKinds(), m_rules.alphabeticalKinds()));
    }
    std::vector<qsizetype> order;
    qsizetype begin = 0;
    for (const qsizetype end : m_groupEnds) {
        order.resize(size_t(end - begin));
        std::iota(order.begin(), order.end(), begin);
        ktengine::sortInMarkingOrder(order, [&](qsizetype index1, qsizetype index2) {
            return ktengine::compareInMarkingOrder({m_values[size_t(index1)], keys[size_t(index1)]},
                                                   {m_values[size_t(index2)], keys[size_t(index2)]},
                                                   m_rules);
        });
        // Locked items sort last, so only a group of locked items can have one before its last;
        // it stays unmarked as well.
        for (size_t i = 0; i + 1 < order.size(); ++i) {
            if (m_values[size_t(order[i])].flags & KTAutomarkValues::kLocked) continue;
            m_itemsToMark.append(m_items.at(order[i]));
        }
        begin = end;
    }
}
