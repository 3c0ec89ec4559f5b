// The media palette over one iPhoto library of 50,000 photos: the filter as the user types it
// (one keystroke narrows the browser, rebuilds its items and updates the count line) and the
// building of the outline of libraries and albums. Baselines, in the same run: a plain
// QSortFilterProxyModel filtering the same titles for the same keystrokes, and a
// QStandardItemModel built over the same tree of titles.
//
//   cmake --preset bench && cmake --build --preset bench --target media_palette_bench
//   QT_QPA_PLATFORM=offscreen build/bench/bench/media_palette_bench [--items 50000] [--runs 7]
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTemporaryDir>

#include "../benchstats.h"
#include "../benchusage.h"
#include "browser/ktbrowserview.h"
#include "controls/ktsettingskeys.h"
#include "fileops/ktfilemanager.h"
#include "guibenchsupport.h"
#include "items/ktitemcontainer.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryalbum.h"
#include "libraries/ktlibraryitem.h"
#include "platform/ktuserdefaults.h"
#include "support/albumdatafixture.h"
#include "views/ktmaincontroller.h"
#include "views/mediapalette/ktlibraryoutlinemodel.h"
#include "views/mediapalette/ktmediapalettecontroller.h"

namespace {

using benchstats::median;

// Reads nanoseconds and keeps the fraction, because QElapsedTimer::elapsed() counts whole
// milliseconds: a keystroke of 420,000 ns gives 0.42 here and would give 0 there.
double milliseconds(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

// The controller the palette is given in place of a whole application window: it owns the
// settings, the library manager, a bare window and an item container, and hands out pointers and
// references to them. They are valid only as long as this object, so it has to outlive the palette
// made with it.
struct BenchServices : KTMainController {
    BenchServices(const QString &folder)
        : defaults(folder + QStringLiteral("/settings.ini")),
          manager(QUrl::fromLocalFile(folder + QStringLiteral("/Library.dhlib"))) {
        defaults.registerDefaults({{kKTMediaBrowserZoomKey, 0.3}});
        manager.prepareToUse();
    }
    // The interface's getters are const but return objects that callers may change, hence the
    // casts here and below. They are sound as long as the BenchServices object itself is not
    // declared const, as in main().
    QWidget *window() const override { return const_cast<QMainWindow *>(&mainWindow); }
    KTItemContainer *itemsContainer() const override {
        return const_cast<KTItemContainer *>(&container);
    }
    std::shared_ptr<KTCompareResults> compareResults() const override { return nullptr; }
    KTUserDefaults &userDefaults() const override { return const_cast<KTUserDefaults &>(defaults); }
    KTLibraryManager &libraryManager() const override {
        return const_cast<KTLibraryManager &>(manager);
    }

    // Members are built in this order and destroyed in reverse, so the settings exist before the
    // manager and go after it.
    mutable KTUserDefaults defaults;
    KTLibraryManager manager;
    QMainWindow mainWindow;
    KTItemContainer container;
};

// Typing "img_0042" letter by letter, then deleting it letter by letter.
QStringList keystrokes() {
    const QString word = QStringLiteral("img_0042");
    QStringList texts;
    for (qsizetype i = 1; i <= word.size(); ++i) texts.append(word.left(i));
    // Starts one short of the whole word, so that the full text is not set twice in a row, and
    // ends at length 0, which clears the filter. The eight letters give 8 + 8 = 16 texts, and each
    // run starts from an unfiltered list.
    for (qsizetype i = word.size() - 1; i >= 0; --i) texts.append(word.left(i));
    return texts;
}

// Adds the albums below `node` depth first, calling itself for each album's own albums.
// appendRow() passes ownership of the item to its parent, so nothing is deleted here. Turning the
// icon into a pixmap needs the application object, and its cost is part of the baseline.
void addTree(QStandardItem *parent, const KTLibraryNode &node) {
    for (qint64 i = 0; i < node.numberOfAlbums(); ++i) {
        const auto album = node.albumAtIndex(i);
        auto *item = new QStandardItem(album->title());
        item->setIcon(QIcon(QPixmap::fromImage(album->icon())));
        parent->appendRow(item);
        addTree(item, *album);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (const auto answer = benchusage::answerCommandLine(
            argc, argv,
            "usage: media_palette_bench [--items 50000] [--runs 7]\n"
            "The media palette over a library of --items photos: the filter per keystroke and\n"
            "the outline, against plain Qt models; medians of --runs runs.\n",
            {{"--items", true}, {"--runs", true}}, nullptr))
        return *answer;
    const guibench::Start bench(argc, argv, QStringLiteral("kt.*.info=false\nkt.*.debug=false"));
    QApplication app(argc, argv);
    const int itemCount = int(bench.option("--items", 50000));
    const int runs = int(bench.option("--runs", 7));
    ktlibraries::installLibraryModel();

    // Declared before the services and the palette, so the folder is removed only after both are
    // gone.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Big.photolibrary"));
    if (!albumdatafixture::writeLibrary(path,
                                        albumdatafixture::syntheticLibrary(path, itemCount))) {
        std::fprintf(stderr, "could not write the library\n");
        return 1;
    }
    BenchServices services(folder.path());
    KTMediaPaletteController palette(&services);
    palette.showPalette();
    palette.window()->resize(340, 700);
    if (!palette.addLibrariesWithURLs({QUrl::fromLocalFile(path)})) return 1;
    QElapsedTimer reading;
    reading.start();
    // Reading goes on while events are handled, so the loop keeps them running, for ten minutes at
    // most. Running out of time is not reported here; the item count checked below decides.
    while (palette.isReading() && reading.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // value(0) gives null for an empty list and the cast gives null for another type, so one test
    // covers both.
    const auto library =
        std::dynamic_pointer_cast<KTLibrary>(services.manager.allLibraries().value(0));
    if (!library || qint64(palette.filteredLibraryItems().size()) != itemCount) {
        std::fprintf(stderr, "the library was not read (%zu items shown)\n",
                     palette.filteredLibraryItems().size());
        return 1;
    }
    // Handles what the reading left in the event queue, so the first keystroke is not charged for
    // it.
    QApplication::processEvents();

    // The filter, keystroke by keystroke.
    const QStringList texts = keystrokes();
    // One entry per keystroke, not per run: 7 runs of 16 texts give 112 times, and the median is
    // taken over them all.
    std::vector<double> paletteTimes;
    for (int run = 0; run < runs; ++run) {
        for (const QString &text : texts) {
            QElapsedTimer timer;
            timer.start();
            // No events are handled between keystrokes, so only the work done before the call
            // returns is counted.
            palette.setFilterString(text);
            paletteTimes.push_back(milliseconds(timer));
        }
    }
    QStringList titles;
    titles.reserve(itemCount);
    // Titles come from the library just read, so both filters search the same strings.
    for (const auto &item : library->allNestedItems()) titles.append(item->browserItemTitle());
    QStringListModel titleModel(titles);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&titleModel);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    std::vector<double> proxyTimes;
    for (int run = 0; run < runs; ++run) {
        for (const QString &text : texts) {
            QElapsedTimer timer;
            timer.start();
            // The proxy builds its row mapping only when asked for rows, so the rowCount() that
            // follows belongs inside the timing; without it the first filtering could be put off
            // and not counted.
            proxy.setFilterFixedString(text);
            (void)proxy.rowCount();
            proxyTimes.push_back(milliseconds(timer));
        }
    }
    const double filterMedian = median(paletteTimes);
    const double proxyMedian = median(proxyTimes);
    std::printf("items: %d, albums under the library: %lld, keystrokes per run: %lld, runs: %d\n",
                itemCount, static_cast<long long>(library->numberOfAlbums()),
                static_cast<long long>(texts.size()), runs);
    // The verdict is only printed: a median of exactly 50 ms reads OVER, and the exit code stays 0
    // either way.
    std::printf(
        "filter per keystroke:  palette %.2f ms  proxy model %.2f ms  ratio %.2f  (%s 50 ms)\n",
        filterMedian, proxyMedian, proxyMedian > 0 ? filterMedian / proxyMedian : 0.0,
        filterMedian < 50 ? "under" : "OVER");

    // The outline.
    std::vector<double> outlineTimes;
    std::vector<double> standardTimes;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        palette.libraryOutlineModel()->setLibraries({library});
        outlineTimes.push_back(milliseconds(timer));
        // Restarted before the model is constructed, so the baseline includes making it and its
        // root row.
        timer.restart();
        QStandardItemModel standard;
        auto *root = new QStandardItem(library->title());
        standard.appendRow(root);
        addTree(root, *library);
        // Taken before the standard model goes out of scope at the end of the pass, so destroying
        // its items is not counted.
        standardTimes.push_back(milliseconds(timer));
    }
    const double outlineMedian = median(outlineTimes);
    const double standardMedian = median(standardTimes);
    std::printf("outline build:         palette %.2f ms  standard model %.2f ms  ratio %.2f\n",
                outlineMedian, standardMedian,
                standardMedian > 0 ? outlineMedian / standardMedian : 0.0);
    return 0;
}
