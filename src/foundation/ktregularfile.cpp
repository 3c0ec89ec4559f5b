#include "foundation/ktregularfile.h"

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

}  // namespace ktfoundation
