/*
 * Builds the table that forwards each entry to the real system call, and keeps the slot through
 * which a test can put another table in its place. The entries add no retries and no logging, so
 * errno reaches the caller as the call left it. Readers and the installer meet only at one
 * mutex-guarded pointer, and whoever holds a returned table can use it without the lock.
 */
#include "fileops/ktfilesystemcalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include <QByteArray>

namespace {

std::mutex callsMutex;
// Guarded by callsMutex.
std::shared_ptr<const KTFileSystemCalls> installedCalls;

}  // namespace

namespace ktfileops {

KTFileSystemCalls systemFileSystemCalls() {
    KTFileSystemCalls calls;
    // The kernel ignores mode unless flags hold O_CREAT or O_TMPFILE, so plain opens can pass 0.
    calls.open = [](const char *path, int flags, mode_t mode) { return ::open(path, flags, mode); };
    calls.read = [](int fd, void *buffer, size_t size) { return ::read(fd, buffer, size); };
    calls.write = [](int fd, const void *buffer, size_t size) { return ::write(fd, buffer, size); };
    calls.fsync = [](int fd) { return ::fsync(fd); };
    calls.close = [](int fd) { return ::close(fd); };
    calls.fstat = [](int fd, struct stat *status) { return ::fstat(fd, status); };
    calls.lstat = [](const char *path, struct stat *status) { return ::lstat(path, status); };
    calls.stat = [](const char *path, struct stat *status) { return ::stat(path, status); };
    calls.statx = [](const char *path, struct statx *status) {
        return ::statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME,
                       status);
    };
    calls.fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
    calls.futimens = [](int fd, const struct timespec times[2]) { return ::futimens(fd, times); };
    calls.rename = [](const char *from, const char *to, unsigned flags) {
        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
    };
    calls.link = [](const char *from, const char *to) { return ::link(from, to); };
    calls.unlink = [](const char *path) { return ::unlink(path); };
    calls.mkdir = [](const char *path, mode_t mode) { return ::mkdir(path, mode); };
    calls.linkOpenFile = [](int fd, const char *to) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        // For fd 7 this links "/proc/self/fd/7"; AT_SYMLINK_FOLLOW is needed to reach the open
        // file instead of the proc link itself.
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, to, AT_SYMLINK_FOLLOW) == 0) return 0;
        // Other errors, EEXIST among them, go back unchanged, since callers choose another name by
        // it.
        if (errno != ENOENT) return -1;
        // Without /proc, an empty path names the file itself; that takes a capability.
        return ::linkat(fd, "", AT_FDCWD, to, AT_EMPTY_PATH);
    };
    calls.flock = [](int fd, int operation) { return ::flock(fd, operation); };
    return calls;
}

std::shared_ptr<const KTFileSystemCalls> fileSystemCalls() {
    static const auto system = std::make_shared<const KTFileSystemCalls>(systemFileSystemCalls());
    std::scoped_lock lock(callsMutex);
    // The shared pointer is copied while the lock is held, so a table replaced later lives on
    // until its last user drops it.
    return installedCalls ? installedCalls : system;
}

void setFileSystemCallsForTesting(std::shared_ptr<const KTFileSystemCalls> calls) {
    std::scoped_lock lock(callsMutex);
    installedCalls = std::move(calls);
}

}  // namespace ktfileops
