#pragma once

#include <vector>

#include <QtGlobal>

#include "browser/ktindexrange.h"
#include "browser/ktlayoutgroup.h"
#include "foundation/ktindexmap.h"
#include "foundation/ktindexset.h"

// The bookkeeping behind the browser's grid of equal cells: for a number of cells per line (the
// line length: columns in the vertical layout, rows in the horizontal strip), on which lines and
// in which cells each group of the flat item list lies, and which group an item, a line or a
// cell belongs to and which item a cell shows. It knows nothing of points or drawing.
//
// Layout: every group begins on a new line, and the last line of a group is filled up with
// empty cells; cell = line × line length + position in the line. A group without items takes no
// line, no cell and no group number, so group numbers here count only the groups that have
// items (the browser translates them back to its data source's numbers).
//
// The drawing and the rubber band ask about every visible cell, so no lookup may search: the
// matrix keeps one group number per item and one per line, and works out everything else from
// the group's ranges. Every lookup is O(1); a relayout is O(lines + groups); adding a group is
// O(its items + its lines).
//
// A plain value; GUI thread only, like the browser that owns it.
class KTLayoutMatrix {
public:
    // The browser starts with line length 0: nothing is laid out before it first fits its size.
    explicit KTLayoutMatrix(qint64 lineLength = 0);

    // Cells per line; 0 means not laid out: no lines, no cells, and every group's lines and
    // cells ranges are empty. Setting another value lays every group out again; the same value
    // does nothing. A negative value counts as 0.
    qint64 lineLength() const { return m_lineLength; }
    void setLineLength(qint64 lineLength);

    qint64 numberOfItems() const { return m_numberOfItems; }
    qint64 numberOfLines() const { return m_numberOfLines; }
    qint64 numberOfCells() const { return m_numberOfCells; }
    qint64 numberOfGroups() const { return qint64(m_layoutGroups.size()); }

    // Appends a group of `count` items after the others, on lines of its own. A count of 0 (or
    // less) adds nothing at all.
    void addGroupWithItemsCount(qint64 count);
    // Makes room for `groups` more groups (and their first lines), so that a layout built one
    // group at a time does not keep the slack of growing: at two items a group the group table
    // is most of the layout's memory.
    void reserveGroups(qint64 groups);
    // Forgets every group and item; the line length stays.
    void removeAllGroups();

    // The ranges of the group at that position; {KTNotFound, 0} for a position outside
    // 0 ..< numberOfGroups().
    KTIndexRange itemsRangeOfGroupAtIndex(qint64 groupIndex) const;
    KTIndexRange linesRangeOfGroupAtIndex(qint64 groupIndex) const;
    KTIndexRange cellsRangeOfGroupAtIndex(qint64 groupIndex) const;

    // KTNotFound for an index outside the items, lines or cells; itemIndexFromCellIndex also for
    // an empty cell, and cellIndexFromItemIndex while the line length is 0.
    qint64 groupIndexFromItemIndex(qint64 itemIndex) const;
    qint64 groupIndexFromLineIndex(qint64 lineIndex) const;
    qint64 groupIndexFromCellIndex(qint64 cellIndex) const;
    qint64 itemIndexFromCellIndex(qint64 cellIndex) const;
    qint64 cellIndexFromItemIndex(qint64 itemIndex) const;

    // The groups that the items touch: for each run of consecutive items, the groups of its
    // first and last item and every group between them. Items outside the list are left out.
    KTIndexSet groupIndexesForItemIndexes(const KTIndexSet &itemIndexes) const;

private:
    // The map's entry as a position; KTNotFound past its end, which KTIndexMap answers unsigned.
    static qint64 entry(const KTIndexMap &map, qint64 position) {
        const quint64 value = map.indexAtIndex(position);
        return value >= quint64(KTNotFound) ? KTNotFound : qint64(value);
    }
    // Gives the group at `groupIndex` its lines and cells after the ones laid out so far.
    void layOutGroup(qint64 groupIndex);
    void relayout();

    qint64 m_lineLength = 0;
    qint64 m_numberOfItems = 0;
    qint64 m_numberOfLines = 0;
    qint64 m_numberOfCells = 0;
    // One entry per item and one per line: the group's position in m_layoutGroups.
    KTIndexMap m_itemIndexToGroupIndexMap;
    KTIndexMap m_lineIndexToGroupIndexMap;
    std::vector<KTLayoutGroup> m_layoutGroups;
};

// The lookups are read for every visible cell while drawing, so they are inlined.

inline qint64 KTLayoutMatrix::groupIndexFromItemIndex(qint64 itemIndex) const {
    return entry(m_itemIndexToGroupIndexMap, itemIndex);
}

inline qint64 KTLayoutMatrix::groupIndexFromLineIndex(qint64 lineIndex) const {
    return entry(m_lineIndexToGroupIndexMap, lineIndex);
}

inline qint64 KTLayoutMatrix::groupIndexFromCellIndex(qint64 cellIndex) const {
    // No cells exist while the line length is 0, so the division is safe past this test.
    if (cellIndex < 0 || cellIndex >= m_numberOfCells) return KTNotFound;
    return entry(m_lineIndexToGroupIndexMap, cellIndex / m_lineLength);
}

inline qint64 KTLayoutMatrix::itemIndexFromCellIndex(qint64 cellIndex) const {
    const qint64 groupIndex = groupIndexFromCellIndex(cellIndex);
    if (groupIndex == KTNotFound) return KTNotFound;
    const KTLayoutGroup &group = m_layoutGroups[size_t(groupIndex)];
    const qint64 offset = cellIndex - group.cellsRange().location;
    if (offset >= group.itemsRange().length) return KTNotFound;
    return group.itemsRange().location + offset;
}

inline qint64 KTLayoutMatrix::cellIndexFromItemIndex(qint64 itemIndex) const {
    if (m_lineLength == 0) return KTNotFound;
    const qint64 groupIndex = groupIndexFromItemIndex(itemIndex);
    if (groupIndex == KTNotFound) return KTNotFound;
    const KTLayoutGroup &group = m_layoutGroups[size_t(groupIndex)];
    return group.cellsRange().location + (itemIndex - group.itemsRange().location);
}
