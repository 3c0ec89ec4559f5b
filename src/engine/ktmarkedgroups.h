#pragma once

#include <memory>

#include <QHash>
#include <QList>
#include <QMultiHash>

#include "engine/ktkeptcopyguard.h"
#include "engine/ktrequestgroup.h"

class KTCompareResults;
class KTImage;

// For each photo marked while it stood in a displayed group of a comparison: the photos of that
// group, and how the comparison found them on disk, for the rest of the run.
//
// A mark rests on the copies left unmarked beside it. A later comparison may no longer group the
// photo (other settings, or its kept copy gone meanwhile) while the mark stays; removing the
// marked photo must then still ask whether the copies it was marked against are on disk as they
// were. Unmarking forgets them, and so does leaving the Photo List. A mark that came without a
// group (restored at launch, or set while no comparison grouped the photo) has none.
//
// Threads: GUI thread only.
class KTMarkedGroups {
public:
    using ItemList = KTRequestGroup::ItemList;

    // `marked` have just been marked while `results` (may be null) were the last comparison's:
    // each that stands in displayed groups of them keeps those groups.
    void noteMarked(const ItemList &marked, const KTCompareResults *results);
    // `unmarked` are marked no more: their groups are forgotten.
    void noteUnmarked(const ItemList &unmarked);
    // No photo is marked any more.
    void forgetAll();

    // The groups kept for any of `items`, each once.
    QList<KTKeptCopyGuard::Group> groupsOf(const ItemList &items) const;

private:
    using GroupPointer = std::shared_ptr<const KTKeptCopyGuard::Group>;

    void forget(const KTImage *item);

    // Each photo's group, and the further ones of a photo in several. A group is shared by the
    // photos marked in it and holds them, so their keys stay valid.
    QHash<const KTImage *, GroupPointer> m_groups;
    QMultiHash<const KTImage *, GroupPointer> m_moreGroups;
};
