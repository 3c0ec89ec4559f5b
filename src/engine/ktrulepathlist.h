#pragma once

#include <QString>
#include <QStringList>

#include "foundation/ktindexset.h"

class KTUserDefaults;

// An ordered list of folder and photo-library paths kept in the user defaults under one key:
// the kept folders of the automatic marking, the locked folders of the automatic locking. The
// list is read on first use. Every path stays in the list, also one that does not exist now (a
// folder on a disk that is not mounted today); only the paths that existed when read or added
// are sorted into folders and libraries, which is what items are matched against.
//
// Threads: one at a time, as the managers that hold it.
class KTRulePathList {
public:
    KTRulePathList(KTUserDefaults &userDefaults, QString key);

    // Every path, most preferred first.
    const QStringList &allPaths();
    // The paths that existed when read or added, by kind, in the order they were found.
    const QStringList &folderPaths();
    const QStringList &libraryPaths();

    // Adds a path, cleaned, at the end and stores the list. False for an empty or relative path
    // and for one the list holds already.
    bool addPath(const QString &path);
    // Removes the path at `index` and stores the list; false, changing nothing, for an index
    // outside the list.
    bool removePathAtIndex(qint64 index);
    // Moves the paths at `indexes` together to where `index` pointed, stores the list and
    // answers their new indexes.
    KTIndexSet movePathsAtIndexes(const KTIndexSet &indexes, qint64 index);

private:
    void loadIfNeeded();
    void sortIntoKind(const QString &path);
    void store();

    // Not owned.
    KTUserDefaults &m_userDefaults;
    const QString m_key;
    bool m_loaded = false;
    QStringList m_allPaths;
    QStringList m_folderPaths;
    QStringList m_libraryPaths;
};
