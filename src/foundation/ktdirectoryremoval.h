#pragma once

// Removing what a folder holds through the folder's open descriptor, as rm does: every step is
// an *at call relative to a folder already opened (and so already checked), no path is looked up
// twice, and a symbolic link is removed as a link, never followed. A folder swapped for a link
// or another folder after it was checked is out of reach. Plain functions; any thread; they
// change the disk.

namespace ktfoundation {

// Removes everything inside the open folder `directory`, sub-folders and their contents
// included, except the entry named `keptName` directly inside it (none when null). True when
// nothing else is left; false when something could not be removed, the rest being removed
// anyway.
bool removeDirectoryContents(int directory, const char *keptName = nullptr);

}  // namespace ktfoundation
