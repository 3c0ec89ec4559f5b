/*
 * Checks the arithmetic that maps items, cells, lines and groups onto each other in a grid where
 * each group starts on a new line. The expected values come partly from small layouts worked out
 * by hand and partly from a slow reference that writes out every cell. The reference is rebuilt
 * from the list of group sizes and the matrix's current line length, so the same comparison works
 * after groups are added or the length changes. For that, a test must keep its list of sizes in
 * step with the groups it adds.
 */
#include "browser/ktlayoutmatrix.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The layout written the long way: one dense table per kind of lookup, rebuilt from the group
// sizes for every line length.
struct ReferenceLayout {
    ReferenceLayout(const std::vector<qint64> &sizes, qint64 lineLength) {
        qint64 group = -1;
        for (qint64 size : sizes) {
            // Skipped before the group number goes up, so an empty group uses no number and the
            // next one with items takes it.
            if (size <= 0) continue;
            ++group;
            // The items of earlier groups are already in the table, so its size is the flat index
            // of this group's first item.
            const qint64 firstItem = qint64(itemToGroup.size());
            for (qint64 j = 0; j < size; ++j) itemToGroup.push_back(group);
            // Without a line length there are no lines or cells, but the items still belong to
            // their groups.
            if (lineLength == 0) continue;
            qint64 lines = 0;
            while (lines * lineLength < size) ++lines;
            for (qint64 l = 0; l < lines; ++l) lineToGroup.push_back(group);
            // Goes over whole lines, including the unused end of the last one. With 6 items and a
            // line length of 4 there are 2 lines and 8 cells, and cells 6 and 7 hold KTNotFound.
            for (qint64 c = 0; c < lines * lineLength; ++c) {
                // The size of cellToItem is the index of the current cell only until that cell is
                // pushed two lines below, so this step must come first.
                if (c < size) itemToCell.push_back(qint64(cellToItem.size()));
                cellToGroup.push_back(group);
                cellToItem.push_back(c < size ? firstItem + c : KTNotFound);
            }
        }
    }

    // Any index outside the table gives KTNotFound, the same answer the matrix is expected to
    // give, so callers can probe beyond both ends.
    static qint64 at(const std::vector<qint64> &table, qint64 index) {
        return index >= 0 && index < qint64(table.size()) ? table[size_t(index)] : KTNotFound;
    }

    std::vector<qint64> itemToGroup, lineToGroup, cellToGroup, itemToCell, cellToItem;
};

void expectAgreesWithReference(const KTLayoutMatrix &matrix, const std::vector<qint64> &sizes) {
    const ReferenceLayout reference(sizes, matrix.lineLength());
    // The totals are compared first because they set the bounds of the loops below. A failed
    // ASSERT leaves only this helper, so the calling test goes on.
    ASSERT_EQ(matrix.numberOfItems(), qint64(reference.itemToGroup.size()));
    ASSERT_EQ(matrix.numberOfLines(), qint64(reference.lineToGroup.size()));
    ASSERT_EQ(matrix.numberOfCells(), qint64(reference.cellToGroup.size()));
    // Runs from -1 to one past the first invalid index, so both ends of the valid range are tested
    // from outside as well.
    for (qint64 i = -1; i <= matrix.numberOfItems() + 1; ++i) {
        ASSERT_EQ(matrix.groupIndexFromItemIndex(i), ReferenceLayout::at(reference.itemToGroup, i))
            << "item " << i;
        ASSERT_EQ(matrix.cellIndexFromItemIndex(i), ReferenceLayout::at(reference.itemToCell, i))
            << "item " << i;
    }
    for (qint64 l = -1; l <= matrix.numberOfLines() + 1; ++l)
        ASSERT_EQ(matrix.groupIndexFromLineIndex(l), ReferenceLayout::at(reference.lineToGroup, l))
            << "line " << l;
    for (qint64 c = -1; c <= matrix.numberOfCells() + 1; ++c) {
        ASSERT_EQ(matrix.groupIndexFromCellIndex(c), ReferenceLayout::at(reference.cellToGroup, c))
            << "cell " << c;
        ASSERT_EQ(matrix.itemIndexFromCellIndex(c), ReferenceLayout::at(reference.cellToItem, c))
            << "cell " << c;
    }
    // Each group's ranges are the runs of its number in the tables.
    for (qint64 g = 0; g < matrix.numberOfGroups(); ++g) {
        const KTIndexRange items = matrix.itemsRangeOfGroupAtIndex(g);
        const KTIndexRange lines = matrix.linesRangeOfGroupAtIndex(g);
        const KTIndexRange cells = matrix.cellsRangeOfGroupAtIndex(g);
        // The first and last index of the range must belong to the group and the one after it must
        // not. Past the last group the table gives KTNotFound, which also differs from g.
        ASSERT_EQ(ReferenceLayout::at(reference.itemToGroup, items.location), g);
        ASSERT_EQ(ReferenceLayout::at(reference.itemToGroup, items.end() - 1), g);
        ASSERT_NE(ReferenceLayout::at(reference.itemToGroup, items.end()), g);
        if (matrix.lineLength() == 0) {
            // With no line length both ranges must equal a default-made one, and the table checks
            // below would have nothing to look up.
            ASSERT_EQ(lines, KTIndexRange{});
            ASSERT_EQ(cells, KTIndexRange{});
            continue;
        }
        ASSERT_EQ(ReferenceLayout::at(reference.lineToGroup, lines.location), g);
        ASSERT_EQ(ReferenceLayout::at(reference.lineToGroup, lines.end() - 1), g);
        ASSERT_NE(ReferenceLayout::at(reference.lineToGroup, lines.end()), g);
        // A group covers whole lines, so its cell range is its line range times the line length,
        // empty cells included.
        ASSERT_EQ(cells.location, lines.location * matrix.lineLength());
        ASSERT_EQ(cells.length, lines.length * matrix.lineLength());
    }
}

