#pragma once

#include <memory>

#include <QVariantMap>

#include "libraries/ktlibraryparser.h"

class KTLibrary;

namespace ktlibraries {

// The tree of an iPhoto 7/8 library from the top-level dictionary of its "AlbumData.xml":
// every image record that names its media type, GUID, caption (an empty string, null or not,
// counts as one) and a file (a path that is not empty) becomes an item (in the library's map
// under its versionID, the integer of its key); the top albums are the
// categories "Events", "Albums" and "lastImportAlbum" (in that order), with folders and albums
// nested below "Albums" by their "Parent" ids and events (or rolls, when the albums list has no
// event) below "Events". Records of the wrong shape are skipped; the dictionary comes from
// another program and every value's type is checked.
//
// Paths that begin with the file's "Archive Path" are moved below the library's libraryPath;
// a moved part that climbs out of it counts as absent (a master: the item is left out).
//
// Plain function; any thread. Linear in the size of the dictionary.
KTLibraryTree albumDataTree(const QVariantMap &top, const std::shared_ptr<KTLibrary> &library);

}  // namespace ktlibraries
