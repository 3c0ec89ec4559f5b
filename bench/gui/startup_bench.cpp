// Start-up and quit of the application over a large catalog, the way a user meets them. Each run
// is a process of its own, set up as the application's main() sets itself up, and timed from the
// moment it is started: until the main window's first frame is painted, until the Photo List is
// painted holding every restored file, the longest time the GUI thread did not answer from the
// first frame to the end of the launch (the palettes it opens included), and the save at quit.
// Every file of the catalog exists on disk, so the restore finds none missing and asks nothing.
// The application's own pause at the end of the restore is kept (the progress sheet stays up
// half a second); --sheet-delay changes it. --sort sets the Photo List's sort kind (0 date
// added, 1 date, 2 title, 3 file size, 4 dimensions). --damage 1 zeroes a leaf page of the files
// in the middle of each run's copy of the catalog: the launch reads past the damage, writes the
// catalog anew and tells so, and the list holds the photos of the other pages.
//
// Baselines, in the same run: a process that only shows an empty window (to its first painted
// frame), and a direct read of the catalog's file rows with SQLite's C interface.
//
//   cmake --preset bench && cmake --build --preset bench --target startup_bench
//   QT_QPA_PLATFORM=offscreen build/bench/bench/startup_bench [--files 100000] [--runs 5]
//       [--data /work/benchdata/startup-N] [--sheet-delay MS] [--sort KIND] [--damage 1]
// The photos (small JPEGs) and the catalog are made once under --data and reused while every
// photo is still there; each run starts from a copy of that catalog.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "../benchstats.h"
#include "../benchusage.h"
#include "app/ktappdelegate.h"
#include "app/ktmainwindowcontroller.h"
#include "browser/ktbrowserview.h"
#include "controls/ktapplicationlook.h"
#include "controls/ktsettingskeys.h"
#include "guibenchsupport.h"
#include "items/ktfileinfo.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "platform/ktallocator.h"
#include "platform/ktbookmark.h"
#include "platform/ktlocaltimezone.h"
#include "platform/ktuserdefaults.h"
#include "views/photolist/ktstagesetupcontroller.h"

namespace {

using benchstats::median;

// The parent's reading of the steady clock (CLOCK_MONOTONIC, the same in every process) when it
// started the child, so that the child can time itself from its launch.
const char *const kLaunchVariable = "DH_STARTUP_BENCH_LAUNCH_NS";

qint64 steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double secondsSinceLaunch() {
    return (steadyNanoseconds() - qEnvironmentVariable(kLaunchVariable).toLongLong()) / 1e9;
}

// Tells of every paint once the widget has painted: the frame is drawn when the handler
// returns, not when the event arrives.
class PaintWatchingApplication : public QApplication {
public:
    using QApplication::QApplication;
    std::function<void(QObject *)> didPaint;

    bool notify(QObject *receiver, QEvent *event) override {
        const bool isPaint = event->type() == QEvent::Paint;
        const bool handled = QApplication::notify(receiver, event);
        if (isPaint && didPaint) didPaint(receiver);
        return handled;
    }
};

QString photoPath(const QString &photos, int index) {
    return photos + QStringLiteral("/%1/IMG_%2.JPG")
                        .arg(index / 1000, 3, 10, QLatin1Char('0'))
                        .arg(index, 6, 10, QLatin1Char('0'));
}

// Whether the catalog under `data` holds `count` files below one root folder whose bookmark
// resolves: data made by a run that was cut short, or by an older bench whose root folder had no
// bookmark, would restore an empty list.
bool catalogIsWhole(const QString &data, int count) {
    sqlite3 *db = nullptr;
    const QString path = data + QStringLiteral("/template/Library.dhlib");
    bool whole = false;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT (SELECT COUNT(*) FROM DHFile), folderBookmark FROM DHFolder "
                           "WHERE parentFolderID IS NULL",
                           -1, &statement, nullptr);
        int roots = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++roots;
            const QByteArray bookmark(static_cast<const char *>(sqlite3_column_blob(statement, 1)),
                                      sqlite3_column_bytes(statement, 1));
            whole = sqlite3_column_int64(statement, 0) == count &&
                    ktplatform::resolveBookmarkData(bookmark).has_value();
        }
        whole = whole && roots == 1;
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return whole;
}

