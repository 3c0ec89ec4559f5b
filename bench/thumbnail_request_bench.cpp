// Thumbnails for display: 1,000 requests through the resource manager's queue and the
// in-process image service, against the same 1,000 thumbnails made by direct
// createThumbnailForURL calls, in the same run. The files are camera-like JPEGs with stored EXIF
// thumbnails, so each thumbnail costs little and the queue's own overhead shows.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/thumbnail_request_bench [--requests 1000] [--files 100] [--runs 3]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "benchstats.h"
#include "benchusage.h"
#include "engine/ktimageservice.h"
#include "engine/ktimageservicerequest.h"
#include "engine/ktresourcemanager.h"
#include "engine/ktresourcereceiver.h"
#include "imaging/ktimageloading.h"
#include "support/fixtureimages.h"
#include "support/testutils.h"

namespace {

// Measures what asking for thumbnails through KTResourceManager costs over making them directly.
// main writes a set of differing JPEGs to a temporary folder, then in each run times three passes
// over the same sequence of files: direct calls, the image service called on this thread, and the
// manager's queue. CountingReceiver collects the queue's answers while main turns the event loop
// until all have come. Each pass adds one time in milliseconds to its own vector, and the medians
// of these give the closing figures and the ratio.
constexpr int kWidth = 1600;
constexpr int kHeight = 1200;
constexpr quint32 kPixelSize = 128;

QImage photoLikeImage(int seed) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // The seed makes each file's grain different yet the same on each launch.
    QRandomGenerator generator{quint32(seed)};
    for (int y = 0; y < kHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const int grain = int(generator.bounded(9)) - 4;
            // The seed also brightens green, so the files differ in more than grain. With seed 99
            // the bottom row reaches 254 + 99 = 353 before the grain, and qBound holds it at 255.
            line[x] = qRgb(qBound(0, x * 255 / kWidth + grain, 255),
                           qBound(0, y * 255 / kHeight + grain + seed, 255),
                           qBound(0, ((x + y) / 16) % 256 + grain, 255));
        }
    }
    return image;
}

// Counts the answers to one run's queued requests. The manager is handed its address, so it has to
// outlive the requests still open.
class CountingReceiver : public QObject, public KTResourceReceiver {
public:
    void receiveThumbnail(const QImage &thumbnail, const QUuid &) override {
        // Null thumbnails count as received too; otherwise a failed one would leave the wait in
        // main without an end.
        ++received;
        if (thumbnail.isNull()) ++nulls;
    }
    int received = 0;
    int nulls = 0;
};

using benchstats::median;

int argument(const QStringList &arguments, const QString &name, int fallback) {
    const qsizetype index = arguments.indexOf(name);
    // The fallback also serves when the name is the last argument and no value follows it.
    return index >= 0 && index + 1 < arguments.size() ? arguments[index + 1].toInt() : fallback;
}

}  // namespace

