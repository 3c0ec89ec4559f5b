#pragma once

#include <functional>

#include "engine/ktcomparedfiles.h"
#include "engine/ktrequestgroup.h"

namespace ktengine {

// The candidate groups of a comparison with one record left for each file on disk.
//
// Several records may name one file: a path listed twice, a folder seen through a bind mount or
// a symbolic link as well as by its own path, two photo libraries naming one master, hard links.
// Compared, they score as copies of each other, yet removing one of them frees nothing and takes
// the other with it. So a file takes part in a group through one record only: a group never
// holds two records of one file, and each member of a group is a file of its own, which marking
// one and keeping another can never lose. A further copy elsewhere still groups with the record
// kept. Each group is filtered on its own: a file reached under two names (a hard link) that a
// name rule puts in two groups stands in each, through one record in each, so that a real copy
// of either name is still found.
//
// Two records name one file when their paths lead, symbolic links followed, to the same device
// and inode. Of those, the record kept is a locked one (so the user's protection still holds in
// the groups), else a marked one (so that its mark stays the groups' to decide), else the one of
// the smallest file id, else the first in group order. A record whose path is empty or cannot be
// examined (a missing file, an unreadable folder) is kept as it is. The groups and their items
// keep their order; a group left with fewer than two items is dropped. Only the items of the
// groups are examined, so that a comparison whose candidates are few (duplicates, which need an
// equal size) asks the file system little.
//
// The paths are examined on up to `workers` threads of the shared pool (1: the calling thread
// only). Call it off the GUI thread: it waits on the file system. Once `isCancelled` (may be
// empty) answers true, no further path is examined and the records not yet examined are kept:
// the groups of a cancelled comparison are never shown.
//
// What each examination found of a file goes to `examined` (when given), for the records that
// lead to one: the comparison reads the contents after this, so these are the files as it
// compared them, and a file changed since shows as changed.
//
// Threads: any thread; the items lock internally. Nothing else may change the groups meanwhile.
KTRequestGroup::GroupList groupsWithOneRecordPerFile(const KTRequestGroup::GroupList &groups,
                                                     int workers,
                                                     const std::function<bool()> &isCancelled = {},
                                                     KTComparedFiles::Files *examined = nullptr);

}  // namespace ktengine
