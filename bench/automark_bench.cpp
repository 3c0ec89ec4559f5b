// The two rule decisions the results and the Photo List make for every item, side by side with
// the plainest loop that does the least of the same work:
//
//  - locking: KTAutoLockManager::shouldItemBeLocked for 100,000 items with 5 locked folders and
//    a rule of 6 rows, against a loop over the same items that only tests each item's folder
//    against the 5 folders;
//  - marking: KTAutomarkManager::itemsInMarkingOrder for 25,000 groups of 4 with the default
//    rules, against a std::stable_sort of the same groups by file size alone.
//
// Prints the median of the runs of each and the ratio.
//   automark_bench [items] [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <QDir>
#include <QTemporaryDir>

#include "benchstats.h"
#include "benchusage.h"
#include "engine/ktautolockmanager.h"
#include "engine/ktautomarkmanager.h"
#include "items/ktfileinfo.h"
#include "items/ktimage.h"
#include "platform/ktpredicate.h"
#include "platform/ktuserdefaults.h"

namespace {

using ItemPtr = std::shared_ptr<KTImage>;
using ItemList = KTRequestGroup::ItemList;

constexpr int kFolders = 20;
constexpr int kLockedFolders = 5;

using benchstats::secondsOf;

using benchstats::median;

QString folderPath(const QString &root, int index) {
    // Folders of several depths; "Shoot 1" and "Shoot 10" share a prefix, as real names do.
    return QStringLiteral("%1/Archive/%2/Shoot %3").arg(root).arg(2000 + index % 7).arg(index);
}

// Items spread over the folders, with the values the rule and the marking rules read.
std::vector<ItemPtr> makeItems(const QString &root, int count) {
    std::vector<ItemPtr> items;
    items.reserve(size_t(count));
    const QDateTime base(QDate(2014, 7, 1), QTime(12, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        auto item = std::make_shared<KTImage>(i + 1);
        item->setMediaType(KTMediaType::Image);
        item->setMediaSource(KTMediaSource::FileSystem);
        const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 6, 10, QLatin1Char('0'));
        item->setFilePath(folderPath(root, i % kFolders) + QLatin1Char('/') + name);
        item->setFileName(name);
        item->setFileType(QStringLiteral("public.jpeg"));
        // Groups of four copies of one photo: same size and pixels, some without a date.
        item->setFileSize(quint64(2000000 + (i / 4) * 37));
        item->setFileCreationDate(base.addSecs(i));
        auto info = std::make_shared<KTFileInfo>(item->fileID());
        info->setWidth(6000);
        info->setHeight(4000);
        if (i % 3 != 0) info->setDateTimeOriginal(base.addSecs(i / 4));
        info->setRating(i % 4);
        info->setKeywords(QStringList{QStringLiteral("beach"), QStringLiteral("family")});
        item->setFileInfo(info);
        items.push_back(item);
    }
    return items;
}

KTPredicate row(const char *keyPath, KTPredicateOperator operatorType, const QVariant &constant,
                KTPredicateModifier modifier = KTPredicateModifier::Direct,
                KTPredicateOptions options = {}) {
    const auto made = KTPredicate::comparison(QString::fromLatin1(keyPath), operatorType, constant,
                                              modifier, options);
    if (!made) std::abort();
    return *made;
}

// Six rows, none of which matches most items, so every row is tried.
KTPredicate sixRowRule() {
    const KTPredicateOptions caseless = KTPredicateOption::CaseInsensitive;
    return KTPredicate::orPredicate({
        row("autoLockRating", KTPredicateOperator::GreaterThanOrEqualTo, 5),
        row("autoLockKeywords", KTPredicateOperator::Contains, QStringLiteral("keep"),
            KTPredicateModifier::Any, caseless | KTPredicateOption::DiacriticInsensitive),
        row("autoLockFileName", KTPredicateOperator::BeginsWith, QStringLiteral("KEEP"),
            KTPredicateModifier::Direct, caseless),
        row("autoLockFileLabel", KTPredicateOperator::EqualTo, 2),
        row("autoLockIsRAWFile", KTPredicateOperator::EqualTo, true),
        row("autoLockFolderName", KTPredicateOperator::EqualTo, QStringLiteral("Masters"),
            KTPredicateModifier::Direct, caseless),
    });
}

}  // namespace

