#pragma once

#include <QString>

// The figures of one library-writing case of library_write_bench: items written per second
// through the program's writer and through the baseline (the same edits issued directly on
// SQLite's C interface), medians of the rounds.
struct LibraryWriteFigures {
    QString name;
    int itemCount = 0;
    double itemsPerSecond = 0;
    double baselineItemsPerSecond = 0;
    bool ok = false;
};

// Each file of cases answers its own, writing its libraries inside `folder` (empty: a temporary
// folder of the system's). Every commit waits for the disk, so a folder on a memory file system
// measures the program's own work and one on a disk mostly the disk's syncs.
LibraryWriteFigures aperture3TrashCase(int rounds, const QString &folder = {});
