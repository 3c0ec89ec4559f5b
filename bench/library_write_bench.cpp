// Writes synthetic photo libraries and times the edits the file operations make in them, against
// the same edits issued directly on SQLite: items per second, median of the rounds.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/library_write_bench [--rounds 3] [--folder /dev/shm]
//
// The Lightroom case always runs three rounds in a temporary folder of the system's.
//
// Each item is its own transaction, and SQLite syncs the journal and the database at every
// commit: on a disk the figures are bound by its syncs (both columns alike); a folder on a memory
// file system (--folder /dev/shm) shows the work of the writer itself.
#include <cstdio>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

#include "benchusage.h"
#include "library_write_cases.h"
#include "library_write_lightroom.h"

int main(int argc, char **argv) {
    if (const auto answer = benchusage::answerCommandLine(
            argc, argv,
            "usage: library_write_bench [--rounds 3] [--folder FOLDER]\n"
            "Trashes items of synthetic iPhoto, Aperture and Lightroom libraries through the\n"
            "library writers and with the same edits issued directly on SQLite; prints items\n"
            "per second, the median of the rounds. The libraries are written in FOLDER (a\n"
            "temporary folder); a memory file system (/dev/shm) shows the writer's own work.\n",
            {{"--rounds", true}, {"--folder", true}}, nullptr))
        return *answer;
    QCoreApplication app(argc, argv);
    // The working copies of catalogs go to the application's temporary folders.
    QCoreApplication::setApplicationName(QStringLiteral("Dupehound"));
    // The writers log every finished step; the report is what counts here.
    QLoggingCategory::setFilterRules(QStringLiteral("kt.*.info=false"));
    int rounds = 3;
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--rounds"));
    if (at >= 0 && at + 1 < arguments.size()) rounds = qMax(1, arguments[at + 1].toInt());

    QString folder;
    const qsizetype folderAt = arguments.indexOf(QStringLiteral("--folder"));
    if (folderAt >= 0 && folderAt + 1 < arguments.size()) folder = arguments[folderAt + 1];

    const LibraryWriteFigures figures[] = {aperture3TrashCase(rounds, folder)};
    bool ok = true;
    std::printf("%-28s %8s %14s %14s %8s\n", "case", "items", "items/s", "baseline/s", "ratio");
    for (const LibraryWriteFigures &f : figures) {
        ok = ok && f.ok;
        std::printf("%-28s %8d %14.0f %14.0f %8.2f%s\n", qPrintable(f.name), f.itemCount,
                    f.itemsPerSecond, f.baselineItemsPerSecond,
                    f.baselineItemsPerSecond > 0 ? f.itemsPerSecond / f.baselineItemsPerSecond : 0,
                    f.ok ? "" : "  FAILED");
    }
    // The Lightroom case prints its own figures: one working copy of the catalog per run.
    std::printf("\n");
    ok = lightroomTrashCase() == 0 && ok;
    return ok ? 0 : 1;
}
