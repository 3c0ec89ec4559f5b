#pragma once

#include <memory>
#include <optional>

#include "libraries/ktlibraryparser.h"

class KTLibrary;
class KTSQLiteDatabase;

namespace ktlibraries {

// The tree of a Lightroom catalog read through the open connection `database`: each root folder
// (by name) and each folder below it becomes an album, each image that is not rejected an item
// of the album of its folder, with the catalog's keywords. The library's item map holds every
// item once: each root's own items, then those of its folders depth first.
//
// Answers std::nullopt with `*error` set to the database's error when the root folders cannot
// be read. A statement below the roots that fails leaves its folder without items or folders;
// failing keyword statements leave the items without keywords. Rows of the wrong shape (no id,
// no file name, a file name or folder path that leaves its folder) are skipped.
//
// Throws KTSQLiteException on wrong use of the database layer. One thread at a time with the
// connection's other users. One query per folder and statement, none per image.
std::optional<KTLibraryTree> lightroomCatalogTree(KTSQLiteDatabase &database,
                                                  const std::shared_ptr<KTLibrary> &library,
                                                  KTError *error);

}  // namespace ktlibraries
