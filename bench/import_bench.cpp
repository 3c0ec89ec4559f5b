// Imports a tree of small camera JPEGs (EXIF, a few KB each, in nested folders) into a fresh
// catalog under a temporary HOME, the way the setup stage does: the import operation on an
// operation queue, its notifications stored through the library manager. Reports files per
// second, median of the runs, for
//   - the walk (start notification to the update notifications: the walk and the new records),
//     against `find -printf` over the same tree, which lstat's every entry too;
//   - the metadata read (create notifications to the finish notification);
//   - the catalog writes (the folders and the files batches as the import announced them, until
//     the catalog has them in its file), against the same rows inserted directly with SQLite's C
//     interface, one transaction per batch of the same sizes;
//   - the whole import, with the writes going on while the import runs, in a process of its own
//     so that its peak resident size is the import's: against a parallel loop that only stats
//     each file and reads its EXIF with exiv2, on as many threads as the import reads with (the
//     shared worker pool and the operation's own thread), run side by side;
// and the start-up load of the catalog (prepareToUse and readDataFromDatabase), in seconds.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/import_bench [--count 100000] [--runs 3] [--tree /tmp/dupehound-import-N]
//                                  [--load-only [--catalog PATH]] [--end-to-end-only]
// The tree is generated once and reused by later runs with the same count. With --load-only the
// tree is imported once and only the start-up load is timed, `runs` times, which is what a
// profile of the load wants; --catalog keeps that catalog at PATH and reuses it when it exists.
// With --end-to-end-only only the whole import and its baseline loop are run.
#include <sqlite3.h>
#include <sys/stat.h>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "benchmemory.h"
#include "benchstats.h"
#include "benchusage.h"
#include "imaging/ktimageloading.h"
#include "imaging/ktimageproperties.h"
#include "items/ktcatalogformat.h"
#include "items/ktfileinfo.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktimportoperation.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "platform/ktdate.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktoperationqueue.h"
#include "platform/ktworkerpool.h"
#include "support/metadatafixtures.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

using benchstats::median;

// 100 files a folder, 10 folders a group, two levels of groups.
QString relativePathOf(int index) {
    return QStringLiteral("group %1/set %2/IMG_%3.JPG")
        .arg(index / 1000, 3, 10, QLatin1Char('0'))
        .arg((index / 100) % 10)
        .arg(index, 6, 10, QLatin1Char('0'));
}

bool generateTree(const QString &root, int count) {
    const QString marker = root + QStringLiteral("/.complete");
    if (QFile::exists(marker)) return true;
    std::printf("generating %d JPEGs in %s ...\n", count, qPrintable(root));
    // A few distinct camera files, written round-robin: the import reads every one in full.
    std::vector<QByteArray> variants;
    QTemporaryDir scratch;
    for (int v = 0; v < 8; ++v) {
        metadatafixtures::FixtureImage fixture = metadatafixtures::cameraImage();
        fixture.size = QSize(160 + 8 * v, 120);
        const QString path = scratch.filePath(QStringLiteral("%1.jpg").arg(v));
        if (!metadatafixtures::writeJPEG(path, fixture)) return false;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return false;
        variants.push_back(file.readAll());
    }
    QString lastFolder;
    for (int i = 0; i < count; ++i) {
        const QString path = root + QLatin1Char('/') + relativePathOf(i);
        const QString folder = QFileInfo(path).path();
        if (folder != lastFolder && !QDir().mkpath(folder)) return false;
        lastFolder = folder;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(variants[size_t(i) % variants.size()]);
    }
    QFile done(marker);
    return done.open(QIODevice::WriteOnly);
}

// What one import posted, with the time each notification reached the GUI thread.
struct Recording {
    Clock::time_point started, walked, created, finished;
    KTFolderList folders;
    std::vector<KTImageList> batches;
    qsizetype createdFiles = 0;
};

