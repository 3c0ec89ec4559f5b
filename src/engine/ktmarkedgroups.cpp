#include "engine/ktmarkedgroups.h"

#include <utility>
#include <vector>

#include <QSet>

#include "engine/ktcompareresults.h"
#include "items/ktimage.h"

void KTMarkedGroups::noteMarked(const ItemList &marked, const KTCompareResults *results) {
    if (marked.isEmpty()) return;
    QSet<const KTImage *> fresh;
    fresh.reserve(marked.size());
    for (const auto &item : marked) {
        if (!item) continue;
        fresh.insert(item.get());
        forget(item.get());
    }
    if (!results) return;
    // Auto Mark marks tens of thousands of photos at once on the GUI thread: the groups of one
    // call share one allocation, and each photo holds its group through it.
    const std::shared_ptr<const KTComparedFiles> compared = results->comparedFiles();
    std::vector<KTKeptCopyGuard::Group> groups;
    std::vector<std::pair<const KTImage *, std::size_t>> members;
    for (const auto &group : results->sortedGroups()) {
        if (!group) continue;
        // What the group holds now: the results drop photos that leave the list later.
        const ItemList items = group->items();
        bool taken = false;
        for (const auto &item : items) {
            if (!item || !fresh.contains(item.get())) continue;
            if (!taken) groups.push_back({items, compared});
            taken = true;
            members.emplace_back(item.get(), groups.size() - 1);
        }
    }
    if (groups.empty()) return;
    const auto shared =
        std::make_shared<const std::vector<KTKeptCopyGuard::Group>>(std::move(groups));
    m_groups.reserve(m_groups.size() + qsizetype(members.size()));
    for (const auto &[item, index] : members) {
        GroupPointer group(shared, &(*shared)[index]);
        // A photo may stand in several displayed groups (clusters of similar photos): it keeps
        // each.
        if (const auto found = m_groups.find(item); found != m_groups.end())
            m_moreGroups.insert(item, std::move(group));
        else
            m_groups.insert(item, std::move(group));
    }
}

void KTMarkedGroups::noteUnmarked(const ItemList &unmarked) {
    if (m_groups.isEmpty()) return;
    for (const auto &item : unmarked) {
        if (item) forget(item.get());
    }
}

void KTMarkedGroups::forgetAll() {
    m_groups.clear();
    m_moreGroups.clear();
}

QList<KTKeptCopyGuard::Group> KTMarkedGroups::groupsOf(const ItemList &items) const {
    QList<KTKeptCopyGuard::Group> groups;
    QSet<const KTKeptCopyGuard::Group *> listed;
    const auto list = [&](const GroupPointer &group) {
        if (listed.contains(group.get())) return;
        listed.insert(group.get());
        groups.append(*group);
    };
    for (const auto &item : items) {
        if (!item) continue;
        const auto found = m_groups.constFind(item.get());
        if (found == m_groups.constEnd()) continue;
        list(*found);
        for (auto [more, end] = m_moreGroups.equal_range(item.get()); more != end; ++more)
            list(*more);
    }
    return groups;
}

void KTMarkedGroups::forget(const KTImage *item) {
    if (m_groups.remove(item) && !m_moreGroups.isEmpty()) m_moreGroups.remove(item);
}
