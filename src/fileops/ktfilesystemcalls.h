#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <memory>

// The system calls under the file operations, as a table that tests replace to make the disk
// fail on purpose (a full disk in the middle of a copy, a source that vanishes, a permission
// error even for root, a cross-device move). Every entry behaves like the system call of the
// same name: it answers -1 and sets errno on failure.
//
// Threads: the installed table is an immutable snapshot; fileSystemCalls() may be called from
// any thread, and the file operations take one snapshot per file they work on.
struct KTFileSystemCalls {
    std::function<int(const char *path, int flags, mode_t mode)> open;
    std::function<ssize_t(int fd, void *buffer, size_t size)> read;
    std::function<ssize_t(int fd, const void *buffer, size_t size)> write;
    std::function<int(int fd)> fsync;
    std::function<int(int fd)> close;
    std::function<int(int fd, struct stat *status)> fstat;
    std::function<int(const char *path, struct stat *status)> lstat;
    std::function<int(const char *path, struct stat *status)> stat;
    // statx() of the path itself (a link as the link), asking for the basic fields and the birth
    // time; the mask of the answer says which the file system gave.
    std::function<int(const char *path, struct statx *status)> statx;
    std::function<int(int fd, mode_t mode)> fchmod;
    std::function<int(int fd, const struct timespec times[2])> futimens;
    // renameat2() relative to the working folder; flags as renameat2's (RENAME_NOREPLACE).
    std::function<int(const char *from, const char *to, unsigned flags)> rename;
    std::function<int(const char *from, const char *to)> link;
    std::function<int(const char *path)> unlink;
    std::function<int(const char *path, mode_t mode)> mkdir;
    // Gives the file open at `fd`, made unnamed with O_TMPFILE, the name `to` (linkat()); fails
    // with EEXIST when something is there.
    std::function<int(int fd, const char *to)> linkOpenFile;
    // flock() on an open file.
    std::function<int(int fd, int operation)> flock;
};

namespace ktfileops {

// The table of the real system calls.
KTFileSystemCalls systemFileSystemCalls();
// The installed table: the system's unless a test installed another. Never null.
std::shared_ptr<const KTFileSystemCalls> fileSystemCalls();
// Installs `calls` for the file operations; null puts the system's back. Any thread, but a file
// operation already running keeps the snapshot it took.
void setFileSystemCallsForTesting(std::shared_ptr<const KTFileSystemCalls> calls);

}  // namespace ktfileops
