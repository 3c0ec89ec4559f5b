#pragma once

// Loading the HEIF module (ktheifmodule_p.h), the shared object that holds every libheif call.

#include <QStringList>

#include "imaging/ktheifmodule_p.h"

namespace ktimaging {

// The HEIF module's functions, loaded by the first call: null when it cannot be loaded, which is
// logged once, and then every HEIF file is unreadable. Any thread.
const KTHEIFModuleFunctions *heifModule();

// The functions of the first of `paths` that loads as a HEIF module; null, with one warning that
// names each path and why it failed, when none does. A module once loaded stays loaded.
const KTHEIFModuleFunctions *loadHEIFModule(const QStringList &paths);

// Where the module is looked for, relative to the running program (modulePaths).
QStringList heifModulePaths();

}  // namespace ktimaging
