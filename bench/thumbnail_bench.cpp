// Thumbnails of a 12-megapixel JPEG at 128 pixels: from the stored EXIF thumbnail, from a
// DCT-scaled decode, and (the baseline) from a full decode followed by a resize.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/thumbnail_bench --benchmark_repetitions=15
//   --benchmark_report_aggregates_only=true
#include <exception>
#include <memory>

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "benchusage.h"
#include "imaging/ktimageloading.h"
#include "imaging/ktthumbnailcache.h"
#include "support/fixtureimages.h"
#include "support/testutils.h"

namespace {

// Times three ways to a small thumbnail of one synthetic photo. main sets up Qt and the benchmark
// library, then has Fixture write two JPEGs into a temporary folder, one plain and one with EXIF
// data that holds a small thumbnail. The benchmark functions share that read-only fixture, fetch
// it outside their timed loops and pass each result through checkSize, so a thumbnail of other
// dimensions is reported as an error.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr quint32 kThumbnailSize = KTThumbnailCache::kThumbnailPixelSize;

// Smooth gradients with a little grain, so that the JPEG is about as large as a camera's.
QImage photoLikeImage() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on each launch, so results of separate launches compare
    // the same work.
    QRandomGenerator generator(12);
    for (int y = 0; y < kHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            // bounded(9) yields 0 to 8, so the grain runs from -4 to 4. It can push a channel out
            // of range: at x = 3999 red is 254 + 4 = 258, which qBound cuts to 255.
            const int grain = int(generator.bounded(9)) - 4;
            line[x] = qRgb(qBound(0, x * 255 / kWidth + grain, 255),
                           qBound(0, y * 255 / kHeight + grain, 255),
                           qBound(0, ((x + y) / 16) % 256 + grain, 255));
        }
    }
    return image;
}

// The two fixture files, made once.
struct Fixture {
    // Owns the folder of both files. QTemporaryDir deletes it on destruction, so it has to live as
    // long as a benchmark may read them.
    QTemporaryDir dir;
    QString plainPath;
    QString withThumbnailPath;
    qint64 fileSize = 0;

    Fixture() {
        const QImage image = photoLikeImage();
        const QByteArray jpeg = fixtureimages::jpegData(image, 90);
        fileSize = jpeg.size();
        plainPath = dir.filePath(QStringLiteral("plain.jpg"));
        withThumbnailPath = dir.filePath(QStringLiteral("with-thumbnail.jpg"));
        fixtureimages::ExifOptions exif;
        // 160x120 has the photo's 4:3 shape, so ignoring the aspect ratio distorts nothing, and it
        // is larger than the 128 pixels asked for.
        exif.thumbnail = image.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!testutils::writeFile(plainPath, jpeg) ||
            !testutils::writeFile(withThumbnailPath, fixtureimages::jpegWithExif(image, exif)))
            std::terminate();
    }

    static const Fixture &instance() {
        // The first call builds the files; later calls return the same object.
        static const Fixture fixture;
        return fixture;
    }
};

void checkSize(benchmark::State &state, const QImage &image) {
    // 4000x3000 fitted into 128 pixels is 128 wide and 128 * 3000 / 4000 = 96 high.
    if (image.width() != int(kThumbnailSize) || image.height() != 96)
        state.SkipWithError("unexpected thumbnail size");
}

void BM_ThumbnailFromStoredThumbnail(benchmark::State &state) {
    const Fixture &fixture = Fixture::instance();
    for (auto _ : state) {
        QImage image = ktimaging::createThumbnailForURL(
            QUrl::fromLocalFile(fixture.withThumbnailPath), kThumbnailSize, true, kWidth, kHeight);
        benchmark::DoNotOptimize(image);
        checkSize(state, image);
    }
    state.counters["file_MB"] = double(fixture.fileSize) / (1024 * 1024);
}

void BM_ThumbnailFromDCTScaledDecode(benchmark::State &state) {
    const Fixture &fixture = Fixture::instance();
    for (auto _ : state) {
        // Differs from the stored-thumbnail call in the file and in the third argument, false
        // here.
        QImage image = ktimaging::createThumbnailForURL(QUrl::fromLocalFile(fixture.plainPath),
                                                        kThumbnailSize, false, kWidth, kHeight);
        benchmark::DoNotOptimize(image);
        checkSize(state, image);
    }
}

// The baseline: decode every pixel, then resize with the same smooth scaling.
void BM_ThumbnailFromFullDecodeAndResize(benchmark::State &state) {
    const Fixture &fixture = Fixture::instance();
    for (auto _ : state) {
        // Decoding sits inside the loop, so its time counts together with the resize.
        const QImage full = ktimaging::createImageFromURL(QUrl::fromLocalFile(fixture.plainPath));
        QImage image = full.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio,
                                   Qt::SmoothTransformation);
        benchmark::DoNotOptimize(image);
        checkSize(state, image);
    }
}

BENCHMARK(BM_ThumbnailFromStoredThumbnail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThumbnailFromDCTScaledDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThumbnailFromFullDecodeAndResize)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    if (const auto answer = benchusage::answerGoogleBenchmarkHelp(
            argc, argv,
            "usage: thumbnail_bench [options]\n"
            "Thumbnails of a 12-megapixel JPEG at 128 pixels: from the stored EXIF thumbnail and\n"
            "from a scaled decode, against a full decode and a resize.\n"))
        return *answer;
    // Qt picks its platform plugin while the application object is constructed, so this must come
    // first. The offscreen one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize takes the options it knows out of argv; anything left is unknown and ends the
    // program before the costly fixture is made.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    // Builds the files before the first benchmark starts.
    Fixture::instance();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
