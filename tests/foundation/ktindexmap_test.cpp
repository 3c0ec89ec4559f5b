/*
 * Checks a list of 64-bit indexes in which one call can add a value several times, and positions
 * outside the list give KTNotFound.
 */
#include "foundation/ktindexmap.h"

#include <limits>

#include <gtest/gtest.h>

TEST(KTIndexMap, RepeatedValuesAndClearing) {
    KTIndexMap map;
    map.addIndex(7, 3);
    // A repeat count of 0 adds nothing, so the count stays 3.
    map.addIndex(9, 0);
    EXPECT_EQ(map.count(), 3);
    EXPECT_EQ(map.indexAtIndex(0), 7u);
    EXPECT_EQ(map.indexAtIndex(2), 7u);
    EXPECT_EQ(map.indexAtIndex(3), quint64(KTNotFound));
    EXPECT_EQ(map.indexAtIndex(-1), quint64(KTNotFound));

    map.removeAllIndexes();
    map.addIndex(std::numeric_limits<quint64>::max());
    EXPECT_EQ(map.count(), 1);
    EXPECT_EQ(map.indexAtIndex(0), std::numeric_limits<quint64>::max());
}
