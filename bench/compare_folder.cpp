// Runs one comparison over the files of a folder tree the way the application does - items made
// from the supported files, a compare request handed to the compare manager inside the event
// loop, a delegate that quits on the finish message - and reports how long each stage took.
//
// Output: the figures on stderr (per-stage wall times, items per second of the preload, peak
// memory before and during the run), the displayed groups on stdout, one "group<TAB>path" line
// per item.
//
// With --decode-baseline, the run is repeated (--rounds, 3 by default) side by side with a loop
// that only makes the same thumbnails with the same loader call, on all the comparison's
// threads, without the cache; each comparison gets a fresh cache folder, so every one is a first
// run. It reports the median of each and their ratio: what the comparison costs beyond decoding.
// A second loop makes the same thumbnails the way a first run's preload does before it hashes
// them (encoded for the thumbnail cache, written, decoded back from the encoded bytes), so the
// report shows what the thumbnail cache alone adds to decoding.
// With --scaled-baseline, a third loop decodes each photo itself at the thumbnail's scale,
// without its stored thumbnail (a DCT-scaled decode for a JPEG): what reading the same files at
// the same scale costs when there is no small picture stored inside them. Its ratio is reported
// beside the first.
//
// The user's own settings and thumbnail cache are left alone: the request gets settings of its
// own, in a file of a temporary folder, made from the options on top of the defaults the
// application registers (the global user defaults are not touched), and the thumbnail cache is a
// fresh folder, so every run is a first run, unless --cache-dir names one to reuse.
//
// Run: cmake --preset bench && cmake --build --preset bench &&
//      build/bench/bench/compare_folder /tmp/photoset --kind similar --threads 8
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>

#include "benchmemory.h"
#include "benchstats.h"
#include "benchusage.h"
#include "engine/ktcomparemanager.h"
#include "engine/ktcomparemanagerdelegate.h"
#include "engine/ktcomparerequest.h"
#include "engine/ktcompareresults.h"
#include "engine/ktcomparesettings.h"
#include "engine/ktrequestgroup.h"
#include "foundation/ktdirectorylisting.h"
#include "foundation/ktuttype.h"
#include "imaging/ktimageloading.h"
#include "imaging/ktthumbnailcache.h"
#include "imaging/ktthumbnailcachelisting.h"
#include "imaging/ktthumbnailcachewriter.h"
#include "items/ktimage.h"
#include "platform/ktallocator.h"
#include "platform/ktdispatch.h"
#include "platform/kterror.h"
#include "platform/ktlocaltimezone.h"
#include "platform/ktopenfilelimit.h"
#include "platform/ktuserdefaults.h"
#include "platform/ktworkerpool.h"

namespace {

double seconds(qint64 nanoseconds) { return double(nanoseconds) / 1e9; }

double megabytes(long kilobytes) { return double(kilobytes) / 1024.0; }

// User plus system CPU time of the whole process so far, in nanoseconds: on a busy machine a
// stage's CPU time says more about its cost than its wall time.
qint64 processCpuNanoseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ns = [](const timeval &t) {
        return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_usec) * 1000;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// Page faults of the whole process so far: memory that is touched for the first time, or again
// after it went back to the kernel, costs one each.
long processMinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The first three fields of /proc/loadavg: how busy the machine was.
QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("?\n");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2) + QLatin1Char('\n');
}

// Times the stages from their notices and quits the event loop on the finish or failure.
class BenchDelegate : public KTCompareManagerDelegate {
public:
    explicit BenchDelegate(QElapsedTimer &clock) : m_clock(clock) {}

