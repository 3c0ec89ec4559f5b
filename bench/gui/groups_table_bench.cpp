// The Results stage's list of groups over 40,000 groups, the way a user meets it: full-page
// paints of a side panel 1,080 points high (every picture cached, and none), and scrolling from
// the top to the bottom a page at a time, counting the thumbnail requests made, cancelled and
// out at once against the rows on screen. Side by side, the same list painted by a plain
// QStyledItemDelegate (one line of text a row) is the baseline. Paints go into an offscreen image.
//
//   cmake --preset bench && cmake --build --preset bench --target groups_table_bench
//   QT_QPA_PLATFORM=offscreen build/bench/bench/groups_table_bench [--groups 40000] [--runs 15]
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "../benchstats.h"
#include "../benchusage.h"
#include "engine/ktcompareresults.h"
#include "engine/ktimagecache.h"
#include "engine/ktimageserviceprotocol.h"
#include "engine/ktrequestgroup.h"
#include "engine/ktresourcemanager.h"
#include "guibenchsupport.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "views/results/groupsfixture.h"
#include "views/results/ktgroupstableview.h"

namespace {

using benchstats::median;

double milliseconds(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

// Takes every request and never answers: requests stay out until the list cancels them, so the
// counts show what a scroll asks for and what it lets go.
struct SilentService : KTImageServiceProtocol {
    void readThumbnailWithOptions(const QVariantMap &, ThumbnailReply) override {}
};

// Duplicate-file results of `groups` groups of two to four items, displayed in file-id order.
std::shared_ptr<KTCompareResults> makeResults(int groups, const std::shared_ptr<KTFolder> &folder) {
    KTRequestGroup::ItemList items;
    qint64 id = 1;
    for (int group = 0; group < groups; ++group) {
        const int size = 2 + group % 3;
        const QByteArray digest = QByteArray::number(group).rightJustified(16, '0');
        for (int i = 0; i < size; ++i, ++id) {
            auto item = std::make_shared<KTImage>(id);
            item->setMediaType(KTMediaType::Image);
            item->setFilePath(QStringLiteral("/bench/photos/IMG_%1.JPG").arg(id));
            item->setParentFolder(folder);
            item->setFileSize(quint64(4000000 + group));
            item->setHashData(digest);
            item->setMarked(i == 1 && group % 2 == 0);
            items.append(item);
        }
    }
    return duplicateResultsWithItems(items);
}

// One paint of the whole viewport into `target`, in milliseconds.
double paintOnce(QListView &view, QImage &target) {
    target.fill(Qt::black);
    QElapsedTimer timer;
    timer.start();
    view.viewport()->render(&target);
    return milliseconds(timer);
}

void showAt(QListView &view, int width, int height) {
    view.resize(width, height);
    view.show();
    view.resize(width + view.width() - view.viewport()->width(),
                height + view.height() - view.viewport()->height());
    QCoreApplication::processEvents();
}

double medianPaint(QListView &view, QImage &target, int runs) {
    std::vector<double> paints;
    for (int run = 0; run < runs; ++run) paints.push_back(paintOnce(view, target));
    return median(paints);
}

}  // namespace

int main(int argc, char **argv) {
    if (const auto answer = benchusage::answerCommandLine(
            argc, argv,
            "usage: groups_table_bench [--groups 40000] [--runs 15]\n"
            "The Results stage's list of --groups groups: full-page paints and a scroll to\n"
            "the end, against a plain item delegate over the same rows; medians of --runs runs.\n",
            {{"--groups", true}, {"--runs", true}}, nullptr))
        return *answer;
    // Each request for a file that does not exist says so in the log.
    const guibench::Start bench(argc, argv, QStringLiteral("kt.engine*=false"));
    QApplication app(argc, argv);
    const int groups = int(bench.option("--groups", 40000));
    const int runs = int(bench.option("--runs", 15));

    auto folder = std::make_shared<KTFolder>(1);
    folder->setSecurityScopedURL(QUrl::fromLocalFile(QStringLiteral("/bench/photos")));
    QElapsedTimer making;
    making.start();
    const std::shared_ptr<KTCompareResults> results = makeResults(groups, folder);
    std::printf("%lld groups of %llu items made in %.0f ms\n", qlonglong(results->numberOfGroups()),
                qulonglong(results->numberOfItems()), milliseconds(making));

    KTResourceManager manager(std::make_unique<SilentService>());
    KTGroupsTableView view(manager);
    QElapsedTimer loading;
    loading.start();
    view.groupsModel().setCompareResults(results);
    const double load = milliseconds(loading);
    showAt(view, 320, 1080);
    QImage target(view.viewport()->size() * view.devicePixelRatio(),
                  QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(view.devicePixelRatio());

    QListView baseline;
    baseline.setModel(&view.groupsModel());
    baseline.setUniformItemSizes(true);
    baseline.setItemDelegate(new QStyledItemDelegate(&baseline));
    showAt(baseline, 320, 1080);

    std::printf("viewport %d x %d, load %.2f ms, %d runs\n", view.viewport()->width(),
                view.viewport()->height(), load, runs);

    // Mid-list, with every picture cached: the steady state of a list the user has seen.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    baseline.verticalScrollBar()->setValue(baseline.verticalScrollBar()->maximum() / 2);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(90, 120, 150));
    KTImageCache::setMaxCachedImages(quint64(groups) * 2);
    for (int row = 0; row < view.groupsModel().rowCount(); ++row)
        KTGroupThumbnails::setImageForGroup(picture, view.groupsModel().groupAtRow(row).get());
    const auto [first, last] = view.visibleRows();
    const int shown = last - first + 1;
    const double warm = medianPaint(view, target, runs);
    const double plain = medianPaint(baseline, target, runs);
    std::printf(
        "full paint, %d rows in view, pictures cached: median %.2f ms (budget 16); plain "
        "delegate %.2f ms; ratio %.1f\n",
        shown, warm, plain, plain > 0 ? warm / plain : 0.0);

    // Top to bottom a page at a time, with no picture cached: each step is the scroll (which
    // cancels what left the view) and the paint (which asks for what came in).
    KTImageCache::uncacheAllImages();
    view.verticalScrollBar()->setValue(0);
    paintOnce(view, target);
    KTGroupThumbnails &thumbnails = view.thumbnails();
    const qint64 made = thumbnails.requestsMadeForTesting();
    const qint64 cancelled = thumbnails.requestsCancelledForTesting();
    std::vector<double> steps;
    std::vector<double> baselineSteps;
    qsizetype mostOut = thumbnails.pendingRequestCount();
    int mostShown = 0;
    QElapsedTimer whole;
    whole.start();
    QScrollBar *bar = view.verticalScrollBar();
    QScrollBar *baselineBar = baseline.verticalScrollBar();
    baselineBar->setValue(0);
    while (bar->value() < bar->maximum()) {
        QElapsedTimer step;
        step.start();
        bar->setValue(bar->value() + bar->pageStep());
        paintOnce(view, target);
        steps.push_back(milliseconds(step));
        const auto [top, bottom] = view.visibleRows();
        mostShown = std::max(mostShown, bottom - top + 1);
        mostOut = std::max(mostOut, thumbnails.pendingRequestCount());

        QElapsedTimer baselineStep;
        baselineStep.start();
        baselineBar->setValue(baselineBar->value() + baselineBar->pageStep());
        paintOnce(baseline, target);
        baselineSteps.push_back(milliseconds(baselineStep));
    }
    const double all = milliseconds(whole);
    std::printf(
        "scroll to the end, nothing cached, %zu pages: median %.2f ms a page (plain delegate "
        "%.2f ms, ratio %.1f), worst %.2f ms, %.0f ms in all with the baseline\n",
        steps.size(), median(steps), median(baselineSteps),
        median(baselineSteps) > 0 ? median(steps) / median(baselineSteps) : 0.0,
        *std::max_element(steps.begin(), steps.end()), all);
    std::printf(
        "  requests: %lld made, %lld cancelled, at most %lld out at once with at most %d rows "
        "in view (%s)\n",
        qlonglong(thumbnails.requestsMadeForTesting() - made),
        qlonglong(thumbnails.requestsCancelledForTesting() - cancelled), qlonglong(mostOut),
        mostShown, mostOut <= mostShown ? "only visible rows" : "MORE THAN THE VISIBLE ROWS");
    return 0;
}