// Whether every photo the catalog under `data` names is on disk: a restore that finds photos
// gone asks what to do with them, and a run would wait on the question.
bool photosArePresent(const QString &data, int count) {
    const QString photos = data + QStringLiteral("/Photos");
    for (int i = 0; i < count; ++i)
        if (!QFileInfo::exists(photoPath(photos, i))) return false;
    return true;
}

// N small JPEGs in folders of a thousand, and a catalog that holds them all, made once.
bool makeData(const QString &data, int count) {
    const QString marker = data + QStringLiteral("/.complete");
    if (QFile::exists(marker) && catalogIsWhole(data, count)) {
        if (photosArePresent(data, count)) return true;
        std::printf("photos of the data in %s are gone\n", qPrintable(data));
    }
    std::printf("making %d photos and their catalog in %s\n", count, qPrintable(data));
    QDir(data).removeRecursively();
    const QString photos = data + QStringLiteral("/Photos");
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 150));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG")) return false;

    KTLibraryManager manager(QUrl::fromLocalFile(data + QStringLiteral("/template/Library.dhlib")));
    manager.prepareToUse();
    manager.readDataFromDatabase();
    // The root's bookmark is made from the folder when it is written: it must be there first.
    if (!QDir().mkpath(photos)) return false;
    auto root = manager.createFolderWithURL(QUrl::fromLocalFile(photos));
    manager.addFolders({root});
    for (int start = 0; start < count; start += 1000) {
        const QString folderPath = QFileInfo(photoPath(photos, start)).path();
        if (!QDir().mkpath(folderPath)) return false;
        auto folder = manager.createFolderWithURL(QUrl::fromLocalFile(folderPath));
        root->addFolder(folder);
        manager.addFolders({folder});
        KTImageList batch;
        for (int i = start; i < std::min(count, start + 1000); ++i) {
            const QString path = photoPath(photos, i);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) return false;
            file.close();
            auto record = manager.createFileWithURL(QUrl::fromLocalFile(path));
            record->reloadFileAttributes();
            // The catalog keeps a file only with its picture's metadata, as an import reads it.
            record->setFileInfo(std::make_shared<KTFileInfo>(record->fileID()));
            record->setParentFolderID(folder->folderID());
            folder->addFile(record);
            batch.append(record);
        }
        manager.addFiles(batch);
    }
    manager.prepareToTerminate();
    if (!catalogIsWhole(data, count)) {
        std::fprintf(stderr, "the catalog made in %s does not hold the photos\n", qPrintable(data));
        return false;
    }
    QFile done(marker);
    return done.open(QIODevice::WriteOnly);
}

// Reads every file row of the catalog, as the restore must at least do.
double directReadSeconds(const QString &catalogPath) {
    QElapsedTimer timer;
    timer.start();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(catalogPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM DHFile", -1, &statement, nullptr);
    qint64 bytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            bytes += sqlite3_column_bytes(statement, column);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return bytes >= 0 ? timer.nsecsElapsed() / 1e9 : 0;
}

// Zeroes the leaf page of DHFile in the middle of the catalog at `path`; the rows it held, or -1.
qint64 zeroMiddleFileLeaf(const QString &path) {
    sqlite3 *db = nullptr;
    qint64 page = 0, rows = -1, pageSize = 0;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT pageno, ncell, pgsize FROM dbstat WHERE name = 'DHFile' AND "
                           "pagetype = 'leaf' ORDER BY pageno LIMIT 1 OFFSET (SELECT COUNT(*) / 2 "
                           "FROM dbstat WHERE name = 'DHFile' AND pagetype = 'leaf')",
                           -1, &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            page = sqlite3_column_int64(statement, 0);
            rows = sqlite3_column_int64(statement, 1);
            pageSize = sqlite3_column_int64(statement, 2);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    QFile file(path);
    if (rows < 0 || !file.open(QIODevice::ReadWrite) || !file.seek((page - 1) * pageSize) ||
        file.write(QByteArray(pageSize, '\0')) != pageSize)
        return -1;
    return rows;
}

// A tick every millisecond: the longest gap between two, while it runs, is the longest stall.
class StallMeter {
public:
    StallMeter() {
        m_ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_sinceTick.nsecsElapsed() / 1e6);
            m_sinceTick.restart();
        });
    }
    void start() {
        m_sinceTick.start();
        m_ticker.start(1);
    }
    double stop() {
        m_longest = std::max(m_longest, m_sinceTick.nsecsElapsed() / 1e6);
        m_ticker.stop();
        return m_longest;
    }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    double m_longest = 0;
};

