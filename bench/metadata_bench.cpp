// How long reading the picture metadata of one file takes: the properties dictionary alone, and
// the metadata record built from it. Run with --benchmark_repetitions to get medians.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "benchusage.h"
#include "imaging/ktimageproperties.h"
#include "items/ktfileinfo.h"
#include "support/metadatafixtures.h"

namespace {

// A camera JPEG with full EXIF, IPTC, XMP and an ICC profile, at the given size.
QString cameraJPEG(const QTemporaryDir &dir, const QSize &size) {
    // The size goes into the name, so 120 × 80 gives camera-120x80.jpg. The file lasts only as
    // long as the caller's `dir`.
    const QString path =
        dir.filePath(QStringLiteral("camera-%1x%2.jpg").arg(size.width()).arg(size.height()));
    metadatafixtures::FixtureImage fixture = metadatafixtures::cameraImage();
    fixture.size = size;
    // Aborting here keeps a benchmark from timing reads of a file that was never written.
    if (!metadatafixtures::writeJPEG(path, fixture)) qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The library may call this several times while it settles on an iteration count. The photo is
// written anew on each call, but outside the timed loop.
void BM_CopyImagePropertiesJPEG(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = cameraJPEG(dir, QSize(int(state.range(0)), int(state.range(1))));
    for (auto _ : state) {
        QVariantMap properties = ktimaging::copyImagePropertiesFromURL(QUrl::fromLocalFile(path));
        // Nothing else uses the result, so this keeps the optimizer from dropping the work.
        benchmark::DoNotOptimize(properties);
    }
}
// Each pair is width then height, read back as range(0) and range(1). The second has 1,250 times
// the pixels of the first (12,000,000 against 9,600), so a time that grows likewise would point to
// work on the pixels.
BENCHMARK(BM_CopyImagePropertiesJPEG)
    ->Args({120, 80})
    ->Args({4000, 3000})
    ->Unit(benchmark::kMicrosecond);

void BM_ReloadFileInfoJPEG(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = cameraJPEG(dir, QSize(120, 80));
    // One record serves all iterations, so its construction is not timed and each later reload
    // starts from an already loaded record.
    KTFileInfo info(1);
    for (auto _ : state) {
        info.reloadWithImageAtURL(QUrl::fromLocalFile(path));
        benchmark::DoNotOptimize(info);
    }
}
BENCHMARK(BM_ReloadFileInfoJPEG)->Unit(benchmark::kMicrosecond);

void BM_CopyImagePropertiesPNG(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.png"));
    if (!metadatafixtures::writePNG(path, QSize(640, 480))) qFatal("cannot write the PNG");
    for (auto _ : state) {
        QVariantMap properties = ktimaging::copyImagePropertiesFromURL(QUrl::fromLocalFile(path));
        benchmark::DoNotOptimize(properties);
    }
}
BENCHMARK(BM_CopyImagePropertiesPNG)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    // Asked before Initialize(), which would otherwise answer --help with the library's own text
    // and exit.
    if (const auto answer = benchusage::answerGoogleBenchmarkHelp(
            argc, argv,
            "usage: metadata_bench [options]\n"
            "Reading the picture metadata of one camera JPEG: the properties alone, and the\n"
            "metadata record built from them.\n"))
        return *answer;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize() has taken the flags it knows out of argv, so whatever remains is a mistake and
    // ends the run with 2 before anything is timed.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
