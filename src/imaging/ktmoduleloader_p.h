#pragma once

// Loading a module: a shared object of ours that holds every call into a heavy third-party
// library (FFmpeg, libheif, poppler), so that only a process that meets such a file pays for
// loading that library. Each module exports one C function that answers a table of functions
// (ktmoviemodule_p.h, ktheifmodule_p.h, ktpdfmodule_p.h).

#include <QStringList>

namespace ktimaging {

// The address of the function `entryPoint` in the first of `paths` that loads and exports it;
// null, with one warning that starts with `unreadable` and names each path and why it failed,
// when none does. The caller calls it as the type its module header gives. A module once loaded
// stays loaded: its table serves the rest of the process.
void *loadModuleEntryPoint(const QStringList &paths, const char *entryPoint,
                           const char *unreadable);

// The folder of the running program; empty when the system does not say.
QString programDirectory();

// Where a module is looked for, for a program in `programDirectory`, in this order:
// `moduleDirectory` (relative to the folder of installed programs, "../lib/dupehound") from
// the program's folder: a program built one folder below the build folder (the benchmarks),
// since the build lays its modules out below it as the install does below the prefix; the same
// from the folder above: programs built two folders below the build folder (the tests, and the
// application's program proper, which the build puts with the modules as the install does);
// then `fileName` beside the program: the installed program proper whatever the depth of the
// library folder ("lib/x86_64-linux-gnu"), and a program copied with its modules. No path compiled
// in names the build folder, which may be gone by the time an installed program runs; an empty
// `programDirectory` gives no place.
QStringList modulePaths(const QString &programDirectory, const char *fileName,
                        const char *moduleDirectory);

}  // namespace ktimaging
