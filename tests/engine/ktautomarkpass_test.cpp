#include "engine/ktautomarkpass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "engine/automarkitems.h"
#include "platform/ktuserdefaults.h"

namespace {

using namespace automarkitems;
using Kind = KTAutomarkRuleKind;
using ItemList = KTRequestGroup::ItemList;

QVariantMap passRule(Kind kind, qint64 value, bool use = true) {
    return {{kKTAutomarkRuleIdentifierKey, qint64(kind)},
            {kKTAutomarkRuleUseKey, use},
            {kKTAutomarkRuleValueKey, value}};
}

QList<qint64> passIdsOf(const ItemList &items) {
    QList<qint64> ids;
    for (const auto &item : items) ids.append(item ? item->fileID() : -1);
    return ids;
}

// A small deterministic generator, so that a failure names a reproducible fixture.
struct Dice {
    quint32 state;
    int roll(int sides) {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % quint32(sides));
    }
};

// Items whose values spread over every kind the rules compare, drawn from few choices so that
// most comparisons tie on some rules and the order of ties shows: folders that differ in case
// and numbers, kept and not kept; raw and JPEG; library photos with flags, ratings, labels and
// keywords; missing dates; metadata present in parts; a few locked items.
ItemList makeItems(const QString &root, int count, quint32 seed) {
    static const QStringList folders = {"A", "A/Sub", "b", "B2", "Photos 10", "photos 9", "B2/x"};
    static const QStringList names = {"IMG_2.jpg", "img_10.JPG", "Copy of IMG_2.jpg", "x.jpg"};
    Dice dice{seed};
    ItemList items;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/%2/%3")
                                 .arg(root, folders.at(dice.roll(folders.size())),
                                      names.at(dice.roll(names.size())));
        ItemPtr item;
        if (dice.roll(3) == 0) {
            auto record = std::make_shared<FakeLibraryItem>();
            if (dice.roll(2)) record->date = day(1 + dice.roll(3));
            if (dice.roll(2)) record->name = names.at(dice.roll(names.size()));
            if (dice.roll(2)) record->keywordList = QStringList{"beach"};
            if (dice.roll(2)) record->labelNumber = dice.roll(3);
            if (dice.roll(2)) record->ratingNumber = dice.roll(3);
            record->isFlagged = dice.roll(2) == 0;
            record->isHidden = dice.roll(3) == 0;
            record->isReferenced = dice.roll(2) == 0;
            record->isRejected = dice.roll(3) == 0;
            item = libraryItem(i + 1, path, record);
        } else {
            item = fileItem(i + 1, path);
        }
        if (dice.roll(4) == 0) item->setFileType(QStringLiteral("com.adobe.raw-image"));
        if (dice.roll(5)) item->setFileSize(quint64(100 * (1 + dice.roll(3))));
        if (dice.roll(2)) item->setFileCreationDate(day(1 + dice.roll(3)));
        if (dice.roll(3)) item->setFileLabel(dice.roll(2) * 4);
        const int width = 100 * (1 + dice.roll(2)), dpi = 72 * (1 + dice.roll(2));
        const int metadata = dice.roll(32), rating = dice.roll(4);
        const bool dated = dice.roll(2) == 0;
        changeInfo(*item, [&](KTFileInfo &info) {
            info.setWidth(width);
            info.setHeight(100);
            info.setResolutionX(dpi);
            info.setResolutionY(72);
            info.setRating(rating);
            if (dated) info.setDateTimeOriginal(day(2));
            if (metadata & 1) info.setExposureTime(0.01);
            if (metadata & 2) info.setFNumber(2.8);
            if (metadata & 4) info.setFocalLength(50);
            if (metadata & 8) info.setISOSpeedRatings(QList<double>{200});
            if (metadata & 16) info.setKeywords(QStringList{"sea"});
        });
        item->setLocked(dice.roll(8) == 0);
        items.append(item);
    }
    return items;
}

// Groups of one to six items, each item in one group.
QList<ItemList> groupsOf(const ItemList &items, quint32 seed) {
    Dice dice{seed};
    QList<ItemList> groups;
    for (qsizetype start = 0; start < items.size();) {
        const qsizetype size = qMin<qsizetype>(1 + dice.roll(6), items.size() - start);
        groups.append(items.mid(start, size));
        start += size;
    }
    return groups;
}

