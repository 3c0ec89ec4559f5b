/*
 * Cleans rule paths, converts them to and from their stored form, cuts a file path down to its
 * folder and asks the library model whether a path is a photo library.
 */
#include "engine/ktrulepaths_p.h"

#include <QDir>
#include <QSet>
#include <QUrl>

#include "items/ktlibrarymodel.h"

namespace ktengine {

QString cleanedRulePath(const QString &path) {
    if (!path.startsWith(QLatin1Char('/'))) return {};
    return QDir::cleanPath(path);
}

QStringList rulePathsFromStoredList(const QVariantList &stored) {
    QStringList paths;
    QSet<QString> seen;
    for (const QVariant &entry : stored) {
        if (entry.typeId() != QMetaType::QString) continue;
        const QString path = cleanedRulePath(entry.toString());
        // Compared after cleaning, so "/a/" and "/a" count as the same path.
        if (path.isEmpty() || seen.contains(path)) continue;
        seen.insert(path);
        paths.append(path);
    }
    return paths;
}

QVariantList storedListFromRulePaths(const QStringList &paths) {
    QVariantList stored;
    stored.reserve(paths.size());
    for (const QString &path : paths) stored.append(path);
    return stored;
}

QString folderOfPath(const QString &filePath) { return folderOfPathView(filePath).toString(); }

QStringView folderOfPathView(QStringView filePath) {
    qsizetype end = filePath.size();
    while (end > 1 && filePath.at(end - 1) == QLatin1Char('/')) --end;
    // For "/a/b/" the trailing slash is skipped, end is 4, and the search back from 3 finds the
    // slash at 2, which gives "/a".
    const qsizetype slash = end == 0 ? -1 : filePath.lastIndexOf(QLatin1Char('/'), end - 1);
    if (slash < 0) return {};
    // The root: the path begins with the slash.
    if (slash == 0) return filePath.left(1);
    return filePath.left(slash);
}

bool isLibraryAtPath(const QString &path) {
    const auto model = ktitems::libraryModel();
    // Without a model, KTRulePathList therefore files every existing path as a folder.
    if (!model) return false;
    const int type = model->libraryTypeAtURL(QUrl::fromLocalFile(path));
    return type >= 1 && type <= 3;
}

}  // namespace ktengine
