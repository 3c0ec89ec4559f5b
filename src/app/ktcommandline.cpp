#include "app/ktcommandline.h"

#include <QDir>
#include <QFile>

namespace ktapp {

QStringList commandLinePaths(const QList<QByteArray> &arguments, const QString &workingDirectory) {
    QStringList paths;
    const QDir base(workingDirectory);
    for (const QByteArray &argument : arguments) {
        if (argument.isEmpty()) continue;
        paths.append(QDir::cleanPath(base.absoluteFilePath(QFile::decodeName(argument))));
    }
    return paths;
}

}  // namespace ktapp
