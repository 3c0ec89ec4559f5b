#include "browser/ktlayoutmatrix.h"

#include <algorithm>

namespace {

constexpr KTIndexRange kNoRange{KTNotFound, 0};

// The map's entry as a position; KTNotFound past its end, which KTIndexMap answers unsigned.
qint64 entry(const KTIndexMap &map, qint64 position) {
    const quint64 value = map.indexAtIndex(position);
    return value >= quint64(KTNotFound) ? KTNotFound : qint64(value);
}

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
    m_lineIndexToGroupIndexMap.removeAllIndexes();
    for (qint64 groupIndex = 0; groupIndex < numberOfGroups(); ++groupIndex)
        layOutGroup(groupIndex);
}

KTIndexRange KTLayoutMatrix::itemsRangeOfGroupAtIndex(qint64 groupIndex) const {
    if (groupIndex < 0 || groupIndex >= numberOfGroups()) return kNoRange;
    return m_layoutGroups[size_t(groupIndex)].itemsRange();
}

KTIndexRange KTLayoutMatrix::linesRangeOfGroupAtIndex(qint64 groupIndex) const {
    if (groupIndex < 0 || groupIndex >= numberOfGroups()) return kNoRange;
    return m_layoutGroups[size_t(groupIndex)].linesRange();
}

KTIndexRange KTLayoutMatrix::cellsRangeOfGroupAtIndex(qint64 groupIndex) const {
    if (groupIndex < 0 || groupIndex >= numberOfGroups()) return kNoRange;
    return m_layoutGroups[size_t(groupIndex)].cellsRange();
}

qint64 KTLayoutMatrix::groupIndexFromItemIndex(qint64 itemIndex) const {
    return entry(m_itemIndexToGroupIndexMap, itemIndex);
}

qint64 KTLayoutMatrix::groupIndexFromLineIndex(qint64 lineIndex) const {
    return entry(m_lineIndexToGroupIndexMap, lineIndex);
}

qint64 KTLayoutMatrix::groupIndexFromCellIndex(qint64 cellIndex) const {
    // No cells exist while the line length is 0, so the division is safe past this test.
    if (cellIndex < 0 || cellIndex >= m_numberOfCells) return KTNotFound;
    return entry(m_lineIndexToGroupIndexMap, cellIndex / m_lineLength);
}

qint64 KTLayoutMatrix::itemIndexFromCellIndex(qint64 cellIndex) const {
    const qint64 groupIndex = groupIndexFromCellIndex(cellIndex);
    if (groupIndex == KTNotFound) return KTNotFound;
    const KTLayoutGroup &group = m_layoutGroups[size_t(groupIndex)];
    const qint64 offset = cellIndex - group.cellsRange().location;
    if (offset >= group.itemsRange().length) return KTNotFound;
    return group.itemsRange().location + offset;
}

qint64 KTLayoutMatrix::cellIndexFromItemIndex(qint64 itemIndex) const {
    if (m_lineLength == 0) return KTNotFound;
    const qint64 groupIndex = groupIndexFromItemIndex(itemIndex);
    if (groupIndex == KTNotFound) return KTNotFound;
    const KTLayoutGroup &group = m_layoutGroups[size_t(groupIndex)];
    return group.cellsRange().location + (itemIndex - group.itemsRange().location);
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
        const qint64 firstGroup = groupIndexFromItemIndex(first);
        const qint64 lastGroup = groupIndexFromItemIndex(last);
        for (qint64 group = firstGroup; group <= lastGroup; ++group)
            groupIndexes.insert(groupIndexes.end(), group);
    }
    return groupIndexes;
}