// A manager over its own user defaults, with the rule list `rules` (none: the defaults) and the
// kept folders A and B2 of `root`.
struct Marking {
    Marking(const QString &root, const QVariantList &rules)
        : defaults(root + "/defaults.conf"), manager(defaults) {
        defaults.setObject(kKTAutoMarkRulesKey,
                           rules.isEmpty() ? KTAutomarkManager::defaultAutomarkRules() : rules);
        for (const char *kept : {"B2", "A"}) {
            QDir(root).mkpath(kept);
            manager.addKeptItemAtPath(root + "/" + kept);
        }
    }

    // What the live items give now: all but the last of each group's marking order, without
    // the locked items.
    ItemList liveMarks(const QList<ItemList> &groups) {
        ItemList marks;
        for (const ItemList &group : groups) {
            const ItemList order = KTAutomarkManager::itemsInMarkingOrder(
                group, manager.ruleOrder(), manager.folderIndexesForItems(group));
            for (qsizetype i = 0; i + 1 < order.size(); ++i) {
                if (!order.at(i)->isLocked()) marks.append(order.at(i));
            }
        }
        return marks;
    }

    ItemList passMarks(const QList<ItemList> &groups) {
        KTAutomarkPass pass(manager, groups);
        pass.run();
        return pass.itemsToMark();
    }

    KTUserDefaults defaults;
    KTAutomarkManager manager;
};

// Rule lists that reach every kind and value: the defaults, all turned round, each path and name
// kind first with each of its values (4 is none), and a list with rules switched off and a kind
// repeated with another value.
QList<QVariantList> ruleOrders() {
    QList<QVariantList> orders{QVariantList()};
    QVariantList reversed;
    for (const QVariant &entry : KTAutomarkManager::defaultAutomarkRules()) {
        QVariantMap map = entry.toMap();
        map.insert(kKTAutomarkRuleValueKey, 1);
        reversed.prepend(map);
    }
    orders.append(reversed);
    for (const Kind kind : {Kind::FilePath, Kind::FolderPath, Kind::FolderName, Kind::FileName}) {
        for (qint64 value = 0; value <= 4; ++value) {
            QVariantList rules{passRule(kind, value)};
            for (const Kind other :
                 {Kind::FilePath, Kind::FolderPath, Kind::FolderName, Kind::FileName}) {
                if (other != kind) rules.append(passRule(other, 0, false));
            }
            rules.append(KTAutomarkManager::defaultAutomarkRules().mid(0, 15));
            orders.append(rules);
        }
    }
    QVariantList mixed{passRule(Kind::Source, 0, false), passRule(Kind::FileName, 3),
                       passRule(Kind::Metadata, 1),      passRule(Kind::CaptureDate, 1),
                       passRule(Kind::FileName, 0),      passRule(Kind::Keywords, 1),
                       passRule(Kind::ImageDPI, 1),      passRule(Kind::CreatedDate, 0)};
    orders.append(mixed);
    return orders;
}

TEST(AutomarkPass, MarksWhatTheManagerMarksForEveryRuleOrder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QList<QVariantList> orders = ruleOrders();
    for (qsizetype o = 0; o < orders.size(); ++o) {
        SCOPED_TRACE("rule order " + std::to_string(o));
        Marking marking(dir.path(), orders.at(o));
        for (quint32 seed : {1u, 2u, 3u}) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            const ItemList items = makeItems(dir.path(), 120, seed);
            const QList<ItemList> groups = groupsOf(items, seed);
            const ItemList marks = marking.passMarks(groups);
            EXPECT_EQ(passIdsOf(marks), passIdsOf(marking.liveMarks(groups)));

            QSet<qint64> marked;
            for (const ItemList &group : groups) {
                KTAutomarkManager::markItemsInGroup(KTRequestGroup(group),
                                                    marking.manager.ruleOrder(),
                                                    marking.manager.folderIndexesForItems(group));
                for (const auto &item : group) {
                    if (item->isMarked()) marked.insert(item->fileID());
                }
            }
            const QList<qint64> ids = passIdsOf(marks);
            EXPECT_EQ(QSet<qint64>(ids.cbegin(), ids.cend()), marked);
        }
    }
}

