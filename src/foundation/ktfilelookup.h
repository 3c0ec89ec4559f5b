#pragma once

#include <QString>

// Finding fixed names inside folders that came from a case-insensitive file system. Photo
// libraries are made on a Mac, where "AlbumData.xml" and "albumdata.xml" name the same file;
// copied to a Linux disk they keep whatever spelling the application used. These functions try
// the exact name first (one stat) and only then read the folder. Plain functions; any thread;
// they read the disk.

namespace ktfoundation {

// The path of the entry `name` directly inside `folder`: `folder/name` when it exists, else the
// entry of the folder whose name equals `name` without regard to case (the first in name order
// when several do). Empty when there is none, when `folder` cannot be read or when `name` is
// empty or holds a slash.
QString findEntryIgnoringCase(const QString &folder, const QString &name);

// `relativePath` ("Database/DataModelVersion.plist") resolved below `base` one component at a
// time with findEntryIgnoringCase, so each component may differ in case. Empty when a component
// is missing. Empty components (from "//") are skipped; "." and ".." are not resolved and fail.
QString resolvePathIgnoringCase(const QString &base, const QString &relativePath);

}  // namespace ktfoundation