// Tells on standard error what windows the launch shows besides the main window, with their
// texts: a question, say, that no one here answers.
void tellWindowsUp(KTAppDelegate &delegate) {
    const KTMainWindowController *controller = delegate.mainWindowController();
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || (controller && window == controller->window())) continue;
        QStringList texts;
        for (const QLabel *label : window->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
        std::fprintf(stderr, "  a window is up: %s\n", qPrintable(texts.join(QLatin1Char(' '))));
    }
}

// Ends the process of a launch whose list was never shown, saying so: the loop of a question
// asked in place would keep the process waiting for ever.
[[noreturn]] void giveUp(KTAppDelegate &delegate) {
    std::fprintf(stderr, "the restored Photo List was never painted\n");
    tellWindowsUp(delegate);
    std::fflush(nullptr);
    std::_Exit(1);
}

// The process of one launch: prints "startup <first frame> <restored list> <stall ms> <save>
// <items listed>". The list counts as restored once it is painted with `expectedItems`.
int runApplicationChild(int argc, char **argv, const QString &runFolder, int sheetDelay,
                        int sortKind, qint64 expectedItems) {
    ktplatform::useLocalTimeZoneReadOnce();
    ktplatform::tuneAllocatorForWorkerThreads();
    PaintWatchingApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dupehound"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (qEnvironmentVariableIsEmpty("DH_BENCH_LOG"))
        QLoggingCategory::setFilterRules(QStringLiteral("kt.*.info=false"));
    ktlibraries::installLibraryModel();
    ktcontrols::installApplicationLook(app);

    KTUserDefaults defaults(runFolder + QStringLiteral("/settings.ini"));
    defaults.setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    defaults.setInteger(kKTKeepPhotosBetweenSessionKey, 1);
    if (sortKind >= 0) defaults.setInteger(kKTSetupSortKindKey, sortKind);
    KTLibraryManager manager(QUrl::fromLocalFile(runFolder + QStringLiteral("/Library.dhlib")));
    KTAppDelegate delegate(manager, nullptr, defaults);
    if (sheetDelay >= 0) delegate.setSheetDelayForTesting(sheetDelay);
    bool quit = false;
    delegate.setQuitHandlerForTesting([&] { quit = true; });

    std::optional<double> firstFrame, restored;
    qint64 listed = 0;
    bool launched = false;
    StallMeter stalls;
    double longestStall = 0;
    QEventLoop untilRestored;
    auto finishIfRestored = [&] {
        if (!restored || !launched) return;
        longestStall = stalls.stop();
        untilRestored.quit();
    };
    QObject::connect(&delegate, &KTAppDelegate::launchFinished, [&] {
        launched = true;
        finishIfRestored();
    });
    app.didPaint = [&](QObject *receiver) {
        auto *widget = qobject_cast<QWidget *>(receiver);
        KTMainWindowController *controller = delegate.mainWindowController();
        if (!widget || !controller || widget->window() != controller->window()) return;
        if (!firstFrame) {
            firstFrame = secondsSinceLaunch();
            stalls.start();
        }
        KTStageSetupController *stage = controller->setupViewController();
        KTBrowserView *browser = stage ? stage->imageBrowser() : nullptr;
        // The restore hands its files over in slices: the list counts as shown once a frame
        // holds every one of them.
        if (!restored && browser && receiver == browser->viewport() &&
            browser->numberOfItems() >= expectedItems) {
            restored = secondsSinceLaunch();
            listed = browser->numberOfItems();
            finishIfRestored();
        }
    };
    QTimer::singleShot(0, &delegate, [&] { delegate.applicationDidFinishLaunching(); });
    QTimer::singleShot(30000, &untilRestored, [&] {
        if (!untilRestored.isRunning()) return;
        std::fprintf(stderr, "the restored Photo List is not painted after 30 s\n");
        tellWindowsUp(delegate);
    });
    QTimer::singleShot(600000, &untilRestored, [&] {
        if (untilRestored.isRunning()) giveUp(delegate);
    });
    untilRestored.exec();

    QElapsedTimer save;
    save.start();
    QEventLoop untilQuit;
    delegate.setQuitHandlerForTesting([&] {
        quit = true;
        untilQuit.quit();
    });
    QTimer::singleShot(0, &delegate, [&] { delegate.requestQuit(); });
    const auto report = [&] {
        std::printf("startup %.6f %.6f %.3f %.6f %lld\n", *firstFrame, *restored, longestStall,
                    quit ? save.nsecsElapsed() / 1e9 : -1.0, qlonglong(listed));
    };
    // A quit that never ends is told as a save of -1 s; the loop of a question it asks in place
    // would never let this wait end.
    QTimer::singleShot(120000, &untilQuit, [&] {
        std::fprintf(stderr, "the quit did not end in 120 s\n");
        tellWindowsUp(delegate);
        report();
        std::fflush(nullptr);
        std::_Exit(0);
    });
    untilQuit.exec();
    report();
    return 0;
}

