#pragma once

#include <functional>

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

// A plain record (of no library) of the trees (roots without a path are passed over) and a
// library's record of the same file are made one: the library's stays, with the plain record's
// choices: one record of each file, the library's, as an add of the library leaves in a listed
// folder. In a folder, by the file's name; with `libraries` given, also wherever each stands: a
// record of theirs whose path (its item's master) names the file of a plain record in another
// folder, however either spells the folder (one folder is one place on disk), is that file's,
// and joins the plain record's folder when it stands in none.
// Only plain records are left out, those only where a library record stands for the file, and
// only those for which `mayGo` answers true (none: any may go).
KTCatalogMerge pairPlainAndLibraryRecords(const KTFolderList &roots,
                                          const KTLibraryList &libraries = {},
                                          const std::function<bool(const KTImage &)> &mayGo = {});

}  // namespace ktitems
