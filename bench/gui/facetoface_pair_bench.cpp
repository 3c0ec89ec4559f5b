// Stepping through the pairs of a group in the Results stage's two-photo mode: for each step,
// the time from the Next Pair command to both pictures shown at the views' own pixel size, with
// the thumbnails made by the resource manager's in-process service off the GUI thread; and,
// within it, the time the GUI thread spends in the command itself. Side by side in the same run,
// the baseline decodes the same two thumbnails at the same pixel size directly on this thread
// with the imaging layer.
//
//   cmake --preset bench && cmake --build --preset bench --target facetoface_pair_bench
//   QT_QPA_PLATFORM=offscreen build/bench/bench/facetoface_pair_bench [--items 40] [--runs 3]
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "../benchstats.h"
#include "../benchusage.h"
#include "engine/ktcompareresults.h"
#include "engine/ktrequestgroup.h"
#include "engine/ktresourcemanager.h"
#include "guibenchsupport.h"
#include "imaging/ktimageloading.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "platform/ktuserdefaults.h"
#include "support/fixtureimages.h"
#include "support/testutils.h"
#include "views/ktmaincontroller.h"
#include "views/results/groupsfixture.h"
#include "views/results/ktgroupstableviewcontroller.h"
#include "views/review/ktfacetofaceviewcontroller.h"

namespace {

using benchstats::median;

constexpr int kWidth = 3000;
constexpr int kHeight = 2000;

double milliseconds(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

// Makes a repeatable picture for each seed: red rises from left to right, green from top to
// bottom, and blue runs in diagonal bands. The seed drives the noise and also lifts green, so the
// files differ from one another while every execution gets the same set.
QImage photoLikeImage(int seed) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QRandomGenerator generator{quint32(seed)};
    for (int y = 0; y < kHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            // One draw from -4 to 4 is shared by the three channels, so the grain changes
            // brightness more than hue. The sums can leave 0 to 255 at the edges of the ramps,
            // hence the clamping below.
            const int grain = int(generator.bounded(9)) - 4;
            // At x = 1500 the ramp is 1500 * 255 / 3000 = 127 before the grain. Blue steps once
            // every 16 pixels along x + y and starts again from 0 at 4096.
            line[x] = qRgb(qBound(0, x * 255 / kWidth + grain, 255),
                           qBound(0, y * 255 / kHeight + grain + seed, 255),
                           qBound(0, ((x + y) / 16) % 256 + grain, 255));
        }
    }
    return image;
}

// One group of duplicate files, one per path, in path order.
std::shared_ptr<KTCompareResults> makeResults(const QStringList &paths,
                                              const std::shared_ptr<KTFolder> &folder) {
    KTRequestGroup::ItemList items;
    qint64 id = 1;
    for (const QString &path : paths) {
        auto item = std::make_shared<KTImage>(id++);
        item->setMediaType(KTMediaType::Image);
        item->setFilePath(path);
        item->setParentFolder(folder);
        // Size and hash are invented and equal in every item, which is what makes them duplicates
        // here; the JPEG files themselves differ, so each step has new pictures to decode.
        item->setFileSize(4000000);
        item->setHashData(QByteArray(16, 'a'));
        items.append(item);
    }
    return duplicateResultsWithItems(items);
}

// Having an image is not enough, as it could still be the picture of the pair before; the view
// must also have no request out and not be in the middle of a resize.
bool pictureShown(const KTFaceToFaceItemView &view) {
    return view.image() && view.requestUUID().isNull() && !view.isInLiveResize();
}

// Runs the event loop until both views show the pictures of their items; false on a time-out.
bool waitForBothPictures(KTFaceToFaceViewController &child) {
    return testutils::waitUntil(
        [&child] {
            // Both views are checked together in one condition, since either side may finish
            // first.
            return pictureShown(*child.leftItemView()) && pictureShown(*child.rightItemView());
        },
        10000);
}

}  // namespace

