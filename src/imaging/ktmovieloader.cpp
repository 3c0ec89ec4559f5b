/*
 * Turns the candidate paths near the running program into the movie module's function table, which
 * movieModule keeps for the process.
 */
#include "imaging/ktmovieloader_p.h"

#include "imaging/ktmoduleloader_p.h"

namespace ktimaging {

const KTMovieModuleFunctions *movieModule() {
    // Threads racing here wait for one initialization; a null result is kept too, so nothing
    // retries.
    static const KTMovieModuleFunctions *const s_functions = loadMovieModule(movieModulePaths());
    return s_functions;
}

const KTMovieModuleFunctions *loadMovieModule(const QStringList &paths) {
    void *entryPoint = loadModuleEntryPoint(
        paths, kMovieModuleEntryPoint, "Movies cannot be read: no movie module could be loaded:");
    return entryPoint ? reinterpret_cast<KTMovieModuleEntryPoint>(entryPoint)() : nullptr;
}

QStringList movieModulePaths() {
    return modulePaths(programDirectory(), DH_MODULE_NAME, DH_MODULE_DIR);
}

}  // namespace ktimaging
