#pragma once

#include <map>
#include <memory>
#include <utility>

#include <QDebug>
#include <QElapsedTimer>
#include <QString>

#include "foundation/ktsqldatabaselibrary.h"
#include "items/ktdatabase.h"
#include "items/ktfolder.h"
#include "platform/kterror.h"

class KTSQLitePreparedStatement;

// The parts of KTDatabase that its source files share: the compiled statements and the texts of
// its log lines. Used only by the catalog's own source files.

// The per-row statements of a catalog open for reading and writing. Owned by the catalog; used
// under its connection lock.
struct KTDatabase::Statements {
    using Member = std::shared_ptr<KTSQLitePreparedStatement> Statements::*;

    std::shared_ptr<KTSQLitePreparedStatement> insertFile, insertFileInfo, insertFolder,
        insertLibrary;
    std::shared_ptr<KTSQLitePreparedStatement> updateFile, updateFileInfo, updateFolder,
        updateLibrary;
    std::shared_ptr<KTSQLitePreparedStatement> deleteFile, deleteFileInfo, deleteFolder,
        deleteLibrary;

    // Each statement with its text, in the order they are compiled: insert, update, delete; each
    // group file, file info, folder, library.
    static const std::pair<Member, const QString *> kTexts[12];

    void close();
};

template <typename Folders, typename FolderOf, typename Libraries, typename... FileMaps>
void KTDatabase::eraseCleared(Clear clear, Folders &folders, FolderOf folderOf,
                              Libraries &libraries, const KTCatalogPlacement &held,
                              FileMaps &...fileMaps) {
    const ClearScope &scope = clearScope(clear);
    if (scope.files)
        (std::erase_if(
             fileMaps,
             [&](const auto &entry) { return !scope.keepsHeld || !held.holdsFile(entry.first); }),
         ...);
    if (scope.folders)
        std::erase_if(folders, [&](const auto &entry) {
            return scope.removes(folderOf(entry.second)) &&
                   !(scope.keepsHeld && held.holdsFolder(entry.first));
        });
    if (scope.libraries) libraries.clear();
}

namespace ktitems {

// Sets the path (and URL) of every file and folder below the folder from the folder's own path
// and their names.
void buildURLsInFolder(const KTFolder &folder);

// The error as the log gives it. For a catalog that another program holds, or a full disk, the
// reason comes first: SQLite's own words there are those of any failed step.
inline QString describeError(const KTError &error) {
    QString details;
    QDebug(&details) << error;
    if (KTSQLDatabaseLibrary::isBusyError(error))
        return QStringLiteral("the catalog is busy, another program holds it: ") + details;
    if (KTSQLDatabaseLibrary::isDiskFullError(error))
        return QStringLiteral("the disk is full: ") + details;
    return details;
}

inline double secondsSince(const QElapsedTimer &timer) { return timer.nsecsElapsed() / 1e9; }

}  // namespace ktitems
