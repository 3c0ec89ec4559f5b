#pragma once

// What the kept-folder list of the automatic marking and the locked-folder list of the automatic
// locking share: how a stored path is cleaned and sorted into folders and photo libraries, how an
// item's folder is matched against it, and how rows of an ordered list are moved.
//
// Plain functions without state; the library test asks the installed library model, which may be
// called from any thread.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantList>

#include "foundation/ktindexset.h"

namespace ktengine {

// The path as the lists keep it: "." and ".." resolved, doubled and trailing slashes dropped
// ("/" stays "/"). Empty for an empty or relative path, which can never hold an item.
QString cleanedRulePath(const QString &path);

// The stored list as paths: strings cleaned, other entries and paths that clean to nothing
// dropped, a path that occurs twice kept once (at its first place).
QStringList rulePathsFromStoredList(const QVariantList &stored);
QVariantList storedListFromRulePaths(const QStringList &paths);

// The folder of a file path: the path without its last component ("/a/b.jpg" gives "/a",
// "/b.jpg" gives "/", "b.jpg" gives "").
QString folderOfPath(const QString &filePath);
// The same, as a view into `filePath`.
QStringView folderOfPathView(QStringView filePath);

// True when `folder` is `rulePath` itself or lies beneath it: /Photos matches /Photos and
// /Photos/2012, never /Photos2. REQUIRES: `rulePath` is cleaned.
inline bool isFolderInsideRulePath(QStringView folder, const QString &rulePath) {
    if (!folder.startsWith(rulePath)) return false;
    // After cleaning only the root ends with a slash, and it holds every absolute folder.
    return folder.size() == rulePath.size() || folder.at(rulePath.size()) == QLatin1Char('/') ||
           rulePath.endsWith(QLatin1Char('/'));
}

// The photo library the installed library model recognises at that path; false without a model.
bool isLibraryAtPath(const QString &path);

// Moves the objects at `indexes` so that they stand together, in their order, where `target`
// pointed before the move: with k of them below the target, their new indexes are the range that
// starts at target - k. Indexes past the end are ignored and the target is clamped to the list.
// Returns the new indexes.
template <typename T>
KTIndexSet moveObjectsAtIndexes(QList<T> &list, const KTIndexSet &indexes, qint64 target) {
    const qint64 count = list.size();
    target = qBound<qint64>(0, target, count);
    QList<T> moved;
    qint64 below = 0;
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        if (*it < 0 || *it >= count) continue;
        moved.prepend(list.takeAt(*it));
        if (*it < target) ++below;
    }
    KTIndexSet newIndexes;
    const qint64 start = target - below;
    for (qint64 i = 0; i < moved.size(); ++i) {
        list.insert(start + i, moved.at(i));
        newIndexes.insert(start + i);
    }
    return newIndexes;
}

}  // namespace ktengine
