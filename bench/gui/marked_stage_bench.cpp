// Showing Marked Photos with 50,000 marked items, and unmarking 1,000 of them there. Showing is
// the switch from the Photo List to the stage until the browser holds every marked item and the
// status line, buttons and sort title are up to date (the slide that follows is not counted).
// Unmarking is the stage's command on a selection of 1,000, through the container's notice to
// the stage's reload that keeps the selection in place. The baselines, in the same run, are the
// container's own marking of the same items and its own unmarking of the same 1,000, with
// nobody showing them.
//
//   cmake --preset bench && cmake --build --preset bench --target marked_stage_bench
//   QT_QPA_PLATFORM=offscreen build/bench/bench/marked_stage_bench [--items 50000] [--runs 9]
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "../benchstats.h"
#include "../benchusage.h"
#include "app/ktappdefaults.h"
#include "app/ktmainwindowcontroller.h"
#include "browser/ktbrowserview.h"
#include "guibenchsupport.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "platform/ktuserdefaults.h"
#include "views/marked/ktstagemarkedcontroller.h"

namespace {

using benchstats::median;

double milliseconds(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

KTImageList makeItems(qint64 count) {
    KTImageList items;
    items.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        auto item = KTImage::imageWithID(i + 1);
        item->setFilePath(QStringLiteral("/photos/%1/IMG_%2.JPG").arg(i / 500).arg(i + 1));
        item->setFileName(QStringLiteral("IMG_%1.JPG").arg(i + 1));
        item->setMediaSource(KTMediaSource::FileSystem);
        item->setFileSize(quint64(2'000'000 + i));
        items.append(item);
    }
    return items;
}

// Lets a stage switch finish its slide.
void settle() {
    QDeadlineTimer done(600);
    while (!done.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char **argv) {
    if (const auto answer = benchusage::answerCommandLine(
            argc, argv,
            "usage: marked_stage_bench [--items 50000] [--runs 9]\n"
            "Showing Marked Photos with --items marked items and unmarking 1,000 of them there,\n"
            "against the item container alone; medians of --runs runs.\n",
            {{"--items", true}, {"--runs", true}}, nullptr))
        return *answer;
    const guibench::Start bench(argc, argv, QStringLiteral("kt.*.info=false\nkt.*.debug=false"));
    QApplication app(argc, argv);
    const qint64 count = bench.option("--items", 50'000);
    const int runs = int(bench.option("--runs", 9));
    constexpr qint64 kUnmarked = 1000;
    ktlibraries::installLibraryModel();

    QTemporaryDir folder;
    KTUserDefaults defaults(folder.filePath(QStringLiteral("settings.ini")));
    ktapp::registerDefaults(defaults);
    KTLibraryManager manager(QUrl::fromLocalFile(folder.filePath(QStringLiteral("Library.dhlib"))));
    manager.prepareToUse();
    manager.readDataFromDatabase();
    std::vector<double> shown, unmarked, marking, unmarking;
    {
        KTMainWindowController controller(manager, nullptr, defaults);
        controller.showWindow();
        controller.window()->resize(1920, 1080);
        QCoreApplication::processEvents();
        const KTImageList items = makeItems(count);
        KTItemContainer &container = *controller.itemsContainer();
        container.addItems(items);
        QCoreApplication::processEvents();
        for (int run = 0; run < runs; ++run) {
            container.markItems(items);
            QCoreApplication::processEvents();
            QElapsedTimer timer;
            timer.start();
            controller.showMarkedMode();
            shown.push_back(milliseconds(timer));
            KTStageMarkedController *stage = controller.markedViewController();
            if (stage->imageBrowser()->numberOfItems() != count)
                std::fprintf(stderr, "the browser shows %lld items, not %lld\n",
                             qlonglong(stage->imageBrowser()->numberOfItems()), qlonglong(count));
            settle();

            const KTIndexRangeSet selection(KTIndexRange{count / 2, kUnmarked});
            stage->imageBrowser()->setSelectionIndexes(selection, false);
            timer.restart();
            stage->performCommand("unmarkSelectedItems:", nullptr);
            unmarked.push_back(milliseconds(timer));
            if (container.numberOfMarkedItems() != count - kUnmarked)
                std::fprintf(stderr, "%lld items are left marked\n",
                             qlonglong(container.numberOfMarkedItems()));
            controller.showPreviousMode();
            settle();
            container.unmarkAllItems();
            QCoreApplication::processEvents();
        }
    }
    manager.prepareToTerminate();

    KTItemContainer alone;
    const KTImageList items = makeItems(count);
    alone.addItems(items);
    const KTImageList some = items.mid(count / 2, kUnmarked);
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        alone.markItems(items);
        marking.push_back(milliseconds(timer));
        timer.restart();
        alone.unmarkItems(some);
        unmarking.push_back(milliseconds(timer));
        alone.unmarkAllItems();
    }

    std::printf("Marked Photos with %lld marked items, median of %d runs\n", qlonglong(count),
                runs);
    std::printf("%-28s %12s %14s %8s\n", "", "stage (ms)", "baseline (ms)", "ratio");
    const double show = median(shown), mark = median(marking);
    const double unmark = median(unmarked), unmarkAlone = median(unmarking);
    std::printf("%-28s %12.3f %14.3f %8.1f\n", "show / mark all", show, mark,
                mark > 0 ? show / mark : 0.0);
    std::printf("%-28s %12.3f %14.3f %8.1f\n", "unmark 1,000", unmark, unmarkAlone,
                unmarkAlone > 0 ? unmark / unmarkAlone : 0.0);
    std::printf("target: showing under 100 ms\n");
    return 0;
}
