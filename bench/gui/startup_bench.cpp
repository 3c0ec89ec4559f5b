// Start-up and quit of the application over a large catalog, the way a user meets them: the
// launch until the window shows, until the restored Photo List is in it, the longest time the
// GUI thread did not answer meanwhile, and the save at quit. The baseline is a direct read of the
// same catalog's file rows with SQLite's C interface, in the same run.
//
//   cmake --preset bench && cmake --build --preset bench
//   QT_QPA_PLATFORM=offscreen build/bench/bench/startup_bench [--files 100000] [--runs 3]
//
// The catalog's files do not exist on disk (the restore finds them missing, as it checks each);
// the progress sheet's half-second pause at the end of the restore and the save is left out, so
// the figures are the work itself.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "../benchstats.h"
#include "app/ktappdelegate.h"
#include "app/ktmainwindowcontroller.h"
#include "controls/ktsettingskeys.h"
#include "items/ktfileinfo.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "platform/ktuserdefaults.h"

namespace {

using benchstats::median;

bool waitFor(const std::function<bool()> &condition) {
    QDeadlineTimer deadline(600000);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void makeCatalog(const QString &catalogPath, const QString &photosPath, int count) {
    // The folder must exist: the catalog finds its folders again through bookmarks.
    QDir().mkpath(photosPath);
    KTLibraryManager manager(QUrl::fromLocalFile(catalogPath));
    manager.prepareToUse();
    manager.readDataFromDatabase();
    auto folder = manager.createFolderWithURL(QUrl::fromLocalFile(photosPath));
    manager.addFolders({folder});
    constexpr int kBatch = 5000;
    for (int start = 0; start < count; start += kBatch) {
        KTImageList batch;
        for (int i = start; i < std::min(count, start + kBatch); ++i) {
            auto file = manager.createFileWithURL(QUrl::fromLocalFile(
                photosPath + QStringLiteral("/IMG_%1.JPG").arg(i, 6, 10, QLatin1Char('0'))));
            // The catalog keeps a file only with its picture's metadata, as an import reads it.
            file->setFileInfo(std::make_shared<KTFileInfo>(file->fileID()));
            file->setParentFolderID(folder->folderID());
            folder->addFile(file);
            batch.append(file);
        }
        manager.addFiles(batch);
    }
    manager.prepareToTerminate();
    KTLibraryManager check(QUrl::fromLocalFile(catalogPath));
    check.prepareToUse();
    check.readDataFromDatabase();
    std::printf("catalog holds %lld files, %lld folders\n", qlonglong(check.allFiles().size()),
                qlonglong(check.allFolders().size()));
    check.prepareToTerminate();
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

struct Figures {
    double window = 0, restored = 0, longestStall = 0, save = 0, direct = 0;
    qsizetype listed = 0;
};

Figures runOnce(const QString &folder) {
    Figures figures;
    figures.direct = directReadSeconds(folder + QStringLiteral("/Library.dhlib"));

    KTUserDefaults defaults(folder + QStringLiteral("/settings.ini"));
    defaults.setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    defaults.setInteger(kKTKeepPhotosBetweenSessionKey, 1);
    KTLibraryManager manager(QUrl::fromLocalFile(folder + QStringLiteral("/Library.dhlib")));
    KTAppDelegate delegate(manager, nullptr, defaults);
    delegate.setSheetDelayForTesting(0);
    bool launched = false, quit = false;
    QObject::connect(&delegate, &KTAppDelegate::launchFinished, [&] { launched = true; });
    delegate.setQuitHandlerForTesting([&] { quit = true; });

    // A tick every millisecond: the longest gap between two is the longest stall.
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });

    QElapsedTimer timer;
    timer.start();
    delegate.applicationDidFinishLaunching();
    figures.window = timer.nsecsElapsed() / 1e9;
    sinceTick.start();
    ticker.start(1);
    waitFor([&] { return launched; });
    figures.restored = timer.nsecsElapsed() / 1e9;
    ticker.stop();
    figures.longestStall = longest;
    figures.listed = delegate.mainWindowController()->itemsContainer()->numberOfItems();

    timer.restart();
    delegate.requestQuit();
    waitFor([&] { return quit; });
    figures.save = timer.nsecsElapsed() / 1e9;
    return figures;
}

}  // namespace

int main(int argc, char **argv) {
    int files = 100000, runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QByteArray option(argv[i]);
        if (option == "--files") files = std::atoi(argv[i + 1]);
        if (option == "--runs") runs = std::atoi(argv[i + 1]);
    }
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dupehound"));
    if (qEnvironmentVariableIsEmpty("DH_BENCH_LOG"))
        QLoggingCategory::setFilterRules(QStringLiteral("kt.*.info=false"));
    ktlibraries::installLibraryModel();

    QTemporaryDir folder;
    std::printf("making a catalog of %d files\n", files);
    makeCatalog(folder.filePath(QStringLiteral("Library.dhlib")),
                folder.filePath(QStringLiteral("Photos")), files);

    std::vector<double> window, restored, stall, save, direct;
    for (int run = 0; run < runs; ++run) {
        const Figures figures = runOnce(folder.path());
        if (figures.listed != files)
            std::printf("run %d restored %lld of %d files\n", run, qlonglong(figures.listed),
                        files);
        window.push_back(figures.window);
        restored.push_back(figures.restored);
        stall.push_back(figures.longestStall);
        save.push_back(figures.save);
        direct.push_back(figures.direct);
    }
    std::printf("files %d, median of %d runs\n", files, runs);
    std::printf("  to window            %8.3f s\n", median(window));
    std::printf("  to restored list     %8.3f s  (direct read of the rows %.3f s, ratio %.1f)\n",
                median(restored), median(direct), median(restored) / median(direct));
    std::printf("  longest GUI stall    %8.1f ms (target under 50 ms)\n", median(stall));
    std::printf("  save at quit         %8.3f s\n", median(save));
    return 0;
}
