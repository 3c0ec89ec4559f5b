/*
 * Gets the PDF module's function table by way of candidate paths near the running program;
 * pdfModule keeps the first result, null included.
 */
#include "imaging/ktpdfloader_p.h"

#include "imaging/ktmoduleloader_p.h"

namespace ktimaging {

const KTPDFModuleFunctions *pdfModule() {
    static const KTPDFModuleFunctions *const s_functions = loadPDFModule(pdfModulePaths());
    return s_functions;
}

const KTPDFModuleFunctions *loadPDFModule(const QStringList &paths) {
    void *entryPoint =
        loadModuleEntryPoint(paths, kPDFModuleEntryPoint,
                             "PDF documents cannot be read: no PDF module could be loaded:");
    // The address comes untyped, so the cast must match the exported function's signature; the
    // table returned lives inside the module.
    return entryPoint ? reinterpret_cast<KTPDFModuleEntryPoint>(entryPoint)() : nullptr;
}

QStringList pdfModulePaths() {
    return modulePaths(programDirectory(), DH_MODULE_NAME, DH_MODULE_DIR);
}

}  // namespace ktimaging
