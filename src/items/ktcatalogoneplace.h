#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QList>
#include <QString>
#include <QStringList>

#include "foundation/ktplaceidentity.h"
#include "items/ktdatabasedelegate.h"

class KTFolder;
class KTLibraryInterface;

// One place, one record of each of its photos.
//
// A root folder or a library is one place with another when the paths their bookmarks resolve to
// name one place on disk, however spelled (KTPlaceIdentity); a root whose place lies in another
// root's tree is one place with the folder of that tree there.
// Builds before this one made a second root or library row when the user
// added again a place that the catalog held but had not found at launch; once the place is
// found, both resolve, and each photo would be listed twice, paired with itself by the
// comparisons, and trashed as its own copy. Such records are merged into one tree: the first
// place keeps its folders, and takes from the others what it lacks; a plain photo (of no library)
// that both hold stays once, as the record saved first (the one with the lower id), a plain
// photo that a library's record stands for stays as the library's, and a library's photo stays
// once for each item of the library. The record that stays carries the lock, mark and label the
// user set on either (ktrecordsofonephoto.h).

// What a merge changed, for the catalog's rows: the records given another parent and those that
// took on the user's choices of a record of the same photo, to be written again, and the records
// that duplicated another, to be removed.
struct KTCatalogMerge {
    KTFolderList movedFolders;
    KTImageList movedFiles;
    KTImageList changedFiles;
    KTFolderList droppedFolders;
    KTImageList droppedFiles;
    KTLibraryList droppedLibraries;

    bool isEmpty() const {
        return movedFolders.isEmpty() && movedFiles.isEmpty() && changedFiles.isEmpty() &&
               droppedFolders.isEmpty() && droppedFiles.isEmpty() && droppedLibraries.isEmpty();
    }
    void append(const KTCatalogMerge &other);
    // The file records to write again, each once: those moved or changed that were not dropped
    // after all.
    KTImageList filesToWriteAgain() const;
};

// Which paths added find a held place again, besides the place's own (on disk, however spelled).
enum class KTPlaceFoundBy {
    // A folder that holds the place: a library, or the folder of a library, added again.
    ItsPathOrAFolderAbove,
    // A folder that holds it or one inside it: a root folder, whose whole tree an add inside it
    // lists again.
    ItsPathAFolderAboveOrOneInside,
    // A folder inside it: a root folder that holds the photos of a library.
    ItsPathOrOneInside,
};

namespace ktitems {

// Merges the trees of the roots (linked, with their paths built) that are one place into one.
// A root whose place lies inside another's is merged into that tree; of roots of one place, the
// first in `roots` stays. What moves into a tree takes the paths of that tree's spelling. Looks
// at the disk. Only a root for which `mayJoin` answers true is merged into another
// (none: every root may); given, the records of the tree it joins stay, as they may be listed.
KTCatalogMerge mergeRootsOfOnePlace(const KTFolderList &roots,
                                    const std::function<bool(const KTFolder &)> &mayJoin = {});

// Merges the libraries (their files linked) of one place on disk into the first of them in
// `libraries`; those without a path are left as they are. As for roots, only a library for which
// `mayJoin` answers true is merged into another.
KTCatalogMerge mergeLibrariesOfOnePlace(
    const KTLibraryList &libraries,
    const std::function<bool(const KTLibraryInterface &)> &mayJoin = {});

// Takes the records that the merge dropped out of the catalog's maps, by id.
void eraseDropped(const KTCatalogMerge &merge, std::map<qint64, std::shared_ptr<KTFolder>> &folders,
                  std::map<qint64, std::shared_ptr<KTLibraryInterface>> &libraries,
                  std::map<qint64, std::shared_ptr<KTImage>> &files);

// Whether a held place saved at `saved` is found again by one of `paths` added now: one of them
// is the place, or (as `foundBy` says) a folder that holds it, or one that lies inside it.
bool placeIsAmong(const KTPlaceIdentity &saved, const std::vector<KTPlaceIdentity> &paths,
                  KTPlaceFoundBy foundBy);

}  // namespace ktitems
