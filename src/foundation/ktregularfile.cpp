#include "foundation/ktregularfile.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace ktfoundation {

namespace {

int openFile(int folder, const char *name, int flags) {
    if (folder == AT_FDCWD || name[0] == '/') return ::open(name, flags);
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer follows descriptors made by open() but not by openat(): one it did not see
    // made looks shared with the thread that last closed that number, and is reported as a race.
    // Under it the file is opened through the folder's entry in /proc, which names the same file.
    const std::string viaFolder = "/proc/self/fd/" + std::to_string(folder) + '/' + name;
    return ::open(viaFolder.c_str(), flags);
#else
    return ::openat(folder, name, flags);
#endif
}

int openRegularFileWithStatus(int folder, const char *name, struct stat *status) {
    // O_NONBLOCK makes opening a FIFO without a writer return at once; it changes nothing for
    // the regular files that get past the fstat below, whose reads never block on it.
    const int descriptor = openFile(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) return -1;
    if (::fstat(descriptor, status) != 0 || !S_ISREG(status->st_mode)) {
        ::close(descriptor);
        errno = EINVAL;
        return -1;
    }
    return descriptor;
}

// Calls `stored(start, end)` for each stored part of the first `size` bytes of the file open as
// `descriptor`, in order, until it answers false. False when the parts cannot be told or it
// answered false.
template <class Stored>
bool forEachStoredPart(int descriptor, qint64 size, Stored stored) {
    // lseek() is the only call that tells holes apart; pread() never moves the position, but
    // the caller's own reads might, so the position is put back.
    const off_t position = ::lseek(descriptor, 0, SEEK_CUR);
    if (position < 0) return false;
    bool ok = true;
    for (qint64 at = 0; at < size && ok;) {
        const off_t data = ::lseek(descriptor, off_t(at), SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;  // Only a hole is left.
        if (data < 0) {
            // A file system that cannot tell holes stores everything.
            ok = errno == EINVAL && stored(at, size);
            break;
        }
        if (data >= size) break;
        const off_t hole = ::lseek(descriptor, data, SEEK_HOLE);
        if (hole < 0) {
            ok = false;
            break;
        }
        at = std::min<qint64>(hole, size);
        ok = stored(qint64(data), at);
    }
    return ::lseek(descriptor, position, SEEK_SET) == position && ok;
}

}  // namespace

int openRegularFile(const QString &path, struct stat *status) {
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    return openRegularFileWithStatus(AT_FDCWD, QFile::encodeName(path).constData(), status);
}

int openRegularFile(const QString &path, qint64 *size) {
    struct stat status {};
    const int descriptor = openRegularFile(path, &status);
    if (descriptor >= 0 && size) *size = qint64(status.st_size);
    return descriptor;
}

int openRegularFileAt(int folder, const char *name, qint64 *size) {
    struct stat status {};
    const int descriptor = openRegularFileWithStatus(folder, name, &status);
    if (descriptor >= 0 && size) *size = qint64(status.st_size);
    return descriptor;
}

bool openRegularFile(const QString &path, QFile &file) {
    const int descriptor = openRegularFile(path);
    if (descriptor < 0) return false;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return false;
    }
    return true;
}

bool isRegularFile(const QString &path) {
    const int descriptor = openRegularFile(path);
    if (descriptor < 0) return false;
    ::close(descriptor);
    return true;
}

qint64 readAt(int descriptor, char *buffer, qint64 length, qint64 offset) {
    qint64 done = 0;
    while (done < length) {
        const ssize_t count =
            ::pread(descriptor, buffer + done, size_t(length - done), off_t(offset + done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return -1;
        if (count == 0) break;
        done += count;
    }
    return done;
}

qint64 storedBytes(int descriptor, qint64 size) {
    qint64 count = 0;
    const bool ok = forEachStoredPart(descriptor, size, [&](qint64 start, qint64 end) {
        count += end - start;
        return true;
    });
    return ok ? count : -1;
}

bool readStoredBytes(int descriptor, char *buffer, qint64 size) {
    return forEachStoredPart(descriptor, size, [&](qint64 start, qint64 end) {
        return readAt(descriptor, buffer + start, end - start, start) == end - start;
    });
}

}  // namespace ktfoundation
