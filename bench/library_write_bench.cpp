// Writes synthetic photo libraries and times the edits the file operations make in them, against
// the same edits issued directly on SQLite: items per second, median of the rounds.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/library_write_bench [--rounds 3]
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

    const LibraryWriteFigures figures[] = {aperture3TrashCase(rounds)};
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
