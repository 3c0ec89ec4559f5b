#pragma once

#include <atomic>
#include <functional>

#include <QString>

namespace ktimaging {

// Empties the thumbnail cache folder at `directoryPath` (Empty Cache, cleaning at quit). Our
// default cache folder goes whole. Any other folder may be one the user chose and may hold the
// user's own files: only our cache files go there (".JPG" files that start with our cache
// mark), then the folders their going leaves empty, and the cache folder itself once empty; a
// folder that held nothing of ours stays, and so does anything but a folder in the chosen cache
// folder's place. Symbolic links are removed as links, never followed. Returns false when
// something of ours could not be removed; a missing folder is no failure.
//
// `stopped`, when given, is asked before each file and folder: once it answers true the rest
// stays where it is and the answer is false (for a program that is ending).
//
// Threads: any thread; run it off the GUI thread, since a large cache takes a while.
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
