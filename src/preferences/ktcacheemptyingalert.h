#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "controls/ktalert.h"
#include "imaging/ktthumbnailcacheremoval.h"

class QObject;

namespace ktpreferences {

// What emptying the thumbnail cache at `cacheFolder` came to, told to a user who asked for it
// (Empty Cache, the Advanced tab's question): when something of the program's stayed, which and
// why; when nothing of it was there to go (a chosen folder that holds only the user's files),
// that there was nothing to empty. Null when the cache was emptied: that needs no word.
std::unique_ptr<KTAlert> cacheEmptyingAlert(const ktimaging::KTCacheEmptying &emptying,
                                            const QString &cacheFolder, QObject *parent = nullptr);

// Empties the thumbnail cache at `cacheFolder` on a worker of low priority, then calls `ended`
// on the GUI thread with what it came to, unless `context` is gone by then. GUI thread only.
void emptyThumbnailCacheInBackground(
    const QString &cacheFolder, QObject *context,
    std::function<void(const ktimaging::KTCacheEmptying &emptying)> ended);

}  // namespace ktpreferences