// Runs an import of `tree` through `manager`; `onNotification` sees each notification as it
// comes. The files batches are kept in the recording only when `keepBatches` is set: the
// end-to-end run measures the import's memory, which a listener holding every batch would add
// to.
Recording runImport(KTLibraryManager &manager, const QString &tree,
                    const std::function<void(const KTNotification &)> &onNotification,
                    bool keepBatches = true) {
    Recording recording;
    auto operation = std::make_shared<KTImportOperation>(manager);
    operation->setImportURLs({QUrl::fromLocalFile(tree)});
    const QSet<QString> &types = ktimaging::supportedImageTypeIdentifiers();
    operation->setAllTypes(QSet<QString>(types.cbegin(), types.cend()));
    bool finished = false;
    // Waits as the application's event loop does: processEvents() with a time limit never
    // sleeps, and called in a loop it would keep a core busy that the import's readers need.
    QEventLoop loop;
    const auto token = KTNotificationCenter::defaultCenter().addObserver(
        QString(), operation.get(), [&](const KTNotification &n) {
            const auto now = Clock::now();
            if (n.name() == kKTImportOperationDidUpdateFilesNotification) recording.walked = now;
            if (n.name() == kKTImportOperationDidCreateLibrariesNotification) {
                recording.created = now;
                recording.folders =
                    n.value(kKTImportOperationCreatedFoldersKey).value<KTFolderList>();
            }
            if (keepBatches && n.name() == kKTImportOperationDidCreateFilesNotification)
                recording.batches.push_back(
                    n.value(kKTImportOperationCreatedFilesKey).value<KTImageList>());
            if (n.name() == kKTImportOperationDidFinishNotification) {
                recording.finished = now;
                recording.createdFiles =
                    n.value(kKTImportOperationCreatedFilesKey).value<KTImageList>().size();
                finished = true;
                loop.quit();
            }
            if (onNotification) onNotification(n);
        });
    KTOperationQueue queue;
    recording.started = Clock::now();
    queue.addOperation(operation);
    if (!finished) loop.exec();
    KTNotificationCenter::defaultCenter().removeObserver(token);
    return recording;
}

