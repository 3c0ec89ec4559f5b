/*
 * Finds the HEIF module, loads it and hands out its function table, going from search paths to
 * entry point to table.
 */
#include "imaging/ktheifloader_p.h"

#include "imaging/ktmoduleloader_p.h"

namespace ktimaging {

const KTHEIFModuleFunctions *heifModule() {
    // A static local is initialised once even with concurrent callers, and a null result is kept,
    // so a failed load is not retried.
    static const KTHEIFModuleFunctions *const s_functions = loadHEIFModule(heifModulePaths());
    return s_functions;
}

const KTHEIFModuleFunctions *loadHEIFModule(const QStringList &paths) {
    void *entryPoint =
        loadModuleEntryPoint(paths, kHEIFModuleEntryPoint,
                             "HEIF images cannot be read: no HEIF module could be loaded:");
    return entryPoint ? reinterpret_cast<KTHEIFModuleEntryPoint>(entryPoint)() : nullptr;
}

QStringList heifModulePaths() {
    return modulePaths(programDirectory(), DH_MODULE_NAME, DH_MODULE_DIR);
}

}  // namespace ktimaging