// The chain of comparisons the marking order is made of, on the live items: -1 when `first` is
// to be marked rather than `second`.
int chainedOrder(const KTImage &first, const KTImage &second, const QVariantList &rules,
                 const KTAutomarkManager::FolderIndexMap &indexes) {
    if (const int order = KTAutomarkManager::compareByLockedForItem1(first, second)) return order;
    if (const int order =
            KTAutomarkManager::compareByFolderPriorityForItem1(first, second, indexes))
        return order;
    for (const QVariant &entry : rules) {
        if (const int order = KTAutomarkManager::compareItem1(first, second, entry.toMap()))
            return order;
    }
    return 0;
}

ItemList shuffled(ItemList items, Dice &dice) {
    for (qsizetype i = items.size() - 1; i > 0; --i)
        std::swap(items[i], items[dice.roll(int(i + 1))]);
    return items;
}

// Every kind with each of its values alone, and whole rule lists, over groups with missing
// dates, metadata and library values, each group in several orders: the marking order never puts
// an item after one that is to be kept rather than it, so the kept item is one no other member
// beats, and the one kept in any order ties with the one kept in any other.
TEST(AutomarkPass, EveryRuleKindKeepsAnUnbeatenItemWhateverTheGroupOrder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QList<QVariantList> orders;
    for (const qint64 kind : KTAutomarkManager::allRules().allKeys()) {
        const bool fourValues = kind == qint64(Kind::FilePath) ||
                                kind == qint64(Kind::FolderPath) ||
                                kind == qint64(Kind::FolderName) || kind == qint64(Kind::FileName);
        for (qint64 value = 0; value <= (fourValues ? 3 : 1); ++value)
            orders.append(QVariantList{passRule(Kind(kind), value)});
    }
    orders.append(ruleOrders());
    for (const QVariantList &rules : std::as_const(orders)) {
        SCOPED_TRACE(
            QJsonDocument::fromVariant(rules).toJson(QJsonDocument::Compact).toStdString());
        Marking marking(dir.path(), rules);
        const QVariantList ruleOrder = marking.manager.ruleOrder();
        const ItemList items = makeItems(dir.path(), 200, 11);
        Dice dice{5};
        int misplaced = 0, keptApart = 0;
        for (const ItemList &group : groupsOf(items, 11)) {
            const auto indexes = marking.manager.folderIndexesForItems(group);
            std::shared_ptr<KTImage> firstKept;
            for (int round = 0; round < 4; ++round) {
                const ItemList order = KTAutomarkManager::itemsInMarkingOrder(shuffled(group, dice),
                                                                              ruleOrder, indexes);
                for (qsizetype i = 0; i < order.size(); ++i) {
                    for (qsizetype j = i + 1; j < order.size(); ++j)
                        misplaced += chainedOrder(*order[j], *order[i], ruleOrder, indexes) < 0;
                }
                if (!firstKept) firstKept = order.last();
                keptApart += chainedOrder(*firstKept, *order.last(), ruleOrder, indexes) != 0;
            }
            // The pass, on copies, keeps the same item as the live order of this arrangement.
            const ItemList arranged = shuffled(group, dice);
            EXPECT_EQ(passIdsOf(marking.passMarks({arranged})),
                      passIdsOf(marking.liveMarks({arranged})));
        }
        EXPECT_EQ(misplaced, 0);
        EXPECT_EQ(keptApart, 0);
    }
}

TEST(AutomarkPass, EveryGroupKeepsOneItemAndEveryLockedItem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Marking marking(dir.path(), {});
    const ItemList items = makeItems(dir.path(), 300, 7);
    QList<ItemList> groups = groupsOf(items, 7);
    // A group of locked items only, and a null item, which is left out.
    const auto locked1 = fileItem(1001, dir.filePath("A/l1.jpg"));
    const auto locked2 = fileItem(1002, dir.filePath("b/l2.jpg"));
    locked1->setLocked(true);
    locked2->setLocked(true);
    groups.append(ItemList{locked1, nullptr, locked2});

    KTAutomarkPass pass(marking.manager, groups);
    EXPECT_TRUE(pass.itemsToMark().isEmpty());
    pass.run();
    for (const auto &item : pass.itemsToMark()) {
        ASSERT_TRUE(item);
        EXPECT_FALSE(item->isLocked()) << item->fileID();
        item->setMarked(true);
    }
    int lockedGroups = 0;
    for (const ItemList &group : groups) {
        int unmarked = 0, lockedCount = 0;
        for (const auto &item : group) {
            if (!item) continue;
            unmarked += item->isMarked() ? 0 : 1;
            lockedCount += item->isLocked() ? 1 : 0;
        }
        EXPECT_EQ(unmarked, qMax(1, lockedCount)) << passIdsOf(group).first();
        lockedGroups += lockedCount > 1 ? 1 : 0;
    }
    // The fixture has groups that keep several locked items.
    EXPECT_GT(lockedGroups, 1);
}

