// The automatic marking of a result as the Results stage runs it, 100,000 items in 45,000 groups
// with the default rules and two kept folders:
//
//  - the GUI-thread part: KTAutomarkPass's constructor (copies of the values the rules compare),
//    and the batch that marks the pass's items in the item container (unmark all, mark the
//    list, in one edit), alone and together;
//  - the worker part: KTAutomarkPass::run() on the copies;
//  - the capture of one pass captured again run after run, as the Results stage keeps its pass,
//    so that it reuses the memory of the run before;
//
// side by side with the first version of the pass, which took only the kept-folder indexes on
// the GUI thread and sorted the live items (KTAutomarkManager::itemsInMarkingOrder) on the
// worker. Both must choose the same items.
//
// Prints the median of the runs of each and the ratios, after a first run that is reported on
// its own: it takes fresh memory from the system, whose page faults cost far more on a loaded
// virtual machine (tens of microseconds each) than the work itself. The later runs reuse the
// heap, as a long-running application does.
//   automark_pass_bench [items] [groups] [runs]
#include <malloc.h>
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
#include "engine/ktautomarkmanager.h"
#include "engine/ktautomarkpass.h"
#include "items/ktfileinfo.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktuserdefaults.h"

namespace {

using ItemPtr = std::shared_ptr<KTImage>;
using ItemList = KTRequestGroup::ItemList;

constexpr int kFolders = 20;

using benchstats::secondsOf;

using benchstats::median;

QString folderPath(const QString &root, int index) {
    return QStringLiteral("%1/Archive/%2/Shoot %3").arg(root).arg(2000 + index % 7).arg(index);
}

// The copies of one photo in a group share its size, pixels and date; they differ in folder,
// name, creation date and in whether the date survived, so that the rules have ties to break
// and reach the path and name rules at the end of the default list.
std::vector<ItemPtr> makeItems(const QString &root, int count) {
    std::vector<ItemPtr> items;
    items.reserve(size_t(count));
    const QDateTime base(QDate(2014, 7, 1), QTime(12, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        auto item = std::make_shared<KTImage>(i + 1);
        item->setMediaType(KTMediaType::Image);
        item->setMediaSource(KTMediaSource::FileSystem);
        const QString name = QStringLiteral("IMG_%1.JPG").arg(i / 3, 6, 10, QLatin1Char('0'));
        item->setFilePath(folderPath(root, i % kFolders) + QLatin1Char('/') + name);
        item->setFileName(name);
        item->setFileType(QStringLiteral("public.jpeg"));
        item->setFileSize(quint64(2000000 + (i / 3) * 37));
        item->setFileCreationDate(base.addSecs(i % 2));
        auto info = std::make_shared<KTFileInfo>(item->fileID());
        info->setWidth(6000);
        info->setHeight(4000);
        info->setResolutionX(300);
        info->setResolutionY(300);
        if (i % 3 != 0) info->setDateTimeOriginal(base.addSecs(i / 3));
        info->setExposureTime(0.01);
        info->setRating(i % 2);
        info->setKeywords(QStringList{QStringLiteral("beach"), QStringLiteral("family")});
        item->setFileInfo(info);
        item->setLocked(i % 97 == 0);
        items.push_back(item);
    }
    return items;
}

// `groupCount` groups over the items: mostly pairs, the rest of the items spread as threes and
// fours, as a similar-photos result has them.
QList<ItemList> makeGroups(const std::vector<ItemPtr> &items, int groupCount) {
    QList<ItemList> groups;
    size_t next = 0;
    int extra = int(items.size()) - 2 * groupCount;
    for (int g = 0; g < groupCount && next + 2 <= items.size(); ++g) {
        const int size = 2 + (extra >= 2 && g % 4 == 0 ? 2 : (extra >= 1 ? 1 : 0));
        extra -= size - 2;
        groups.append(ItemList(items.begin() + qsizetype(next),
                               items.begin() + qsizetype(next + size_t(size))));
        next += size_t(size);
    }
    return groups;
}

QList<qint64> idsOf(const ItemList &items) {
    QList<qint64> ids;
    ids.reserve(items.size());
    for (const auto &item : items) ids.append(item->fileID());
    return ids;
}

}  // namespace

int main(int argc, char **argv) {
    int counts = 0;
    if (const auto answer = benchusage::answerCommandLine(
            argc, argv,
            "usage: automark_pass_bench [items] [groups] [runs]\n"
            "The automatic marking of [items] items (100000) in [groups] groups (45000) as the\n"
            "Results stage runs it, against its first version; prints the medians of [runs]\n"
            "runs (5) of each part and the ratios.\n",
            {},
            [&](const char *argument) { return ++counts <= 3 && benchusage::isCount(argument); }))
        return *answer;
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int groupCount = argc > 2 ? std::atoi(argv[2]) : 45000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    if (groupCount < 1 || count < 2 * groupCount || runs < 1) return 2;

    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    const QString root = dir.path();
    for (int i = 0; i < kFolders; ++i) QDir().mkpath(folderPath(root, i));
    const std::vector<ItemPtr> items = makeItems(root, count);
    const QList<ItemList> groups = makeGroups(items, groupCount);
    qsizetype grouped = 0;
    for (const ItemList &group : groups) grouped += group.size();

    KTUserDefaults defaults(dir.filePath("defaults.conf"));
    KTAutomarkManager manager(defaults);
    manager.addKeptItemAtPath(folderPath(root, 3));
    manager.addKeptItemAtPath(folderPath(root, 7));
    defaults.setObject(kKTAutoMarkRulesKey, KTAutomarkManager::defaultAutomarkRules());

    KTNotificationCenter center;
    KTItemContainer container(&center);
    container.addItems(KTImageList(items.cbegin(), items.cend()));

    // Keep freed memory in the heap between runs instead of returning it to the system.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);

    std::vector<double> copyTimes, batchTimes, runTimes, firstIndexTimes, firstSortTimes,
        recaptureTimes;
    QList<qint64> passIds, firstIds, reusedIds;
    KTAutomarkPass reused;
    // Run 0 is the first, on fresh memory.
    for (int r = 0; r <= runs; ++r) {
        // The pass.
        std::unique_ptr<KTAutomarkPass> pass;
        copyTimes.push_back(
            secondsOf([&] { pass = std::make_unique<KTAutomarkPass>(manager, groups); }));
        runTimes.push_back(secondsOf([&] { pass->run(); }));
        batchTimes.push_back(secondsOf([&] {
            container.beginEditing();
            container.unmarkAllItems();
            container.markItems(pass->itemsToMark());
            container.endEditing();
        }));
        passIds = idsOf(pass->itemsToMark());
        pass.reset();

        recaptureTimes.push_back(secondsOf([&] { reused.capture(manager, groups); }));
        reused.run();
        reusedIds = idsOf(reused.takeItemsToMark());

        // The first version: the kept-folder indexes by file id on the GUI thread, the live
        // items sorted on the worker.
        QVariantList rules;
        KTAutomarkManager::FolderIndexMap folderIndexes;
        firstIndexTimes.push_back(secondsOf([&] {
            rules = manager.ruleOrder();
            for (const ItemList &group : groups)
                folderIndexes.insert(manager.folderIndexesForItems(group));
        }));
        ItemList firstMarks;
        firstSortTimes.push_back(secondsOf([&] {
            for (const ItemList &group : groups) {
                const ItemList ordered =
                    KTAutomarkManager::itemsInMarkingOrder(group, rules, folderIndexes);
                for (qsizetype i = 0; i + 1 < ordered.size(); ++i) {
                    if (!ordered.at(i)->isLocked()) firstMarks.append(ordered.at(i));
                }
            }
        }));
        firstIds = idsOf(firstMarks);
    }
    if (passIds != firstIds || reusedIds != passIds) {
        std::fprintf(stderr, "the pass and the first version chose different items\n");
        return 1;
    }

    std::printf(
        "first run, on fresh memory: pass constructor %.1f ms, batch %.1f ms, run() %.1f ms; "
        "first version %.1f ms + %.1f ms\n",
        copyTimes[0] * 1e3, batchTimes[0] * 1e3, runTimes[0] * 1e3, firstIndexTimes[0] * 1e3,
        firstSortTimes[0] * 1e3);
    for (auto *times :
         {&copyTimes, &batchTimes, &runTimes, &firstIndexTimes, &firstSortTimes, &recaptureTimes})
        times->erase(times->begin());
    const double copy = median(copyTimes), batch = median(batchTimes), run = median(runTimes);
    const double firstIndex = median(firstIndexTimes), firstSort = median(firstSortTimes);
    std::vector<double> guiTimes;
    for (int r = 0; r < runs; ++r) guiTimes.push_back(copyTimes[size_t(r)] + batchTimes[size_t(r)]);
    const double gui = median(guiTimes);
    std::printf(
        "automatic marking of %d items in %lld groups (%lld grouped), %lld marked, "
        "default rules, 2 kept folders; median of the %d runs after it\n",
        count, static_cast<long long>(groups.size()), static_cast<long long>(grouped),
        static_cast<long long>(passIds.size()), runs);
    std::printf(
        "  GUI thread  pass constructor %8.1f ms   first version (folder indexes) "
        "%8.1f ms   ratio %.2fx\n",
        copy * 1e3, firstIndex * 1e3, copy / firstIndex);
    std::printf(
        "  GUI thread  batch marking    %8.1f ms   constructor + batch %8.1f ms "
        "(target under 100 ms)\n",
        batch * 1e3, gui * 1e3);
    const double recapture = median(recaptureTimes);
    std::printf(
        "  GUI thread  pass captured again %5.1f ms   constructor + batch as the stage runs it "
        "%8.1f ms   ratio to a new pass %.2fx\n",
        recapture * 1e3, (recapture + batch) * 1e3, recapture / copy);
    std::printf(
        "  worker      pass run()       %8.1f ms   first version (live items sorted) "
        "%8.1f ms   ratio %.2fx\n",
        run * 1e3, firstSort * 1e3, run / firstSort);
    std::printf("  total       pass             %8.1f ms   first version %8.1f ms   ratio %.2fx\n",
                (copy + run + batch) * 1e3, (firstIndex + firstSort + batch) * 1e3,
                (copy + run + batch) / (firstIndex + firstSort + batch));
    return 0;
}