    void compareManagerDidPreloadImage(KTCompareManager *, const std::shared_ptr<KTImage> &,
                                       const QImage &, double) override {
        ++preloadMessages;
    }
    void compareManagerDidCompareImage(KTCompareManager *, const std::shared_ptr<KTImage> &,
                                       const std::shared_ptr<KTImage> &, double) override {
        ++compareMessages;
    }
    void compareManagerWillPrepareImages(KTCompareManager *) override { begin("prepare"); }
    void compareManagerDidPrepareImages(KTCompareManager *) override { end(); }
    void compareManagerWillPreloadImages(KTCompareManager *) override { begin("preload"); }
    void compareManagerDidPreloadImages(KTCompareManager *) override { end(); }
    void compareManagerWillCompareImages(KTCompareManager *) override { begin("compare"); }
    void compareManagerDidCompareImages(KTCompareManager *) override { end(); }
    // The first pair frames the regroup stage, a second one the unload stage.
    void compareManagerWillRegroupImages(KTCompareManager *) override {
        begin(m_regroupSeen++ == 0 ? "regroup" : "unload");
    }
    void compareManagerDidRegroupImages(KTCompareManager *) override { end(); }
    void compareManagerDidFinishWithResult(KTCompareManager *,
                                           const std::shared_ptr<KTCompareResults> &r) override {
        results = r;
        QCoreApplication::exit(0);
    }
    void compareManagerDidFailWithError(KTCompareManager *, const KTError &e) override {
        error = e;
        // Refusals are sent inside performRequest, before the event loop would see an exit.
        QTimer::singleShot(0, [] { QCoreApplication::exit(1); });
    }

    struct StageTime {
        const char *name;
        qint64 nanoseconds;
        qint64 cpuNanoseconds;
    };
    QList<StageTime> stages;
    int preloadMessages = 0;
    int compareMessages = 0;
    std::shared_ptr<KTCompareResults> results;
    KTError error;

private:
    void begin(const char *name) {
        m_current = name;
        m_started = m_clock.nsecsElapsed();
        m_cpuStarted = processCpuNanoseconds();
    }
    void end() {
        stages.append({m_current, m_clock.nsecsElapsed() - m_started,
                       processCpuNanoseconds() - m_cpuStarted});
    }

    QElapsedTimer &m_clock;
    const char *m_current = "";
    qint64 m_started = 0;
    qint64 m_cpuStarted = 0;
    int m_regroupSeen = 0;
};

struct FoundFile {
    QString path;
    QString name;
    QString type;
    qint64 size = 0;
    KTMediaType mediaType = KTMediaType::NotDetermined;
};

// The type a folder walk found for the last extension it looked up: most files of a tree share
// a handful of extensions, and the registry is then asked once per run of them.
struct ExtensionType {
    QString extension;
    QString type;
    KTMediaType mediaType = KTMediaType::NotDetermined;
};

// The files of a supported image or movie type in `folder`, and below it when `recursive`,
// listed as the import lists folders (ktfoundation::listDirectory: one lstat per entry, symbolic
// links not followed) and typed as the import types a regular file it found.
void addSupportedFilesIn(const QString &folder, bool recursive, ExtensionType &last,
                         QList<FoundFile> *found) {
    // Hidden files are taken too, as the duplicate finders do.
    std::optional<std::vector<KTDirectoryEntry>> entries =
        ktfoundation::listDirectory(folder, false);
    if (!entries) return;
    for (KTDirectoryEntry &entry : *entries) {
        if (entry.kind == KTDirectoryEntry::Kind::Directory) {
            if (recursive) addSupportedFilesIn(entry.path, true, last, found);
            continue;
        }
        if (entry.kind != KTDirectoryEntry::Kind::RegularFile) continue;
        // The extension decides for nearly every file; only the others are sniffed.
        const qsizetype dot = entry.name.lastIndexOf(QLatin1Char('.'));
        const QStringView extension =
            dot < 0 ? QStringView() : QStringView(entry.name).sliced(dot + 1);
        QString type;
        KTMediaType mediaType = KTMediaType::NotDetermined;
        if (!extension.isEmpty() && extension == last.extension) {
            type = last.type;
            mediaType = last.mediaType;
        } else {
            type = KTUTType::identifierForExtension(extension.toString());
            const bool byExtension = !type.isEmpty();
            if (!byExtension) type = KTUTType::identifierForRegularFileAtPath(entry.path);
            mediaType = ktimaging::mediaTypeOfTypeIdentifier(type);
            // A type sniffed from the content holds for that file only. The walk's items share
            // a copy of their own: walks on other threads counting references to the registry's
            // one would fight over it.
            if (byExtension) {
                type = QString(type.constData(), type.size());
                last = {extension.toString(), type, mediaType};
            }
        }
        if (mediaType == KTMediaType::NotDetermined) continue;
        found->append(
            {std::move(entry.path), std::move(entry.name), type, qint64(entry.size), mediaType});
    }
}