// The baseline process: an empty window, to its first painted frame.
int runBareWindowChild(int argc, char **argv) {
    PaintWatchingApplication app(argc, argv);
    QWidget window;
    window.resize(1200, 800);
    QEventLoop untilPainted;
    app.didPaint = [&](QObject *receiver) {
        if (receiver != &window) return;
        std::printf("bare %.6f\n", secondsSinceLaunch());
        app.didPaint = nullptr;
        untilPainted.quit();
    };
    window.show();
    untilPainted.exec();
    return 0;
}

std::optional<QList<QByteArray>> runChild(const QStringList &arguments, const QByteArray &tag) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kLaunchVariable), QString::number(steadyNanoseconds()));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitCode() != 0) return std::nullopt;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.first() == tag) return fields;
    }
    return std::nullopt;
}

bool copyCatalog(const QString &from, const QString &to) {
    QDir(to).removeRecursively();
    if (!QDir().mkpath(to)) return false;
    for (const QString &name : QDir(from).entryList(QDir::Files))
        if (!QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name))
            return false;
    return true;
}

}  // namespace

const char kUsage[] =
    "usage: startup_bench [--files N] [--runs N] [--data FOLDER] [--sheet-delay MS]\n"
    "                     [--sort KIND] [--damage 1]\n"
    "Times launches of the application over a catalog of N photos (100000), [--runs] (5) of\n"
    "them, each in a process of its own: to the first painted frame, to the restored Photo\n"
    "List shown, the longest GUI stall, and the save at quit.\n"
    "  --data FOLDER     where the photos and the catalog are made once and reused\n"
    "                    (/work/benchdata/startup-N)\n"
    "  --sheet-delay MS  how long the progress sheet stays up after the restore\n"
    "  --sort KIND       the Photo List's sort: 0 date added, 1 date, 2 title, 3 file size,\n"
    "                    4 dimensions\n"
    "  --damage 1        zero a leaf page of the files in each run's copy of the catalog\n";

