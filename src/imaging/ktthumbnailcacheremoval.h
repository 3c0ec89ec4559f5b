#pragma once

#include <atomic>
#include <functional>

#include <QString>

#include "platform/kterror.h"

namespace ktimaging {

// What emptying a thumbnail cache folder did.
struct KTCacheEmptying {
    // Nothing of ours stayed: true for a missing folder, false once the emptying was stopped.
    bool removedAll = true;
    // Something went: a cache file, a folder of ours, the cache folder itself.
    bool removedAny = false;
    // Why the first thing of ours that stayed did, naming it (kKTFilePathErrorKey); null when
    // nothing stayed or the emptying was stopped.
    KTError error;
};

// Empties the thumbnail cache folder at `directoryPath` (Empty Cache, cleaning at quit). Our
// default cache folder goes whole. Any other folder may be one the user chose and may hold the
// user's own files: only our cache files go there (".JPG" files that start with our cache
// mark), then the folders their going leaves empty, and the cache folder itself once empty; a
// folder that held nothing of ours stays. Symbolic links inside are removed as links, never
// followed. In the place of the cache folder, a link is removed as a link when the folder is our
// default one; for a chosen one it is the user's way to keep the thumbnails elsewhere, and they
// went into the folder it names: our files go from there, and the link and that folder stay.
// Anything else in a chosen folder's place is the user's and stays.
//
// `stopped`, when given, is asked before each file and folder: once it answers true the rest
// stays where it is (for a program that is ending).
//
// Threads: any thread; run it off the GUI thread, since a large cache takes a while.
KTCacheEmptying emptyThumbnailCache(const QString &directoryPath,
                                    const std::function<bool()> &stopped = {});
// emptyThumbnailCache()'s removedAll.
bool emptyThumbnailCacheDirectory(const QString &directoryPath,
                                  const std::function<bool()> &stopped = {});

// Takes our default cache folder out of use in one rename, for the end of the program, which
// must not wait while a large cache is emptied: the folder goes into a hidden folder beside it
// (".thumbnails.emptied-XXXXXX"), where no cache looks, until removeThumbnailCachesSetAside().
// A program killed at any moment leaves the cache whole in its place or whole set aside. True
// when the folder was set aside or is not there; false for any other folder (one chosen in the
// settings may hold the user's own files) and when the rename fails.
//
// Threads: any thread.
bool setThumbnailCacheAside(const QString &directoryPath);
// Removes the cache folders that setThumbnailCacheAside() set aside. False when something of
// them stayed; a raised `stop` leaves the rest at once (it stays out of use), for a program that
// is ending.
//
// Threads: any thread; run it off the GUI thread.
bool removeThumbnailCachesSetAside(const std::atomic<bool> &stop);

}  // namespace ktimaging