int main(int argc, char **argv) {
    if (const auto answer = benchusage::answerCommandLine(
            argc, argv,
            "usage: facetoface_pair_bench [--items 40] [--runs 3]\n"
            "Stepping through the pairs of a group of --items photos in the two-photo view,\n"
            "against decoding the same two thumbnails directly; medians of --runs runs.\n",
            {{"--items", true}, {"--runs", true}}, nullptr))
        return *answer;
    const guibench::Start bench(argc, argv, QStringLiteral("kt.*.debug=false"));
    QApplication app(argc, argv);
    // At least 3 photos: they make the 2 pairs that one step needs. The default 40 make 39 pairs,
    // so 38 steps a run and 114 samples over 3 runs.
    const int itemCount = std::max(3, int(bench.option("--items", 40)));
    // With at least one run the medians have samples to work on.
    const int runs = std::max(1, int(bench.option("--runs", 3)));

    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < itemCount; ++i) {
        const QString path =
            dir.filePath(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
        if (!testutils::writeFile(path, fixtureimages::jpegData(photoLikeImage(i)))) return 1;
        paths.append(path);
    }
    auto folder = std::make_shared<KTFolder>(1);
    folder->setSecurityScopedURL(QUrl::fromLocalFile(dir.path()));

    GroupsMainController main;
    main.results = makeResults(paths, folder);
    KTResourceManager manager;
    // The controller holds pointers to main and manager, so both are declared before it and
    // destroyed after it.
    KTGroupsTableViewController controller(&main, &manager);
    controller.showTwoImageMode();
    // The size is set before the view is shown and before the first selection, so the first
    // pictures are asked for at the size the steps will use.
    controller.view()->resize(1600, 1000);
    controller.ktViewWillAppear(false);
    controller.view()->show();
    controller.selectItemAtIndex(0, 0);
    KTFaceToFaceViewController *child = controller.faceToFaceController();
    // The first pair loads outside the timed loop, so the cost of building and laying out the
    // views does not count as a step.
    if (!child || !waitForBothPictures(*child)) {
        // The digits tell which condition failed: left has an image, left has no request out, left
        // is in a live resize; then right has no request out, and the photo area is visible.
        // Without a child the first is 0 and the others are -1.
        std::fprintf(stderr, "the first pair never showed (%d %d %d / %d %d)\n",
                     child && child->leftItemView()->image() ? 1 : 0,
                     child ? int(child->leftItemView()->requestUUID().isNull()) : -1,
                     child ? int(child->leftItemView()->isInLiveResize()) : -1,
                     child ? int(child->rightItemView()->requestUUID().isNull()) : -1,
                     child ? int(child->photoArea()->isVisible()) : -1);
        return 1;
    }
    // Read only once the first pair is up, and used just for the line printed below; the baseline
    // asks the views again at each step.
    const quint32 leftSize = child->leftItemView()->requestedPixelSize();
    const quint32 rightSize = child->rightItemView()->requestedPixelSize();
    std::printf("%d photos of %dx%d, pictures asked at %u and %u px, %d runs over %d pairs\n",
                itemCount, kWidth, kHeight, leftSize, rightSize, runs, itemCount - 1);

    std::vector<double> shown;
    std::vector<double> inCommand;
    std::vector<double> direct;
    int timeouts = 0;
    for (int run = 0; run < runs; ++run) {
        // Each run goes back to the first pair and waits for it untimed, so its first step starts
        // with no loading left over from the run before.
        controller.selectItemAtIndex(0, 0);
        waitForBothPictures(*child);
        while (controller.canSelectNextPair()) {
            QElapsedTimer timer;
            timer.start();
            controller.performCommand("nextPair:", nullptr);
            // Both readings come from the same timer, so the shown time includes the command: 2 ms
            // here and 40 ms below mean 38 ms spent waiting in the event loop.
            inCommand.push_back(milliseconds(timer));
            // A step that times out keeps its full waiting time in the samples; the count marks
            // the result and sets the exit code.
            if (!waitForBothPictures(*child)) ++timeouts;
            shown.push_back(milliseconds(timer));

            // The same two thumbnails, decoded here.
            QElapsedTimer baseline;
            // Starts after the step's last reading, so the decoding adds nothing to it. The child
            // already holds the new pair, so these are the files just shown, decoded one after the
            // other and timed as a sum.
            baseline.start();
            const QImage left = ktimaging::createThumbnailForURL(
                QUrl::fromLocalFile(child->leftItem()->filePath()),
                child->leftItemView()->requestedPixelSize(), false, kWidth, kHeight);
            const QImage right = ktimaging::createThumbnailForURL(
                QUrl::fromLocalFile(child->rightItem()->filePath()),
                child->rightItemView()->requestedPixelSize(), false, kWidth, kHeight);
            direct.push_back(milliseconds(baseline));
            if (left.isNull() || right.isNull()) std::fprintf(stderr, "baseline: null thumbnail\n");
        }
    }
    const double shownMedian = median(shown);
    const double directMedian = median(direct);
    std::printf("next pair to both pictures shown: median %.1f ms\n", shownMedian);
    std::printf("  of which in the command on the GUI thread: median %.2f ms\n", median(inCommand));
    std::printf("baseline, the two thumbnails decoded on this thread: median %.1f ms\n",
                directMedian);
    // Below 1 means the views had both pictures sooner than this thread could decode them in turn:
    // 30 ms against 40 ms prints 0.75. A zero baseline prints 0.00 instead of dividing by it.
    std::printf("ratio shown / baseline: %.2f%s\n",
                directMedian > 0 ? shownMedian / directMedian : 0.0,
                timeouts ? " (SOME STEPS TIMED OUT)" : "");
    // Any step that timed out makes the exit code 1, so a script can tell the figures are not to
    // be used.
    return timeouts ? 1 : 0;
}
