#pragma once

#include <QString>

class KTUserDefaults;

// Emptying the thumbnail cache at the end of a run without making the end wait: a cache of a
// hundred thousand files takes seconds to empty, which a logout may not give. The end only takes
// the cache out of use, and the next launch empties it in the background.
namespace ktapp {

// The settings key of a cache folder chosen in the settings that a run's end left to be emptied
// (a string: the folder's path). Such a folder may hold the user's own files, so it cannot be set
// aside whole: its files of ours stay where they are until the next launch.
inline const QString kKTThumbnailCacheToEmptyKey = QStringLiteral("DHThumbnailCacheToEmpty");

// The end of a run: our default cache folder at `cachePath` is set aside in one rename; a chosen
// one is noted in `defaults`; one that cannot be set aside is emptied here after all. Any
// thread (the quit's worker leaves the rest of an emptying the session's end stopped).
void emptyThumbnailCacheLater(const QString &cachePath, KTUserDefaults &defaults);

// The launch: empties, on a worker, what earlier runs left to be emptied; the note goes once its
// folder is empty. GUI thread.
void emptyThumbnailCachesLeftForLaunch(KTUserDefaults &defaults);

}  // namespace ktapp
