// Empties a thumbnail cache of 10,000 cache files, as cleaning at quit and Empty Cache do, against
// `rm -rf` of an identical folder in the same run: the default cache folder (which goes whole)
// and a folder the user chose (where only our cache files go, each recognised by its mark). The
// trees mirror photo folders the way the cache names its files, a few hundred files a folder.
// Each round writes both trees afresh (untimed), then times the two removals in turn, the order
// alternating from round to round; it prints the medians and their ratio.
//
//   cmake --preset bench && cmake --build --preset bench --target cache_empty_bench
//   build/bench/bench/cache_empty_bench [--files 10000] [--runs 7]
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <vector>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "benchstats.h"
#include "benchusage.h"
#include "imaging/ktthumbnailcache.h"
#include "imaging/ktthumbnailcacheremoval.h"

extern char **environ;

namespace {

using benchstats::median;
using benchstats::secondsOf;

// A cache file as the cache writes it: the start-of-image marker, our mark in a COM segment,
// then about what a 128-pixel thumbnail weighs.
QByteArray cacheFileBytes() {
    const QByteArray mark(KTThumbnailCache::kCacheFileMark);
    const qsizetype length = mark.size() + 2;
    return QByteArray("\xFF\xD8\xFF\xFE", 4) + char(length >> 8) + char(length & 0xFF) + mark +
           QByteArray(5000, '\x55') + QByteArray("\xFF\xD9", 2);
}

// `count` cache files below `cache`, named as the cache names the thumbnails of photos in
// "/home/me/Pictures/<year>/<month>/", 250 to a folder.
bool fillCache(const QString &cache, int count) {
    const QByteArray bytes = cacheFileBytes();
    for (int index = 0; index < count; ++index) {
        const int folder = index / 250;
        const QString directory = cache + QStringLiteral("/home/me/Pictures/%1/%2")
                                              .arg(2000 + folder / 12)
                                              .arg(folder % 12 + 1, 2, 10, QLatin1Char('0'));
        if (index % 250 == 0 && !QDir().mkpath(directory)) return false;
        QFile file(directory + QStringLiteral("/IMG_%1.JPG.JPG").arg(index, 5, 10, QChar('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return false;
    }
    return true;
}

// `rm -rf path`, started and waited for as a shell would.
bool removeWithRm(const QString &path) {
    const QByteArray target = QFile::encodeName(path);
    char rm[] = "rm", flags[] = "-rf";
    char *argv[] = {rm, flags, const_cast<char *>(target.constData()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "rm", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Figures {
    std::vector<double> ours;
    std::vector<double> rm;
};

// Rounds of: fill `ours` and a twin beside it, remove both, timed.
bool measure(const QString &ours, int files, int runs, Figures &figures) {
    const QString twin = ours + QStringLiteral(".rm");
    for (int run = 0; run < runs; ++run) {
        if (!fillCache(ours, files) || !fillCache(twin, files)) return false;
        const auto timeOurs = [&] {
            bool removed = false;
            figures.ours.push_back(
                secondsOf([&] { removed = ktimaging::emptyThumbnailCacheDirectory(ours); }));
            return removed && !QFileInfo::exists(ours);
        };
        const auto timeRm = [&] {
            bool removed = false;
            figures.rm.push_back(secondsOf([&] { removed = removeWithRm(twin); }));
            return removed && !QFileInfo::exists(twin);
        };
        const bool ok = run % 2 ? timeRm() && timeOurs() : timeOurs() && timeRm();
        if (!ok) return false;
    }
    return true;
}

void report(const char *name, const Figures &figures) {
    const double ours = median(figures.ours), rm = median(figures.rm);
    std::printf("%-16s ours %7.3f s   rm -rf %7.3f s   ratio %5.2f\n", name, ours, rm, ours / rm);
}

}  // namespace

int main(int argc, char **argv) {
    // The default cache folder lies in the user's cache folder: a temporary one here, so the
    // user's own cache is never touched.
    QTemporaryDir root;
    if (!root.isValid()) return 1;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root.filePath(QStringLiteral("caches"))));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Dupehound"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Empties a thumbnail cache, the default folder and a chosen one, against "
                       "rm -rf of the same trees; prints the medians of the rounds and their "
                       "ratio."));
    parser.addOption({QStringLiteral("files"), QStringLiteral("Cache files."),
                      QStringLiteral("count"), QStringLiteral("10000")});
    parser.addOption(
        {QStringLiteral("runs"), QStringLiteral("Rounds."), QStringLiteral("count"), "7"});
    if (const auto answer = benchusage::answerCommandLine(parser, app.arguments())) return *answer;
    const int files = std::max(1, parser.value(QStringLiteral("files")).toInt());
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());

    const QString defaultFolder = KTThumbnailCache::defaultDirectoryPath();
    if (!defaultFolder.startsWith(root.path())) return 1;
    std::printf("%d cache files, %d rounds, medians\n", files, runs);
    Figures whole, chosen;
    if (!measure(defaultFolder, files, runs, whole)) {
        std::fprintf(stderr, "the default folder could not be filled or emptied\n");
        return 1;
    }
    report("default folder", whole);
    if (!measure(root.filePath(QStringLiteral("Chosen/Thumbnails")), files, runs, chosen)) {
        std::fprintf(stderr, "the chosen folder could not be filled or emptied\n");
        return 1;
    }
    report("chosen folder", chosen);
    return 0;
}