int main(int argc, char **argv) {
    int counts = 0;
    if (const auto answer = benchusage::answerCommandLine(
            argc, argv,
            "usage: automark_bench [items] [runs]\n"
            "The locking decision for [items] items (100000) and the marking order of their\n"
            "groups of 4, against plain loops over the same items; prints the median of [runs]\n"
            "runs (3) of each and the ratio.\n",
            {},
            [&](const char *argument) { return ++counts <= 2 && benchusage::isCount(argument); }))
        return *answer;
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    if (count < 4 || runs < 1) return 2;

    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    const QString root = dir.path();
    for (int i = 0; i < kFolders; ++i) QDir().mkpath(folderPath(root, i));
    const std::vector<ItemPtr> items = makeItems(root, count);
    KTUserDefaults defaults(dir.filePath("defaults.conf"));

    // Locking.
    KTAutoLockManager lockManager(defaults);
    QStringList locked;
    for (int i = 0; i < kLockedFolders; ++i) {
        // Every fourth folder: a fifth of the items are locked by folder, the rest go on to the
        // rule.
        locked.append(folderPath(root, i * 4));
        if (!lockManager.addLockedItemAtPath(locked.last())) std::abort();
    }
    lockManager.setPredicate(sixRowRule());
    if (!lockManager.predicate()) std::abort();

    std::vector<double> lockTimes, prefixTimes;
    int lockedCount = 0, prefixCount = 0;
    for (int run = 0; run < runs; ++run) {
        lockTimes.push_back(secondsOf([&] {
            lockedCount = 0;
            for (const ItemPtr &item : items) lockedCount += lockManager.shouldItemBeLocked(*item);
        }));
        prefixTimes.push_back(secondsOf([&] {
            prefixCount = 0;
            for (const ItemPtr &item : items) {
                const QString path = item->filePath();
                const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
                for (const QString &prefix : std::as_const(locked)) {
                    if (folder.startsWith(prefix) &&
                        (folder.size() == prefix.size() ||
                         folder.at(prefix.size()) == QLatin1Char('/'))) {
                        ++prefixCount;
                        break;
                    }
                }
            }
        }));
    }
    if (lockedCount != prefixCount) {
        std::fprintf(stderr, "the rule locked %d items beyond the folders\n",
                     lockedCount - prefixCount);
    }
    const double lockSeconds = median(lockTimes), prefixSeconds = median(prefixTimes);
    std::printf(
        "locking  %d items (%d locked): shouldItemBeLocked %8.3f s   folder prefix loop "
        "%8.3f s   ratio %.1fx\n",
        count, lockedCount, lockSeconds, prefixSeconds, lockSeconds / prefixSeconds);

    // Marking.
    KTAutomarkManager markManager(defaults);
    markManager.addKeptItemAtPath(folderPath(root, 3));
    markManager.addKeptItemAtPath(folderPath(root, 7));
    QList<ItemList> groups;
    for (size_t i = 0; i + 4 <= items.size(); i += 4)
        groups.append(ItemList{items[i], items[i + 1], items[i + 2], items[i + 3]});
    ItemList all(items.cbegin(), items.cend());
    KTAutomarkManager::FolderIndexMap folderIndexes;
    const double indexSeconds =
        secondsOf([&] { folderIndexes = markManager.folderIndexesForItems(all); });
    const QVariantList rules = KTAutomarkManager::defaultAutomarkRules();

    std::vector<double> markTimes, sortTimes;
    qint64 checksum = 0;
    for (int run = 0; run < runs; ++run) {
        markTimes.push_back(secondsOf([&] {
            for (const ItemList &group : std::as_const(groups)) {
                const ItemList order =
                    KTAutomarkManager::itemsInMarkingOrder(group, rules, folderIndexes);
                checksum += order.last()->fileID();
            }
        }));
        sortTimes.push_back(secondsOf([&] {
            for (const ItemList &group : std::as_const(groups)) {
                ItemList order = group;
                std::stable_sort(order.begin(), order.end(),
                                 [](const ItemPtr &a, const ItemPtr &b) {
                                     return a->fileSize().value_or(0) < b->fileSize().value_or(0);
                                 });
                checksum += order.last()->fileID();
            }
        }));
    }
    const double markSeconds = median(markTimes), sortSeconds = median(sortTimes);
    std::printf(
        "marking  %lld groups of 4: itemsInMarkingOrder %8.3f s   size-only stable_sort "
        "%8.3f s   ratio %.1fx   (folder indexes of all items %.3f s)\n",
        static_cast<long long>(groups.size()), markSeconds, sortSeconds, markSeconds / sortSeconds,
        indexSeconds);
    std::printf("median of %d runs (checksum %lld)\n", runs, static_cast<long long>(checksum));
    return 0;
}
