#pragma once

// Loading the PDF module (ktpdfmodule_p.h), the shared object that holds every poppler call.

#include <QStringList>

#include "imaging/ktpdfmodule_p.h"

namespace ktimaging {

// The PDF module's functions, loaded by the first call: null when it cannot be loaded, which is
// logged once, and then every PDF is unreadable. Any thread.
const KTPDFModuleFunctions *pdfModule();

// The functions of the first of `paths` that loads as a PDF module; null, with one warning that
// names each path and why it failed, when none does. A module once loaded stays loaded.
const KTPDFModuleFunctions *loadPDFModule(const QStringList &paths);

// Where the module is looked for, relative to the running program (modulePaths).
QStringList pdfModulePaths();

}  // namespace ktimaging
