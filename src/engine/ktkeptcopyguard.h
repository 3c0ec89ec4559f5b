#pragma once

#include <memory>
#include <mutex>

#include <QHash>
#include <QList>
#include <QSet>

#include "engine/ktrequestgroup.h"

class KTComparedFiles;
class KTImage;
class KTOperationItem;

// Lets a photo of a comparison go to the Trash only while its group still keeps a copy of it.
//
// Trashing the marked photos relies on the photos left unmarked beside them: Auto Mark leaves one
// in each group. Between the comparison and the trash another program may move, delete or
// rewrite a kept copy, and the marked photo is then the last one. So before a photo goes, each
// of its groups that keeps photos (the ones not going) must still have one on disk as it was
// compared: something at the record's path, a regular file, of the size and modification date
// the disk gave when the comparison examined it (the record's own where the comparison noted
// none), and not the leaving photo's own file (a hard link to it, or a path that leads there). A
// group whose every photo goes is the user's choice and holds nothing back; a photo in no group
// goes as asked. A kept library item without a file of its own has nothing to examine and counts
// as kept.
//
// The file system is asked each time, as late as the caller can: a kept copy may go while a long
// trash runs.
//
// Ownership: shared by the operation that asks it and the one that reports what it held.
// Threads: built from groups nobody changes meanwhile; allows() and the held items from any
// thread.
class KTKeptCopyGuard {
public:
    using ItemList = KTRequestGroup::ItemList;

    // Photos a comparison grouped, and the files as it found them (null: as the records say).
    struct Group {
        ItemList items;
        std::shared_ptr<const KTComparedFiles> compared;
    };
    // A photo held back, and the kept copies of its group that is without one now.
    struct Held {
        std::shared_ptr<KTImage> item;
        ItemList keptCopies;
    };

    // `groups` as the comparisons made them, several of which may hold one photo; `leaving` the
    // items about to go.
    KTKeptCopyGuard(const QList<Group> &groups, const ItemList &leaving);
    // The groups of one comparison as the user sees them, and the files as it found them (may be
    // null: the records say how they were).
    KTKeptCopyGuard(const KTRequestGroup::GroupList &groups, const ItemList &leaving,
                    std::shared_ptr<const KTComparedFiles> compared = {});
    KTKeptCopyGuard(const KTKeptCopyGuard &) = delete;
    KTKeptCopyGuard &operator=(const KTKeptCopyGuard &) = delete;

    // The groups of one comparison, each with `compared`.
    static QList<Group> groupsOf(const KTRequestGroup::GroupList &groups,
                                 const std::shared_ptr<const KTComparedFiles> &compared);

    // Whether `item` may go now. One that may not is remembered among the held items.
    bool allows(const KTOperationItem &item);
    // The items held so far, each once, in the order they were first held.
    ItemList heldItems() const;
    // The same, each with the kept copies found wanting when it was first held.
    QList<Held> held() const;

    // Whether `kept` still lies on disk as `compared` (or else its record) says, as a file other
    // than the one at `leavingPath` (may be empty).
    static bool isKeptOnDisk(const KTImage &kept, const QString &leavingPath,
                             const KTComparedFiles *compared = nullptr);

private:
    struct KeptSet {
        ItemList kept;
        std::shared_ptr<const KTComparedFiles> compared;
    };
    struct Leaving {
        std::shared_ptr<KTImage> item;
        // The kept items of each group of the item that keeps any.
        QList<std::shared_ptr<const KeptSet>> keptSets;
    };

    // Read-only once built.
    QHash<const KTOperationItem *, Leaving> m_leaving;

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    QList<Held> m_held;
    QSet<const KTOperationItem *> m_heldKeys;
};
