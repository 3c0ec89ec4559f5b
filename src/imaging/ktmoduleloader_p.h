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

// Where a module is looked for: `fileName` beside the running program first, so that a copied
// build finds its own, then `buildPath`, where the build put it.
QStringList modulePaths(const char *fileName, const char *buildPath);

}  // namespace ktimaging
