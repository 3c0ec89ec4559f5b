#include "foundation/ktsqlitefileguard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <sqlite3.h>

#include <QFile>

#include "platform/ktlogging.h"

namespace {

using OpenCall = int (*)(const char *path, int flags, int mode);

// The open SQLite used before the guard: the system's, or one that a test put there to fail
// files on purpose, which then keeps working under the guard.
std::atomic<OpenCall> s_unguardedOpen{nullptr};

// The character devices SQLite opens itself: the source of its random numbers, and what it puts
// on descriptors 0 to 2 when a file would otherwise land there.
bool isSQLitesOwnDevice(const char *path) {
    return std::strcmp(path, "/dev/urandom") == 0 || std::strcmp(path, "/dev/null") == 0;
}

int guardedOpen(const char *path, int flags, int mode) {
    // O_NONBLOCK makes the open of a FIFO return at once, writer or not; O_NOCTTY keeps a
    // terminal in a database's place from becoming ours.
    const int descriptor = s_unguardedOpen.load()(path, flags | O_NONBLOCK | O_NOCTTY, mode);
    if (descriptor < 0) return -1;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const int saved = errno;
        ::close(descriptor);
        errno = saved;
        return -1;
    }
    const bool wanted = S_ISREG(status.st_mode) || S_ISDIR(status.st_mode) ||
                        (S_ISCHR(status.st_mode) && isSQLitesOwnDevice(path));
    if (!wanted) {
        ::close(descriptor);
        qCWarning(lcFoundation).noquote()
            << QStringLiteral("Kept SQLite from opening '%1': it is not a regular file")
                   .arg(QFile::decodeName(path));
        // Not EACCES or EISDIR, which SQLite reads as a read-only folder or a folder.
        errno = EINVAL;
        return -1;
    }
    // What SQLite keeps, it reads and writes as it asked to: blocking, unless it said otherwise.
    if (!(flags & O_NONBLOCK)) {
        const int current = ::fcntl(descriptor, F_GETFL);
        if (current >= 0) ::fcntl(descriptor, F_SETFL, current & ~O_NONBLOCK);
    }
    return descriptor;
}

void installGuard() {
    sqlite3_initialize();
    // The unix file systems of SQLite ("unix", "unix-excl", "unix-dotfile"...) share one table
    // of system calls: replacing the open of one replaces it for all.
    sqlite3_vfs *vfs = sqlite3_vfs_find("unix");
    if (!vfs) vfs = sqlite3_vfs_find(nullptr);
    const auto unguarded =
        vfs && vfs->xGetSystemCall ? OpenCall(vfs->xGetSystemCall(vfs, "open")) : nullptr;
    if (!unguarded) {
        qCWarning(lcFoundation) << "SQLite's file system layer does not let its open be guarded";
        return;
    }
    s_unguardedOpen.store(unguarded);
    if (vfs->xSetSystemCall(vfs, "open", sqlite3_syscall_ptr(&guardedOpen)) != SQLITE_OK)
        qCWarning(lcFoundation) << "SQLite's open could not be guarded";
}

}  // namespace

namespace ktfoundation {

void guardSQLiteFileOpens() {
    static std::once_flag once;
    std::call_once(once, installGuard);
}

QString irregularSQLiteFileAt(const QString &databasePath) {
    if (databasePath.isEmpty()) return QString();
    for (const char *suffix : {"", "-journal", "-wal", "-shm"}) {
        const QString path = databasePath + QLatin1String(suffix);
        struct stat status {};
        if (::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode))
            return path;
    }
    return QString();
}

}  // namespace ktfoundation
