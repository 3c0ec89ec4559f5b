#pragma once

#include "browser/ktindexrange.h"

// One group's place in the browser's grid: its items, the lines it occupies and the cells of
// those lines, the empty cells that fill up its last line included. The layout matrix keeps one
// per group that has items.
//
// A plain value; GUI thread only, like the matrix that keeps it.
class KTLayoutGroup {
public:
    KTLayoutGroup() = default;
    // A group of these items, not laid out: its lines and cells are empty.
    explicit KTLayoutGroup(KTIndexRange itemsRange) : m_itemsRange(itemsRange) {}

    KTIndexRange itemsRange() const { return m_itemsRange; }
    void setItemsRange(KTIndexRange range) { m_itemsRange = range; }
    KTIndexRange linesRange() const { return m_linesRange; }
    void setLinesRange(KTIndexRange range) { m_linesRange = range; }
    KTIndexRange cellsRange() const { return m_cellsRange; }
    void setCellsRange(KTIndexRange range) { m_cellsRange = range; }

private:
    KTIndexRange m_itemsRange;
    KTIndexRange m_linesRange;
    KTIndexRange m_cellsRange;
};