// One pass captured again and again, as the Results stage keeps it, over rule orders that read
// different kinds and groups of different counts (a null item among them): nothing of an earlier
// capture, neither its values nor its items nor its result, reaches a later one.
TEST(AutomarkPass, ACapturedAgainPassMarksAsAFreshOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QList<QVariantList> orders = ruleOrders();
    KTAutomarkPass pass;
    EXPECT_TRUE(pass.itemsToMark().isEmpty());
    for (qsizetype o = 0; o < orders.size(); o += 5) {
        SCOPED_TRACE("rule order " + std::to_string(o));
        Marking marking(dir.path(), orders.at(o));
        const quint32 seed = quint32(20 + o);
        const ItemList items = makeItems(dir.path(), int(60 + 50 * (o % 3)), seed);
        QList<ItemList> groups = groupsOf(items, seed);
        groups[0].append(nullptr);

        pass.capture(marking.manager, groups);
        EXPECT_TRUE(pass.itemsToMark().isEmpty());
        pass.run();
        const ItemList marks = pass.takeItemsToMark();
        EXPECT_TRUE(pass.itemsToMark().isEmpty());
        EXPECT_EQ(passIdsOf(marks), passIdsOf(marking.passMarks(groups)));
        EXPECT_EQ(passIdsOf(marks), passIdsOf(marking.liveMarks(groupsOf(items, seed))));
    }
}

// Changes every value the default rules compare, and the locks, so that the live order differs.
void changeEverything(const ItemList &items, int round) {
    for (const auto &item : items) {
        item->setLocked(!item->isLocked());
        item->setFileSize(quint64(10000 - item->fileID() * 7 + round));
        item->setMediaSource(round % 2 ? KTMediaSource::Lightroom : KTMediaSource::FileSystem);
        item->setFileType(QStringLiteral("public.jpeg"));
        item->setFileCreationDate(day(1 + int(item->fileID() + round) % 20));
        item->setFileName(QStringLiteral("renamed %1.jpg").arg(round));
        changeInfo(*item, [&](KTFileInfo &info) {
            info.setWidth(1000 + int(item->fileID()) + round);
            info.setDateTimeOriginal(std::nullopt);
            info.setExposureTime(std::nullopt);
        });
    }
}

TEST(AutomarkPass, ChangesAfterConstructionDoNotReachTheResult) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Marking marking(dir.path(), {});
    const ItemList items = makeItems(dir.path(), 200, 11);
    const QList<ItemList> groups = groupsOf(items, 11);
    const QList<qint64> before = passIdsOf(marking.liveMarks(groups));

    KTAutomarkPass pass(marking.manager, groups);
    changeEverything(items, 1);
    pass.run();
    EXPECT_EQ(passIdsOf(pass.itemsToMark()), before);
    // The changes do move the marks of a pass made now.
    EXPECT_NE(passIdsOf(marking.passMarks(groups)), before);
}

TEST(AutomarkPass, RunsOnAWorkerWhileTheGUIThreadEditsTheItems) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Marking marking(dir.path(), {});
    const ItemList items = makeItems(dir.path(), 400, 5);
    const QList<ItemList> groups = groupsOf(items, 5);
    const QList<qint64> before = passIdsOf(marking.liveMarks(groups));

    KTAutomarkPass pass(marking.manager, groups);
    // A plain thread: Qt's own locks are invisible to ThreadSanitizer, so the test keeps out of
    // the pool and checks only our code.
    std::atomic<bool> done = false;
    std::thread worker([&] {
        pass.run();
        done = true;
    });
    int round = 0;
    do {
        changeEverything(items, ++round);
        for (const auto &item : items) item->setMarked(round % 2 == 0);
    } while (!done);
    worker.join();
    EXPECT_EQ(passIdsOf(pass.itemsToMark()), before);
}

}  // namespace
