// The thumbnail browser over a large list, the way a user meets it: loading 100,000 items,
// painting a full-HD viewport with every thumbnail cached (at the default and the smallest zoom,
// as one group and as 45,000 groups under headers), scrolling from the top to the bottom page by
// page (with every thumbnail cached, and with none, counting the thumbnail requests made and
// cancelled; and the first pages as a held Page Down, a page a frame), Select All, and a rubber
// band over the whole view. Paints go into an offscreen image.
//
//   cmake --preset bench && cmake --build --preset bench --target browser_view_bench
//   QT_QPA_PLATFORM=offscreen build/bench/bench/browser_view_bench [--items 100000] [--runs 9]
//       [--layout 1..4] [--cold 0] [--held-pages 300] [--pages 0]
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QThread>

#include "../benchstats.h"
#include "../benchusage.h"
#include "browser/ktbrowseritem.h"
#include "browser/ktbrowserthumbnailloader.h"
#include "browser/ktbrowserview.h"
#include "browser/ktbrowserviewdatasource.h"
#include "engine/ktimagecache.h"
#include "engine/ktimageserviceprotocol.h"
#include "engine/ktresourcemanager.h"
#include "guibenchsupport.h"
#include "support/ktfakebrowseritem.h"

namespace {

using benchstats::median;

// One frame of a 60 Hz display.
constexpr double kFrameMilliseconds = 1000.0 / 60;

double milliseconds(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

// Owners keep their wrappers and hand them out, so the load times the browser, not the
// making of items.
struct DataSource : KTBrowserViewDataSource {
    std::vector<std::shared_ptr<KTBrowserItem>> items;
    std::vector<qint64> groupCounts;
    std::vector<qint64> groupOffsets;

    void makeGroups(qint64 groups) {
        groupCounts.assign(size_t(groups), 0);
        groupOffsets.assign(size_t(groups), 0);
        const qint64 count = qint64(items.size());
        for (qint64 g = 0; g < groups; ++g) {
            groupOffsets[size_t(g)] = count * g / groups;
            groupCounts[size_t(g)] = count * (g + 1) / groups - count * g / groups;
        }
    }
    qint64 numberOfGroupsInBrowserView(KTBrowserView *) override {
        return qint64(groupCounts.size());
    }
    qint64 browserViewNumberOfItemsInGroup(KTBrowserView *, qint64 g) override {
        return groupCounts[size_t(g)];
    }
    std::shared_ptr<KTBrowserItem> browserViewItemAtIndex(KTBrowserView *, qint64 index,
                                                          qint64 g) override {
        return items[size_t(groupOffsets[size_t(g)] + index)];
    }
    void browserViewUpdateGroup(KTBrowserView *, KTBrowserGroup &group, qint64 g) override {
        group.setTitle(QStringLiteral("Group %1").arg(g + 1));
        group.setSubtitle(QStringLiteral("%1 photos").arg(groupCounts[size_t(g)]));
    }
    void browserViewUpdateItem(KTBrowserView *, KTBrowserItem &, qint64, qint64) override {}
};

// Takes every request and never answers: requests stay out until the browser cancels them, so
// the counts show what a scroll asks for and what it lets go.
struct SilentService : KTImageServiceProtocol {
    void readThumbnailWithOptions(const QVariantMap &, ThumbnailReply) override {}
};

// One paint of the whole visible part into `target`, in milliseconds.
double paintOnce(KTBrowserView &view, QImage &target) {
    target.fill(Qt::black);
    QElapsedTimer timer;
    timer.start();
    QPainter painter(&target);
    const QRectF visible = view.visibleRect();
    painter.translate(-visible.topLeft());
    view.drawRect(painter, visible, QRegion(visible.toAlignedRect()));
    painter.end();
    return milliseconds(timer);
}

}  // namespace

int main(int argc, char **argv) {
    if (const auto answer = benchusage::answerCommandLine(
            argc, argv,
            "usage: browser_view_bench [--items 100000] [--runs 9] [--layout 1..4]\n"
            "                          [--cold 0] [--held-pages 300] [--pages 0]\n"
            "The thumbnail browser over --items items: loading, full-viewport paints,\n"
            "scrolling page by page with thumbnails cached and not, Select All and a rubber\n"
            "band; medians of --runs runs.\n",
            {{"--items", true},
             {"--runs", true},
             {"--layout", true},
             {"--cold", true},
             {"--held-pages", true},
             {"--pages", true}},
            nullptr))
        return *answer;
    // Each request for a file that does not exist says so in the log.
    const guibench::Start bench(argc, argv, QStringLiteral("kt.engine.info=false"));
    QApplication app(argc, argv);
    const qint64 count = bench.option("--items", 100000);
    const int runs = int(bench.option("--runs", 9));
    // For profiling one case: --layout 1 to 4 runs only that layout (0, the default, all four);
    // --cold 0 leaves out the scrolls with nothing cached.
    const qint64 onlyLayout = bench.option("--layout", 0);
    const bool withCold = bench.option("--cold", 1) != 0;
    // The held Page Down takes a frame a page: it stops after this many.
    const qint64 heldPages = bench.option("--held-pages", 300);
    // For profiling a few pages of a long scroll: the back-to-back scrolls stop after this many
    // (0, the default, at the end).
    const qint64 pageLimit = bench.option("--pages", 0);

    // Every item has its thumbnail cached; the pictures share one buffer of a typical size.
    QImage thumbnail(360, 270, QImage::Format_RGB32);
    thumbnail.fill(QColor(90, 120, 150));
    KTImageCache::setMaxCachedImages(quint64(count) * 2);
    DataSource dataSource;
    dataSource.items.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        auto item = std::make_shared<KTFakeBrowserItem>();
        item->uuid = QStringLiteral("bench-%1").arg(i);
        item->thumbnailLocations = {{QStringLiteral("/bench/%1.jpg").arg(i),
                                     QUrl::fromLocalFile(QStringLiteral("/bench/%1.jpg").arg(i))}};
        item->imageSize = QSizeF(4000, 3000);
        item->title = QStringLiteral("IMG_%1.JPG").arg(i, 6, 10, QLatin1Char('0'));
        item->subtitle = QStringLiteral("12.03.2014 4000 × 3000 4.2 MB");
        item->marked = i % 7 == 0;
        item->rating = int(i % 6);
        KTImageCache::cacheImage(thumbnail, item->uuid);
        dataSource.items.push_back(KTBrowserItem::itemWithRepresentedObject(item));
    }
    dataSource.makeGroups(1);

