#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include "imaging/ktmedia.h"

// What a file operation needs of an item to copy, move or trash it, in a folder or inside a
// photo library, under names of its own so that the operations never see the item class. The
// file operations split their items by operationMediaSource and operationParentLibraryID, open
// the library at operationParentLibraryURL with its version, and find the item inside the library
// by its version id, version UUID and number. Afterwards the application finds the affected
// catalog records by operationFileID, or, for library items, by operationLibraryItemUUID.
//
// Adopted by catalog records (KTImage) and by the items of a library tree (KTLibraryItem).
// Nil values: an empty QString/QUrl, an invalid QDateTime, an empty optional. A file of a plain
// folder answers nil for the parent library's id, URL and version and for the library item's
// identity, and FileSystem as its media source.
//
// Threads: any thread (the operations ask from their own thread).
class KTOperationItem {
public:
    virtual ~KTOperationItem() = default;

    virtual QString operationItemTitle() const = 0;
    virtual QDateTime operationItemDate() const = 0;
    // Absolute path of the file the operation acts on.
    virtual QString operationFilePath() const = 0;
    virtual QString operationFileName() const = 0;
    // Uniform type identifier of that file; empty when it cannot be told.
    virtual QString operationFileType() const = 0;
    // Catalog id of the file record; none for an item of a library tree.
    virtual std::optional<qint64> operationFileID() const = 0;
    virtual std::optional<qint64> operationParentLibraryID() const = 0;
    virtual QUrl operationParentLibraryURL() const = 0;
    virtual QString operationParentLibraryVersion() const = 0;
    virtual std::optional<qint64> operationLibraryItemVersionID() const = 0;
    virtual QString operationLibraryItemVersionUUID() const = 0;
    virtual std::optional<qint64> operationLibraryItemVersionNumber() const = 0;
    // "<library id>:<version id>" of the library item the file stands for.
    virtual QString operationLibraryItemUUID() const = 0;
    virtual KTMediaSource operationMediaSource() const = 0;
};

using KTOperationItemList = std::vector<std::shared_ptr<KTOperationItem>>;
Q_DECLARE_METATYPE(KTOperationItemList)
