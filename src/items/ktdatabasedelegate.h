#pragma once

#include <memory>

#include <QList>
#include <QMetaType>

#include "items/ktitemcontainer.h"

class KTDatabase;
class KTFolder;
class KTLibraryInterface;

using KTFolderList = QList<std::shared_ptr<KTFolder>>;
using KTLibraryList = QList<std::shared_ptr<KTLibraryInterface>>;
Q_DECLARE_METATYPE(KTFolderList)
Q_DECLARE_METATYPE(KTLibraryList)

// Told of every change of the catalog (KTDatabase) at once, on the thread that made it, after
// the write was queued and before it reaches the file; outside the catalog's lock. The batch is
// the one handed to the queue (duplicates already dropped by the caller). A null batch of a
// removal means that all records of that kind were removed.
class KTDatabaseDelegate {
public:
    virtual ~KTDatabaseDelegate() = default;

    virtual void databaseDidAddFiles(KTDatabase &database, const KTImageList &files) = 0;
    virtual void databaseDidAddFolders(KTDatabase &database, const KTFolderList &folders) = 0;
    virtual void databaseDidAddLibraries(KTDatabase &database, const KTLibraryList &libraries,
                                         bool parsed) = 0;
    virtual void databaseDidUpdateFiles(KTDatabase &database, const KTImageList &files) = 0;
    virtual void databaseDidUpdateFolders(KTDatabase &database, const KTFolderList &folders) = 0;
    virtual void databaseDidUpdateLibraries(KTDatabase &database, const KTLibraryList &libraries,
                                            bool parsed) = 0;
    virtual void databaseDidRemoveFiles(KTDatabase &database, const KTImageList *files) = 0;
    virtual void databaseDidRemoveFolders(KTDatabase &database, const KTFolderList *folders) = 0;
    virtual void databaseDidRemoveLibraries(KTDatabase &database,
                                            const KTLibraryList *libraries) = 0;
};
