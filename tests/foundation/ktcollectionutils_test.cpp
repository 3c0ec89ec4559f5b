/*
 * Tests the free helpers that work on index sets and plain sequences: finding the nth index,
 * finding a sorted insertion point, copying without some elements, and grouping equal elements in
 * place. Sequence helpers are tried with both QList and std::vector, since they must not depend on
 * one container. The copying helpers leave their source alone, while the grouping ones reorder the
 * sequence they are given.
 */
#include "foundation/ktcollectionutils.h"
#include "foundation/ktindexset.h"

#include <QList>
#include <QString>

#include <vector>

#include <gtest/gtest.h>

namespace {

// Only the sign matters to callers: negative puts left first. Comparing instead of subtracting
// cannot overflow.
int ascending(int left, int right) { return left < right ? -1 : (left > right ? 1 : 0); }

}  // namespace

TEST(KTIndexSet, IndexAtIndexCountsMembersInOrder) {
    // Written out of order on purpose: members are counted ascending, so position 0 is 2. Position
    // 3 equals the size and gives KTNotFound.
    const KTIndexSet set{9, 2, 5};
    EXPECT_EQ(ktfoundation::indexAtIndex(set, 0), 2);
    EXPECT_EQ(ktfoundation::indexAtIndex(set, 1), 5);
    EXPECT_EQ(ktfoundation::indexAtIndex(set, 2), 9);
    EXPECT_EQ(ktfoundation::indexAtIndex(set, 3), KTNotFound);
    EXPECT_EQ(ktfoundation::indexAtIndex(KTIndexSet{}, 0), KTNotFound);
}

TEST(KTCollectionUtils, InsertionIndexKeepsOrder) {
    struct Case {
        std::vector<int> sorted;
        int value;
        qsizetype expected;
    };
    // The result may equal the size, meaning "append". For 3 in {1, 3, 3, 5} it is 3, behind both
    // equal values, so repeated insertion keeps the order of arrival.
    const Case cases[] = {
        {{}, 5, 0},        {{1, 3, 5}, 9, 3},    {{1, 3, 5}, 0, 0},
        {{1, 3, 5}, 4, 2}, {{1, 3, 3, 5}, 3, 3},  // after the equal ones
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ktfoundation::insertionIndexForObject(c.sorted, c.value, ascending), c.expected);
        const QList<int> list(c.sorted.begin(), c.sorted.end());
        EXPECT_EQ(ktfoundation::insertionIndexForObject(list, c.value, ascending), c.expected);
    }
}

TEST(KTCollectionUtils, CopiesWithoutElements) {
    const QList<QString> list{"a", "b", "a", "c"};
    // Both occurrences of "a" go, not only the first.
    EXPECT_EQ(ktfoundation::arrayByRemovingObject(list, QString("a")), (QList<QString>{"b", "c"}));
    EXPECT_EQ(ktfoundation::arrayByRemovingObjectsInArray(list, QList<QString>{"c", "a", "x"}),
              (QList<QString>{"b"}));
    // Indexes count in the source list: 0 and 3 drop the first "a" and the "c", and 8 is ignored
    // because the list has four elements.
    EXPECT_EQ(ktfoundation::arrayByRemovingObjectsAtIndexes(list, {0, 3, 8}),
              (QList<QString>{"b", "a"}));

    const std::vector<int> numbers{1, 2, 3};
    EXPECT_EQ(ktfoundation::arrayByRemovingObject(numbers, 2), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.size(), 4);
}

TEST(KTCollectionUtils, GroupEqualObjects) {
    struct Case {
        QString before;
        QString after;
    };
    // Groups appear in the order of their first members: in "ABCABCA" the later As move up behind
    // the first, then the Bs behind theirs, giving "AAABBCC".
    const Case cases[] = {
        {"ABACB", "AABBC"},     {"", ""},         {"A", "A"},
        {"ABCABCA", "AAABBCC"}, {"ABCD", "ABCD"}, {"AAAA", "AAAA"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        QList<QChar> list(c.before.begin(), c.before.end());
        ktfoundation::groupEqualObjects(list);
        EXPECT_EQ(QString(list.constData(), list.size()), c.after);

        // Starts again from the original text, because the list above has already been grouped in
        // place.
        std::vector<QChar> vector(c.before.begin(), c.before.end());
        ktfoundation::groupEqualObjects(vector);
        EXPECT_EQ(QString(vector.data(), qsizetype(vector.size())), c.after);
    }
}

TEST(KTCollectionUtils, GroupEqualObjectsKeepsMembersInFormerOrder) {
    // Equal by the first letter only: the members of a group keep their order.
    struct Item {
        // The id takes no part in the comparison, so it can reveal the order inside a group: 1, 3,
        // 5 for x, then 2, 4 for y.
        char group;
        int id;
        bool operator==(const Item &other) const { return group == other.group; }
    };
    std::vector<Item> items{{'x', 1}, {'y', 2}, {'x', 3}, {'y', 4}, {'x', 5}};
    ktfoundation::groupEqualObjects(items);
    std::vector<int> ids;
    for (const Item &item : items) ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<int>{1, 3, 5, 2, 4}));
}

TEST(KTCollectionUtils, GroupUsingComparator) {
    QList<QChar> list{'B', 'A', 'C'};
    // The order of the arguments matters: the element that opens the group comes first, and C is
    // pulled up behind B past the A.
    ktfoundation::groupEqualObjectsUsingComparator(
        list, [](QChar anchor, QChar candidate) { return anchor == 'B' && candidate == 'C'; });
    EXPECT_EQ(list, (QList<QChar>{'B', 'C', 'A'}));
}
