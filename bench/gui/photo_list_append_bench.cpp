// Appending a batch of 1,000 files to a large Photo List on the screen, the way an import
// delivers them: the item container's append, its notice through the main window's controller
// to the Photo List stage, and the stage bringing its browser, status line and buttons up to
// date. The time should stay flat in the length of the list. The baseline, in the same run, is
// the same append to a container of the same length that nobody shows.
//
//   cmake --preset bench && cmake --build --preset bench --target photo_list_append_bench
//   QT_QPA_PLATFORM=offscreen build/bench/bench/photo_list_append_bench [--batch 1000] [--runs 9]
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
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
#include "views/photolist/ktstagesetupcontroller.h"

namespace {

using benchstats::median;

double milliseconds(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

KTImageList makeItems(qint64 firstID, qint64 count) {
    KTImageList items;
    items.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        auto item = KTImage::imageWithID(firstID + i);
        item->setFilePath(QStringLiteral("/photos/%1/IMG_%2.JPG").arg(i / 500).arg(firstID + i));
        item->setFileSize(quint64(2'000'000 + i));
        items.append(item);
    }
    return items;
}

// The median time of `runs` appends of fresh batches to `container`, each followed by the
// events it posted.
double timeAppends(KTItemContainer &container, qint64 &nextID, qint64 batch, int runs) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const KTImageList items = makeItems(nextID, batch);
        nextID += batch;
        QElapsedTimer timer;
        timer.start();
        container.addItems(items);
        times.push_back(milliseconds(timer));
        QCoreApplication::processEvents();
    }
    return median(times);
}

}  // namespace

int main(int argc, char **argv) {
    if (const auto answer = benchusage::answerCommandLine(
            argc, argv,
            "usage: photo_list_append_bench [--batch 1000] [--runs 9]\n"
            "Appending --batch files to a large Photo List on the screen, against the same\n"
            "append to a container nobody shows; medians of --runs runs.\n",
            {{"--batch", true}, {"--runs", true}}, nullptr))
        return *answer;
    const guibench::Start bench(argc, argv, QStringLiteral("kt.*.info=false\nkt.*.debug=false"));
    QApplication app(argc, argv);
    const qint64 batch = bench.option("--batch", 1000);
    const int runs = int(bench.option("--runs", 9));
    ktlibraries::installLibraryModel();

    std::printf("append %lld files to the Photo List, median of %d runs\n", qlonglong(batch), runs);
    std::printf("%10s %14s %14s %8s\n", "list", "shown (ms)", "baseline (ms)", "ratio");
    for (const qint64 length : {10'000, 50'000, 100'000}) {
        QTemporaryDir folder;
        KTUserDefaults defaults(folder.filePath(QStringLiteral("settings.ini")));
        ktapp::registerDefaults(defaults);
        KTLibraryManager manager(
            QUrl::fromLocalFile(folder.filePath(QStringLiteral("Library.dhlib"))));
        manager.prepareToUse();
        manager.readDataFromDatabase();
        double shown = 0;
        {
            KTMainWindowController controller(manager, nullptr, defaults);
            controller.showWindow();
            controller.window()->resize(1920, 1080);
            QCoreApplication::processEvents();
            qint64 nextID = 1;
            controller.itemsContainer()->addItems(makeItems(nextID, length));
            nextID += length;
            QCoreApplication::processEvents();
            shown = timeAppends(*controller.itemsContainer(), nextID, batch, runs);
            const qint64 inBrowser =
                controller.setupViewController()->imageBrowser()->numberOfItems();
            if (inBrowser != length + batch * runs)
                std::fprintf(stderr, "the browser shows %lld items, not %lld\n",
                             qlonglong(inBrowser), qlonglong(length + batch * runs));
        }
        manager.prepareToTerminate();

        KTItemContainer alone;
        qint64 nextID = 1;
        alone.addItems(makeItems(nextID, length));
        nextID += length;
        const double baseline = timeAppends(alone, nextID, batch, runs);
        std::printf("%10lld %14.3f %14.3f %8.1f\n", qlonglong(length), shown, baseline,
                    baseline > 0 ? shown / baseline : 0.0);
    }
    std::printf("target: under 10 ms, flat in the list's length\n");
    return 0;
}
