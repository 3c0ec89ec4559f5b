/*
 * Checks how a group of items is cut into smaller groups and how its items and links are counted,
 * filtered and sorted. One family of splits sorts the items by a property and cuts that order into
 * runs of matching neighbours, dropping runs of one; the score splits instead build clusters from
 * links, which the tests supply in ascending order of score. Expected results are lists of file
 * ids, so the order of the groups and of the items inside them is part of what is tested.
 */
#include "engine/ktrequestgroup.h"

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/engineitems.h"

using namespace engineitems;
using GroupList = KTRequestGroup::GroupList;
using IdGroups = QList<QList<qint64>>;

namespace {

using Split = std::function<GroupList(const KTRequestGroup &)>;

struct NamedSplit {
    const char *name;
    Split split;
};

// The thresholds, 60 for time and 1.0 for scores, do not matter to the caller, which passes groups
// too small to split. A new split has to be added here to be covered by the test of empty and
// single-item groups.
QList<NamedSplit> allSplits() {
    return {
        {"media type", [](const KTRequestGroup &g) { return g.groupsSplittedByMediaType(); }},
        {"file name", [](const KTRequestGroup &g) { return g.groupsSplittedByFileName(); }},
        {"file type", [](const KTRequestGroup &g) { return g.groupsSplittedByFileType(); }},
        {"file size", [](const KTRequestGroup &g) { return g.groupsSplittedByFileSize(); }},
        {"file hash", [](const KTRequestGroup &g) { return g.groupsSplittedByFileHash(); }},
        {"image size", [](const KTRequestGroup &g) { return g.groupsSplittedByImageSize(); }},
        {"aspect ratio", [](const KTRequestGroup &g) { return g.groupsSplittedByAspectRatio(); }},
        {"time", [](const KTRequestGroup &g) { return g.groupsSplittedByTimeInterval(60, true); }},
        {"fast score", [](const KTRequestGroup &g) { return g.groupsSplittedFastByScore(1.0); }},
        {"precise score",
         [](const KTRequestGroup &g) { return g.groupsSplittedPreciselyByScore(1.0); }},
    };
}

ItemPtr named(qint64 id, const QString &name) {
    ItemPtr item = image(id);
    item->setFileName(name);
    return item;
}

ItemPtr typed(qint64 id, const QString &type) {
    ItemPtr item = image(id);
    item->setFileType(type);
    return item;
}

// A size of nullopt stands for a missing size, and the default digest is empty, which the hash
// split treats as no digest.
ItemPtr ofSize(qint64 id, std::optional<quint64> size, const QByteArray &digest = {}) {
    ItemPtr item = image(id);
    item->setFileSize(size);
    item->setHashData(digest);
    return item;
}

ItemPtr withMedia(qint64 id, KTMediaType mediaType) {
    ItemPtr item = image(id);
    item->setMediaType(mediaType);
    return item;
}

}  // namespace

// A resulting group needs two items, so a lone item must not come back as a group of one, even
// when its properties are known.
TEST(KTRequestGroup, EverySplitOfAnEmptyOrSingleItemGroupYieldsNothing) {
    // A single item that every split could otherwise place: named, sized, dated and linked.
    ItemPtr only = sized(dated(ofSize(1, 10, "d"), 0), 4, 3);
    for (const KTRequestGroup::ItemList &items :
         {KTRequestGroup::ItemList{}, KTRequestGroup::ItemList{only}}) {
        KTRequestGroup group(items);
        for (const NamedSplit &split : allSplits()) {
            SCOPED_TRACE(split.name);
            EXPECT_TRUE(split.split(group).isEmpty());
        }
    }
}