QList<FoundFile> supportedFilesIn(const QString &folder, bool recursive) {
    QList<FoundFile> found;
    ExtensionType last;
    addSupportedFilesIn(folder, recursive, last, &found);
    return found;
}

// An item for every file of a supported image or movie type under `root`, as the import makes
// them (file attributes; picture metadata when `withMetadata`). The folders are listed on one
// thread, as the import walks them: walks side by side gain little once the tree is in memory,
// and from the disk they mostly wait on the kernel's locks on its tables of files. The items are
// then made on several threads, numbered in folder order, so a run is repeatable.
KTRequestGroup::ItemList scanFolder(const QString &root, bool withMetadata) {
    struct Task {
        QString folder;
        bool recursive = false;
    };
    const QString top = QDir::cleanPath(QDir(root).absolutePath());
    QList<Task> tasks{{top, false}};
    if (const std::optional<std::vector<KTDirectoryEntry>> entries =
            ktfoundation::listDirectory(top, false)) {
        for (const KTDirectoryEntry &entry : *entries)
            if (entry.kind == KTDirectoryEntry::Kind::Directory) tasks.append({entry.path, true});
    }
    QList<QList<FoundFile>> lists;
    lists.reserve(tasks.size());
    for (const Task &task : std::as_const(tasks))
        lists.append(supportedFilesIn(task.folder, task.recursive));

    // Each folder's files are numbered after those of the folders before it.
    std::vector<qsizetype> firstIndex(size_t(lists.size()) + 1, 0);
    for (qsizetype t = 0; t < lists.size(); ++t)
        firstIndex[size_t(t) + 1] = firstIndex[size_t(t)] + lists[t].size();
    KTRequestGroup::ItemList items(firstIndex.back());
    std::shared_ptr<KTImage> *const slots = items.data();
    // A folder's items are made on one thread, which then alone counts the references to the
    // type text they share.
    QList<qsizetype> taskIndexes(lists.size());
    std::iota(taskIndexes.begin(), taskIndexes.end(), qsizetype(0));
    QtConcurrent::blockingMap(taskIndexes, [&](qsizetype t) {
        QList<FoundFile> &files = lists[t];
        for (qsizetype i = 0; i < files.size(); ++i) {
            FoundFile &file = files[i];
            const qsizetype index = firstIndex[size_t(t)] + i;
            auto item = std::make_shared<KTImage>(qint64(index) + 1);
            item->setFilePath(std::move(file.path));
            item->setFileName(std::move(file.name));
            item->setFileType(file.type);
            item->setFileSize(quint64(file.size));
            item->setMediaType(file.mediaType);
            item->setMediaSource(KTMediaSource::FileSystem);
            slots[index] = std::move(item);
        }
        files = {};
    });
    if (withMetadata) {
        QtConcurrent::blockingMap(items, [](const std::shared_ptr<KTImage> &item) {
            if (item->mediaType() == KTMediaType::Image) (void)item->reloadFileInfo();
        });
    }
    return items;
}

// Runs one comparison of `items` inside the event loop; the delegate gets the stage times, the
// result or the error. Answers the wall time from the request to the finish message.
qint64 runComparison(const KTRequestGroup::ItemList &items,
                     const std::shared_ptr<KTCompareSettings> &settings, KTUserDefaults &defaults,
                     BenchDelegate &delegate, int *status) {
    auto request = std::make_shared<KTCompareRequest>(
        settings, KTRequestGroup::groupWithItems(items), &defaults);
    request->setDelegate(&delegate);
    QElapsedTimer wall;
    QTimer::singleShot(0, [&] {
        wall.start();
        KTCompareManager::defaultManager().performRequest(request);
    });
    *status = QCoreApplication::exec();
    const qint64 elapsed = wall.nsecsElapsed();
    request->setDelegate(nullptr);
    return elapsed;
}

