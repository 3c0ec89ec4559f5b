#include "engine/ktmarkedgroups.h"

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
        m_groups.remove(item.get());
    }
    if (!results) return;
    const std::shared_ptr<const KTComparedFiles> compared = results->comparedFiles();
    for (const auto &group : results->sortedGroups()) {
        if (!group) continue;
        const ItemList items = group->items();
        std::shared_ptr<const KTKeptCopyGuard::Group> kept;
        for (const auto &item : items) {
            if (!item || !fresh.contains(item.get())) continue;
            // What the group holds now: the results drop photos that leave the list later.
            if (!kept)
                kept = std::make_shared<const KTKeptCopyGuard::Group>(
                    KTKeptCopyGuard::Group{items, compared});
            m_groups[item.get()].append(kept);
        }
    }
}

void KTMarkedGroups::noteUnmarked(const ItemList &unmarked) {
    if (m_groups.isEmpty()) return;
    for (const auto &item : unmarked) {
        if (item) m_groups.remove(item.get());
    }
}

QList<KTKeptCopyGuard::Group> KTMarkedGroups::groupsOf(const ItemList &items) const {
    QList<KTKeptCopyGuard::Group> groups;
    QSet<const KTKeptCopyGuard::Group *> listed;
    for (const auto &item : items) {
        if (!item) continue;
        const auto found = m_groups.constFind(item.get());
        if (found == m_groups.constEnd()) continue;
        for (const auto &group : *found) {
            if (listed.contains(group.get())) continue;
            listed.insert(group.get());
            groups.append(*group);
        }
    }
    return groups;
}