// The expected ids follow the sort, not the input: in the media type case the images 2 and 5 come
// before the movies 1 and 4, while 3 and 6 stand alone in their types and are dropped.
TEST(KTRequestGroup, RunSplitsCutTheSortedItemsIntoRunsOfTwoOrMore) {
    struct Case {
        const char *name;
        KTRequestGroup::ItemList items;
        Split split;
        IdGroups expected;
    };
    // Runs compare neighbours, not ends. Ratios 1.16, 1.08 and 1.00 form one group though the ends
    // differ by 0.16, and times 0, 50, 100, 160 and 220 chain at an interval of 60. The names
    // a.jpg, a.m.jpg and a.zz sort with base name a.m in the middle, so the two base names a never
    // meet and no group results.
    const Case cases[] = {
        {"media types, sorted ascending",
         {withMedia(1, KTMediaType::Movie), withMedia(2, KTMediaType::Image),
          withMedia(3, KTMediaType::NotDetermined), withMedia(4, KTMediaType::Movie),
          withMedia(5, KTMediaType::Image), withMedia(6, KTMediaType(2))},
         [](const KTRequestGroup &g) { return g.groupsSplittedByMediaType(); },
         {{2, 5}, {1, 4}}},
        {"base names ignore case and extension",
         {named(1, "a.jpg"), named(2, "b.jpg"), named(3, "A.png")},
         [](const KTRequestGroup &g) { return g.groupsSplittedByFileName(); },
         {{1, 3}}},
        {"equal base names kept apart by a name between them",
         {named(1, "a.jpg"), named(2, "a.zz"), named(3, "a.m.jpg")},
         [](const KTRequestGroup &g) { return g.groupsSplittedByFileName(); },
         {}},
        {"file types, two missing types together",
         {typed(1, "public.jpeg"), typed(2, {}), typed(3, "public.png"), typed(4, "public.jpeg"),
          typed(5, {})},
         [](const KTRequestGroup &g) { return g.groupsSplittedByFileType(); },
         {{2, 5}, {1, 4}}},
        {"file sizes, two missing sizes together",
         {ofSize(1, 200), ofSize(2, std::nullopt), ofSize(3, 100), ofSize(4, 200),
          ofSize(5, std::nullopt)},
         [](const KTRequestGroup &g) { return g.groupsSplittedByFileSize(); },
         {{2, 5}, {1, 4}}},
        {"digests: two without a digest are left out, three equal ones form a group",
         {ofSize(1, 100, "x"), ofSize(2, 100), ofSize(3, 100, "x"), ofSize(4, 100),
          ofSize(5, 100, "x")},
         [](const KTRequestGroup &g) { return g.groupsSplittedByFileHash(); },
         {{1, 3, 5}}},
        {"digests: equal digests of different sizes differ; undigested files of one size never "
         "pair",
         {ofSize(1, 100, "x"), ofSize(2, 200, "x"), ofSize(3, 300), ofSize(4, 300),
          ofSize(5, 200, "x"), ofSize(6, 200, "y")},
         [](const KTRequestGroup &g) { return g.groupsSplittedByFileHash(); },
         {{2, 5}}},
        {"digests order bytes unsigned",
         {ofSize(1, 100, "\x80"), ofSize(2, 100, "\x01"), ofSize(3, 100, "\x80"),
          ofSize(4, 100, "\x01")},
         [](const KTRequestGroup &g) { return g.groupsSplittedByFileHash(); },
         {{2, 4}, {1, 3}}},
        {"image sizes: width then height, exactly",
         {sized(image(1), 40, 30), sized(image(2), 30, 40), sized(image(3), 40, 30),
          sized(image(4), 30, 40), sized(image(5), 40, 31)},
         [](const KTRequestGroup &g) { return g.groupsSplittedByImageSize(); },
         {{2, 4}, {1, 3}}},
        {"aspect ratios 1.50 and 1.60 join, 1.00 and 1.11 do not; descending",
         {sized(image(1), 100, 100), sized(image(2), 150, 100), sized(image(3), 111, 100),
          sized(image(4), 160, 100)},
         [](const KTRequestGroup &g) { return g.groupsSplittedByAspectRatio(); },
         {{4, 2}}},
        {"aspect ratios chain along a run",
         {sized(image(1), 100, 100), sized(image(2), 108, 100), sized(image(3), 116, 100)},
         [](const KTRequestGroup &g) { return g.groupsSplittedByAspectRatio(); },
         {{3, 2, 1}}},
        {"unknown sizes have no ratio and never join",
         {image(1), image(2), sized(image(3), 0, 100), sized(image(4), 100, 0),
          sized(image(5), 3, 2), sized(image(6), 300, 200)},
         [](const KTRequestGroup &g) { return g.groupsSplittedByAspectRatio(); },
         {{5, 6}}},
        {"time gaps chain; a gap of exactly the interval still joins",
         {dated(image(1), 100), dated(image(2), 0), dated(image(3), 50), dated(image(4), 220),
          dated(image(5), 160)},
         [](const KTRequestGroup &g) { return g.groupsSplittedByTimeInterval(60, false); },
         {{2, 3, 1, 5, 4}}},
        {"undated items left out",
         {image(1), dated(image(2), 10), image(3), dated(image(4), 0), image(5)},
         [](const KTRequestGroup &g) { return g.groupsSplittedByTimeInterval(60, false); },
         {{4, 2}}},
        {"undated items kept as a group of their own, first",
         {image(1), dated(image(2), 10), image(3), dated(image(4), 0), image(5)},
         [](const KTRequestGroup &g) { return g.groupsSplittedByTimeInterval(60, true); },
         {{1, 3, 5}, {4, 2}}},
        {"a gap above the interval cuts",
         {dated(image(1), 0), dated(image(2), 61), dated(image(3), 122)},
         [](const KTRequestGroup &g) { return g.groupsSplittedByTimeInterval(60, true); },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KTRequestGroup group(c.items);
        EXPECT_EQ(ids(c.split(group)), c.expected);
        // Splits leave the group as it was.
        EXPECT_EQ(group.items(), c.items);
    }
}

TEST(KTRequestGroup, SplitGroupsAreNewAndHaveNoLinks) {
    ItemPtr a = ofSize(1, 10);
    ItemPtr b = ofSize(2, 10);
    KTRequestGroup group({a, b});
    // The source has a link between a and b, so an empty link list on the new group shows that
    // links are not carried over.
    group.setLinks({link(a, b, 0.01)});
    const GroupList groups = group.groupsSplittedByFileSize();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_TRUE(groups[0]->links().isEmpty());
    // Narrowing the new group to one item must not reach the source: the two may not share an item
    // list.
    groups[0]->setItems({a});
    EXPECT_EQ(group.numberOfItems(), 2);
}

namespace {

// Five items A…E (ids 1…5) and the links between them, given in ascending order of score.
struct Linked {
    // Must stay declared before group, whose initializer reads it: members are initialized in
    // declaration order.
    QList<ItemPtr> items{image(1), image(2), image(3), image(4), image(5)};
    KTRequestGroup group{items};

    // Takes pairs by id, counted from 1, hence the minus 1 when indexing items. The order given is
    // passed on to setLinks(), so callers must list pairs by rising score.
    void links(std::initializer_list<std::tuple<int, int, double>> pairs) {
        KTRequestGroup::LinkList list;
        for (const auto &[a, b, score] : pairs)
            list.append(link(items[a - 1], items[b - 1], score));
        group.setLinks(list);
    }
};

}  // namespace

// A score equal to the maximum still counts: with 0.03 the triangle 1, 2, 3 holds. With 0.025 the
// link 1–3 at 0.03 is too far, so 3 stays out although 2–3 scores 0.02, and having no free partner
// it forms no group.
TEST(KTRequestGroup, LinkClusteringAdmitsOnlyItemsCloseToEveryMember) {
    struct Case {
        const char *name;
        std::initializer_list<std::tuple<int, int, double>> links;
        double maximumScore;
        IdGroups fast;
        IdGroups precise;
    };
    // In the last case the fast split completes the cluster of 1 and 2 first and takes 3 through
    // 2–3 and 1–3, leaving 4 without a partner. The precise split walks the links by score, so 3–4
    // at 0.02 opens a second cluster before 2–3 at 0.03 is reached.
    const Case cases[] = {
        {"the first link already scores above the maximum", {{1, 2, 0.05}}, 0.04, {}, {}},
        {"a triangle within the maximum",
         {{1, 2, 0.01}, {2, 3, 0.02}, {1, 3, 0.03}},
         0.03,
         {{1, 2, 3}},
         {{1, 2, 3}}},
        {"the closing link of the triangle above the maximum",
         {{1, 2, 0.01}, {2, 3, 0.02}, {1, 3, 0.03}},
         0.025,
         {{1, 2}},
         {{1, 2}}},
        // A has fewer links than B, so the fast clustering grows {A, B} through A's links and
        // takes X (A–X 0.03) before Y; Y, no longer fitting, later pairs with W. The precise
        // clustering follows the global order and takes Y (B–Y 0.02) instead; X and W then fit
        // nowhere.
        {"the two clusterings admit in different orders",
         {{1, 2, 0.01},
          {2, 4, 0.02},
          {1, 3, 0.03},
          {2, 3, 0.035},
          {1, 4, 0.04},
          {2, 5, 0.045},
          {4, 5, 0.048}},
         0.05,
         {{1, 2, 3}, {4, 5}},
         {{1, 2, 4}}},
        // Precise: at B–C both ends are clustered and the link is skipped, although C would
        // fit {A, B}: C must never be listed in two groups.
        {"a link between two clustered items is skipped",
         {{1, 2, 0.01}, {3, 4, 0.02}, {2, 3, 0.03}, {1, 3, 0.04}},
         0.05,
         {{1, 2, 3}},
         {{1, 2}, {3, 4}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Each split gets a fresh fixture, so one clustering cannot be affected by what the
            // other did to the group or its items.
            Linked fixture;
            fixture.links(c.links);
            EXPECT_EQ(ids(fixture.group.groupsSplittedFastByScore(c.maximumScore)), c.fast);
        }
        {
            Linked fixture;
            fixture.links(c.links);
            EXPECT_EQ(ids(fixture.group.groupsSplittedPreciselyByScore(c.maximumScore)), c.precise);
        }
    }
}

TEST(KTRequestGroup, FastClusteringGrowsThroughTheItemWithFewerLinks) {
    // A–B starts the cluster. B holds three links and A four (one above the maximum still
    // counts), so the cluster grows through B's links: C (B–C 0.02) joins first, and D, not
    // linked to C, cannot follow. Grown through A, D (A–D 0.015) would have come first.
    Linked fixture;
    fixture.links(
        {{1, 2, 0.01}, {1, 4, 0.015}, {2, 3, 0.02}, {1, 3, 0.03}, {2, 4, 0.04}, {1, 5, 0.06}});
    // Growing through A would give {1, 2, 4}, since D is linked to both A and B below 0.05, so the
    // result tells the two paths apart.
    EXPECT_EQ(ids(fixture.group.groupsSplittedFastByScore(0.05)), (IdGroups{{1, 2, 3}}));
}

TEST(KTRequestGroup, ClusteringIgnoresLinksToItemsOutsideTheGroup) {
    Linked fixture;
    fixture.links({{1, 2, 0.01}, {1, 3, 0.02}, {2, 3, 0.02}});
    // The links are set while C is in the group, then C leaves it. Both 1–3 and 2–3 score 0.02, so
    // a clustering that did not check membership would return {1, 2, 3}.
    fixture.group.setItems({fixture.items[0], fixture.items[1]});
    EXPECT_EQ(ids(fixture.group.groupsSplittedFastByScore(0.05)), (IdGroups{{1, 2}}));
    EXPECT_EQ(ids(fixture.group.groupsSplittedPreciselyByScore(0.05)), (IdGroups{{1, 2}}));
}

// An empty group answers null for its first and last item, while an index outside the range
// throws. A negative index must throw too, rather than wrap round to a large one.
TEST(KTRequestGroup, ItemAccessCountsAndFilters) {
    KTRequestGroup empty;
    EXPECT_EQ(empty.firstItem(), nullptr);
    EXPECT_EQ(empty.lastItem(), nullptr);
    EXPECT_EQ(empty.numberOfMarkedItems(), 0);
    EXPECT_THROW(empty.itemAtIndex(0), std::out_of_range);

    ItemPtr a = image(1);
    ItemPtr b = image(2);
    ItemPtr c = image(3);
    b->setMarked(true);
    c->setLocked(true);
    KTRequestGroup group({a, b, c});
    EXPECT_EQ(group.firstItem(), a);
    EXPECT_EQ(group.lastItem(), c);
    EXPECT_EQ(group.itemAtIndex(1), b);
    EXPECT_THROW(group.itemAtIndex(3), std::out_of_range);
    EXPECT_THROW(group.itemAtIndex(-1), std::out_of_range);
    EXPECT_EQ(group.numberOfMarkedItems(), 1);
    EXPECT_EQ(group.numberOfLockedItems(), 1);

    // The predicate says what stays, and the result is the number of items left: 2 of 3, as the
    // locked c goes. The group itself is changed.
    EXPECT_EQ(group.filterItemsUsingPredicate([](const KTImage &i) { return !i.isLocked(); }), 2);
    EXPECT_EQ(group.items(), (KTRequestGroup::ItemList{a, b}));

    group.setLinks({link(a, b, 0.02), link(a, c, 0.05)});
    EXPECT_EQ(
        group.filterLinksUsingPredicate([](const KTImageLink &l) { return l.score() < 0.03; }), 1);
    EXPECT_EQ(group.links().size(), 1);
}

TEST(KTRequestGroup, ResortsAreStableAndFollowTheDescriptorsInOrder) {
    ItemPtr a = ofSize(1, 20);
    ItemPtr b = ofSize(2, 10);
    ItemPtr c = ofSize(3, 20);
    ItemPtr d = ofSize(4, 10);
    KTRequestGroup group({a, b, c, d});
    // Comparators answer negative, zero or positive. Zero matters: it lets equal items keep their
    // order or pass on to the next descriptor.
    const auto bySize = [](const KTImage &x, const KTImage &y) {
        return x.fileSize() < y.fileSize() ? -1 : (y.fileSize() < x.fileSize() ? 1 : 0);
    };
    const auto byID = [](const KTImage &x, const KTImage &y) {
        return x.fileID() < y.fileID() ? -1 : (y.fileID() < x.fileID() ? 1 : 0);
    };

    // The sizes are 20, 10, 20, 10, so items 2 and 4 come first, and ties keep the order they had.
    group.resortItemsUsingComparator(bySize);
    EXPECT_EQ(ids({std::make_shared<KTRequestGroup>(group.items())}), (IdGroups{{2, 4, 1, 3}}));

    // False means descending. The items of size 20 come first, and within equal sizes the higher
    // id, giving 3, 1, 4, 2; by stability alone the ties would have stayed 1, 3 and 2, 4.
    group.resortItemsUsingDescriptors({{bySize, false}, {byID, false}});
    EXPECT_EQ(ids({std::make_shared<KTRequestGroup>(group.items())}), (IdGroups{{3, 1, 4, 2}}));
}
