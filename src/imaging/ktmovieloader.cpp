#include "imaging/ktmovieloader_p.h"

#include <dlfcn.h>

#include <QFile>
#include <QFileInfo>

#include "platform/ktlogging.h"

namespace ktimaging {

const KTMovieModuleFunctions *movieModule() {
    static const KTMovieModuleFunctions *const s_functions = loadMovieModule(movieModulePaths());
    return s_functions;
}

const KTMovieModuleFunctions *loadMovieModule(const QStringList &paths) {
    QStringList failures;
    for (const QString &path : paths) {
        // RTLD_NOW: a module that cannot resolve a symbol fails here, not in the middle of a
        // decode. RTLD_LOCAL: FFmpeg's symbols stay out of the program's namespace. A module in use
        // is never closed: its table serves the rest of the process.
        void *module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            failures += QString::fromLocal8Bit(dlerror());
            continue;
        }
        const auto entryPoint =
            reinterpret_cast<KTMovieModuleEntryPoint>(dlsym(module, kMovieModuleEntryPoint));
        if (entryPoint) return entryPoint();
        failures += path + QStringLiteral(": no ") + QLatin1String(kMovieModuleEntryPoint);
        // Nothing will call into it, so it need not stay.
        dlclose(module);
    }
    qCWarning(lcImaging).noquote() << "Movies cannot be read: no movie module could be loaded:"
                                   << failures.join(QStringLiteral("; "));
    return nullptr;
}

QStringList movieModulePaths() {
    QStringList paths;
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (!program.isEmpty())
        paths += QFileInfo(program).absolutePath() + QStringLiteral("/" DH_MOVIE_MODULE_NAME);
    paths += QStringLiteral(DH_MOVIE_MODULE_PATH);
    paths.removeDuplicates();
    return paths;
}

}  // namespace ktimaging
