// Copies 10,000 small files through the file manager (one copy operation, as the application
// queues it) and the same files with `cp -p -r` in the same run, three times each, and prints
// files per second for both and their ratio (medians).
//
// Usage: fileops_bench [file count]
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "benchstats.h"
#include "benchusage.h"
#include "fileops/ktcopyoperation.h"
#include "fileops/ktfilemanager.h"

namespace {

// A file record that is only a path.
struct PathItem : KTOperationItem {
    explicit PathItem(QString path) : path(std::move(path)) {}
    QString path;
    QString operationItemTitle() const override { return path; }
    QDateTime operationItemDate() const override { return {}; }
    QString operationFilePath() const override { return path; }
    // With no slash in the path lastIndexOf gives -1, so mid starts at 0 and the whole path is the
    // name; "/tmp/source/IMG_00042.JPG" gives "IMG_00042.JPG".
    QString operationFileName() const override { return path.mid(path.lastIndexOf('/') + 1); }
    QString operationFileType() const override { return {}; }
    std::optional<qint64> operationFileID() const override { return std::nullopt; }
    std::optional<qint64> operationParentLibraryID() const override { return std::nullopt; }
    QUrl operationParentLibraryURL() const override { return {}; }
    QString operationParentLibraryVersion() const override { return {}; }
    std::optional<qint64> operationLibraryItemVersionID() const override { return std::nullopt; }
    QString operationLibraryItemVersionUUID() const override { return {}; }
    std::optional<qint64> operationLibraryItemVersionNumber() const override {
        return std::nullopt;
    }
    QString operationLibraryItemUUID() const override { return {}; }
    KTMediaSource operationMediaSource() const override { return KTMediaSource::FileSystem; }
};

using benchstats::median;

}  // namespace

int main(int argc, char **argv) {
    // Counts the calls to the check passed below, which accepts an argument on its first call
    // only, so a second file count is refused.
    int counts = 0;
    if (const auto answer = benchusage::answerCommandLine(
            argc, argv,
            "usage: fileops_bench [file count]\n"
            "Copies [file count] small files (10000) through the file manager and with cp -p -r,\n"
            "three times each; prints files per second for both and their ratio (medians).\n",
            {},
            [&](const char *argument) { return ++counts <= 1 && benchusage::isCount(argument); }))
        return *answer;
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number; the floor of 1 keeps the list from being empty
    // and the rates above zero.
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    // Removes the whole tree when main returns, on the error paths too.
    QTemporaryDir root;
    const QString source = root.filePath("source");
    QDir().mkpath(source);
    KTOperationItemList items;
    const QByteArray content(4096, 'x');
    for (int index = 0; index < count; ++index) {
        // Five digits is a minimum width: 42 gives IMG_00042.JPG and 100000 simply takes six, so
        // names stay unique at any count.
        const QString path = source + QStringLiteral("/IMG_%1.JPG").arg(index, 5, 10, QChar('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        items.push_back(std::make_shared<PathItem>(path));
    }

    KTFileManager manager;
    std::vector<double> ours, cp;
    for (int run = 0; run < 3; ++run) {
        // A new folder for each run, so no copy meets a file of the same name left by the run
        // before.
        const QString ourFolder = root.filePath(QStringLiteral("ours%1").arg(run));
        QDir().mkpath(ourFolder);
        bool done = false;
        size_t copied = 0;
        QElapsedTimer timer;
        timer.start();
        // The callback writes to done and copied by reference; the wait loop below keeps both
        // alive until it has run. That loop sleeps between events, so the callback has to come
        // through this thread's event loop.
        manager.asyncCopyItems(items, QUrl::fromLocalFile(ourFolder),
                               [&](const KTOperationItemList &processed) {
                                   copied = processed.size();
                                   done = true;
                               });
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Nanoseconds to seconds: 10000 files in 2.5 s are 4000 files/s.
        ours.push_back(count / (timer.nsecsElapsed() / 1e9));
        // A short copy would give too high a rate, since the rate divides the full count, so it
        // ends the benchmark.
        if (copied != size_t(count)) {
            std::fprintf(stderr, "copied %zu of %d\n", copied, count);
            return 1;
        }

        timer.restart();
        // The target does not exist yet, so cp makes it as the copy of the source folder; if it
        // existed, cp would put a "source" folder inside it. The call blocks until cp exits, so
        // the time includes starting the process.
        const int status = QProcess::execute(QStringLiteral("cp"),
                                             {QStringLiteral("-p"), QStringLiteral("-r"), source,
                                              root.filePath(QStringLiteral("cp%1").arg(run))});
        cp.push_back(count / (timer.nsecsElapsed() / 1e9));
        // Also covers a cp that could not be started or crashed, for which execute returns a
        // negative value.
        if (status != 0) return 1;
    }
    const double oursMedian = median(ours), cpMedian = median(cp);
    std::printf("files: %d of %lld bytes\n", count, qint64(content.size()));
    std::printf("file manager copy: %.0f files/s (median of 3)\n", oursMedian);
    std::printf("cp -p -r:          %.0f files/s (median of 3)\n", cpMedian);
    // Above 1 means cp was faster: 6000 files/s against 4000 prints 1.50x.
    std::printf("cp / ours: %.2fx\n", cpMedian / oursMedian);
    return 0;
}
