// Time and memory of every loading entry point over the hostile corpus of the tests: each load
// runs in a process of its own, which reports its wall time, how far its peak virtual size rose
// above the size it had before the load (what was allocated, touched or not) and its peak
// resident size. The slowest load and the largest allocation close the table.
//
//   cmake --preset bench && cmake --build --preset bench --target hostile_files
//   build/bench/bench/hostile_files
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include "benchusage.h"
#include "engine/kthashgenerator.h"
#include "imaging/ktimageloading.h"
#include "imaging/ktimageproperties.h"
#include "platform/kterror.h"
#include "support/hostilefiles.h"

namespace {

constexpr quint32 kThumbnailSize = 256;
const char *const kEntryPoints[] = {"image",    "thumbnail", "stored-thumbnail",
                                    "metadata", "digest",    "hash"};

void load(const QString &entryPoint, const QString &path) {
    const QUrl url = QUrl::fromLocalFile(path);
    if (entryPoint == QLatin1String("image")) {
        ktimaging::createImageFromURL(url);
    } else if (entryPoint == QLatin1String("thumbnail")) {
        ktimaging::createThumbnailForURL(url, kThumbnailSize, false, 0, 0);
    } else if (entryPoint == QLatin1String("stored-thumbnail")) {
        ktimaging::createThumbnailForURL(url, kThumbnailSize, true, 0, 0);
    } else if (entryPoint == QLatin1String("metadata")) {
        KTError error;
        ktimaging::copyImagePropertiesFromURL(url, &error);
    } else if (entryPoint == QLatin1String("digest")) {
        KTHashGenerator().generateFileHash(path, false);
    } else {
        KTHashGenerator generator;
        generator.setBitmapSize(QSizeF(16, 16));
        KTHashGenerator::Source source;
        source.mediaType = KTMediaType::Image;
        source.filePath = path;
        generator.generateItemHash(source);
    }
}

// The child: one load, then "milliseconds allocatedMB residentMB" on stdout.
int runOne(const QString &entryPoint, const QString &path) {
    const qint64 before = hostilefiles::currentVirtualBytes();
    const auto start = std::chrono::steady_clock::now();
    load(entryPoint, path);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.1f %.1f %.1f\n", ms, double(hostilefiles::peakVirtualBytes() - before) / 1048576,
                double(usage.ru_maxrss) / 1024);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    // A load of one file, in a process of the benchmark's own making.
    const bool oneLoad = argc == 4 && std::strcmp(argv[1], "--one") == 0;
    if (!oneLoad) {
        if (const auto answer = benchusage::answerCommandLine(
                argc, argv,
                "usage: hostile_files\n"
                "Loads every file of the tests' hostile corpus through every loading entry\n"
                "point, each in a process of its own; prints the wall time, the memory\n"
                "allocated and the peak resident size of each load.\n",
                {}, nullptr))
            return *answer;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--one"))
        return runOne(arguments[2], arguments[3]);

    QTemporaryDir dir;
    const QList<hostilefiles::Entry> corpus = hostilefiles::writeCorpus(dir.path());
    if (corpus.isEmpty()) {
        std::fprintf(stderr, "cannot write the corpus\n");
        return 1;
    }
    std::printf("%-28s %-17s %10s %14s %12s\n", "file", "entry point", "ms", "allocated MB",
                "peak RSS MB");
    double slowest = 0, largest = 0, largestResident = 0;
    QString slowestName, largestName;
    for (const char *entryPoint : kEntryPoints) {
        for (const hostilefiles::Entry &entry : corpus) {
            if (entry.path.contains(QLatin1String("/pipe."))) continue;  // would wait for a writer
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--one"), QLatin1String(entryPoint), entry.path});
            if (!child.waitForFinished(600'000)) {
                child.kill();
                child.waitForFinished();
            }
            const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
            if (fields.size() != 3) {
                std::printf("%-28s %-17s   failed (exit %d)\n", qPrintable(entry.name), entryPoint,
                            child.exitCode());
                continue;
            }
            const double ms = fields[0].toDouble(), allocated = fields[1].toDouble(),
                         resident = fields[2].toDouble();
            std::printf("%-28s %-17s %10.1f %14.1f %12.1f\n", qPrintable(entry.name), entryPoint,
                        ms, allocated, resident);
            const QString name = entry.name + QLatin1Char('/') + QLatin1String(entryPoint);
            if (ms > slowest) std::tie(slowest, slowestName) = std::pair{ms, name};
            if (allocated > largest) std::tie(largest, largestName) = std::pair{allocated, name};
            largestResident = std::max(largestResident, resident);
        }
    }
    std::printf("\nslowest: %s %.1f ms; largest allocation: %s %.1f MB; largest peak RSS %.1f MB\n",
                qPrintable(slowestName), slowest, qPrintable(largestName), largest,
                largestResident);
    return 0;
}
