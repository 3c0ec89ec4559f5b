// Speed of the hash generator: the file digest (three slices against the whole file), many fast
// digests one by one against side by side, and a photo hash made from a warm cache file against
// one made from the photo itself.
//
// Run: cmake --preset bench && cmake --build --preset bench &&
//      build/bench/bench/hashgen_bench --benchmark_repetitions=10
//      --benchmark_report_aggregates_only=true
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>

#include "benchusage.h"
#include "engine/kthashgenerator.h"

namespace {

QTemporaryDir *s_folder = nullptr;

QString folderPath(const QString &name) { return s_folder->filePath(name); }

// Bytes this process has read through read system calls so far (the "rchar" line of
// /proc/self/io), so a benchmark can show how much of a file a digest touched.
qint64 bytesReadSoFar() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = io.readAll();
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

const QString &twentyMegabyteFile() {
    static const QString path = [] {
        const QString file = folderPath(QStringLiteral("movie.mov"));
        QByteArray bytes(20 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator generator(42);
        generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) std::abort();
        return file;
    }();
    return path;
}

void digest(benchmark::State &state, bool fast) {
    const QString &path = twentyMegabyteFile();
    KTHashGenerator generator;
    if (!generator.generateFileHash(path, fast)) std::abort();  // warm the page cache
    const qint64 before = bytesReadSoFar();
    for (auto _ : state) {
        std::optional<QByteArray> hash = generator.generateFileHash(path, fast);
        benchmark::DoNotOptimize(hash);
    }
    const qint64 after = bytesReadSoFar();
    // A few bytes of the difference are the reads of /proc/self/io itself.
    state.counters["bytes_read_per_digest"] =
        double(after - before) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void BM_FileDigest20MBFast(benchmark::State &state) { digest(state, true); }
void BM_FileDigest20MBWhole(benchmark::State &state) { digest(state, false); }
BENCHMARK(BM_FileDigest20MBFast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileDigest20MBWhole)->Unit(benchmark::kMicrosecond);

// 512 files of the sizes a duplicates search digests most: half small enough to be digested
// whole (8 KiB), half large enough for the three slices (1 MiB).
const QStringList &manyFiles() {
    static const QStringList paths = [] {
        QDir().mkpath(folderPath(QStringLiteral("many")));
        QRandomGenerator generator(9);
        QStringList made;
        for (int i = 0; i < 512; ++i) {
            const QString file = folderPath(QStringLiteral("many/%1.jpg").arg(i));
            QByteArray bytes(i % 2 ? 1024 * 1024 : 8 * 1024, Qt::Uninitialized);
            generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) std::abort();
            made.append(file);
        }
        return made;
    }();
    return paths;
}

// The fast digests of manyFiles(), one file after another.
void BM_FastDigest512FilesOneByOne(benchmark::State &state) {
    KTHashGenerator generator;
    for (auto _ : state) {
        for (const QString &path : manyFiles()) {
            std::optional<QByteArray> hash = generator.generateFileHash(path, true);
            if (!hash) std::abort();
            benchmark::DoNotOptimize(hash);
        }
    }
}
BENCHMARK(BM_FastDigest512FilesOneByOne)->Unit(benchmark::kMillisecond);

// The same digests, several files side by side in the digest lanes.
void BM_FastDigest512FilesSideBySide(benchmark::State &state) {
    KTHashGenerator generator;
    for (auto _ : state) {
        qsizetype next = 0;
        int digested = 0;
        generator.generateFastFileHashes(
            [&]() -> std::optional<KTHashGenerator::FileToDigest> {
                if (next == manyFiles().size()) return std::nullopt;
                const qsizetype number = next++;
                return KTHashGenerator::FileToDigest{number, manyFiles()[number], std::nullopt};
            },
            [&](qsizetype, std::optional<QByteArray> hash) {
                if (!hash) std::abort();
                ++digested;
            });
        if (digested != manyFiles().size()) std::abort();
    }
}
BENCHMARK(BM_FastDigest512FilesSideBySide)->Unit(benchmark::kMillisecond);

// A 4000 × 3000 JPEG with a 160 × 120 thumbnail in its EXIF data, like a camera's.
const QString &cameraPhoto() {
    static const QString path = [] {
        const QString file = folderPath(QStringLiteral("photos/IMG_0001.JPG"));
        QDir().mkpath(QFileInfo(file).absolutePath());
        QImage image(4000, 3000, QImage::Format_RGB32);
        QRandomGenerator generator(7);
        for (int y = 0; y < image.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb(x / 16, y / 12, int(generator.bounded(64)) + (x + y) / 64);
        }
        if (!image.save(file, "JPEG", 90)) std::abort();

        QByteArray thumbnail;
        QBuffer buffer(&thumbnail);
        buffer.open(QIODevice::WriteOnly);
        image.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .save(&buffer, "JPEG", 85);
        try {
            auto photo = Exiv2::ImageFactory::open(file.toStdString());
            photo->readMetadata();
            Exiv2::ExifData exif = photo->exifData();
            Exiv2::ExifThumb thumb(exif);
            thumb.setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(thumbnail.constData()),
                                   thumbnail.size());
            exif["Exif.Photo.PixelXDimension"] = uint32_t(4000);
            exif["Exif.Photo.PixelYDimension"] = uint32_t(3000);
            photo->setExifData(exif);
            photo->writeMetadata();
        } catch (const std::exception &) {
            std::abort();
        }
        return file;
    }();
    return path;
}