    KTResourceManager manager(std::make_unique<SilentService>());
    KTBrowserView view(nullptr, &manager);
    view.setFrameShape(QFrame::NoFrame);
    view.setDataSource(&dataSource);
    view.resize(1920, 1080);
    view.show();
    view.resize(1920 + view.width() - view.viewport()->width(),
                1080 + view.height() - view.viewport()->height());
    QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::printf("viewport %d x %d, %lld items, %d runs\n", view.viewport()->width(),
                view.viewport()->height(), qlonglong(count), runs);

    std::vector<double> reloads;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        view.reloadData();
        reloads.push_back(milliseconds(timer));
    }
    std::printf("reload %lld items: median %.2f ms (budget 100)\n", qlonglong(count),
                median(reloads));

    struct Layout {
        const char *name;
        qint64 groups;
        bool headers;
        qreal scale;
    } layouts[] = {
        {"one group, default zoom", 1, false, 0.5},
        {"one group, minimum zoom", 1, false, 0.25},
        {"45,000 groups with headers, default zoom", 45000, true, 0.5},
        {"45,000 groups with headers, minimum zoom", 45000, true, 0.25},
    };
    for (qint64 number = 1; number <= qint64(std::size(layouts)); ++number) {
        if (onlyLayout != 0 && number != onlyLayout) continue;
        const Layout &layout = layouts[number - 1];
        dataSource.makeGroups(std::min<qint64>(layout.groups, count));
        view.setShowGroupHeaders(layout.headers);
        view.setScale(layout.scale);
        QElapsedTimer reloadTimer;
        reloadTimer.start();
        view.reloadData();
        const double reload = milliseconds(reloadTimer);
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
        std::vector<double> paints;
        for (int run = 0; run < std::max(runs, 15); ++run)
            paints.push_back(paintOnce(view, target));
        const qint64 shown = view.itemIndexesInRect(view.visibleRect()).count();
        std::printf(
            "%s: reload %.2f ms; %lld cells in view; full paint median %.2f ms "
            "(budget 16)\n",
            layout.name, reload, qlonglong(shown), median(paints));

        // Top to bottom a page at a time; each step is the scroll (with its thumbnail
        // revalidation) and the paint of the whole view, then a pass of the event loop sends the
        // requests. Warm: every thumbnail cached; cold: none is. Back to back, each step follows
        // the last at once; held, each step has its own 60 Hz frame, as a held Page Down gets at
        // the most (key repeat is slower), and the event loop runs for the rest of the frame.
        struct Scroll {
            const char *name;
            bool cold;
            bool held;
        } scrolls[] = {
            {"all cached, back to back", false, false},
            {"all cached, held Page Down", false, true},
            {"nothing cached, back to back", true, false},
        };
        for (const Scroll &scroll : scrolls) {
            if (scroll.cold && !withCold) continue;
            if (scroll.cold) KTImageCache::uncacheAllImages();
            view.scrollToBeginningOfDocument();
            QCoreApplication::processEvents();
            const KTBrowserThumbnailLoader &loader = view.thumbnailLoader();
            const qint64 made = loader.requestsMadeForTesting();
            const qint64 cancelled = loader.requestsCancelledForTesting();
            const qint64 onDemand = loader.picturesScaledOnDemandForTesting();
            const qint64 ahead = loader.picturesScaledAheadForTesting();
            std::vector<double> steps;
            QElapsedTimer whole;
            whole.start();
            while (view.verticalScrollBar()->value() < view.verticalScrollBar()->maximum() &&
                   (!scroll.held || qint64(steps.size()) < heldPages) &&
                   (scroll.held || pageLimit <= 0 || qint64(steps.size()) < pageLimit)) {
                QElapsedTimer step;
                step.start();
                view.scrollPageDown();
                paintOnce(view, target);
                steps.push_back(milliseconds(step));
                // The pass that sends the requests also repaints the shown window, which is not
                // what this times.
                QCoreApplication::processEvents();
                while (scroll.held && milliseconds(step) < kFrameMilliseconds) {
                    QCoreApplication::processEvents();
                    QThread::usleep(200);
                }
            }
            // --held-pages 0 leaves a scroll without a step to report.
            if (steps.empty()) continue;
            std::printf(
                "  scroll to the end (%s), %zu pages: median %.2f ms, 99th percentile %.2f ms, "
                "worst %.2f ms a page, %lld over 16 ms, %.0f ms in all; %lld requests made, %lld "
                "cancelled; %lld pictures scaled on demand, %lld ahead\n",
                scroll.name, steps.size(), median(steps), benchstats::percentile(steps, 0.99),
                *std::max_element(steps.begin(), steps.end()),
                qlonglong(std::count_if(steps.begin(), steps.end(),
                                        [](double step) { return step > 16.0; })),
                milliseconds(whole), qlonglong(loader.requestsMadeForTesting() - made),
                qlonglong(loader.requestsCancelledForTesting() - cancelled),
                qlonglong(loader.picturesScaledOnDemandForTesting() - onDemand),
                qlonglong(loader.picturesScaledAheadForTesting() - ahead));
        }
        view.reloadData();
        for (const auto &item : dataSource.items)
            KTImageCache::cacheImage(thumbnail, item->browserItemUUID());
    }

    std::vector<double> selects;
    for (int run = 0; run < runs; ++run) {
        view.setSelectionIndexes(KTIndexRangeSet(), false, false);
        QElapsedTimer timer;
        timer.start();
        view.selectAll();
        selects.push_back(milliseconds(timer));
    }
    std::printf("Select All of %lld items: median %.3f ms\n", qlonglong(view.selectionCount()),
                median(selects));
    std::vector<double> paints;
    for (int run = 0; run < runs; ++run) paints.push_back(paintOnce(view, target));
    std::printf("full paint with everything selected: median %.2f ms\n", median(paints));
    return 0;
}