void bindText(sqlite3_stmt *s, int n, const std::optional<QString> &text) {
    if (!text) {
        sqlite3_bind_null(s, n);
        return;
    }
    const QByteArray utf8 = text->toUtf8();
    sqlite3_bind_text(s, n, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}
template <typename T>
void bindNumber(sqlite3_stmt *s, int n, const std::optional<T> &value) {
    if (!value) {
        sqlite3_bind_null(s, n);
    } else if constexpr (std::is_floating_point_v<T>) {
        sqlite3_bind_double(s, n, *value);
    } else {
        sqlite3_bind_int64(s, n, *value);
    }
}
void bindDate(sqlite3_stmt *s, int n, const QDateTime &date) {
    if (!date.isValid()) {
        sqlite3_bind_null(s, n);
        return;
    }
    sqlite3_bind_double(s, n, ktplatform::referenceSecondsFromDate(date));
}
void bindDate(sqlite3_stmt *s, int n, const std::optional<QDateTime> &date) {
    bindDate(s, n, date.value_or(QDateTime()));
}

// The same file rows written straight through SQLite, one transaction per batch.
double directWrites(const std::vector<KTImageList> &batches, const QString &path) {
    QFile::remove(path);
    QFile::copy(kKTCatalogTemplateResourcePath, path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    sqlite3 *database = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &database, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        std::abort();
    const auto start = Clock::now();
    sqlite3_stmt *insertFile = nullptr;
    sqlite3_stmt *insertInfo = nullptr;
    sqlite3_prepare_v2(database, kKTCatalogInsertFile.toUtf8().constData(), -1, &insertFile,
                       nullptr);
    sqlite3_prepare_v2(database, kKTCatalogInsertFileInfo.toUtf8().constData(), -1, &insertInfo,
                       nullptr);
    for (const KTImageList &batch : batches) {
        sqlite3_exec(database, "BEGIN DEFERRED", nullptr, nullptr, nullptr);
        for (const auto &file : batch) {
            sqlite3_stmt *s = insertFile;
            sqlite3_bind_int64(s, 1, file->fileID());
            bindText(s, 2, file->fileName());
            bindText(s, 3, file->fileType());
            bindNumber(s, 4, std::optional<qint64>(file->fileSize().value_or(0)));
            bindNumber(s, 5, std::optional<qint64>(file->fileLabel().value_or(0)));
            bindDate(s, 6, file->fileCreationDate());
            bindDate(s, 7, file->fileModificationDate());
            bindNumber(s, 8, file->fileFlags());
            bindNumber(s, 9, file->parentFolderID());
            bindNumber(s, 10, file->parentLibraryID());
            bindNumber(s, 11, file->parentLibraryItemID());
            if (sqlite3_step(s) != SQLITE_DONE) std::abort();
            sqlite3_reset(s);

            const auto info = file->fileInfo();
            s = insertInfo;
            int n = 1;
            sqlite3_bind_int64(s, n++, file->fileID());
            bindNumber(s, n++, info->width());
            bindNumber(s, n++, info->height());
            bindDate(s, n++, info->dateTimeOriginal());
            bindDate(s, n++, info->dateTimeDigitized());
            bindNumber(s, n++, info->rating());
            bindNumber(s, n++, info->resolutionX());
            bindNumber(s, n++, info->resolutionY());
            bindText(s, n++, info->cameraFirmware());
            bindText(s, n++, info->cameraLensModel());
            bindText(s, n++, info->cameraMaker());
            bindText(s, n++, info->cameraModel());
            bindText(s, n++, info->colorModel());
            bindNumber(s, n++, info->colorSpace());
            bindNumber(s, n++, info->digitalZoomRatio());
            bindText(s, n++, info->editingSoftware());
            bindNumber(s, n++, info->exposureBias());
            bindNumber(s, n++, info->exposureIndex());
            bindNumber(s, n++, info->exposureMode());
            bindNumber(s, n++, info->exposureProgram());
            bindNumber(s, n++, info->exposureTime());
            bindNumber(s, n++, info->flash());
            bindNumber(s, n++, info->FNumber());
            bindNumber(s, n++, info->focalLength());
            const auto iso = info->ISOSpeedRatings();
            bindText(s, n++,
                     iso ? std::optional(ktitems::catalogTextFromNumberList(*iso)) : std::nullopt);
            const auto keywords = info->keywords();
            bindText(s, n++,
                     keywords ? std::optional(ktitems::catalogTextFromStringList(*keywords))
                              : std::nullopt);
            bindNumber(s, n++, info->lightSource());
            bindNumber(s, n++, info->meteringMode());
            bindNumber(s, n++, info->orientation());
            bindText(s, n++, info->profileName());
            bindNumber(s, n++, info->sceneCaptureType());
            bindNumber(s, n++, info->sensingMethod());
            bindNumber(s, n++, info->whiteBalance());
            bindNumber(s, n++, info->GPSAltitude());
            bindNumber(s, n++, info->GPSAltitudeRef());
            bindNumber(s, n++, info->GPSLatitude());
            bindText(s, n++, info->GPSLatitudeRef());
            bindNumber(s, n++, info->GPSLongitude());
            bindText(s, n++, info->GPSLongitudeRef());
            if (sqlite3_step(s) != SQLITE_DONE) std::abort();
            sqlite3_reset(s);
        }
        if (sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    }
    sqlite3_finalize(insertFile);
    sqlite3_finalize(insertInfo);
    const double seconds = secondsBetween(start, Clock::now());
    sqlite3_close(database);
    return seconds;
}

double findSeconds(const QString &tree) {
    const auto start = Clock::now();
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    find.start(QStringLiteral("find"),
               {tree, QStringLiteral("-printf"), QStringLiteral("%s %p\\n")});
    find.waitForFinished(-1);
    return secondsBetween(start, Clock::now());
}

// How many threads the import reads new files on: the shared pool's, and the operation's own
// thread, which takes part.
int importReadThreadCount() { return KTWorkerPool::sharedInstance().maxThreadCount() + 1; }

// The floor of the import's per-file work: each file stat'ed and its EXIF read with exiv2, and
// nothing else, on `threads` threads that take the files from one counter.
double statAndExifSeconds(const QString &tree, int count, int threads) {
    std::vector<std::string> paths;
    paths.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        paths.push_back(
            QFile::encodeName(tree + QLatin1Char('/') + relativePathOf(i)).toStdString());
    // Exiv2's XMP parser is set up once, with the lock the application gives it, before any
    // thread reads.
    ktimaging::copyImagePropertiesFromURL(QUrl::fromLocalFile(QFile::decodeName(paths[0].c_str())));
    std::atomic<size_t> next{0};
    std::atomic<long> tags{0};
    const auto start = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            long seen = 0;
            for (size_t i = next++; i < paths.size(); i = next++) {
                struct stat status {};
                if (::stat(paths[i].c_str(), &status) != 0) continue;
                try {
                    auto image = Exiv2::ImageFactory::open(paths[i]);
                    image->readMetadata();
                    seen += long(image->exifData().count());
                } catch (const Exiv2::AnyError &) {
                }
            }
            tags += seen;
        });
    }
    for (std::thread &worker : workers) worker.join();
    const double seconds = secondsBetween(start, Clock::now());
    if (tags == 0) std::fprintf(stderr, "the baseline read no EXIF tag\n");
    return seconds;
}