// Adds the groups one by one in list order, zero sizes included, so the matrix itself has to deal
// with the empty ones.
KTLayoutMatrix matrixWithGroups(const std::vector<qint64> &sizes, qint64 lineLength) {
    KTLayoutMatrix matrix(lineLength);
    for (qint64 size : sizes) matrix.addGroupWithItemsCount(size);
    return matrix;
}

TEST(KTLayoutMatrixTest, GroupsBeginOnNewLinesAndFillUpTheirLastLine) {
    const KTLayoutMatrix matrix = matrixWithGroups({6, 3}, 4);
    EXPECT_EQ(matrix.numberOfItems(), 9);
    EXPECT_EQ(matrix.numberOfLines(), 3);
    EXPECT_EQ(matrix.numberOfCells(), 12);
    EXPECT_EQ(matrix.numberOfGroups(), 2);
    EXPECT_EQ(matrix.itemsRangeOfGroupAtIndex(1), (KTIndexRange{6, 3}));
    EXPECT_EQ(matrix.linesRangeOfGroupAtIndex(0), (KTIndexRange{0, 2}));
    EXPECT_EQ(matrix.cellsRangeOfGroupAtIndex(0), (KTIndexRange{0, 8}));
    EXPECT_EQ(matrix.linesRangeOfGroupAtIndex(1), (KTIndexRange{2, 1}));
    EXPECT_EQ(matrix.cellsRangeOfGroupAtIndex(1), (KTIndexRange{8, 4}));
    EXPECT_EQ(matrix.cellIndexFromItemIndex(6), 8);
    EXPECT_EQ(matrix.itemIndexFromCellIndex(8), 6);
    // Cell 7 shows no item but still belongs to group 0, whose last line it fills up.
    EXPECT_EQ(matrix.groupIndexFromCellIndex(7), 0);
    EXPECT_EQ(matrix.groupIndexFromLineIndex(2), 1);
    // Empty cells and cells past the end show no item.
    for (qint64 cell : {6, 7, 11, 12, -1})
        EXPECT_EQ(matrix.itemIndexFromCellIndex(cell), KTNotFound);
    EXPECT_EQ(matrix.groupIndexFromCellIndex(12), KTNotFound);
    // Groups that do not exist have no ranges.
    for (qint64 group : {2, -1}) {
        EXPECT_EQ(matrix.itemsRangeOfGroupAtIndex(group), (KTIndexRange{KTNotFound, 0}));
        EXPECT_EQ(matrix.linesRangeOfGroupAtIndex(group), (KTIndexRange{KTNotFound, 0}));
        EXPECT_EQ(matrix.cellsRangeOfGroupAtIndex(group), (KTIndexRange{KTNotFound, 0}));
    }

    // A group whose count is a multiple of the line length has no empty cell.
    const KTLayoutMatrix full = matrixWithGroups({8}, 4);
    EXPECT_EQ(full.numberOfCells(), 8);
    EXPECT_EQ(full.itemIndexFromCellIndex(7), 7);
}

TEST(KTLayoutMatrixTest, AnEmptyGroupTakesNoPlaceAndNoNumber) {
    // The group of 2 becomes number 1. The first group's 3 items leave cell 3 empty, so item 3
    // opens the second line at cell 4.
    const KTLayoutMatrix matrix = matrixWithGroups({3, 0, 2}, 4);
    EXPECT_EQ(matrix.numberOfGroups(), 2);
    EXPECT_EQ(matrix.numberOfLines(), 2);
    EXPECT_EQ(matrix.itemsRangeOfGroupAtIndex(1), (KTIndexRange{3, 2}));
    EXPECT_EQ(matrix.groupIndexFromItemIndex(3), 1);
    EXPECT_EQ(matrix.cellIndexFromItemIndex(3), 4);
}

