/*
 * Looks a name up in a folder, by its exact spelling first and then by a scan of the sorted
 * listing that ignores case, and resolves a relative path by making each entry found the folder of
 * the next lookup.
 */
#include "foundation/ktfilelookup.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace ktfoundation {

QString findEntryIgnoringCase(const QString &folder, const QString &name) {
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return {};
    const QDir dir(folder);
    const QString exact = dir.filePath(name);
    if (QFileInfo::exists(exact)) return exact;
    const QStringList entries = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    }
    return {};
}

QString resolvePathIgnoringCase(const QString &base, const QString &relativePath) {
    QString path = base;
    const QStringList components = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &component : components) {
        path = findEntryIgnoringCase(path, component);
        // Stops at once, because an empty folder path would make the next lookup search the
        // current directory.
        if (path.isEmpty()) return {};
    }
    return path;
}

}  // namespace ktfoundation