// The whole import into a fresh catalog at `catalog`, the writes going on as the notifications
// come, as in the application; run as a process of its own. Prints the seconds and the
// process's peak resident size.
int runEndToEndChild(const QString &tree, const QString &catalog, int count) {
    KTLibraryManager manager(QUrl::fromLocalFile(catalog));
    manager.prepareToUse();
    manager.readDataFromDatabase();
    const long before = benchmemory::statusKilobytes("VmRSS");
    qsizetype announced = 0;
    const auto start = Clock::now();
    runImport(
        manager, tree,
        [&manager, &announced](const KTNotification &n) {
            if (n.name() == kKTImportOperationDidCreateFoldersNotification)
                manager.addFolders(
                    n.value(kKTImportOperationCreatedFoldersKey).value<KTFolderList>());
            if (n.name() == kKTImportOperationDidCreateFilesNotification) {
                const auto files = n.value(kKTImportOperationCreatedFilesKey).value<KTImageList>();
                announced += files.size();
                manager.addFiles(files);
            }
        },
        false);
    manager.prepareToTerminate();
    const double seconds = secondsBetween(start, Clock::now());
    if (announced != count) {
        std::fprintf(stderr, "imported %lld of %d files\n", qlonglong(announced), count);
        return 1;
    }
    std::printf("end-to-end %.6f %ld %ld\n", seconds, benchmemory::statusKilobytes("VmHWM"),
                before);
    return 0;
}

struct EndToEnd {
    double seconds = 0;
    long peakKilobytes = 0, startKilobytes = 0;
};

std::optional<EndToEnd> endToEndInChildProcess(const QString &tree, const QString &catalog,
                                               int count) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--end-to-end-child"), catalog, QStringLiteral("--tree"), tree,
                 QStringLiteral("--count"), QString::number(count)});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) return std::nullopt;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 4 || fields[0] != "end-to-end") return std::nullopt;
    return EndToEnd{fields[1].toDouble(), fields[2].toLong(), fields[3].toLong()};
}

}  // namespace

