/*
 * Lays groups of items out in lines of equal length, one group after another, and records for each
 * item and each line the group it belongs to. The totals double as the write position: a new group
 * starts where they stand, and laying it out moves them on. Groups must therefore be laid out in
 * increasing order, and a change of line length resets the line and cell totals and runs through
 * all groups again.
 */
#include "browser/ktlayoutmatrix.h"

#include <algorithm>

namespace {

constexpr KTIndexRange kNoRange{KTNotFound, 0};

}  // namespace

KTLayoutMatrix::KTLayoutMatrix(qint64 lineLength) : m_lineLength(std::max<qint64>(lineLength, 0)) {
    m_layoutGroups.reserve(16);
}

void KTLayoutMatrix::setLineLength(qint64 lineLength) {
    lineLength = std::max<qint64>(lineLength, 0);
    if (lineLength == m_lineLength) return;
    m_lineLength = lineLength;
    relayout();
}

void KTLayoutMatrix::addGroupWithItemsCount(qint64 count) {
    if (count <= 0) return;
    const qint64 groupIndex = numberOfGroups();
    m_layoutGroups.emplace_back(KTIndexRange{m_numberOfItems, count});
    layOutGroup(groupIndex);
    m_itemIndexToGroupIndexMap.addIndex(quint64(groupIndex), count);
    m_numberOfItems += count;
}

void KTLayoutMatrix::reserveGroups(qint64 groups) {
    if (groups <= 0) return;
    m_layoutGroups.reserve(m_layoutGroups.size() + size_t(groups));
    // A group with items takes at least one line once laid out, so this is the least the line map
    // will need.
    m_lineIndexToGroupIndexMap.reserve(m_numberOfLines + groups);
}

void KTLayoutMatrix::removeAllGroups() {
    m_numberOfItems = 0;
    m_numberOfLines = 0;
    m_numberOfCells = 0;
    m_itemIndexToGroupIndexMap.removeAllIndexes();
    m_lineIndexToGroupIndexMap.removeAllIndexes();
    m_layoutGroups.clear();
}

void KTLayoutMatrix::layOutGroup(qint64 groupIndex) {
    KTLayoutGroup &group = m_layoutGroups[size_t(groupIndex)];
    if (m_lineLength == 0) {
        // Ranges of an earlier line length would point at cells that no longer exist.
        group.setLinesRange({});
        group.setCellsRange({});
        return;
    }
    const qint64 count = group.itemsRange().length;
    // Rounds up: 5 items at 4 per line give 1 + 1 = 2 lines, hence 8 cells with 3 of them empty.
    const qint64 lines = count / m_lineLength + (count % m_lineLength != 0 ? 1 : 0);
    const qint64 cells = lines * m_lineLength;
    group.setLinesRange({m_numberOfLines, lines});
    group.setCellsRange({m_numberOfCells, cells});
    m_lineIndexToGroupIndexMap.addIndex(quint64(groupIndex), lines);
    m_numberOfLines += lines;
    m_numberOfCells += cells;
}

void KTLayoutMatrix::relayout() {
    // The item-to-group map does not depend on the line length.
    m_numberOfLines = 0;
    m_numberOfCells = 0;
    // The line map is only ever appended to, so old entries must go before the groups add theirs
    // again.
    m_lineIndexToGroupIndexMap.removeAllIndexes();
    for (qint64 groupIndex = 0; groupIndex < numberOfGroups(); ++groupIndex)
        layOutGroup(groupIndex);
}

KTIndexRange KTLayoutMatrix::itemsRangeOfGroupAtIndex(qint64 groupIndex) const {
    if (groupIndex < 0 || groupIndex >= numberOfGroups()) return kNoRange;
    return m_layoutGroups[size_t(groupIndex)].itemsRange();
}

// A valid group that is not laid out answers {0, 0}, which differs from the answer for a bad
// position.
KTIndexRange KTLayoutMatrix::linesRangeOfGroupAtIndex(qint64 groupIndex) const {
    if (groupIndex < 0 || groupIndex >= numberOfGroups()) return kNoRange;
    return m_layoutGroups[size_t(groupIndex)].linesRange();
}

KTIndexRange KTLayoutMatrix::cellsRangeOfGroupAtIndex(qint64 groupIndex) const {
    if (groupIndex < 0 || groupIndex >= numberOfGroups()) return kNoRange;
    return m_layoutGroups[size_t(groupIndex)].cellsRange();
}

KTIndexSet KTLayoutMatrix::groupIndexesForItemIndexes(const KTIndexSet &itemIndexes) const {
    KTIndexSet groupIndexes;
    // Runs are read within the items that exist; the set is sorted, so anything at or past
    // the end closes the walk.
    auto it = itemIndexes.lower_bound(0);
    while (it != itemIndexes.end() && *it < m_numberOfItems) {
        const qint64 first = *it;
        qint64 last = first;
        for (++it; it != itemIndexes.end() && *it == last + 1 && *it < m_numberOfItems; ++it)
            last = *it;
        // Both ends lie within the existing items, so each lookup finds a group. Two runs may meet
        // in the same group; the set keeps it once.
        const qint64 firstGroup = groupIndexFromItemIndex(first);
        const qint64 lastGroup = groupIndexFromItemIndex(last);
        for (qint64 group = firstGroup; group <= lastGroup; ++group)
            groupIndexes.insert(groupIndexes.end(), group);
    }
    return groupIndexes;
}
