#include "imaging/ktmoduleloader_p.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/ktlogging.h"

namespace ktimaging {

void *loadModuleEntryPoint(const QStringList &paths, const char *entryPoint,
                           const char *unreadable) {
    QStringList failures;
    for (const QString &path : paths) {
        // RTLD_NOW: a module that cannot resolve a symbol fails here, not in the middle of a
        // decode. RTLD_LOCAL: the library's symbols stay out of the program's namespace.
        void *module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            failures += QString::fromLocal8Bit(dlerror());
            continue;
        }
        if (void *entry = dlsym(module, entryPoint)) return entry;
        failures += path + QStringLiteral(": no ") + QLatin1String(entryPoint);
        // Nothing will call into it, so it need not stay.
        dlclose(module);
    }
    qCWarning(lcImaging).noquote() << unreadable << failures.join(QStringLiteral("; "));
    return nullptr;
}

QString programDirectory() {
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return program.isEmpty() ? QString() : QFileInfo(program).absolutePath();
}

QStringList modulePaths(const QString &programDirectory, const char *fileName,
                        const char *moduleDirectory) {
    if (programDirectory.isEmpty()) return {};
    const QString name = QLatin1String(fileName);
    const QString relative = QLatin1String(moduleDirectory) + QLatin1Char('/') + name;
    QStringList paths = {
        QDir::cleanPath(programDirectory + QLatin1Char('/') + relative),
        QDir::cleanPath(programDirectory + QStringLiteral("/../") + relative),
        QDir::cleanPath(programDirectory + QLatin1Char('/') + name),
    };
    paths.removeDuplicates();
    return paths;
}

}  // namespace ktimaging
