#include "engine/ktautomarkpass.h"

#include <numeric>

#include "items/ktimage.h"

KTAutomarkPass::KTAutomarkPass(KTAutomarkManager &manager,
                               const QList<KTRequestGroup::ItemList> &groups) {
    capture(manager, groups);
}

void KTAutomarkPass::capture(KTAutomarkManager &manager,
                             const QList<KTRequestGroup::ItemList> &groups) {
    m_rules = KTAutomarkRules(manager.ruleOrder());
    m_values.clear();
    m_itemsToMark.clear();
    m_groups = groups;
    qsizetype count = 0;
    for (qsizetype g = 0; g < m_groups.size(); ++g) {
        // Lists without null items, the usual kind, stay shared.
        if (m_groups.at(g).contains(nullptr)) m_groups[g].removeAll(nullptr);
        count += m_groups.at(g).size();
    }
    m_values.reserve(size_t(count));
    const quint32 readKinds = m_rules.readKinds();
    for (const KTRequestGroup::ItemList &group : std::as_const(m_groups)) {
        for (const auto &item : group) {
            m_values.push_back(
                KTAutomarkValues::copyOfItem(*item, readKinds, manager.folderIndexForItem(*item)));
        }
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
    size_t begin = 0;
    for (const KTRequestGroup::ItemList &group : std::as_const(m_groups)) {
        m_order.resize(size_t(group.size()));
        std::iota(m_order.begin(), m_order.end(), 0);
        ktengine::sortInMarkingOrder(m_order, [&](qsizetype index1, qsizetype index2) {
            const size_t value1 = begin + size_t(index1), value2 = begin + size_t(index2);
            return ktengine::compareInMarkingOrder({m_values[value1], keys[value1]},
                                                   {m_values[value2], keys[value2]}, m_rules);
        });
        // Locked items sort last, so only a group of locked items can have one before its last;
        // it stays unmarked as well.
        for (size_t i = 0; i + 1 < m_order.size(); ++i) {
            if (m_values[begin + size_t(m_order[i])].flags & KTAutomarkValues::kLocked) continue;
            m_itemsToMark.append(group.at(m_order[i]));
        }
        begin += size_t(group.size());
    }
    // Here, on the worker, the strings and the lists are let go of rather than on the GUI thread
    // at the next capture; clear() keeps the memory.
    m_groups.clear();
    m_values.clear();
}