TEST(KTLayoutMatrixTest, LineLengthZeroLaysNothingOutUntilALengthIsSet) {
    KTLayoutMatrix matrix = matrixWithGroups({5, 2}, 0);
    EXPECT_EQ(matrix.numberOfItems(), 7);
    EXPECT_EQ(matrix.numberOfLines(), 0);
    EXPECT_EQ(matrix.numberOfCells(), 0);
    // Group lookup by item does not depend on lines, so it works before any length is set.
    EXPECT_EQ(matrix.groupIndexFromItemIndex(6), 1);
    EXPECT_EQ(matrix.cellIndexFromItemIndex(0), KTNotFound);
    EXPECT_EQ(matrix.linesRangeOfGroupAtIndex(0), KTIndexRange{});

    // Setting the length lays out the groups already added: 5 items take two lines and 2 items
    // take one, which makes 9 cells, and item 5 starts the third line at cell 6.
    matrix.setLineLength(3);
    EXPECT_EQ(matrix.numberOfLines(), 3);
    EXPECT_EQ(matrix.numberOfCells(), 9);
    EXPECT_EQ(matrix.cellIndexFromItemIndex(5), 6);
    EXPECT_EQ(matrix.cellsRangeOfGroupAtIndex(1), (KTIndexRange{6, 3}));

    // Back to 0, no group keeps ranges that point at cells that are gone.
    matrix.setLineLength(0);
    EXPECT_EQ(matrix.numberOfCells(), 0);
    EXPECT_EQ(matrix.linesRangeOfGroupAtIndex(1), KTIndexRange{});
    EXPECT_EQ(matrix.cellsRangeOfGroupAtIndex(1), KTIndexRange{});
    EXPECT_EQ(matrix.groupIndexFromCellIndex(0), KTNotFound);

    // Removing the groups keeps the line length.
    matrix.setLineLength(2);
    matrix.removeAllGroups();
    EXPECT_EQ(matrix.lineLength(), 2);
    EXPECT_EQ(matrix.numberOfGroups(), 0);
    EXPECT_EQ(matrix.numberOfItems(), 0);
    EXPECT_EQ(matrix.numberOfCells(), 0);
    EXPECT_EQ(matrix.groupIndexFromItemIndex(0), KTNotFound);
    // The kept length of 2 is used at once: 3 items need two lines, hence 4 cells, numbered from 0
    // again.
    matrix.addGroupWithItemsCount(3);
    EXPECT_EQ(matrix.cellsRangeOfGroupAtIndex(0), (KTIndexRange{0, 4}));
}

TEST(KTLayoutMatrixTest, GroupsTouchedByItems) {
    // Group g owns items 2g and 2g + 1, so the expected groups can be read off by halving the item
    // index.
    const KTLayoutMatrix matrix = matrixWithGroups({2, 2, 2, 2}, 3);
    const struct {
        KTIndexSet items;
        KTIndexSet groups;
    } cases[] = {
        {{}, {}},
        {{1}, {0}},
        // One run from group 0 into group 2 takes group 1 along.
        {{1, 2, 3, 4}, {0, 1, 2}},
        // Separate runs take only their own groups.
        {{0, 5}, {0, 2}},
        {{1, 6, 7}, {0, 3}},
        // Items outside the list are left out, also at the end of a run.
        {{-1, 7, 8, 100}, {3}},
        {{8}, {}},
    };
    for (const auto &c : cases) EXPECT_EQ(matrix.groupIndexesForItemIndexes(c.items), c.groups);
}

TEST(KTLayoutMatrixTest, RandomLayoutsAgreeWithTheDenseTables) {
    // A fixed seed makes the round number in a failure message enough to find the same layout
    // again.
    std::mt19937 random(20140701);
    for (int round = 0; round < 60; ++round) {
        // Can be 0, so a matrix without any group is among the layouts tried.
        std::vector<qint64> sizes(size_t(random() % 12));
        // About a quarter of the sizes are forced to 0, so that empty groups turn up at the start,
        // in the middle and at the end of the list.
        for (qint64 &size : sizes) size = random() % 4 == 0 ? 0 : qint64(random() % 17);
        // Build at one line length (sometimes 0), then change it twice, then add more groups.
        KTLayoutMatrix matrix = matrixWithGroups(sizes, qint64(random() % 6));
        SCOPED_TRACE(testing::Message() << "round " << round);
        expectAgreesWithReference(matrix, sizes);
        for (int change = 0; change < 2; ++change) {
            // The length may become 0 here and return to a positive value on the next change, so
            // layouts are both dropped and rebuilt.
            matrix.setLineLength(qint64(random() % 9));
            expectAgreesWithReference(matrix, sizes);
        }
        for (int more = 0; more < 3; ++more) {
            // The size goes into the list and the matrix alike, because the reference knows only
            // the list. It may be 0, and the line length in force may be 0 too.
            sizes.push_back(qint64(random() % 7));
            matrix.addGroupWithItemsCount(sizes.back());
        }
        expectAgreesWithReference(matrix, sizes);
    }
}

}  // namespace
