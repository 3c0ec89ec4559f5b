#include "engine/ktmarkedgroups.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "engine/ktcompareresults.h"
#include "engineitems.h"

// Named, not anonymous: the tests are compiled in batches with others.
namespace markedgroupstest {

using engineitems::ItemPtr;
using ItemList = KTRequestGroup::ItemList;

// Duplicate-file results whose displayed groups are `groups`, each of equal size and digest.
std::shared_ptr<KTCompareResults> resultsGrouping(const QList<ItemList> &groups) {
    KTRequestGroup::GroupList candidates;
    for (const ItemList &items : groups) {
        for (const auto &item : items) {
            item->setFileSize(100);
            item->setHashData(QByteArray(16, 'd'));
        }
        candidates.append(KTRequestGroup::groupWithItems(items));
    }
    auto results = std::make_shared<KTCompareResults>();
    // A change of type is what makes the results group anew.
    results->setComparatorType(KTComparatorType::SimilarBitmap);
    results->setComparatorType(KTComparatorType::Duplicates);
    results->setSplitGroups(candidates);
    results->regroupIfNeeded();
    return results;
}

// The file ids of each group, each list and the lists in order.
QList<QList<qint64>> idsOf(const QList<KTKeptCopyGuard::Group> &groups) {
    QList<QList<qint64>> lists;
    for (const auto &group : groups) {
        QList<qint64> ids;
        for (const auto &item : group.items) ids.append(item->fileID());
        std::sort(ids.begin(), ids.end());
        lists.append(ids);
    }
    std::sort(lists.begin(), lists.end());
    return lists;
}

TEST(KTMarkedGroupsTest, AMarkedPhotoKeepsEachGroupItStoodInUntilItIsUnmarked) {
    const ItemPtr a = engineitems::image(1), b = engineitems::image(2), c = engineitems::image(3),
                  alone = engineitems::image(4);
    // `a` stands in two groups, as a cluster of similar photos may share a photo.
    const auto results = resultsGrouping({{a, b}, {a, c}});
    ASSERT_EQ(results->numberOfGroups(), 2);
    KTMarkedGroups marked;
    marked.noteMarked({a, b, alone}, results.get());

    EXPECT_EQ(idsOf(marked.groupsOf({a})), (QList<QList<qint64>>{{1, 2}, {1, 3}}));
    // A group two marked photos share is listed once.
    EXPECT_EQ(idsOf(marked.groupsOf({b, a})), (QList<QList<qint64>>{{1, 2}, {1, 3}}));
    EXPECT_TRUE(marked.groupsOf({alone}).isEmpty());
    // What the groups held when the photos were marked, whatever the results hold since.
    results->unlinkItems({c});
    EXPECT_EQ(idsOf(marked.groupsOf({a})), (QList<QList<qint64>>{{1, 2}, {1, 3}}));

    marked.noteUnmarked({a});
    EXPECT_TRUE(marked.groupsOf({a}).isEmpty());
    EXPECT_EQ(idsOf(marked.groupsOf({b})), (QList<QList<qint64>>{{1, 2}}));
    // Marked again while no comparison groups it, it has none.
    marked.noteMarked({a}, nullptr);
    EXPECT_TRUE(marked.groupsOf({a}).isEmpty());
    marked.forgetAll();
    EXPECT_TRUE(marked.groupsOf({a, b}).isEmpty());
}

}  // namespace markedgroupstest
