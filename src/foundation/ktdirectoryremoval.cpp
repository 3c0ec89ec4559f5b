#include "foundation/ktdirectoryremoval.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string name;
    bool isDirectory = false;
};

// The entries of the open folder `directory`, read whole before any is removed: a folder listed
// while it changes may skip or repeat names. False when the folder cannot be read.
bool entriesOf(int directory, std::vector<Entry> *entries) {
    // fdopendir takes over the descriptor it is given; the caller keeps its own.
    const int listingFd = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (listingFd < 0) return false;
    DIR *listing = ::fdopendir(listingFd);
    if (!listing) {
        ::close(listingFd);
        return false;
    }
    // The duplicate shares the position of the original, which may have been read before.
    ::rewinddir(listing);
    while (const dirent *entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        bool isDirectory = entry->d_type == DT_DIR;
        // Some file systems do not tell the kind in the listing.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            isDirectory = ::fstatat(directory, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISDIR(status.st_mode);
        }
        entries->push_back({entry->d_name, isDirectory});
    }
    ::closedir(listing);
    return true;
}

}  // namespace

namespace ktfoundation {

bool removeDirectoryContents(int directory, const char *keptName) {
    std::vector<Entry> entries;
    if (!entriesOf(directory, &entries)) return false;
    bool removedAll = true;
    for (const Entry &entry : entries) {
        const char *name = entry.name.c_str();
        if (keptName && entry.name == keptName) continue;
        if (entry.isDirectory) {
            const int child =
                ::openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                removedAll = removeDirectoryContents(child) && removedAll;
                ::close(child);
            }
            if (::unlinkat(directory, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
                removedAll = false;
        } else if (::unlinkat(directory, name, 0) != 0 && errno != ENOENT) {
            removedAll = false;
        }
    }
    return removedAll;
}

}  // namespace ktfoundation