int main(int argc, char **argv) {
    if (const auto answer = benchusage::answerCommandLine(
            argc, argv,
            "usage: import_bench [--count 100000] [--runs 3] [--tree FOLDER]\n"
            "                    [--load-only [--catalog PATH]] [--end-to-end-only]\n"
            "Imports a generated tree of --count camera JPEGs (kept in FOLDER for later runs)\n"
            "into a fresh catalog; prints files per second of the walk, the metadata read, the\n"
            "catalog writes and the whole import against their baselines, and the start-up\n"
            "load of the catalog, medians of --runs runs.\n",
            {{"--count", true},
             {"--runs", true},
             {"--tree", true},
             {"--catalog", true},
             {"--load-only", false},
             {"--end-to-end-only", false},
             {"--end-to-end-child", true}},
            nullptr))
        return *answer;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Dupehound"));
    QLoggingCategory::setFilterRules(
        QStringLiteral("kt.*.info=false\nkt.*.debug=false\n"
                       "kt.libraries.warning=false"));

    int count = 100000;
    int runs = 3;
    QString tree;
    const QStringList args = QCoreApplication::arguments();
    bool loadOnly = false;
    bool endToEndOnly = false;
    QString catalogPath;
    QString endToEndChildCatalog;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--load-only")) {
            loadOnly = true;
            continue;
        }
        if (args[i] == QLatin1String("--end-to-end-only")) {
            endToEndOnly = true;
            continue;
        }
        if (args[i] == QLatin1String("--end-to-end-child") && i + 1 < args.size()) {
            endToEndChildCatalog = args[++i];
            continue;
        }
        if (i + 1 >= args.size()) break;
        if (args[i] == QLatin1String("--count")) count = args[i + 1].toInt();
        if (args[i] == QLatin1String("--runs")) runs = args[i + 1].toInt();
        if (args[i] == QLatin1String("--tree")) tree = args[i + 1];
        if (args[i] == QLatin1String("--catalog")) catalogPath = args[i + 1];
        ++i;
    }
    if (tree.isEmpty()) tree = QStringLiteral("/tmp/dupehound-import-%1").arg(count);
    if (count <= 0 || runs <= 0 || !generateTree(tree, count)) {
        std::fprintf(stderr, "could not make the tree\n");
        return 1;
    }
    ktlibraries::installLibraryModel();
    if (!endToEndChildCatalog.isEmpty()) return runEndToEndChild(tree, endToEndChildCatalog, count);

    std::vector<double> walk, metadata, writes, direct, endToEnd, find, load, open;
    std::vector<double> baseline, peak, peakAboveStart;
    if (loadOnly) {
        const QString catalog = catalogPath.isEmpty()
                                    ? home.filePath(QStringLiteral("load/Library.dhlib"))
                                    : catalogPath;
        if (!QFile::exists(catalog)) {
            KTLibraryManager manager(QUrl::fromLocalFile(catalog));
            manager.prepareToUse();
            manager.readDataFromDatabase();
            const Recording recording = runImport(manager, tree, {});
            manager.addFolders(recording.folders);
            for (const KTImageList &batch : recording.batches) manager.addFiles(batch);
            manager.prepareToTerminate();
        }
        for (int run = 0; run < runs; ++run) {
            const auto start = Clock::now();
            KTLibraryManager manager(QUrl::fromLocalFile(catalog));
            manager.prepareToUse();
            const auto opened = Clock::now();
            manager.readDataFromDatabase();
            const qsizetype loaded = manager.numberOfFiles();
            load.push_back(secondsBetween(start, Clock::now()));
            open.push_back(secondsBetween(start, opened));
            manager.prepareToTerminate();
            if (loaded != count) {
                std::fprintf(stderr, "loaded %lld of %d files\n", qlonglong(loaded), count);
                return 1;
            }
            std::printf("  load %d: %.3f s\n", run + 1, load.back());
        }
        std::printf("start-up load of %d files: %.3f s (median of %d; opening %.3f s of it)\n",
                    count, median(load), runs, median(open));
        return 0;
    }
    const int threads = importReadThreadCount();
    for (int run = 0; run < runs; ++run) {
        {
            // End to end in a process of its own, beside the baseline loop on as many threads.
            baseline.push_back(count / statAndExifSeconds(tree, count, threads));
            const QString fresh = home.filePath(QStringLiteral("e2e%1/Library.dhlib").arg(run));
            const auto whole = endToEndInChildProcess(tree, fresh, count);
            if (!whole) {
                std::fprintf(stderr, "the end-to-end import failed\n");
                return 1;
            }
            endToEnd.push_back(count / whole->seconds);
            peak.push_back(whole->peakKilobytes / 1024.0);
            peakAboveStart.push_back((whole->peakKilobytes - whole->startKilobytes) / 1024.0);
            std::printf("  run %d: end to end %.0f files/s, baseline %.0f files/s, peak %.0f MB\n",
                        run + 1, endToEnd.back(), baseline.back(), peak.back());
            QDir(home.filePath(QStringLiteral("e2e%1").arg(run))).removeRecursively();
        }
        if (endToEndOnly) continue;
        // The import alone, then its announcements written as the listener would write them.
        const QString catalog = home.filePath(QStringLiteral("run%1/Library.dhlib").arg(run));
        {
            KTLibraryManager manager(QUrl::fromLocalFile(catalog));
            manager.prepareToUse();
            manager.readDataFromDatabase();
            const Recording recording = runImport(manager, tree, {});
            if (recording.createdFiles != count) {
                std::fprintf(stderr, "imported %lld of %d files\n",
                             qlonglong(recording.createdFiles), count);
                return 1;
            }
            walk.push_back(count / secondsBetween(recording.started, recording.walked));
            metadata.push_back(count / secondsBetween(recording.created, recording.finished));

            const auto start = Clock::now();
            manager.addFolders(recording.folders);
            for (const KTImageList &batch : recording.batches) manager.addFiles(batch);
            manager.prepareToTerminate();
            writes.push_back(count / secondsBetween(start, Clock::now()));
            direct.push_back(
                count / directWrites(recording.batches,
                                     home.filePath(QStringLiteral("direct%1.dhlib").arg(run))));
        }
        {
            const auto start = Clock::now();
            KTLibraryManager manager(QUrl::fromLocalFile(catalog));
            manager.prepareToUse();
            const auto opened = Clock::now();
            manager.readDataFromDatabase();
            const qsizetype loaded = manager.numberOfFiles();
            load.push_back(secondsBetween(start, Clock::now()));
            open.push_back(secondsBetween(start, opened));
            manager.prepareToTerminate();
            if (loaded != count) {
                std::fprintf(stderr, "loaded %lld of %d files\n", qlonglong(loaded), count);
                return 1;
            }
        }
        find.push_back(count / findSeconds(tree));
        QDir(home.filePath(QStringLiteral("run%1").arg(run))).removeRecursively();
    }

    std::printf("import of %d JPEGs, median of %d runs (files/s)\n", count, runs);
    std::printf(
        "  end to end             %10.0f   stat + exiv2 EXIF on %d threads %10.0f   "
        "time ratio %.2f (target at most 2)\n",
        median(endToEnd), threads, median(baseline), median(baseline) / median(endToEnd));
    std::printf(
        "  peak resident          %10.0f MB (%.0f MB above the process before the "
        "import; target under 150 MB)\n",
        median(peak), median(peakAboveStart));
    if (endToEndOnly) return 0;
    std::printf("  walk and new records   %10.0f   find -printf  %10.0f   ratio %.2f\n",
                median(walk), median(find), median(walk) / median(find));
    std::printf("  metadata read          %10.0f\n", median(metadata));
    std::printf("  catalog writes         %10.0f   direct SQLite %10.0f   ratio %.2f\n",
                median(writes), median(direct), median(writes) / median(direct));
    std::printf("start-up load of the catalog: %.3f s (median; opening %.3f s of it)\n",
                median(load), median(open));
    return 0;
}