// The baseline of a first run: the thumbnail of every photo of `items`, made with the loader
// call the thumbnail cache makes them with, at the same size, on as many workers of the shared
// pool as the comparison uses, and nothing else (no cache, no hash). Answers the wall time;
// `*decoded` gets the number of thumbnails made.
qint64 decodeThumbnails(const KTRequestGroup::ItemList &items, bool preferEmbedded,
                        qsizetype *decoded) {
    KTRequestGroup::ItemList photos;
    for (const std::shared_ptr<KTImage> &item : items)
        if (item->mediaType() == KTMediaType::Image) photos.append(item);
    std::atomic<qsizetype> next{0};
    std::atomic<qsizetype> made{0};
    QElapsedTimer wall;
    wall.start();
    const int workers = KTWorkerPool::sharedInstance().maxThreadCount();
    ktplatform::dispatchApply(
        std::size_t(workers),
        [&](std::size_t) {
            for (qsizetype i = next.fetch_add(1); i < photos.size(); i = next.fetch_add(1)) {
                const KTThumbnailSources sources = photos[i]->thumbnailSources();
                const QImage thumbnail = ktimaging::createThumbnailForURL(
                    QUrl::fromLocalFile(sources.filePath), KTThumbnailCache::kThumbnailPixelSize,
                    preferEmbedded, sources.imageSizeRotated.width(),
                    sources.imageSizeRotated.height());
                if (!thumbnail.isNull()) made.fetch_add(1);
            }
        },
        KTQueuePriority::Low);
    *decoded = made.load();
    return wall.nsecsElapsed();
}

// What the thumbnail pipeline of a first run costs before any hash is made: the same thumbnails
// as decodeThumbnails, each encoded as a cache JPEG, written to the cache folder at `cachePath`
// through one shared writer and listing, as the comparison's preload does, and decoded back from
// the encoded bytes. Answers the wall time, all files written.
qint64 makeCacheThumbnails(const KTRequestGroup::ItemList &items, bool preferEmbedded,
                           const QString &cachePath) {
    KTRequestGroup::ItemList photos;
    for (const std::shared_ptr<KTImage> &item : items)
        if (item->mediaType() == KTMediaType::Image) photos.append(item);
    const KTThumbnailCache cache(cachePath);
    KTThumbnailCacheWriter writer;
    KTThumbnailCacheListing listing;
    std::atomic<qsizetype> next{0};
    QElapsedTimer wall;
    wall.start();
    ktplatform::dispatchApply(
        std::size_t(KTWorkerPool::sharedInstance().maxThreadCount()),
        [&](std::size_t) {
            for (qsizetype i = next.fetch_add(1); i < photos.size(); i = next.fetch_add(1))
                cache.thumbnail(photos[i]->thumbnailSources(), preferEmbedded, &writer, &listing);
        },
        KTQueuePriority::Low);
    writer.waitUntilDone();
    return wall.nsecsElapsed();
}

using benchstats::median;

}  // namespace

