/*
 * Checks how KTAutomarkManager puts the items of a group in marking order and marks them. A
 * comparison gives -1 when the first item is to be marked sooner, 1 when the second is, and 0 for
 * a tie, which leaves the choice to the next rule; the sorted order therefore ends with the item
 * to keep. The fixture tests cover the two lists held in the settings, kept folders and rules,
 * read both through the manager and raw. The comparison and ordering functions are static: they
 * get the rules and the folder ranks as arguments, so the remaining tests need no settings.
 */
#include "engine/ktautomarkmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <QDir>
#include <QTemporaryDir>

#include "engine/automarkitems.h"
#include "engine/ktrulepaths_p.h"
#include "platform/ktuserdefaults.h"
#include "support/ktfakelibrary.h"
#include "support/ktfakelibrarymodel.h"

namespace {

using namespace automarkitems;
using Kind = KTAutomarkRuleKind;
using ItemList = KTRequestGroup::ItemList;

// Passing an invalid QVariant() as use leaves the key out altogether, which is a different input
// from use = false. Both must keep the rule from deciding anything.
QVariantMap rule(Kind kind, qint64 value, const QVariant &use = true) {
    QVariantMap made{{kKTAutomarkRuleIdentifierKey, qint64(kind)},
                     {kKTAutomarkRuleValueKey, value}};
    if (use.isValid()) made.insert(kKTAutomarkRuleUseKey, use);
    return made;
}

QList<qint64> idsOf(const ItemList &items) {
    QList<qint64> ids;
    for (const auto &item : items) ids.append(item->fileID());
    return ids;
}

QList<qint64> kindsOf(const QVariantList &rules) {
    QList<qint64> kinds;
    // An entry that is not a map, or has no identifier, reads as 0, which is also a real kind.
    // Compare the whole list, as the tests do, instead of looking for a 0.
    for (const QVariant &entry : rules)
        kinds.append(entry.toMap().value(kKTAutomarkRuleIdentifierKey).toLongLong());
    return kinds;
}

class AutomarkManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_defaults = std::make_unique<KTUserDefaults>(m_dir.filePath("defaults.conf"));
        m_manager = std::make_unique<KTAutomarkManager>(*m_defaults);
    }

    // A folder that exists under the test's folder.
    QString folder(const QString &name) const {
        QDir(m_dir.path()).mkpath(name);
        return m_dir.filePath(name);
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QStringList storedKeptPaths() const {
        QStringList paths;
        for (const QVariant &entry : m_defaults->arrayForKey(kKTAutomarkKeptFoldersKey))
            paths.append(entry.toString());
        return paths;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<KTUserDefaults> m_defaults;
    std::unique_ptr<KTAutomarkManager> m_manager;
};

TEST_F(AutomarkManagerTest, DefaultRulesMarkTheFileSystemCopyAndKeepTheLibrarys) {
    const QVariantList rules = KTAutomarkManager::defaultAutomarkRules();
    EXPECT_EQ(kindsOf(rules),
              (QList<qint64>{0, 1, 11, 12, 14, 3, 18, 15, 4, 2, 9, 5, 10, 16, 17, 13, 7, 6, 8}));
    for (const QVariant &entry : rules) {
        const QVariantMap map = entry.toMap();
        EXPECT_TRUE(map.value(kKTAutomarkRuleUseKey).toBool());
        const bool referenced = map.value(kKTAutomarkRuleIdentifierKey).toLongLong() == 17;
        EXPECT_EQ(map.value(kKTAutomarkRuleValueKey).toLongLong(), referenced ? 1 : 0);
    }

    const auto fromDisk = fileItem(1, path("Pictures/IMG_1.JPG"));
    const auto fromLibrary = libraryItem(2, path("Pictures/IMG_1.JPG"));
    // Both input orders are tried because a sort that found a tie could return the right answer
    // for one of them by luck. The two items share a path, so the path and name rules cannot be
    // what separates them.
    for (const ItemList &items :
         {ItemList{fromDisk, fromLibrary}, ItemList{fromLibrary, fromDisk}}) {
        EXPECT_EQ(idsOf(KTAutomarkManager::itemsInMarkingOrder(items, rules, {})),
                  (QList<qint64>{1, 2}));
    }
    KTAutomarkManager::markItemsInGroup(KTRequestGroup(ItemList{fromLibrary, fromDisk}), rules, {});
    EXPECT_TRUE(fromDisk->isMarked());
    EXPECT_FALSE(fromLibrary->isMarked());
}

TEST_F(AutomarkManagerTest, LockedItemsAreNeverMarked) {
    // The rule marks the bigger file, which is the locked one.
    const QVariantList rules{rule(Kind::FileSize, 1)};
    const auto big = fileItem(1, path("a/big.jpg"));
    const auto middle = fileItem(2, path("a/middle.jpg"));
    const auto small = fileItem(3, path("a/small.jpg"));
    big->setFileSize(300);
    middle->setFileSize(200);
    small->setFileSize(100);
    big->setLocked(true);
    // By size alone the order would be 1, 2, 3 (300, 200, 100) and the small file would be kept.
    // The lock moves item 1 to the end, giving 2, 3, 1, so the small file is now marked although
    // the rule favours it.
    const ItemList order = KTAutomarkManager::markItemsInGroup(
        KTRequestGroup(ItemList{big, middle, small}), rules, {});
    EXPECT_EQ(idsOf(order), (QList<qint64>{2, 3, 1}));
    EXPECT_FALSE(big->isMarked());
    EXPECT_TRUE(middle->isMarked());
    EXPECT_TRUE(small->isMarked());

    // Two locked items: neither is marked, though only one of them can come last.
    middle->setLocked(true);
    // The first call left middle marked, so its mark has to be gone by the end of this one:
    // locking an item must not leave an earlier mark standing.
    KTAutomarkManager::markItemsInGroup(KTRequestGroup(ItemList{big, middle, small}), rules, {});
    EXPECT_FALSE(big->isMarked());
    EXPECT_FALSE(middle->isMarked());
    EXPECT_TRUE(small->isMarked());
}

TEST_F(AutomarkManagerTest, KeptFoldersRankItemsByTheirPlaceInTheList) {
    folder("B/Sub");
    folder("C");
    ASSERT_TRUE(m_manager->addKeptItemAtPath(folder("A")));
    ASSERT_TRUE(m_manager->addKeptItemAtPath(folder("B")));
    const auto inA = fileItem(1, path("A/x.jpg"));
    const auto inBSub = fileItem(2, path("B/Sub/x.jpg"));
    const auto inC = fileItem(3, path("C/x.jpg"));
    EXPECT_EQ(m_manager->folderIndexForItem(*inA), 0);
    EXPECT_EQ(m_manager->folderIndexForItem(*inBSub), 1);
    EXPECT_EQ(m_manager->folderIndexForItem(*inC), KTNotFound);

    // The map has to record inC as being in no kept folder. If it were simply left out, inC would
    // count as the most preferred and the next comparison would give -1 instead of 1.
    const auto indexes = m_manager->folderIndexesForItems({inA, inBSub, inC});
    EXPECT_EQ(KTAutomarkManager::compareByFolderPriorityForItem1(*inBSub, *inC, indexes), 1);
    EXPECT_EQ(KTAutomarkManager::compareByFolderPriorityForItem1(*inBSub, *inA, indexes), -1);
    EXPECT_EQ(idsOf(KTAutomarkManager::itemsInMarkingOrder({inA, inBSub, inC},
                                                           m_manager->ruleOrder(), indexes)),
              (QList<qint64>{3, 2, 1}));
    // An item the map does not know counts as the most preferred.
    EXPECT_EQ(KTAutomarkManager::compareByFolderPriorityForItem1(*inBSub, *inC, {}), 0);
    // Here inBSub has rank 1 and inC is unknown, so inC counts as preferred and inBSub is marked
    // first. With the complete map the same pair gave 1.
    EXPECT_EQ(
        KTAutomarkManager::compareByFolderPriorityForItem1(*inBSub, *inC, {{inBSub->fileID(), 1}}),
        -1);
}

TEST_F(AutomarkManagerTest, KeptFolderMatchesWholePathComponentsOnly) {
    const QString photos = folder("Photos");
    folder("Photos2");
    ASSERT_TRUE(m_manager->addKeptItemAtPath(photos + "/"));
    EXPECT_EQ(m_manager->allKeptItems(), QStringList{photos});
    EXPECT_EQ(storedKeptPaths(), QStringList{photos});
    EXPECT_FALSE(m_manager->addKeptItemAtPath(photos));
    EXPECT_FALSE(m_manager->addKeptItemAtPath(QStringLiteral("Photos")));
    EXPECT_FALSE(m_manager->addKeptItemAtPath(QString()));

    EXPECT_EQ(m_manager->folderIndexForItem(*fileItem(1, path("Photos/x.jpg"))), 0);
    EXPECT_EQ(m_manager->folderIndexForItem(*fileItem(2, path("Photos/2012/x.jpg"))), 0);
    EXPECT_EQ(m_manager->folderIndexForItem(*fileItem(3, path("Photos2/x.jpg"))), KTNotFound);
}

TEST_F(AutomarkManagerTest, KeptLibraryHoldsItsPhotosWhateverTheirFolder) {
    ScopedFakeLibraryModel model;
    const QString other = folder("Other");
    const QString libraryPath = folder("Family.aplibrary");
    ASSERT_TRUE(m_manager->addKeptItemAtPath(other));
    ASSERT_TRUE(m_manager->addKeptItemAtPath(libraryPath));
    EXPECT_EQ(m_manager->keptFolderPaths(), QStringList{other});
    EXPECT_EQ(m_manager->keptLibraryPaths(), QStringList{libraryPath});

    auto library = std::make_shared<KTFakeLibrary>();
    library->url = QUrl::fromLocalFile(libraryPath + "/");
    const auto photo = libraryItem(1, "/Volumes/Masters/x.jpg");
    library->addFile(photo);
    // Folders and libraries are reported in separate lists but share one ranking: Other holds
    // place 0, so the library's photo gets 1 and not 0.
    EXPECT_EQ(m_manager->folderIndexForItem(*photo), 1);
    // A plain file inside the package is not one of the library's photos.
    EXPECT_EQ(m_manager->folderIndexForItem(*fileItem(2, libraryPath + "/Masters/x.jpg")),
              KTNotFound);
}

TEST_F(AutomarkManagerTest, MissingKeptFolderSurvivesAnEditOfTheList) {
    const QString present = folder("A");
    const QString missing = path("Unmounted/Photos");
    m_defaults->setObject(kKTAutomarkKeptFoldersKey, QVariantList{missing + "/", 42, present});
    KTAutomarkManager manager(*m_defaults);
    // Reading strips the trailing slash and drops the 42, which is no path, but keeps the missing
    // folder. That folder still takes up place 0, so an item in present ranks 1.
    EXPECT_EQ(manager.allKeptItems(), (QStringList{missing, present}));
    EXPECT_EQ(manager.keptFolderPaths(), QStringList{present});
    EXPECT_EQ(manager.folderIndexForItem(*fileItem(1, missing + "/x.jpg")), KTNotFound);
    EXPECT_EQ(manager.folderIndexForItem(*fileItem(2, present + "/x.jpg")), 1);

    EXPECT_FALSE(manager.removeKeptItemAtIndex(2));
    EXPECT_FALSE(manager.removeKeptItemAtIndex(-1));
    // The raw list still has three entries, the 42 among them: index 2 is judged against the
    // cleaned list of two, and a refused edit writes nothing back.
    EXPECT_EQ(m_defaults->arrayForKey(kKTAutomarkKeptFoldersKey).size(), 3);

    const QString added = folder("B");
    ASSERT_TRUE(manager.addKeptItemAtPath(added));
    EXPECT_EQ(storedKeptPaths(), (QStringList{missing, present, added}));
    EXPECT_EQ(manager.moveKeptItemsAtIndexes({2}, 0), KTIndexSet{0});
    EXPECT_EQ(storedKeptPaths(), (QStringList{added, missing, present}));
    // The list now reads added, missing, present, yet the existing folders come back as present,
    // added. Their order is therefore no guide to priority; the rank comes from the full list,
    // where present is at 2.
    EXPECT_EQ(manager.keptFolderPaths(), (QStringList{present, added}));
    EXPECT_EQ(manager.folderIndexForItem(*fileItem(2, present + "/x.jpg")), 2);
    ASSERT_TRUE(manager.removeKeptItemAtIndex(2));
    EXPECT_EQ(storedKeptPaths(), (QStringList{added, missing}));
    EXPECT_EQ(manager.keptFolderPaths(), QStringList{added});
}

TEST_F(AutomarkManagerTest, StoredRuleListDropsBadEntriesAndAppendsMissingKinds) {
    QVariantList stored;
    for (const QVariant &entry : KTAutomarkManager::defaultAutomarkRules()) {
        const qint64 kind = entry.toMap().value(kKTAutomarkRuleIdentifierKey).toLongLong();
        if (kind < 16) stored.append(entry);
    }
    QVariantMap sizeWithoutUse = rule(Kind::FileSize, 0, QVariant());
    stored.prepend(sizeWithoutUse);
    stored.append(QVariantMap{{kKTAutomarkRuleIdentifierKey, 42}, {kKTAutomarkRuleUseKey, true}});
    stored.append(QStringLiteral("Source"));
    stored.append(QVariantMap{{kKTAutomarkRuleIdentifierKey, QStringLiteral("3")},
                              {kKTAutomarkRuleUseKey, true}});
    stored.append(QVariantMap{{kKTAutomarkRuleUseKey, true}});
    m_defaults->setObject(kKTAutoMarkRulesKey, stored);

    // Of the 21 stored entries four are dropped: an unknown kind, a plain string, an identifier
    // stored as text and a map without an identifier. The other 17 keep their order, including
    // kind 5 twice, since a repeated kind is not a bad entry. The absent kinds 16, 17 and 18
    // follow at the end, which makes 20.
    const QVariantList rules = m_manager->ruleOrder();
    EXPECT_EQ(kindsOf(rules),
              (QList<qint64>{5, 0, 1, 11, 12, 14, 3, 15, 4, 2, 9, 5, 10, 13, 7, 6, 8, 16, 17, 18}));
    // Appended rules start switched on with value 0. That holds for kind 17 too, although the
    // default list gives it the value 1.
    for (int i = 17; i < 20; ++i) {
        EXPECT_TRUE(rules.at(i).toMap().value(kKTAutomarkRuleUseKey).toBool());
        EXPECT_EQ(rules.at(i).toMap().value(kKTAutomarkRuleValueKey).toLongLong(), 0);
    }
    // Loading does not write.
    EXPECT_EQ(m_defaults->arrayForKey(kKTAutoMarkRulesKey).size(), stored.size());

    // A rule without "use", or switched off, never decides.
    const auto small = fileItem(1, path("a/1.jpg"));
    const auto big = fileItem(2, path("a/2.jpg"));
    small->setFileSize(1);
    big->setFileSize(2);
    EXPECT_EQ(KTAutomarkManager::compareItem1(*small, *big, rules.first().toMap()), 0);
    EXPECT_EQ(KTAutomarkManager::compareItem1(*small, *big, rule(Kind::FileSize, 0, false)), 0);
    EXPECT_EQ(KTAutomarkManager::compareItem1(*small, *big, rule(Kind::FileSize, 0)), -1);
    // An unknown kind ties even when it is switched on, so a rule that cannot be understood leaves
    // the decision to the others.
    EXPECT_EQ(
        KTAutomarkManager::compareItem1(
            *small, *big, {{kKTAutomarkRuleIdentifierKey, 42}, {kKTAutomarkRuleUseKey, true}}),
        0);
}

TEST_F(AutomarkManagerTest, RuleEditsAreStoredAndReadBack) {
    // Nothing stored nor registered: every kind, switched on, in the list's order.
    EXPECT_EQ(kindsOf(m_manager->ruleOrder()), KTAutomarkManager::allRules().allKeys());
    EXPECT_EQ(KTAutomarkManager::allRules().objectForKey(6)->valueTexts.size(), 4);

    EXPECT_TRUE(m_manager->setValue(false, kKTAutomarkRuleUseKey, 0));
    EXPECT_TRUE(m_manager->setValue(qint64(1), kKTAutomarkRuleValueKey, 1));
    // Refused because a rule's kind is fixed once it is in the list; the next call is refused
    // because 19 rules have the indexes 0 to 18.
    EXPECT_FALSE(m_manager->setValue(qint64(3), kKTAutomarkRuleIdentifierKey, 0));
    EXPECT_FALSE(m_manager->setValue(true, kKTAutomarkRuleUseKey, 19));
    // The list starts with the kinds 0, 1, 11, 12, 14. Taking out places 0 and 2 and putting them
    // in front of 14 gives 1, 12, 0, 11, 14. The edits made above travel with their rules: kind 0,
    // switched off, ends at place 2 and kind 1, with value 1, at place 0.
    EXPECT_EQ(m_manager->moveRulesAtIndexes({0, 2}, 4), (KTIndexSet{2, 3}));

    KTAutomarkManager reread(*m_defaults);
    const QVariantList rules = reread.ruleOrder();
    EXPECT_EQ(rules, m_manager->ruleOrder());
    EXPECT_EQ(kindsOf(rules).mid(0, 5), (QList<qint64>{1, 12, 0, 11, 14}));
    EXPECT_EQ(rules.at(0).toMap().value(kKTAutomarkRuleValueKey).toLongLong(), 1);
    EXPECT_FALSE(rules.at(2).toMap().value(kKTAutomarkRuleUseKey).toBool());

    m_manager->resetRulesToDefault();
    EXPECT_EQ(m_manager->ruleOrder(), KTAutomarkManager::defaultAutomarkRules());
    // A reset writes the default list out in full; it does not just remove the stored one.
    EXPECT_EQ(m_defaults->arrayForKey(kKTAutoMarkRulesKey),
              KTAutomarkManager::defaultAutomarkRules());
}

TEST(AutomarkRulePaths, MovingRowsKeepsThemTogetherWhereTheTargetPointed) {
    struct Case {
        KTIndexSet moved;
        qint64 target;
        QList<int> order;
        KTIndexSet newIndexes;
    };
    // The target is a gap in the list as it was before the move. For {0, 2} and 4 both rows leave
    // from above the gap, so they land at 4 - 2 = 2 and at 3. A target past the end, such as 99,
    // means the end, and an index that is not in the list, such as 9, is ignored. Moving row 2 to
    // gap 3 puts it back where it was.
    const QList<Case> cases = {
        {{0, 2}, 4, {1, 3, 0, 2, 4}, {2, 3}}, {{3, 4}, 0, {3, 4, 0, 1, 2}, {0, 1}},
        {{1}, 5, {0, 2, 3, 4, 1}, {4}},       {{1}, 99, {0, 2, 3, 4, 1}, {4}},
        {{1, 9}, 0, {1, 0, 2, 3, 4}, {0}},    {{2}, 3, {0, 1, 2, 3, 4}, {2}},
        {{}, 1, {0, 1, 2, 3, 4}, {}},
    };
    for (const Case &test : cases) {
        QList<int> list{0, 1, 2, 3, 4};
        EXPECT_EQ(ktengine::moveObjectsAtIndexes(list, test.moved, test.target), test.newIndexes);
        EXPECT_EQ(list, test.order);
    }
}

TEST(AutomarkComparisons, EachTwoValuedKindMarksItsFirstSideForValueZero) {
    using Setup = std::function<void(KTImage &, KTImage &)>;
    // Takes a pointer to a member of the fake record and sets that one field on both items. The
    // returned lambda copies its captures because it runs later, from the table, when these
    // arguments no longer exist.
    const auto setRecord = [](auto field, auto marked, auto other) {
        return [=](KTImage &first, KTImage &second) {
            recordOf(first).*field = marked;
            recordOf(second).*field = other;
        };
    };
    const auto setInfo = [](auto change) {
        return [=](KTImage &first, KTImage &second) {
            changeInfo(first, [&](KTFileInfo &info) { change(info, true); });
            changeInfo(second, [&](KTFileInfo &info) { change(info, false); });
        };
    };
    // Each setup makes the first item the one value 0 marks.
    const QList<std::pair<Kind, Setup>> cases = {
        {Kind::Source,
         [](KTImage &first, KTImage &) { first.setMediaSource(KTMediaSource::FileSystem); }},
        {Kind::Rating, setRecord(&FakeLibraryItem::ratingNumber, std::optional<qint64>(1),
                                 std::optional<qint64>(4))},
        {Kind::ImageSize, setInfo([](KTFileInfo &info, bool first) {
             info.setWidth(first ? 100 : 200);
             info.setHeight(100);
         })},
        {Kind::ColorLabel,
         setRecord(&FakeLibraryItem::labelNumber, std::optional<int>(), std::optional<int>(2))},
        {Kind::FileType,
         [](KTImage &, KTImage &second) {
             second.setFileType(QStringLiteral("com.adobe.raw-image"));
         }},
        {Kind::FileSize,
         [](KTImage &first, KTImage &second) {
             first.setFileSize(10);
             second.setFileSize(20);
         }},
        {Kind::CaptureDate,
         setRecord(&FakeLibraryItem::date, automarkitems::day(1), automarkitems::day(2))},
        {Kind::ImageDPI, setInfo([](KTFileInfo &info, bool first) {
             info.setResolutionX(first ? 72.0 : 300.0);
             info.setResolutionY(first ? 72.0 : 300.0);
         })},
        {Kind::Flagged, setRecord(&FakeLibraryItem::isFlagged, std::optional<bool>(false),
                                  std::optional<bool>(true))},
        {Kind::Rejected,
         setRecord(&FakeLibraryItem::isRejected, std::optional<bool>(true), std::optional<bool>())},
        {Kind::Hidden, setRecord(&FakeLibraryItem::isHidden, std::optional<bool>(true),
                                 std::optional<bool>(false))},
        {Kind::Metadata, setInfo([](KTFileInfo &info, bool first) {
             // An absent value is a side of its own here: the item without a focal length is
             // marked first, just as the cases for no label and no keywords mark the item that
             // lacks them.
             info.setFocalLength(first ? std::nullopt : std::optional<double>(50));
         })},
        {Kind::CreatedDate,
         [](KTImage &first, KTImage &second) {
             first.setFileCreationDate(automarkitems::day(1));
             second.setFileCreationDate(automarkitems::day(3));
         }},
        {Kind::Referenced, setRecord(&FakeLibraryItem::isReferenced, std::optional<bool>(true),
                                     std::optional<bool>(false))},
        {Kind::Keywords, setRecord(&FakeLibraryItem::keywordList, std::optional<QStringList>(),
                                   std::optional<QStringList>(QStringList{"beach"}))},
    };
    for (const auto &[kind, setup] : cases) {
        SCOPED_TRACE(int(kind));
        const auto first = libraryItem(1, "/p/1.jpg");
        const auto second = libraryItem(2, "/p/2.jpg");
        // The untouched items must tie first, so that the answers below can come only from the
        // setup. Swapping the items must flip the sign, or the sort would have no consistent
        // order, and value 1 must turn the choice round.
        EXPECT_EQ(KTAutomarkManager::compareByKind(qint64(kind), *first, *second, 0), 0);
        setup(*first, *second);
        EXPECT_EQ(KTAutomarkManager::compareByKind(qint64(kind), *first, *second, 0), -1);
        EXPECT_EQ(KTAutomarkManager::compareByKind(qint64(kind), *second, *first, 0), 1);
        EXPECT_EQ(KTAutomarkManager::compareByKind(qint64(kind), *first, *second, 1), 1);
    }
    EXPECT_EQ(KTAutomarkManager::compareByKind(19, *fileItem(1, "/a"), *fileItem(2, "/b"), 0), 0);
}

TEST(AutomarkComparisons, PathAndNameKindsByTheirFourValues) {
    struct Case {
        Kind kind;
        QString first, second;
        // For FilePath and FolderPath, 0 marks the longer and 1 the shorter, 2 the alphabetically
        // first and 3 the last. FileName has the two pairs the other way round. The value 4 is out
        // of range and always ties.
        int values[5];  // answers for the values 0 to 4
    };
    // FolderName looks at the last folder alone: alpha is marked before beta for value 2, although
    // /r sorts after /q. The names b.jpg and a.jpg are equally long, so the length values 2 and 3
    // tie, while long.jpg against a.jpg gives -1 and 1.
    const QList<Case> cases = {
        // Deeper, then longer, is "longer path"; alphabetically with numbers by value.
        {Kind::FilePath, "/r/a/b/x.jpg", "/r/yyyy.jpg", {-1, 1, -1, 1, 0}},
        {Kind::FilePath, "/r/aa/x.jpg", "/r/b/x.jpg", {-1, 1, -1, 1, 0}},
        {Kind::FilePath, "/r/Img2.jpg", "/r/img10.jpg", {1, -1, -1, 1, 0}},
        {Kind::FolderPath, "/r/a/x.jpg", "/r/bb/x.jpg", {1, -1, -1, 1, 0}},
        {Kind::FolderPath, "/r/q/z/x.jpg", "/r/q/x.jpg", {-1, 1, 1, -1, 0}},
        {Kind::FolderName, "/r/alpha/x.jpg", "/q/beta/x.jpg", {-1, 1, -1, 1, 0}},
        {Kind::FileName, "/r/b.jpg", "/r/a.jpg", {1, -1, 0, 0, 0}},
        {Kind::FileName, "/r/long.jpg", "/r/a.jpg", {1, -1, -1, 1, 0}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE((test.first + " " + test.second).toStdString());
        const auto first = fileItem(1, test.first);
        const auto second = fileItem(2, test.second);
        for (int value = 0; value < 5; ++value) {
            EXPECT_EQ(KTAutomarkManager::compareByKind(qint64(test.kind), *first, *second, value),
                      test.values[value])
                << "value " << value;
        }
    }
}

TEST(AutomarkComparisons, MissingDatesAreMarkedBeforeEveryDateForEitherValue) {
    const auto dated = libraryItem(1, "/p/1.jpg");
    const auto undated = libraryItem(2, "/p/2.jpg");
    const auto alsoUndated = libraryItem(3, "/p/3.jpg");
    recordOf(*dated).date = automarkitems::day(1);
    dated->setFileCreationDate(automarkitems::day(1));
    for (const Kind kind : {Kind::CaptureDate, Kind::CreatedDate}) {
        for (const qint64 value : {0, 1}) {
            SCOPED_TRACE(std::to_string(int(kind)) + " value " + std::to_string(value));
            // Value 1 turns round the order of two dates but not this one: the undated item is
            // marked first either way, so it is never kept in preference to a dated one by this
            // rule.
            EXPECT_EQ(KTAutomarkManager::compareByKind(qint64(kind), *dated, *undated, value), 1);
            EXPECT_EQ(KTAutomarkManager::compareByKind(qint64(kind), *undated, *dated, value), -1);
            EXPECT_EQ(KTAutomarkManager::compareByKind(qint64(kind), *undated, *alsoUndated, value),
                      0);
        }
    }
    // Undated items tie, and the next rule decides between them.
    undated->setFileSize(20);
    alsoUndated->setFileSize(10);
    const QVariantList rules{rule(Kind::CaptureDate, 0), rule(Kind::FileSize, 0)};
    // Items 2 and 3 tie on the date and are ordered by size, 10 before 20, so 3 precedes 2. The
    // dated item comes last and never gets as far as the size rule.
    EXPECT_EQ(
        idsOf(KTAutomarkManager::itemsInMarkingOrder({undated, dated, alsoUndated}, rules, {})),
        (QList<qint64>{3, 2, 1}));
}

TEST(AutomarkOrder, KeptCopyDoesNotDependOnTheOrderOfTheGroup) {
    // "Mark with earlier date" over 20 June, no date and 10 June, in every order.
    const auto june20 = libraryItem(20, "/p/20.jpg");
    const auto undated = libraryItem(1, "/p/1.jpg");
    const auto june10 = libraryItem(10, "/p/10.jpg");
    recordOf(*june20).date = automarkitems::day(20);
    recordOf(*june10).date = automarkitems::day(10);
    ItemList items{june20, undated, june10};
    // next_permutation visits all six orders only when it starts from the sorted one. The sort is
    // by pointer and not by ID, which does no harm, since it uses the same ordering as
    // next_permutation.
    std::sort(items.begin(), items.end());
    do {
        SCOPED_TRACE(idsOf(items).first());
        EXPECT_EQ(
            idsOf(KTAutomarkManager::itemsInMarkingOrder(items, {rule(Kind::CaptureDate, 0)}, {})),
            (QList<qint64>{1, 10, 20}));
        EXPECT_EQ(
            idsOf(KTAutomarkManager::itemsInMarkingOrder(items, {rule(Kind::CaptureDate, 1)}, {})),
            (QList<qint64>{1, 20, 10}));
    } while (std::next_permutation(items.begin(), items.end()));
}

// Capture date, then size, over items of which every third has no date: were a missing date to
// tie with every date, the order would have cycles. The sort must end, touch nothing out of
// bounds and keep exactly one item.
ItemList groupWithCycles(int count) {
    ItemList items;
    for (int i = 0; i < count; ++i) {
        auto item = libraryItem(i + 1, QStringLiteral("/p/%1.jpg").arg(i));
        // Items 1, 4, 7 and so on stay undated; the rest get days from 1 to 27, for instance day 1
        // for i = 0 and day 15 for i = 2. Days repeat after 27 items, so 0 and 27 tie on the date
        // and the size has to decide.
        if (i % 3 != 1) recordOf(*item).date = automarkitems::day(1 + (i * 7) % 27);
        // 37 and 50 share no factor, so up to 50 items all get different sizes and the size rule
        // leaves no ties.
        item->setFileSize(quint64((i * 37) % 50));
        items.append(item);
    }
    return items;
}

TEST(AutomarkOrder, GroupWithMissingDatesKeepsExactlyOneItem) {
    const QVariantList rules{rule(Kind::CaptureDate, 0), rule(Kind::FileSize, 0)};
    // a (day 1, size 3) before c (day 2) by date; c (size 1) before b (no date, size 2) and b
    // before a by size: a cycle, were b to tie with both by date.
    const auto a = libraryItem(1, "/p/a.jpg"), b = libraryItem(2, "/p/b.jpg"),
               c = libraryItem(3, "/p/c.jpg");
    recordOf(*a).date = automarkitems::day(1);
    recordOf(*c).date = automarkitems::day(2);
    a->setFileSize(3);
    b->setFileSize(2);
    c->setFileSize(1);
    // Each rule is asked on its own here. With the rules applied in turn, b already comes first by
    // its missing date, so its size is never compared and the order is b, a, c without a cycle.
    EXPECT_EQ(KTAutomarkManager::compareItem1(*a, *c, rules.at(0).toMap()), -1);
    EXPECT_EQ(KTAutomarkManager::compareItem1(*c, *b, rules.at(1).toMap()), -1);
    EXPECT_EQ(KTAutomarkManager::compareItem1(*b, *a, rules.at(1).toMap()), -1);

    const ItemList items = groupWithCycles(50);
    const ItemList order = KTAutomarkManager::markItemsInGroup(KTRequestGroup(items), rules, {});
    ASSERT_EQ(order.size(), 50);
    int unmarked = 0;
    for (const auto &item : items) unmarked += item->isMarked() ? 0 : 1;
    EXPECT_EQ(unmarked, 1);
    EXPECT_FALSE(order.last()->isMarked());
}

TEST(AutomarkOrder, GroupsSortOnSeveralThreadsAsOnOne) {
    // The results stage orders its groups off the GUI thread; groups share items, whose display
    // paths are filled in on first use.
    const ItemList items = groupWithCycles(40);
    QList<ItemList> groups;
    // Groups of eight start at every second item, so neighbours share six items and threads meet
    // on the same ones. The last groups are shorter, down to two items at start 38.
    for (int start = 0; start < 40; start += 2) groups.append(items.mid(start, 8));
    const QVariantList rules = KTAutomarkManager::defaultAutomarkRules();
    // Plain threads: Qt's own locks are invisible to ThreadSanitizer, so the test keeps out of
    // QtConcurrent's result store and checks only our code.
    std::vector<ItemList> ordered(size_t(groups.size()));
    std::vector<std::thread> threads;
    constexpr int kThreads = 4;
    for (int t = 0; t < kThreads; ++t) {
        // Thread t takes the groups t, t + 4, t + 8 and so on, so no two threads write the same
        // slot, and the vector already has its full size; no lock is needed for the results. t is
        // captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            for (qsizetype i = t; i < groups.size(); i += kThreads)
                ordered[size_t(i)] =
                    KTAutomarkManager::itemsInMarkingOrder(groups.at(i), rules, {});
        });
    }
    for (std::thread &thread : threads) thread.join();
    // The single-threaded pass has to come second. Run first, it would fill in the display paths,
    // and the threads would no longer compete to do so.
    for (qsizetype i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(idsOf(ordered[size_t(i)]),
                  idsOf(KTAutomarkManager::itemsInMarkingOrder(groups.at(i), rules, {})));
    }
}

}  // namespace
