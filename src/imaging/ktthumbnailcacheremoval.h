#pragma once

#include <QString>

namespace ktimaging {

// Empties the thumbnail cache folder at `directoryPath` (Empty Cache, cleaning at quit). Our
// default cache folder goes whole. Any other folder may be one the user chose and may hold the
// user's own files: only our cache files go there (".JPG" files that start with our cache
// mark), then the folders they leave empty, the cache folder itself included. Symbolic links
// are removed as links, never followed. Returns false when something of ours could not be
// removed; a missing folder is no failure.
//
// Threads: any thread; run it off the GUI thread, since a large cache takes a while.
bool emptyThumbnailCacheDirectory(const QString &directoryPath);

}  // namespace ktimaging
