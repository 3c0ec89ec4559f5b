#pragma once

#include "items/ktcatalogoneplace.h"

class KTImage;

// Two records of one photo made one: the record kept carries what the user chose on either.
//
// A catalog may hold two records of one file: one place held twice (a folder or a library added
// again by a build that did not know it held it), or a plain record of a folder beside the record
// of a library whose photo the file is. One of them goes; a lock, a mark or a label the user set
// on it must not go with it, or a photo locked to be kept could be trashed as a copy.

namespace ktitems {

// Gives `kept` the choices the user made on `dropped`, a record of the same photo that is to go:
// locked when either is, else marked when either is (a locked photo is never marked, so a lock on
// one and a mark on the other leave it locked), and the label of `dropped` where `kept` has none.
// Flags other than the lock and the mark are those of `kept`. True when `kept` changed.
bool carryUserChoices(const KTImage &dropped, KTImage &kept);

// Leaves `dropped` out for `kept`, which takes on its choices: `dropped` goes into the merge's
// dropped files, and `kept` into its changed files when it took on anything.
void dropForRecordOfOnePhoto(const std::shared_ptr<KTImage> &dropped,
                             const std::shared_ptr<KTImage> &kept, KTCatalogMerge &merge);

// In each folder of the trees (roots without a path are passed over), a plain record (of no
// library) and a library's record of one file name are made one: the library's stays, with the
// plain record's choices: one record of each file, the library's, as an add of the library leaves
// in a listed folder.
// Only plain records are left out, and those only where a library record stands for the file.
KTCatalogMerge pairPlainAndLibraryRecords(const KTFolderList &roots);

}  // namespace ktitems