int main(int argc, char **argv) {
    // As the application does (see src/app/main.cpp).
    ktplatform::useLocalTimeZoneReadOnce();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and cache of this run only, never the user's.
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME",
            QDir(scratch.path()).filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", QDir(scratch.path()).filePath(QStringLiteral("cache")).toLocal8Bit());

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Dupehound"));
    QGuiApplication::setOrganizationName(QStringLiteral("Dupehound"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Compares the photos of a folder tree."));
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Folder to compare."));
    const QCommandLineOption kindOption(QStringLiteral("kind"),
                                        QStringLiteral("duplicates, similar or series."),
                                        QStringLiteral("kind"), QStringLiteral("duplicates"));
    const QCommandLineOption methodOption(QStringLiteral("method"),
                                          QStringLiteral("Similar photos: bitmap or histogram."),
                                          QStringLiteral("method"), QStringLiteral("bitmap"));
    const QCommandLineOption levelOption(QStringLiteral("level"),
                                         QStringLiteral("Similar photos: matching level 0-1."),
                                         QStringLiteral("level"));
    const QCommandLineOption intervalOption(
        QStringLiteral("interval"),
        QStringLiteral("Seconds: time gap of similar photos (negative: none) or of series."),
        QStringLiteral("seconds"));
    const QCommandLineOption sizeOption(QStringLiteral("size-condition"),
                                        QStringLiteral("0 any, 1 equal sizes, 2 equal ratios."),
                                        QStringLiteral("n"));
    const QCommandLineOption bitmapSizeOption(QStringLiteral("bitmap-size"),
                                              QStringLiteral("Similar photos: hash bitmap edge."),
                                              QStringLiteral("pixels"));
    const QCommandLineOption grayOption(QStringLiteral("grayscale"),
                                        QStringLiteral("Similar photos: grey hashes."));
    const QCommandLineOption sameNameOption(QStringLiteral("same-name"),
                                            QStringLiteral("Only items of one base name."));
    const QCommandLineOption sameFormatOption(QStringLiteral("same-format"),
                                              QStringLiteral("Only items of one file type."));
    const QCommandLineOption threadsOption(QStringLiteral("threads"),
                                           QStringLiteral("Worker threads (default: all cores)."),
                                           QStringLiteral("n"));
    const QCommandLineOption cacheOption(QStringLiteral("cache-dir"),
                                         QStringLiteral("Thumbnail cache folder to (re)use."),
                                         QStringLiteral("folder"));
    const QCommandLineOption quietOption(QStringLiteral("quiet"),
                                         QStringLiteral("Print the figures only."));
    const QCommandLineOption defaultAllocatorOption(
        QStringLiteral("default-allocator"),
        QStringLiteral("Leave the C library's allocator as it is."));
    const QCommandLineOption decodeBaselineOption(
        QStringLiteral("decode-baseline"),
        QStringLiteral("Time first runs against a loop that only decodes the thumbnails."));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"),
                                          QStringLiteral("Rounds of --decode-baseline (3)."),
                                          QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption scaledBaselineOption(
        QStringLiteral("scaled-baseline"),
        QStringLiteral("With --decode-baseline, also time a loop that decodes the photos "
                       "themselves at the thumbnail's scale, without their stored thumbnails."));
    parser.addOptions({kindOption, methodOption, levelOption, intervalOption, sizeOption,
                       bitmapSizeOption, grayOption, sameNameOption, sameFormatOption,
                       threadsOption, cacheOption, quietOption, defaultAllocatorOption,
                       decodeBaselineOption, roundsOption, scaledBaselineOption});
    if (const auto answer = benchusage::answerCommandLine(parser, app.arguments())) return *answer;
    // As the application does (see src/app/main.cpp); --default-allocator measures without.
    if (!parser.isSet(defaultAllocatorOption)) ktplatform::tuneAllocatorForWorkerThreads();
    ktplatform::raiseOpenFileLimit();
    if (parser.positionalArguments().size() != 1) parser.showHelp(2);
    const QString root = parser.positionalArguments().constFirst();
    if (!QFileInfo(root).isDir()) {
        std::fprintf(stderr, "Not a folder: %s\n", qPrintable(root));
        return 2;
    }
    if (parser.isSet(threadsOption)) {
        // Qt's pool runs the scan; ours runs the comparison.
        const int threads = std::max(1, parser.value(threadsOption).toInt());
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
        KTWorkerPool::sharedInstance().setMaxThreadCount(threads);
    }

    // The request's own settings, with the defaults the application registers at launch.
    KTUserDefaults defaults(QDir(scratch.path()).filePath(QStringLiteral("defaults.conf")));
    QVariantMap registered = KTCompareSettings::userDefaultsDictionary();
    registered.insert(QLatin1String(kKTResultsSortKindKey), 1);
    registered.insert(QLatin1String(kKTResultsSortDirectionKey), 100);
    registered.insert(QLatin1String(kKTCombineGroupsWithSimilarPhotosKey), true);
    registered.insert(kKTUseFastBitmapGeneratorKey, true);
    // The setting counts only as an absolute path.
    if (parser.isSet(cacheOption))
        registered.insert(kKTCachePathKey, QFileInfo(parser.value(cacheOption)).absoluteFilePath());
    defaults.registerDefaults(registered);

    auto settings = std::make_shared<KTCompareSettings>(defaults);
    const QString kind = parser.value(kindOption);
    if (kind == QLatin1String("duplicates")) {
        settings->setCompareToFindKind(KTCompareSettings::CompareKind::Duplicates);
        settings->setDuplicateOnlyTheSameName(parser.isSet(sameNameOption));
    } else if (kind == QLatin1String("similar")) {
        settings->setCompareToFindKind(KTCompareSettings::CompareKind::SimilarPhotos);
        const QString method = parser.value(methodOption);
        settings->setSimilarCompareMethod(
            method == QLatin1String("histogram") ? KTCompareSettings::CompareMethod::Histogram
            : method == QLatin1String("bitmap")  ? KTCompareSettings::CompareMethod::Bitmap
                                                 : KTCompareSettings::CompareMethod(-1));
        if (parser.isSet(levelOption))
            settings->setSimilarMatchingLevel(parser.value(levelOption).toDouble());
        if (parser.isSet(intervalOption))
            settings->setSimilarTimeInterval(parser.value(intervalOption).toLongLong());
        if (parser.isSet(sizeOption))
            settings->setSimilarImageSizeCondition(
                KTImageSizeCondition(parser.value(sizeOption).toInt()));
        if (parser.isSet(bitmapSizeOption)) {
            settings->setSimilarBitmapBitmapSize(parser.value(bitmapSizeOption).toULongLong());
            settings->setSimilarHistogramBitmapSize(parser.value(bitmapSizeOption).toULongLong());
        }
        if (parser.isSet(grayOption)) {
            settings->setSimilarBitmapIsGrayscaleMode(true);
            settings->setSimilarHistogramIsGrayscaleMode(true);
        }
        settings->setSimilarOnlyTheSameName(parser.isSet(sameNameOption));
        settings->setSimilarOnlyTheSameFormat(parser.isSet(sameFormatOption));
    } else if (kind == QLatin1String("series")) {
        settings->setCompareToFindKind(KTCompareSettings::CompareKind::SeriesOfShots);
        if (parser.isSet(intervalOption))
            settings->setCaptureDateTimeInterval(parser.value(intervalOption).toLongLong());
        if (parser.isSet(sizeOption))
            settings->setCaptureDateImageSizeCondition(
                KTImageSizeCondition(parser.value(sizeOption).toInt()));
        settings->setCaptureDateOnlyTheSameName(parser.isSet(sameNameOption));
        settings->setCaptureDateOnlyTheSameFormat(parser.isSet(sameFormatOption));
    } else {
        std::fprintf(stderr, "Unknown --kind %s\n", qPrintable(kind));
        return 2;
    }

    QElapsedTimer clock;
    clock.start();
    // Duplicates need only the file attributes; the photo kinds sort and split by capture date
    // and pixel size, which the picture metadata gives.
    const KTRequestGroup::ItemList items = scanFolder(
        root, settings->compareToFindKind() != KTCompareSettings::CompareKind::Duplicates);
    const qint64 scanned = clock.nsecsElapsed();
    const qint64 scanCpu = processCpuNanoseconds();

    // The run's own peak is measured apart from the scan's: the items the scan made stay
    // resident through the run and count in it.
    // The scan's lists are gone: give their pages back, as the application's import would have
    // long before a comparison starts, so that what stays resident is the items.
    malloc_trim(0);
    const long scanResident = benchmemory::statusKilobytes("VmRSS");
    const long scanPeak = benchmemory::statusKilobytes("VmHWM");
    const bool peakWasReset = benchmemory::resetPeakResident();

    if (parser.isSet(decodeBaselineOption)) {
        const int rounds = std::max(1, parser.value(roundsOption).toInt());
        const bool preferEmbedded = defaults.boolForKey(kKTUseFastBitmapGeneratorKey);
        std::vector<double> decodeTimes;
        std::vector<double> scaledDecodeTimes;
        std::vector<double> cacheTimes;
        std::vector<double> compareTimes;
        std::fprintf(stderr, "items\t%lld\nthreads\t%d\nload_average\t%s",
                     static_cast<long long>(items.size()),
                     KTWorkerPool::sharedInstance().maxThreadCount(), qPrintable(loadAverage()));
        std::fprintf(stderr,
                     "round\tdecode_only_s\tdecode_scaled_s\tcache_only_s\tcompare_cold_s\tpreload_"
                     "s\tdecode_cpu_s\t"
                     "compare_cpu_s\tdecode_faults\tcompare_faults\n");
        for (int round = 1; round <= rounds; ++round) {
            qsizetype decoded = 0;
            const qint64 decodeCpuStarted = processCpuNanoseconds();
            const long decodeFaultsStarted = processMinorFaults();
            decodeTimes.push_back(seconds(decodeThumbnails(items, preferEmbedded, &decoded)));
            const qint64 decodeCpu = processCpuNanoseconds() - decodeCpuStarted;
            const long decodeFaults = processMinorFaults() - decodeFaultsStarted;
            cacheTimes.push_back(seconds(makeCacheThumbnails(
                items, preferEmbedded,
                QDir(scratch.path()).filePath(QStringLiteral("cache-only-%1").arg(round)))));
            qsizetype scaledDecoded = 0;
            if (parser.isSet(scaledBaselineOption))
                scaledDecodeTimes.push_back(
                    seconds(decodeThumbnails(items, false, &scaledDecoded)));
            else
                scaledDecodeTimes.push_back(0);
            // A cache folder of its own: every comparison is a first run.
            defaults.setString(kKTCachePathKey,
                               QDir(scratch.path()).filePath(QStringLiteral("cold-%1").arg(round)));
            BenchDelegate delegate(clock);
            int status = 0;
            const qint64 compareCpuStarted = processCpuNanoseconds();
            const long compareFaultsStarted = processMinorFaults();
            compareTimes.push_back(
                seconds(runComparison(items, settings, defaults, delegate, &status)));
            if (delegate.error || status != 0) {
                std::fprintf(stderr, "Comparison failed: %s\n",
                             qPrintable(delegate.error.localizedDescription()));
                return status == 0 ? 1 : status;
            }
            const qint64 compareCpu = processCpuNanoseconds() - compareCpuStarted;
            const long compareFaults = processMinorFaults() - compareFaultsStarted;
            double preload = 0;
            for (const BenchDelegate::StageTime &stage : delegate.stages)
                if (qstrcmp(stage.name, "preload") == 0) preload = seconds(stage.nanoseconds);
            std::fprintf(
                stderr,
                "%d\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%ld\t%ld\t(%lld thumbnails decoded, "
                "%lld at scale)\n",
                round, decodeTimes.back(), scaledDecodeTimes.back(), cacheTimes.back(),
                compareTimes.back(), preload, seconds(decodeCpu), seconds(compareCpu), decodeFaults,
                compareFaults, static_cast<long long>(decoded),
                static_cast<long long>(scaledDecoded));
        }
        const double decodeMedian = median(decodeTimes);
        const double compareMedian = median(compareTimes);
        std::fprintf(stderr, "decode_only_median_s\t%.3f\n", decodeMedian);
        std::fprintf(stderr, "compare_cold_median_s\t%.3f\n", compareMedian);
        std::fprintf(stderr, "ratio_compare_to_decode\t%.2f\n",
                     compareMedian / std::max(1e-9, decodeMedian));
        const double cacheMedian = median(cacheTimes);
        std::fprintf(stderr, "cache_only_median_s\t%.3f\n", cacheMedian);
        std::fprintf(stderr, "ratio_cache_only_to_decode\t%.2f\n",
                     cacheMedian / std::max(1e-9, decodeMedian));
        if (parser.isSet(scaledBaselineOption)) {
            const double scaledMedian = median(scaledDecodeTimes);
            std::fprintf(stderr, "decode_scaled_median_s\t%.3f\n", scaledMedian);
            std::fprintf(stderr, "ratio_compare_to_scaled_decode\t%.2f\n",
                         compareMedian / std::max(1e-9, scaledMedian));
        }
        return 0;
    }

    BenchDelegate delegate(clock);
    int status = 0;
    const qint64 started = clock.nsecsElapsed();
    runComparison(items, settings, defaults, delegate, &status);
    const qint64 finished = clock.nsecsElapsed();

    if (delegate.error) {
        std::fprintf(stderr, "Comparison refused: %s (%s %lld)\n",
                     qPrintable(delegate.error.localizedDescription()),
                     qPrintable(delegate.error.domain()),
                     static_cast<long long>(delegate.error.code()));
        return status == 0 ? 1 : status;
    }

    const qsizetype itemCount = items.size();
    std::fprintf(stderr, "items\t%lld\n", static_cast<long long>(itemCount));
    std::fprintf(stderr, "threads\t%d\n", KTWorkerPool::sharedInstance().maxThreadCount());
    std::fprintf(stderr, "load_average\t%s", qPrintable(loadAverage()));
    std::fprintf(stderr, "stage\twall_s\titems/s\tcpu_s\n");
    std::fprintf(stderr, "scan\t%.3f\t%.0f\t%.3f\n", seconds(scanned),
                 itemCount / std::max(1e-9, seconds(scanned)), seconds(scanCpu));
    for (const BenchDelegate::StageTime &stage : delegate.stages) {
        std::fprintf(stderr, "%s\t%.3f\t%.0f\t%.3f\n", stage.name, seconds(stage.nanoseconds),
                     itemCount / std::max(1e-9, seconds(stage.nanoseconds)),
                     seconds(stage.cpuNanoseconds));
    }
    std::fprintf(stderr, "compare_total_s\t%.3f\n", seconds(finished - started));
    std::fprintf(stderr, "total_s\t%.3f\n", seconds(finished));
    std::fprintf(stderr, "progress_messages\t%d preload, %d compare\n", delegate.preloadMessages,
                 delegate.compareMessages);
    // Memory: resident and peak after the scan (the items and the scan's lists), the peak of
    // the comparison alone (the items included) and what is resident once it finished.
    const long runPeak = benchmemory::statusKilobytes("VmHWM");
    std::fprintf(stderr, "rss_before_run_mb\t%.1f\n", megabytes(scanResident));
    std::fprintf(stderr, "peak_rss_scan_mb\t%.1f\n", megabytes(scanPeak));
    if (peakWasReset)
        std::fprintf(stderr, "peak_rss_run_mb\t%.1f\t%.1f KB per item\n", megabytes(runPeak),
                     double(runPeak) / double(std::max<qsizetype>(1, itemCount)));
    std::fprintf(stderr, "rss_after_run_mb\t%.1f\n",
                 megabytes(benchmemory::statusKilobytes("VmRSS")));
    std::fprintf(stderr, "peak_rss_mb\t%.1f\t%.1f KB per item\n",
                 megabytes(std::max(scanPeak, runPeak)),
                 double(std::max(scanPeak, runPeak)) / double(std::max<qsizetype>(1, itemCount)));

    const std::shared_ptr<KTCompareResults> &results = delegate.results;
    const qsizetype groups = results ? results->numberOfGroups() : 0;
    std::fprintf(stderr, "groups\t%lld\t%llu items\n", static_cast<long long>(groups),
                 static_cast<unsigned long long>(results ? results->numberOfItems() : 0));
    if (!parser.isSet(quietOption)) {
        for (qsizetype g = 0; g < groups; ++g) {
            for (const std::shared_ptr<KTImage> &item : results->groupAtIndex(g)->items())
                std::printf("%lld\t%s\n", static_cast<long long>(g), qPrintable(item->filePath()));
        }
    }
    return status;
}