int main(int argc, char **argv) {
    // An answer here is the exit status, returned before Qt starts or a file is written.
    if (const auto answer = benchusage::answerCommandLine(
            argc, argv,
            "usage: thumbnail_request_bench [--requests 1000] [--files 100] [--runs 3]\n"
            "Makes --requests thumbnails of --files camera-like JPEGs through the resource\n"
            "manager's queue, against direct calls; prints the medians of --runs runs.\n",
            {{"--requests", true}, {"--files", true}, {"--runs", true}}, nullptr))
        return *answer;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int requests = argument(arguments, QStringLiteral("--requests"), 1000);
    const int fileCount = argument(arguments, QStringLiteral("--files"), 100);
    const int runs = argument(arguments, QStringLiteral("--runs"), 3);

    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < fileCount; ++i) {
        const QImage image = photoLikeImage(i);
        fixtureimages::ExifOptions exif;
        // Same 4:3 shape as the 1600x1200 photo, so nothing is distorted, and larger than the 128
        // pixels requested.
        exif.thumbnail = image.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        exif.model = QStringLiteral("Bench Camera");
        // The number is padded to four digits: file 7 becomes IMG_0007.JPG.
        const QString path =
            dir.filePath(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
        if (!testutils::writeFile(path, fixtureimages::jpegWithExif(image, exif))) return 1;
        paths.append(path);
    }
    // The folder of the files, passed along with each path in the service and queue passes.
    const QUrl scope = QUrl::fromLocalFile(dir.path());

    std::vector<double> direct;
    std::vector<double> queued;
    std::vector<double> inline_;
    // One manager serves all runs, and its construction stays outside the timed passes.
    KTResourceManager manager;
    // The three passes alternate within a run, so a slow spell of the machine is less likely to
    // fall on one of them alone.
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        int nulls = 0;
        for (int i = 0; i < requests; ++i) {
            // The modulo cycles through the files: with 1000 requests over 100 files each is used
            // ten times, request 100 going back to file 0.
            const QImage image = ktimaging::createThumbnailForURL(
                QUrl::fromLocalFile(paths[i % fileCount]), kPixelSize, true, kWidth, kHeight);
            if (image.isNull()) ++nulls;
        }
        // Nanoseconds to milliseconds, taken before the report below so that printing is not
        // timed.
        direct.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (nulls) std::fprintf(stderr, "direct: %d null thumbnails\n", nulls);

        // The service's work on this thread, messages and bookmarks included: what the queue adds
        // beyond it is the hand-over between threads.
        timer.restart();
        for (int i = 0; i < requests; ++i) {
            KTImageServiceRequest request;
            request.setImageSize(QSizeF(kWidth, kHeight));
            request.setReadOptions({{kKTImageServiceCreateThumbnailWithTransformKey, true},
                                    {kKTImageServiceThumbnailMaxPixelSizeKey, uint(kPixelSize)}});
            request.setReadLocations({{paths[i % fileCount], scope}});
            if (KTImageService::thumbnailForMessage(request.message()).isNull()) ++nulls;
        }
        inline_.push_back(double(timer.nsecsElapsed()) / 1e6);

        // A new receiver per run starts both counts at zero. The wait below lets it go out of
        // scope only after its last answer.
        CountingReceiver receiver;
        timer.restart();
        // The requests are all handed over before this loop turns the event loop, so the time
        // covers working off a whole batch, not one round trip after another.
        for (int i = 0; i < requests; ++i)
            manager.requestThumbnailFromLocations({{paths[i % fileCount], scope}},
                                                  QSizeF(kWidth, kHeight), kPixelSize, &receiver);
        // WaitForMoreEvents sleeps until an event arrives instead of spinning, so the wait itself
        // takes little processor time from the work being measured.
        while (receiver.received < requests)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        queued.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (receiver.nulls) std::fprintf(stderr, "queued: %d null thumbnails\n", receiver.nulls);
        std::printf("run %d: direct %.1f ms, service on this thread %.1f ms, queued %.1f ms\n",
                    run + 1, direct.back(), inline_.back(), queued.back());
    }
    const double directMedian = median(direct);
    const double queuedMedian = median(queued);
    std::printf("%d requests over %d files (%dx%d, EXIF thumbnail 160x120) at %u px\n", requests,
                fileCount, kWidth, kHeight, kPixelSize);
    std::printf("median direct createThumbnailForURL: %.1f ms (%.3f ms each)\n", directMedian,
                directMedian / requests);
    std::printf("median service on this thread:       %.1f ms\n", median(inline_));
    std::printf("median resource manager queue:       %.1f ms (%.3f ms each)\n", queuedMedian,
                queuedMedian / requests);
    // Above 1 the queue is slower than direct calls: medians of 300 ms queued and 200 ms direct
    // give 1.50. The two medians may come from different runs.
    std::printf("ratio queued / direct: %.2f\n", queuedMedian / directMedian);
    return 0;
}
