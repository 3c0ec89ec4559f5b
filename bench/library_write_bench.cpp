// Writes synthetic photo libraries and times the edits the file operations make in them, against
// the same edits issued directly on SQLite: items per second, median of the rounds.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/library_write_bench [--rounds 3] [--folder /dev/shm]
//
// Each item is its own transaction, and SQLite syncs the journal and the database at every
// commit: on a disk the figures are bound by its syncs (both columns alike); a folder on a memory
// file system (--folder /dev/shm) shows the work of the writer itself.
#include <cstdio>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

#include "library_write_cases.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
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
    return ok ? 0 : 1;
}