KTHashGenerator::Source photoSource() {
    KTHashGenerator::Source source;
    source.mediaType = KTMediaType::Image;
    source.filePath = cameraPhoto();
    source.imageSizeRotated = QSizeF(4000, 3000);
    return source;
}

void configure(KTHashGenerator &generator, bool cache, bool fast) {
    generator.setBitmapSize(QSizeF(32, 32));
    generator.setBlurSize(3);
    generator.setBlurred(true);
    generator.setEqualized(true);
    generator.setShouldCacheThumbnails(cache);
    generator.setThumbnailCache(KTThumbnailCache(folderPath(QStringLiteral("cache"))));
    generator.setShouldCreateFastThumbnails(fast);
}

// The warm path of a second comparison: the cache file exists and is current.
void BM_PhotoHashFromCacheFile(benchmark::State &state) {
    const KTHashGenerator::Source source = photoSource();
    KTHashGenerator generator;
    configure(generator, true, true);
    if (!generator.generateItemHash(source)) std::abort();  // writes the cache file
    for (auto _ : state) {
        std::optional<QByteArray> hash = generator.generateItemHash(source);
        benchmark::DoNotOptimize(hash);
    }
}

// The first comparison without a cache: the thumbnail comes from the photo, `fast` taking the
// thumbnail stored in it, otherwise a scaled decode of the whole picture.
void photoHashFromPhoto(benchmark::State &state, bool fast) {
    const KTHashGenerator::Source source = photoSource();
    KTHashGenerator generator;
    configure(generator, false, fast);
    for (auto _ : state) {
        std::optional<QByteArray> hash = generator.generateItemHash(source);
        if (!hash) state.SkipWithError("no hash");
        benchmark::DoNotOptimize(hash);
    }
}
void BM_PhotoHashFromEmbeddedThumbnail(benchmark::State &state) { photoHashFromPhoto(state, true); }
void BM_PhotoHashFromScaledDecode(benchmark::State &state) { photoHashFromPhoto(state, false); }

BENCHMARK(BM_PhotoHashFromCacheFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhotoHashFromEmbeddedThumbnail)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhotoHashFromScaledDecode)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    if (const auto answer = benchusage::answerGoogleBenchmarkHelp(
            argc, argv,
            "usage: hashgen_bench [options]\n"
            "The hash generator: file digests of three slices against the whole file, and a\n"
            "photo hash from a warm cache file against one from the photo itself.\n"))
        return *answer;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir folder;
    s_folder = &folder;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
