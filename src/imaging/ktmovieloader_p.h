#pragma once

// Loading the movie module (ktmoviemodule_p.h), the shared object that holds every FFmpeg call.

#include <QStringList>

#include "imaging/ktmoviemodule_p.h"

namespace ktimaging {

// The movie module's functions, loaded by the first call: null when it cannot be loaded, which
// is logged once, and then every movie is unreadable. Any thread.
const KTMovieModuleFunctions *movieModule();

// The functions of the first of `paths` that loads as a movie module; null, with one warning that
// names each path and why it failed, when none does. A module once loaded stays loaded.
const KTMovieModuleFunctions *loadMovieModule(const QStringList &paths);

// Where the module is looked for, relative to the running program (modulePaths).
QStringList movieModulePaths();

}  // namespace ktimaging