int main(int argc, char **argv) {
    // --child, --expect and --bare-child start the processes the runs time.
    if (const auto answer = benchusage::answerCommandLine(argc, argv, kUsage,
                                                          {{"--files", true},
                                                           {"--runs", true},
                                                           {"--data", true},
                                                           {"--sheet-delay", true},
                                                           {"--sort", true},
                                                           {"--damage", true},
                                                           {"--child", true},
                                                           {"--expect", true},
                                                           {"--bare-child", false}},
                                                          nullptr))
        return *answer;
    const int files = int(guibench::option(argc, argv, "--files", 100000));
    const int runs = int(guibench::option(argc, argv, "--runs", 5));
    const int sheetDelay = int(guibench::option(argc, argv, "--sheet-delay", -1));
    const int sortKind = int(guibench::option(argc, argv, "--sort", -1));
    const bool damage = guibench::option(argc, argv, "--damage", 0) != 0;
    QString data, child;
    bool bare = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray option(argv[i]);
        if (option == "--bare-child") bare = true;
        if (i + 1 >= argc) continue;
        if (option == "--data") data = QString::fromLocal8Bit(argv[i + 1]);
        if (option == "--child") child = QString::fromLocal8Bit(argv[i + 1]);
    }
    if (bare) return runBareWindowChild(argc, argv);
    if (!child.isEmpty()) {
        // The catalog is opened at the path given; nothing else of the user's is touched.
        qputenv("HOME", QFile::encodeName(child + QStringLiteral("/home")));
        QStandardPaths::setTestModeEnabled(true);
        return runApplicationChild(argc, argv, child, sheetDelay, sortKind,
                                   guibench::option(argc, argv, "--expect", std::max(files, 1)));
    }

    // The children inherit the scratch home; the platform stays the caller's, so a run on a
    // display times real frames.
    const guibench::ScratchHome home;
    QCoreApplication app(argc, argv);
    if (data.isEmpty()) data = QStringLiteral("/work/benchdata/startup-%1").arg(files);
    QLoggingCategory::setFilterRules(QStringLiteral("kt.*.info=false"));
    ktlibraries::installLibraryModel();
    if (!makeData(data, files)) {
        std::fprintf(stderr, "could not make the photos and the catalog\n");
        return 1;
    }

    std::vector<double> firstFrame, restored, stall, save, direct, bareFrame;
    const QString runFolder = data + QStringLiteral("/run");
    for (int run = 0; run < runs; ++run) {
        if (!copyCatalog(data + QStringLiteral("/template"), runFolder)) {
            std::fprintf(stderr, "could not copy the catalog\n");
            return 1;
        }
        direct.push_back(directReadSeconds(runFolder + QStringLiteral("/Library.dhlib")));
        qint64 expected = files;
        if (damage) {
            const qint64 lost = zeroMiddleFileLeaf(runFolder + QStringLiteral("/Library.dhlib"));
            if (lost < 0) {
                std::fprintf(stderr, "could not damage the catalog\n");
                return 1;
            }
            expected -= lost;
        }
        const auto bareFigures = runChild({QStringLiteral("--bare-child")}, "bare");
        QStringList arguments = {QStringLiteral("--child"), runFolder, QStringLiteral("--files"),
                                 QString::number(files)};
        if (sheetDelay >= 0)
            arguments << QStringLiteral("--sheet-delay") << QString::number(sheetDelay);
        if (sortKind >= 0) arguments << QStringLiteral("--sort") << QString::number(sortKind);
        arguments << QStringLiteral("--expect") << QString::number(expected);
        const auto figures = runChild(arguments, "startup");
        if (!bareFigures || !figures || figures->size() != 6) {
            std::fprintf(stderr, "run %d failed\n", run + 1);
            return 1;
        }
        bareFrame.push_back(bareFigures->at(1).toDouble());
        firstFrame.push_back(figures->at(1).toDouble());
        restored.push_back(figures->at(2).toDouble());
        stall.push_back(figures->at(3).toDouble());
        save.push_back(figures->at(4).toDouble());
        const qlonglong listed = figures->at(5).toLongLong();
        std::printf(
            "  run %d: first frame %.3f s, restored list %.3f s, longest stall %.1f ms, "
            "save %.3f s, %lld items\n",
            run + 1, firstFrame.back(), restored.back(), stall.back(), save.back(), listed);
        if (listed != expected)
            std::printf("  run %d listed %lld of %lld files\n", run + 1, listed,
                        qlonglong(expected));
    }
    std::printf("files %d, median of %d runs, from the process's start\n", files, runs);
    std::printf("  first painted frame  %8.3f s  (an empty window: %.3f s)\n", median(firstFrame),
                median(bareFrame));
    std::printf("  restored list shown  %8.3f s  (target 2 s; direct read of the rows %.3f s)\n",
                median(restored), median(direct));
    std::printf("  longest GUI stall    %8.1f ms (first frame to end of launch; target 50 ms)\n",
                median(stall));
    std::printf("  save at quit         %8.3f s\n", median(save));
    return 0;
}
