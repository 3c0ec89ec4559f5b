/*
 * Exercises KTCollection, an ordered list of keys with one object per key, and
 * KTMutableCollection, its editable counterpart. Tests build a small collection, change it, and
 * compare the text from entries(), which shows order and pairing at once. The cases fix where a
 * key lands when it is set, added, inserted or sorted, and that objects travel with their keys.
 * Positions outside the collection and unknown keys give an empty answer or change nothing. Copies
 * and ranges taken from a mutable collection are of the read-only type.
 */
#include "foundation/ktcollection.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <type_traits>

#include <gtest/gtest.h>

namespace {

using Collection = KTCollection<QString, int>;
using Mutable = KTMutableCollection<QString, int>;

// "a=1 b=2": keys in order with their objects, so one comparison checks both.
std::string entries(const Collection &collection) {
    // Gathers the pairs through the enumeration itself, so a fault there would show up in nearly
    // all the tests that use this helper.
    QStringList parts;
    collection.enumerateKeysAndObjects([&](const QString &key, int object, qint64, bool &) {
        parts << QStringLiteral("%1=%2").arg(key).arg(object);
    });
    return parts.join(QLatin1Char(' ')).toStdString();
}

// The object at index i is i + 1, which makes a misplaced pair easy to spot in the expected texts.
Mutable fiveEntries() { return Mutable{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}}; }

}  // namespace

TEST(KTCollection, SharedEmptyInstanceOnlyForTheReadOnlyKind) {
    // Comparing addresses shows that the read-only kind hands out one shared object, which is
    // possible because nobody can edit it.
    EXPECT_EQ(&Collection::collection(), &Collection::collection());
    EXPECT_TRUE(Collection::collection().isEmpty());

    // The mutable kind must give a fresh collection on each call; otherwise the entry added here
    // would appear in the next caller's "empty" one.
    Mutable first = Mutable::collection();
    first.setObject(1, "a");
    EXPECT_TRUE(Mutable::collection().isEmpty());
    EXPECT_TRUE(Collection::collection().isEmpty());
}

TEST(KTCollection, CopiesAreSnapshots) {
    Mutable source{{"a", 1}, {"b", 2}};
    const Collection snapshot = source.copy();
    // Checked by the compiler: copying a mutable collection gives the read-only type, and editing
    // needs mutableCopy().
    static_assert(std::is_same_v<decltype(source.copy()), Collection>);
    Mutable editable = snapshot.mutableCopy();

    // Both the source and the editable copy change after the copies were made, so any storage
    // still shared between the three would show in the texts below.
    source.setObject(9, "a");
    source.addObject(3, "c");
    editable.removeObjectForKey("b");

    EXPECT_EQ(entries(snapshot), "a=1 b=2");
    EXPECT_EQ(entries(source), "a=9 b=2 c=3");
    EXPECT_EQ(entries(editable), "a=1");
}

TEST(KTCollection, SetKeepsPositionAddMovesToEnd) {
    Mutable collection{{"a", 1}, {"b", 2}, {"c", 3}};
    // setObject replaces the object where the key stands, while addObject takes a present key out
    // and appends it. For a new key both append.
    collection.setObject(10, "a");
    EXPECT_EQ(entries(collection), "a=10 b=2 c=3");
    collection.addObject(20, "a");
    EXPECT_EQ(entries(collection), "b=2 c=3 a=20");
    collection.setObject(4, "d");
    EXPECT_EQ(entries(collection), "b=2 c=3 a=20 d=4");
}

