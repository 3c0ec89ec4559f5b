#pragma once

#include "engine/ktrequestgroup.h"

namespace ktengine {

// The items of a comparison with one record left for each file on disk.
//
// Several records may name one file: a path listed twice, a folder seen through a bind mount or
// a symbolic link as well as by its own path, two photo libraries naming one master, hard links.
// Compared, they score as copies of each other, yet removing one of them frees nothing and takes
// the other with it. So a file takes part through one record only: a group never holds two
// records of one file, and each member of a group is a file of its own, which marking one and
// keeping another can never lose. A further copy elsewhere still groups with the record kept.
//
// Two records name one file when their paths lead, symbolic links followed, to the same device
// and inode. Of those, the record kept is a locked one (so the user's protection still holds in
// the groups), else a marked one (so that its mark stays the groups' to decide), else the one of
// the smallest file id, else the first. An item whose path is empty or cannot be examined (a
// missing file, an unreadable folder) is kept as it is. The kept items stay in their order.
//
// The paths are examined on up to `workers` threads of the shared pool (1: the calling thread
// only). Call it off the GUI thread: it waits on the file system.
//
// Threads: any thread; the items lock internally.
KTRequestGroup::ItemList itemsWithOneRecordPerFile(const KTRequestGroup::ItemList &items,
                                                   int workers);

}  // namespace ktengine
