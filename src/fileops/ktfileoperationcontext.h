#pragma once

#include <memory>
#include <vector>

#include <QString>
#include <QStringList>
#include <QUrl>

#include "fileops/ktfiletransfer.h"
#include "imaging/ktmedia.h"
#include "items/ktoperationitem.h"

class KTSQLiteDatabase;
namespace ktfileops {
struct KTDatabaseOriginal;
}

// One slice of a file operation's request: the items of one media source and one parent
// library, in the order of the request, with their destination paths. A library
// implementation keeps here what it opened for the slice.
//
// Threads: built before the operation is queued; afterwards used on the operation's thread only.
struct KTFileOperationContext {
    // A library implementation has opened the library (or its working copy).
    bool libraryOpened = false;
    bool isLibraryOpened() const { return libraryOpened; }
    // Media source of every item: FileSystem, IPhoto, Aperture or Lightroom.
    KTMediaSource source = KTMediaSource::FileSystem;
    // The parent library; empty for file-system items.
    QUrl libraryURL;
    // Where a working copy of the library's database lies while it is edited.
    QUrl tempLibraryURL;
    // The parent library's version ("9.3"); empty for file-system items.
    QString libraryVersion;
    KTOperationItemList sourceItems;
    // One destination per item, same order; empty for a move to the Trash.
    QStringList destinationPaths;
    // The open library database or working copy, while the library is opened.
    std::shared_ptr<KTSQLiteDatabase> database;
    // What a working copy was made from (Lightroom), until the copy replaces it.
    std::shared_ptr<ktfileops::KTDatabaseOriginal> originalDatabase;
    // The copies a library implementation put in the destination for the items it moved (the
    // library keeps the original), while the library still may refuse the move: taken back then.
    std::vector<ktfileops::KTMadeFile> madeCopies;
    // Id of the trash collection and last entity id used in a Lightroom working copy.
    qint64 lightroomTrashID = 0;
    qint64 lightroomEntityID = 0;
    // An image went into the trash collection of the Lightroom working copy: only then does the
    // copy take the catalog's place.
    bool lightroomImageTrashed = false;
};