TEST(KTCollection, InsertAtIndex) {
    struct Case {
        const char *name;
        QString key;
        qint64 index;
        const char *expected;
    };
    // The index counts positions before the move. Moving "a" to 3 means "before d", the entry at 3
    // at that time; once "a" has left its old place it ends up at position 2. The count, 5, is
    // still a valid index and means the end, while 6 is not.
    const Case cases[] = {
        {"past the end changes nothing", "z", 6, "a=1 b=2 c=3 d=4 e=5"},
        {"negative changes nothing", "z", -1, "a=1 b=2 c=3 d=4 e=5"},
        {"at count appends", "z", 5, "a=1 b=2 c=3 d=4 e=5 z=0"},
        {"new key at the front", "z", 0, "z=0 a=1 b=2 c=3 d=4 e=5"},
        {"existing key moved forward lands before the entry", "a", 3, "b=2 c=3 a=0 d=4 e=5"},
        {"existing key moved back", "e", 1, "a=1 e=0 b=2 c=3 d=4"},
        {"existing key at its own index stays", "c", 2, "a=1 b=2 c=0 d=4 e=5"},
        {"existing key to count goes last", "b", 5, "a=1 c=3 d=4 e=5 b=0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Mutable collection = fiveEntries();
        // No entry holds 0 beforehand, so the text shows both where the key went and that a
        // present key got the new object.
        collection.insertObject(0, c.key, c.index);
        EXPECT_EQ(entries(collection), c.expected);
        // A moved key must not leave its old object behind, so the count and the object list still
        // have to agree.
        EXPECT_EQ(collection.count(), collection.allObjects().size());
    }
}

TEST(KTCollection, PositionQueriesAnswerNothingOutsideTheRange) {
    Mutable collection{{"a", 1}, {"b", 2}};
    // Index 1 is the last valid one; 2 equals the count and already answers nothing.
    EXPECT_EQ(collection.keyAtIndex(1), QString("b"));
    EXPECT_EQ(collection.objectAtIndex(1), 2);
    EXPECT_EQ(collection.keyAtIndex(2), std::nullopt);
    EXPECT_EQ(collection.objectAtIndex(2), std::nullopt);
    EXPECT_EQ(collection.keyAtIndex(-1), std::nullopt);
    EXPECT_EQ(collection.firstKey(), QString("a"));
    EXPECT_EQ(collection.lastObject(), 2);
    EXPECT_EQ(collection.objectForKey("x"), std::nullopt);
    EXPECT_EQ(collection.indexOfKey("x"), KTNotFound);
    EXPECT_EQ(collection.indexOfObject(7), KTNotFound);
    EXPECT_EQ(collection.indexOfKey("b"), 1);
    // KTNotFound is the largest qint64, not -1, so a search result must be compared with it and
    // not tested for being negative.
    EXPECT_EQ(KTNotFound, std::numeric_limits<qint64>::max());

    // Removing at an index outside the collection changes nothing, so callers need no range check
    // first.
    collection.removeObjectAtIndex(2);
    collection.removeObjectAtIndex(-1);
    EXPECT_EQ(entries(collection), "a=1 b=2");

    const Collection empty;
    EXPECT_EQ(empty.firstKey(), std::nullopt);
    EXPECT_EQ(empty.lastObject(), std::nullopt);
    Mutable none;
    none.removeLastObject();
    EXPECT_TRUE(none.isEmpty());
}

TEST(KTCollection, ObjectsForKeysAndIndexSets) {
    // Objects come first, then keys, paired by position. The shorter list sets the count: with
    // three objects, "d" and "e" are dropped.
    const Collection collection =
        Collection::collectionWithObjects({1, 2, 3}, {"a", "b", "c", "d", "e"});
    EXPECT_EQ(entries(collection), "a=1 b=2 c=3");

    // The answer follows the order of the request and skips unknown keys, so it can be shorter
    // than the request and its positions need not match.
    EXPECT_EQ(collection.objectsForKeys({"c", "x", "a"}), (QList<int>{3, 1}));
    EXPECT_EQ(collection.keysAtIndexes({0, 2, 7}), (QList<QString>{"a", "c"}));
    // An index set is read in ascending order however it was written, so {2, 1} gives the object
    // at 1 before the one at 2.
    EXPECT_EQ(collection.objectsAtIndexes({2, 1}), (QList<int>{2, 3}));
    EXPECT_EQ(collection.indexesOfKeys({"c", "a", "x"}), (KTIndexSet{0, 2}));
    EXPECT_EQ(collection.indexesOfObjects({2, 9}), (KTIndexSet{1}));
    EXPECT_TRUE(collection.containsObject(3));
    EXPECT_FALSE(collection.containsObject(4));
}

TEST(KTCollection, RangeGivesReadOnlyCollection) {
    const Mutable collection = fiveEntries();
    const auto middle = collection.collectionWithRange(1, 3);
    static_assert(std::is_same_v<std::decay_t<decltype(middle)>, Collection>);
    EXPECT_EQ(entries(middle), "b=2 c=3 d=4");
    // A range is cut at the end: start 3 with length 100 leaves the two entries at 3 and 4. A
    // start beyond the count gives an empty collection.
    EXPECT_EQ(entries(collection.collectionWithRange(3, 100)), "d=4 e=5");
    EXPECT_TRUE(collection.collectionWithRange(9, 2).isEmpty());
}

TEST(KTCollection, Removals) {
    Mutable collection{{"a", 1}, {"b", 2}, {"c", 1}, {"d", 4}, {"e", 1}};
    // Removes by object, so "a", "c" and "e" all go, not just the first match.
    collection.removeObject(1);
    EXPECT_EQ(entries(collection), "b=2 d=4");

    collection = fiveEntries();
    // The indexes refer to the collection before any removal: 0 and 3 are "a" and "d". Removing
    // from the front and counting again would hit "e" instead of "d".
    collection.removeObjectsAtIndexes({0, 3, 9});
    EXPECT_EQ(entries(collection), "b=2 c=3 e=5");
    collection.removeObjectsForKeys({"c", "x"});
    EXPECT_EQ(entries(collection), "b=2 e=5");
    collection.removeLastObject();
    EXPECT_EQ(entries(collection), "b=2");
    collection.removeAllObjects();
    EXPECT_TRUE(collection.isEmpty());
    // Lookup by key has to be cleared along with the lists.
    EXPECT_FALSE(collection.containsKey("b"));
}

TEST(KTCollection, AddEntriesKeepsPresentKeys) {
    Mutable collection{{"a", 1}, {"b", 2}};
    // "a" keeps 1 although the other collection has 9 for it; only the new keys are appended, in
    // the other collection's order.
    collection.addEntriesFromCollection(Collection{{"c", 3}, {"a", 9}, {"d", 4}});
    EXPECT_EQ(entries(collection), "a=1 b=2 c=3 d=4");
}

TEST(KTCollection, SortsAreStableAndMoveObjectsWithKeys) {
    Mutable collection{{"d", 1}, {"b", 2}, {"c", 1}, {"a", 2}};
    collection.sortKeys();
    EXPECT_EQ(entries(collection), "a=2 b=2 c=1 d=1");

    // Only the objects are compared, so equal ones keep the order of the sort before: "c" stays
    // ahead of "d", and "a" ahead of "b".
    collection.sortKeysAndObjectsUsingComparator(
        [](const QString &, int left, const QString &, int right) { return left - right; });
    EXPECT_EQ(entries(collection), "c=1 d=1 a=2 b=2");

    // Swapping the operands sorts downwards. The comparator sees only keys, yet the objects must
    // move with them.
    collection.sortKeysUsingComparator(
        [](const QString &left, const QString &right) { return right.compare(left); });
    EXPECT_EQ(entries(collection), "d=1 c=1 b=2 a=2");
}

TEST(KTCollection, GroupEqualObjectsKeepsKeysWithTheirObjects) {
    Mutable collection{{"k1", 'A'}, {"k2", 'B'}, {"k3", 'A'}, {"k4", 'C'}, {"k5", 'B'}};
    // Groups are ordered by their first member, not by value: A first occurs at "k1", B at "k2"
    // and C at "k4".
    collection.groupEqualObjects();
    EXPECT_EQ(collection.allKeys(), (QList<QString>{"k1", "k3", "k2", "k5", "k4"}));
    EXPECT_EQ(collection.allObjects(), (QList<int>{'A', 'A', 'B', 'B', 'C'}));
    // Looks up by key after the reordering, so a key still tied to its old position would be found
    // out.
    EXPECT_EQ(collection.value("k4"), 'C');

    Mutable empty;
    empty.groupEqualObjects();
    EXPECT_TRUE(empty.isEmpty());

    Mutable pairs{{"x", 'B'}, {"y", 'A'}, {"z", 'C'}};
    // The comparator gets the group's first object and then a candidate. It holds only for B
    // followed by C, so with the arguments swapped nothing would match and the order would stay x,
    // y, z.
    pairs.groupEqualObjectsUsingComparator(
        [](int anchor, int candidate) { return anchor == 'B' && candidate == 'C'; });
    EXPECT_EQ(pairs.allKeys(), (QList<QString>{"x", "z", "y"}));
}

TEST(KTCollection, SortedInsertion) {
    const auto byObject = [](const QString &, int left, const QString &, int right) {
        return left - right;
    };
    // The range below is a start and a length over entries that are already in order. The count is
    // read again for each call, so the entry just added is included.
    Mutable collection{{"a", 10}, {"b", 20}, {"c", 30}};
    collection.addObjectForKeyInSortedRange(25, "x", 0, collection.count(), byObject);
    collection.addObjectForKeyInSortedRange(5, "y", 0, collection.count(), byObject);
    collection.addObjectForKeyInSortedRange(99, "z", 0, collection.count(), byObject);
    EXPECT_EQ(entries(collection), "y=5 a=10 b=20 x=25 c=30 z=99");

    // A present key keeps its place even when its new object would sort elsewhere.
    collection.addObjectForKeyInSortedRange(1, "c", 0, collection.count(), byObject);
    EXPECT_EQ(entries(collection), "y=5 a=10 b=20 x=25 c=1 z=99");

    // Only the range is searched.
    Mutable ranged{{"head", 100}, {"a", 1}, {"b", 3}};
    // Start 1 and length 2 cover "a" and "b" and leave out "head", whose 100 would break the
    // order. The new entry lands at index 2 of the whole collection, not of the range.
    ranged.addObjectForKeyInSortedRange(2, "n", 1, 2, byObject);
    EXPECT_EQ(entries(ranged), "head=100 a=1 n=2 b=3");
}

TEST(KTCollection, EnumerationOrderAndStop) {
    const Mutable collection = fiveEntries();
    QStringList seen;
    collection.enumerateKeys(
        [&](const QString &key, qint64 index, bool &stop) {
            // Going backwards still reports the real index, from 4 down. The callback for "c"
            // finishes before the stop takes effect, so "c" is in the list.
            seen << QStringLiteral("%1@%2").arg(key).arg(index);
            stop = key == "c";
        },
        KTEnumerationOption::Reverse);
    EXPECT_EQ(seen, (QStringList{"e@4", "d@3", "c@2"}));

    QStringList keys;
    // A range-based for loop yields the keys, not the objects.
    for (const QString &key : collection) keys << key;
    EXPECT_EQ(keys, (QStringList{"a", "b", "c", "d", "e"}));
}

TEST(KTCollection, WorksWithSharedPointersAndVariants) {
    // Objects without qHash: shared pointers compare by identity, variants by value.
    auto first = std::make_shared<int>(1);
    auto twin = std::make_shared<int>(1);
    // Both pointers hold a 1, so comparing the pointed-to values would find twin at 0 and make a
    // single group of all three.
    KTMutableCollection<qint64, std::shared_ptr<int>> items{{7, first}, {8, twin}, {9, first}};
    EXPECT_EQ(items.indexOfObject(twin), 1);
    items.groupEqualObjects();
    EXPECT_EQ(items.allKeys(), (QList<qint64>{7, 9, 8}));

    KTMutableCollection<QString, QVariant> info{
        {"w", QVariant(1)}, {"t", QVariant("x")}, {"h", QVariant(1)}};
    info.groupEqualObjects();
    EXPECT_EQ(info.allKeys(), (QStringList{"w", "h", "t"}));
}

TEST(KTCollection, DebugTextListsKeysAndObjects) {
    QString text;
    // The QDebug is a temporary that is destroyed at the end of this statement, so the text is
    // complete when it is checked.
    QDebug(&text) << Collection{{"a", 1}, {"b", 2}};
    EXPECT_TRUE(text.contains(QStringLiteral("Keys: ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"a\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("Objects:")));
}
