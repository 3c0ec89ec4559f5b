// Automatic marking of the Results stage over 100,000 items in 45,000 groups (35,000 pairs and
// 10,000 triples), the way the stage runs it: the groups and what the rules read are taken on
// the GUI thread, ordered on a low-priority worker, and the marks applied back on the GUI thread
// in one batch of the item container. Reports, as medians of the runs:
//
//  - capture: the GUI thread's time to take the groups and start the worker;
//  - apply: the GUI thread's time in the event-loop turn that applies the marks (with the main
//    controller noting each marked photo's group, as the application does);
//  - GUI total (capture + apply; the target is under 100 ms) and the whole pass, start to marks;
//  - the baseline, in the same run: the item container's markItems() of the same items alone,
//    and the ratio of the GUI-thread time to it.
//
//   cmake --preset bench && cmake --build --preset bench --target results_automark_bench
//   QT_QPA_PLATFORM=offscreen build/bench/bench/results_automark_bench [--runs 7]
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "../benchstats.h"
#include "../benchusage.h"
#include "app/ktappdefaults.h"
#include "controls/ktsettingskeys.h"
#include "engine/ktautomarkmanager.h"
#include "engine/ktcompareresults.h"
#include "guibenchsupport.h"
#include "items/ktfileinfo.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "platform/ktuserdefaults.h"
#include "views/ktmaincontroller.h"
#include "views/results/groupsfixture.h"
#include "views/results/ktstageresultscontroller.h"

namespace {

using benchstats::median;

constexpr int kPairs = 35'000;
constexpr int kTriples = 10'000;

double milliseconds(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

struct BenchMainController : KTMainController {
    explicit BenchMainController(const QString &settings) : defaults(settings) {
        ktapp::registerDefaults(defaults);
    }
    QWidget *window() const override { return nullptr; }
    KTItemContainer *itemsContainer() const override {
        return const_cast<KTItemContainer *>(&container);
    }
    std::shared_ptr<KTCompareResults> compareResults() const override { return results; }
    KTUserDefaults &userDefaults() const override { return const_cast<KTUserDefaults &>(defaults); }

    KTItemContainer container;
    mutable KTUserDefaults defaults;
    std::shared_ptr<KTCompareResults> results;
};

// Duplicate-file results: each group's items share size and digest and differ in what the rules
// look at (dates, names, dimensions), so the rules decide rather than the tie-break.
std::shared_ptr<KTCompareResults> makeResults(KTImageList &allItems) {
    KTRequestGroup::ItemList items;
    const QDateTime base(QDate(2016, 3, 1), QTime(9, 0), Qt::UTC);
    qint64 id = 1;
    for (int group = 0; group < kPairs + kTriples; ++group) {
        const int size = group < kPairs ? 2 : 3;
        for (int i = 0; i < size; ++i, ++id) {
            auto item = KTImage::imageWithID(id);
            const QString name = QStringLiteral("IMG_%1%2.JPG").arg(group).arg(i ? " copy" : "");
            item->setFilePath(QStringLiteral("/photos/%1/%2").arg(group % 300).arg(name));
            item->setFileName(name);
            item->setMediaType(KTMediaType::Image);
            item->setMediaSource(KTMediaSource::FileSystem);
            item->setFileSize(quint64(1'500'000 + group));
            item->setHashData(QByteArray::number(group).rightJustified(16, '0'));
            item->setFileCreationDate(base.addSecs(id));
            auto info = std::make_shared<KTFileInfo>(id);
            info->setWidth(4000 - i * 1000);
            info->setHeight(3000 - i * 750);
            info->setDateTimeOriginal(base.addSecs(group));
            item->setFileInfo(info);
            items.append(item);
        }
    }
    allItems = items;
    return duplicateResultsWithItems(items);
}

}  // namespace

int main(int argc, char **argv) {
    if (const auto answer = benchusage::answerCommandLine(
            argc, argv,
            "usage: results_automark_bench [--runs 7]\n"
            "The Results stage's automatic marking of 100,000 items in 45,000 groups: the GUI\n"
            "thread's time and the whole pass, against the item container's marking alone;\n"
            "medians of --runs runs.\n",
            {{"--runs", true}}, nullptr))
        return *answer;
    const guibench::Start bench(argc, argv, QStringLiteral("kt.*=false"));
    QApplication app(argc, argv);
    const int runs = std::max(1, int(bench.option("--runs", 7)));
    QTemporaryDir folder;
    BenchMainController main(folder.filePath(QStringLiteral("settings.ini")));
    KTAutomarkManager rules(main.defaults);
    KTImageList items;
    main.results = makeResults(items);
    if (main.results->numberOfGroups() != kPairs + kTriples) {
        std::fprintf(stderr, "expected %d groups, got %lld\n", kPairs + kTriples,
                     qint64(main.results->numberOfGroups()));
        return 1;
    }
    main.container.addItems(items);
    main.followMarksOf(main.container);
    KTStageResultsController stage(&main);
    stage.setAutomarkManagerForTesting(&rules);

    std::vector<double> captures, applies, guiTotals, totals, baselines;
    KTImageList marked;
    for (int run = 0; run < runs; ++run) {
        const quint64 before = stage.automarkPassCountForTesting();
        QElapsedTimer total;
        total.start();
        QElapsedTimer capture;
        capture.start();
        stage.performAutomarkItems();
        const double captureTime = milliseconds(capture);
        double applyTime = 0;
        while (stage.automarkPassCountForTesting() == before) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (stage.automarkPassCountForTesting() != before) applyTime = milliseconds(turn);
        }
        const double totalTime = milliseconds(total);
        captures.push_back(captureTime);
        applies.push_back(applyTime);
        guiTotals.push_back(captureTime + applyTime);
        totals.push_back(totalTime);

        // The baseline: the same marks through the container alone.
        marked = main.container.markedItems();
        main.container.unmarkAllItems();
        main.container.setMarkObserver({});
        QElapsedTimer baseline;
        baseline.start();
        main.container.markItems(marked);
        baselines.push_back(milliseconds(baseline));
        main.followMarksOf(main.container);
    }
    const qsizetype expected = kPairs + 2 * kTriples;
    if (marked.size() != expected) {
        std::fprintf(stderr, "expected %lld marked items, got %lld\n", qint64(expected),
                     qint64(marked.size()));
        return 1;
    }
    const double gui = median(guiTotals);
    const double base = median(baselines);
    std::printf("automatic marking, %lld items in %d groups, %d runs (medians)\n",
                qint64(items.size()), kPairs + kTriples, runs);
    std::printf("  capture on the GUI thread   %8.1f ms\n", median(captures));
    std::printf("  apply on the GUI thread     %8.1f ms\n", median(applies));
    std::printf("  GUI thread in all           %8.1f ms (target < 100 ms)\n", gui);
    std::printf("  whole pass, start to marks  %8.1f ms\n", median(totals));
    std::printf("  baseline: markItems alone   %8.1f ms\n", base);
    std::printf("  GUI thread / baseline       %8.2f\n", base > 0 ? gui / base : 0.0);
    return 0;
}
