/*
 * Tests a set of indexes stored as runs by making the same edits to it and to a plain ordered set,
 * then comparing the two after each step. A helper also checks the stored runs themselves, since
 * two sets may hold the same indexes in differently split runs. A second test pins down the edge
 * cases with fixed numbers.
 */
#include "browser/ktindexrangeset.h"

#include <random>

#include <gtest/gtest.h>

namespace {

// The runs must stay sorted, positive, and apart: otherwise equal sets compare unequal.
void expectWellFormed(const KTIndexRangeSet &set) {
    qint64 count = 0;
    for (size_t i = 0; i < set.ranges().size(); ++i) {
        const KTIndexRange &range = set.ranges()[i];
        EXPECT_GT(range.length, 0);
        if (i > 0) {
            // The comparison is strict because the end is exclusive: runs {0, 3} and {3, 2} touch
            // at 3 and should have been merged into one.
            EXPECT_GT(range.location, set.ranges()[i - 1].end());
        }
        count += range.length;
    }
    EXPECT_EQ(count, set.count());
}

}  // namespace

// Random edits against a plain ordered set: every operation the browser's selections use.
TEST(KTIndexRangeSet, AgreesWithAPlainSetUnderRandomEdits) {
    // The fixed seed repeats the same edits on every run, so a failing step number can be
    // reproduced.
    std::mt19937 random(7);
    KTIndexRangeSet set;
    KTIndexSet reference;
    for (int step = 0; step < 3000; ++step) {
        const qint64 location = random() % 200;
        const qint64 length = random() % 12;
        switch (random() % 5) {
            case 0:
            case 1:
                set.addRange({location, length});
                for (qint64 i = location; i < location + length; ++i) reference.insert(i);
                break;
            case 2:
                set.removeRange({location, length});
                for (qint64 i = location; i < location + length; ++i) reference.erase(i);
                break;
            case 3: {
                const qint64 delta = length;
                // Moves every index from location on upwards and leaves a gap: with location 5 and
                // delta 2, {4, 5, 6} becomes {4, 7, 8}.
                set.shiftIndexesStartingAtIndex(location, delta);
                KTIndexSet shifted;
                for (qint64 i : reference) shifted.insert(i >= location ? i + delta : i);
                reference = shifted;
                // Shifts push indexes ever higher, while new edits begin below 200, so both sets
                // are emptied together once they spread too far.
                if (!reference.empty() && *reference.rbegin() > 400) {
                    set.removeAllIndexes();
                    reference.clear();
                }
                break;
            }
            case 4: {
                // With length 0 the loop does not run, so an empty set must count as contained.
                KTIndexRangeSet other(KTIndexRange{location, length});
                bool all = true;
                for (qint64 i = location; i < location + length; ++i) all &= reference.count(i) > 0;
                EXPECT_EQ(set.containsIndexes(other), all);
                break;
            }
        }
        // Stops at the first difference, as later steps would build on sets that already disagree.
        ASSERT_EQ(set.toIndexSet(), reference) << "step " << step;
        expectWellFormed(set);
        EXPECT_EQ(set.firstIndex(), reference.empty() ? KTNotFound : *reference.begin());
        EXPECT_EQ(set.lastIndex(), reference.empty() ? KTNotFound : *reference.rbegin());
        EXPECT_EQ(set == KTIndexRangeSet::fromIndexSet(reference), true);
    }
}

TEST(KTIndexRangeSet, IgnoresNegativeAndEmptyRunsAndMergesTouchingOnes) {
    KTIndexRangeSet set;
    set.addRange({-3, 2});
    set.addRange({5, 0});
    set.addIndex(KTNotFound);
    EXPECT_TRUE(set.isEmpty());
    set.addRange({0, 3});
    // This run starts at 3, exactly where the first one ends, so the two become {0, 5}.
    set.addRange({3, 2});
    ASSERT_EQ(set.ranges().size(), 1u);
    EXPECT_EQ(set.ranges()[0], (KTIndexRange{0, 5}));
    EXPECT_TRUE(set.contains(4));
    EXPECT_FALSE(set.contains(5));
    EXPECT_EQ(set.rangeContainingIndex(2), (KTIndexRange{0, 5}));
    EXPECT_EQ(set.rangeContainingIndex(9).location, KTNotFound);
}
