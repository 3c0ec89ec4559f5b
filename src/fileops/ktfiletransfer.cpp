#include "fileops/ktfiletransfer.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include "fileops/ktfileerror.h"
#include "fileops/ktfilesystemcalls.h"
#include "fileops/ktpathbytes.h"
#include "platform/ktlogging.h"

namespace {

// Large enough that a photo takes few calls, small enough to sit on any thread's heap cheaply.
constexpr size_t kCopyBufferSize = 256 * 1024;

enum class Placement { NoReplace, Replace };

// A failed call: its errno and which file it was about.
struct Failure {
    int errnoValue = 0;
    KTFileSide side = KTFileSide::Destination;
};

using ktfileops::pathBytes;

QString folderOf(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

bool writeAll(const KTFileSystemCalls &calls, int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t written = calls.write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

// Whether the file system lacks what the call asked for, as opposed to refusing it.
bool isUnsupported(int errnoValue) {
    return errnoValue == EPERM || errnoValue == ENOTSUP || errnoValue == EOPNOTSUPP;
}

constexpr char kPartialPrefix[] = ".dhpart-";

// A name of our own partial files: the prefix and 16 hex digits.
bool isPartialFileName(const QString &name) {
    static const QRegularExpression pattern(QStringLiteral("^\\.dhpart-[0-9a-f]{16}$"));
    return pattern.match(name).hasMatch();
}

QString partialFilePath(const QString &folder) {
    return folder + QLatin1Char('/') + QLatin1String(kPartialPrefix) +
           QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                    QLatin1Char('0'));
}

// Whether the file system has no unnamed temporary files (O_TMPFILE), as opposed to refusing one.
bool lacksUnnamedFiles(int errnoValue) {
    // Kernels before 3.11 answer EISDIR: they read the flag as O_DIRECTORY.
    return errnoValue == EOPNOTSUPP || errnoValue == ENOTSUP || errnoValue == EISDIR ||
           errnoValue == EINVAL;
}

// Removes the partial files of copies that ended without cleaning up (a crash, a kill) from
// `folder`. A copy holds a lock on its partial file while it writes, so a file whose lock can be
// taken has no writer left.
void removeStalePartialFiles(const KTFileSystemCalls &calls, const QString &folder) {
    // Once a folder is clean, only another process can leave a partial file there again: a
    // folder is looked through once per run, not once per file copied into it.
    static std::mutex cleanedMutex;
    static QSet<QString> cleaned;
    {
        std::scoped_lock lock(cleanedMutex);
        if (cleaned.contains(folder)) return;
        cleaned.insert(folder);
    }
    const QStringList names =
        QDir(folder).entryList({QLatin1String(kPartialPrefix) + QLatin1Char('*')},
                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!isPartialFileName(name)) continue;
        const QString path = folder + QLatin1Char('/') + name;
        const int fd = calls.open(pathBytes(path).constData(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
        if (fd < 0) continue;
        struct stat status {};
        if (calls.fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
            status.st_uid == ::geteuid() && calls.flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (calls.unlink(pathBytes(path).constData()) == 0)
                qCInfo(lcFileOps).noquote() << "Removed the stale partial file" << path;
        }
        calls.close(fd);
    }
}

// The file a copy is written to before it is put in place.
struct TemporaryFile {
    int fd = -1;
    // Empty while the file has no name (O_TMPFILE).
    QString path;
};

// Opens a temporary file in `folder` that no one else uses: an unnamed one where the file system
// allows it, so that nothing is left when the process dies; else a hidden ".dhpart-" file, locked
// while it is written, after the stale ones of earlier copies are gone. -1 with errno on failure.
int openTemporaryFile(const KTFileSystemCalls &calls, const QString &folder, TemporaryFile *file) {
    file->path.clear();
    file->fd = calls.open(pathBytes(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (file->fd >= 0 || !lacksUnnamedFiles(errno)) return file->fd;

    removeStalePartialFiles(calls, folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A short name of its own, not derived from the file's, so a long file name still fits;
        // the leading dot keeps it out of the desktop's sight while it is written.
        file->path = partialFilePath(folder);
        file->fd = calls.open(pathBytes(file->path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (file->fd >= 0) {
            // Without the lock a later copy would take the file for stale; it only costs that.
            if (calls.flock(file->fd, LOCK_EX | LOCK_NB) != 0)
                qCWarning(lcFileOps).noquote() << "Couldn't lock" << file->path;
            return file->fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// Gives the unnamed file `file` a name: `destination` itself without replacing (a link never
// replaces), else a partial-file name beside it to rename from. False with errno on failure.
bool nameUnnamedFile(const KTFileSystemCalls &calls, TemporaryFile *file,
                     const QString &destination, Placement placement) {
    if (placement == Placement::NoReplace) {
        if (calls.linkOpenFile(file->fd, pathBytes(destination).constData()) != 0) return false;
        file->path = destination;
        return true;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = partialFilePath(folderOf(destination));
        if (calls.linkOpenFile(file->fd, pathBytes(path).constData()) == 0) {
            file->path = path;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

// Whether link() failed because the file system has no hard links (FAT, exFAT, some network file
// systems), or refuses this one (a file of another owner under protected_hardlinks), rather than
// for the destination.
bool lacksHardLinks(int errnoValue) {
    return errnoValue == EPERM || errnoValue == EOPNOTSUPP || errnoValue == ENOTSUP ||
           errnoValue == ENOSYS;
}

bool isSameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Puts `source` at `destination` where neither renameat2's no-replace flag nor a hard link can:
// the name is claimed by making an empty file under it exclusively, and the rename replaces only
// that file of ours, found still in place just before. (A process killed in between leaves the
// empty file under the name, never a partial one.)
bool placeOverClaim(const KTFileSystemCalls &calls, const QByteArray &source,
                    const QByteArray &destination, Failure *failure) {
    const int fd =
        calls.open(destination.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *failure = {errno, KTFileSide::Destination};
        return false;
    }
    struct stat claim {};
    const bool known = calls.fstat(fd, &claim) == 0;
    calls.close(fd);
    const auto isClaim = [&] {
        struct stat current {};
        return known && calls.lstat(destination.constData(), &current) == 0 &&
               isSameFile(current, claim) && current.st_size == 0;
    };
    if (!isClaim()) {
        // Another process took the name meanwhile: what is there now is not ours to replace.
        *failure = {EEXIST, KTFileSide::Destination};
        return false;
    }
    if (calls.rename(source.constData(), destination.constData(), 0) == 0) return true;
    *failure = {errno, KTFileSide::Destination};
    if (isClaim()) calls.unlink(destination.constData());
    return false;
}

// Puts the complete file `from` at `to`; `from` is gone on success.
bool place(const KTFileSystemCalls &calls, const QString &from, const QString &to,
           Placement placement, Failure *failure) {
    const QByteArray source = pathBytes(from), destination = pathBytes(to);
    if (placement == Placement::Replace) {
        if (calls.rename(source.constData(), destination.constData(), 0) == 0) return true;
        *failure = {errno, KTFileSide::Destination};
        return false;
    }
    if (calls.rename(source.constData(), destination.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) {
        *failure = {errno, KTFileSide::Destination};
        return false;
    }
    // The file system does not take the flag. A hard link fails on an existing name just the
    // same, so the old file is never replaced; a plain rename would replace it.
    if (calls.link(source.constData(), destination.constData()) != 0) {
        if (lacksHardLinks(errno)) return placeOverClaim(calls, source, destination, failure);
        *failure = {errno, KTFileSide::Destination};
        return false;
    }
    if (calls.unlink(source.constData()) != 0) {
        *failure = {errno, KTFileSide::Source};
        calls.unlink(destination.constData());
        return false;
    }
    return true;
}

void syncFolder(const KTFileSystemCalls &calls, const QString &folder) {
    const int fd = calls.open(pathBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    // Only durability is at stake here: the file is already in place.
    if (calls.fsync(fd) != 0)
        qCWarning(lcFileOps).noquote() << "Couldn't sync folder" << folder << std::strerror(errno);
    calls.close(fd);
}

// Copies `sourcePath` to a temporary file beside `destinationPath` and places it there. With
// `sync` the data reach the disk before the copy is placed. A `stop` that answers true fails the
// copy with ECANCELED before the next piece.
bool copyThroughTemporary(const KTFileSystemCalls &calls, const QString &sourcePath,
                          const QString &destinationPath, Placement placement, bool sync,
                          const ktfileops::KTTransferStop &stop, Failure *failure) {
    const int source = calls.open(pathBytes(sourcePath).constData(), O_RDONLY | O_CLOEXEC, 0);
    if (source < 0) {
        *failure = {errno, KTFileSide::Source};
        return false;
    }
    struct stat status {};
    if (calls.fstat(source, &status) != 0 || !S_ISREG(status.st_mode)) {
        // Only regular files are copied: a folder or a device would be read forever or not at
        // all.
        const int reason = errno;
        *failure = {S_ISDIR(status.st_mode) ? EISDIR
                    : status.st_mode        ? EINVAL
                                            : reason,
                    KTFileSide::Source};
        calls.close(source);
        return false;
    }
    if (placement == Placement::NoReplace) {
        // Found early so that no copy is made in vain; the placement checks again.
        struct stat existing {};
        if (calls.lstat(pathBytes(destinationPath).constData(), &existing) == 0) {
            *failure = {EEXIST, KTFileSide::Destination};
            calls.close(source);
            return false;
        }
    }

    TemporaryFile temporary;
    const int target = openTemporaryFile(calls, folderOf(destinationPath), &temporary);
    if (target < 0) {
        *failure = {errno, KTFileSide::Destination};
        calls.close(source);
        return false;
    }

    bool ok = true;
    std::vector<char> buffer(kCopyBufferSize);
    for (;;) {
        if (stop && stop()) {
            *failure = {ECANCELED, KTFileSide::Destination};
            ok = false;
            break;
        }
        const ssize_t count = calls.read(source, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            *failure = {errno, KTFileSide::Source};
            ok = false;
            break;
        }
        if (count == 0) break;
        if (!writeAll(calls, target, buffer.data(), size_t(count))) {
            *failure = {errno, KTFileSide::Destination};
            ok = false;
            break;
        }
    }
    calls.close(source);

    if (ok && calls.fchmod(target, status.st_mode & 07777) != 0 && !isUnsupported(errno)) {
        *failure = {errno, KTFileSide::Destination};
        ok = false;
    }
    if (ok) {
        const struct timespec times[2] = {status.st_atim, status.st_mtim};
        if (calls.futimens(target, times) != 0 && !isUnsupported(errno)) {
            *failure = {errno, KTFileSide::Destination};
            ok = false;
        }
    }
    if (ok && sync && calls.fsync(target) != 0) {
        *failure = {errno, KTFileSide::Destination};
        ok = false;
    }
    // An unnamed file vanishes when closed: it gets its name first.
    const bool unnamed = temporary.path.isEmpty();
    if (ok && unnamed && !nameUnnamedFile(calls, &temporary, destinationPath, placement)) {
        *failure = {errno, KTFileSide::Destination};
        ok = false;
    }
    // A close can be the first to report that the data did not fit (network file systems).
    if (calls.close(target) != 0 && ok) {
        *failure = {errno, KTFileSide::Destination};
        ok = false;
    }
    const bool placed = unnamed && placement == Placement::NoReplace;
    if (ok && !placed) ok = place(calls, temporary.path, destinationPath, placement, failure);
    if (!ok) {
        // Whatever name the copy got is ours alone, the destination's included.
        if (!temporary.path.isEmpty()) calls.unlink(pathBytes(temporary.path).constData());
        return false;
    }
    if (sync) syncFolder(calls, folderOf(destinationPath));
    return true;
}

// The error of a failed copy or move; a stop asked for is the user-cancelled error.
KTError transferError(const Failure &failure, KTFileAction action, const QString &sourcePath,
                      const QString &destinationPath) {
    if (failure.errnoValue == ECANCELED) return KTError(kKTCocoaErrorDomain, kKTUserCancelledError);
    return ktfileops::fileError(failure.errnoValue, action, failure.side, sourcePath,
                                destinationPath);
}

bool copy(const QString &sourcePath, const QString &destinationPath, Placement placement,
          const ktfileops::KTTransferStop &stop, KTError *error) {
    const auto calls = ktfileops::fileSystemCalls();
    Failure failure;
    if (copyThroughTemporary(*calls, sourcePath, destinationPath, placement, false, stop, &failure))
        return true;
    ktplatform::setError(error,
                         transferError(failure, KTFileAction::Copy, sourcePath, destinationPath));
    return false;
}

// Which file a failed rename of `sourcePath` was about.
KTFileSide sideOfRenameFailure(const KTFileSystemCalls &calls, int errnoValue,
                               const QString &sourcePath) {
    if (errnoValue != ENOENT) return KTFileSide::Destination;
    struct stat status {};
    return calls.lstat(pathBytes(sourcePath).constData(), &status) == 0 ? KTFileSide::Destination
                                                                        : KTFileSide::Source;
}

bool move(const QString &sourcePath, const QString &destinationPath, Placement placement,
          const ktfileops::KTTransferStop &stop, KTError *error) {
    const auto calls = ktfileops::fileSystemCalls();
    const auto fail = [&](Failure failure) {
        ktplatform::setError(
            error, transferError(failure, KTFileAction::Move, sourcePath, destinationPath));
        return false;
    };

    Failure failure;
    if (place(*calls, sourcePath, destinationPath, placement, &failure)) return true;
    if (failure.errnoValue != EXDEV) {
        if (failure.side == KTFileSide::Destination)
            failure.side = sideOfRenameFailure(*calls, failure.errnoValue, sourcePath);
        return fail(failure);
    }

    // Across file systems: the source goes only once its copy is on the disk.
    if (!copyThroughTemporary(*calls, sourcePath, destinationPath, placement, true, stop, &failure))
        return fail(failure);
    if (calls->unlink(pathBytes(sourcePath).constData()) == 0) return true;
    const int removalError = errno;
    // Without replacing, the copy is ours alone: taking it back leaves things as they were, so
    // the user can try again. A replaced destination cannot be given back; both files stay.
    if (placement == Placement::NoReplace) calls->unlink(pathBytes(destinationPath).constData());
    return fail({removalError, KTFileSide::Source});
}

}  // namespace

namespace ktfileops {

bool copyFile(const QString &sourcePath, const QString &destinationPath, KTError *error) {
    return copy(sourcePath, destinationPath, Placement::NoReplace, {}, error);
}

bool copyFileReplacing(const QString &sourcePath, const QString &destinationPath, KTError *error) {
    return copy(sourcePath, destinationPath, Placement::Replace, {}, error);
}

bool moveFile(const QString &sourcePath, const QString &destinationPath, KTError *error) {
    return move(sourcePath, destinationPath, Placement::NoReplace, {}, error);
}

bool moveFileReplacing(const QString &sourcePath, const QString &destinationPath, KTError *error) {
    return move(sourcePath, destinationPath, Placement::Replace, {}, error);
}

bool copyFile(const QString &sourcePath, const QString &destinationPath, const KTTransferStop &stop,
              KTError *error) {
    return copy(sourcePath, destinationPath, Placement::NoReplace, stop, error);
}

bool copyFileReplacing(const QString &sourcePath, const QString &destinationPath,
                       const KTTransferStop &stop, KTError *error) {
    return copy(sourcePath, destinationPath, Placement::Replace, stop, error);
}

bool moveFile(const QString &sourcePath, const QString &destinationPath, const KTTransferStop &stop,
              KTError *error) {
    return move(sourcePath, destinationPath, Placement::NoReplace, stop, error);
}

bool moveFileReplacing(const QString &sourcePath, const QString &destinationPath,
                       const KTTransferStop &stop, KTError *error) {
    return move(sourcePath, destinationPath, Placement::Replace, stop, error);
}

bool removeFile(const QString &path, KTError *error) {
    const auto calls = fileSystemCalls();
    if (calls->unlink(pathBytes(path).constData()) == 0) return true;
    ktplatform::setError(error, fileError(errno, KTFileAction::Remove, KTFileSide::Source, path));
    return false;
}

std::optional<KTMadeFile> madeFileAt(const QString &path) {
    struct statx status {};
    if (fileSystemCalls()->statx(pathBytes(path).constData(), &status) != 0) return std::nullopt;
    const auto time = [](const struct statx_timestamp &stamp) {
        return timespec{stamp.tv_sec, long(stamp.tv_nsec)};
    };
    KTMadeFile made{path,
                    makedev(status.stx_dev_major, status.stx_dev_minor),
                    status.stx_ino,
                    off_t(status.stx_size),
                    time(status.stx_ctime),
                    std::nullopt};
    if (status.stx_mask & STATX_BTIME) made.born = time(status.stx_btime);
    return made;
}

bool takeBackMadeFile(const KTMadeFile &made, KTError *error) {
    const std::optional<KTMadeFile> now = madeFileAt(made.path);
    if (!now) return true;
    const auto same = [](const struct timespec &a, const struct timespec &b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    // When in doubt the file stays: a copy left behind costs the user a deletion, a file of
    // theirs taken for ours costs the file.
    const bool ours = now->device == made.device && now->inode == made.inode &&
                      now->size == made.size && same(now->changed, made.changed) &&
                      now->born.has_value() == made.born.has_value() &&
                      (!made.born || same(*now->born, *made.born));
    if (!ours) {
        ktplatform::setError(
            error, fileError(EEXIST, KTFileAction::Remove, KTFileSide::Source, made.path));
        return false;
    }
    return removeFile(made.path, error);
}

bool fileExistsAtPath(const QString &path) {
    struct stat status {};
    return fileSystemCalls()->lstat(pathBytes(path).constData(), &status) == 0;
}

QString uniqueFilePathForPath(const QString &path) {
    if (!fileExistsAtPath(path)) return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // An extension is a dot after the first character of the last component.
    const bool hasExtension = dot > slash + 1 && dot < path.size() - 1;
    const QString stem = hasExtension ? path.left(dot) : path;
    const QString extension = hasExtension ? path.mid(dot) : QString();
    for (quint64 counter = 2; counter < std::numeric_limits<quint64>::max(); ++counter) {
        const QString candidate = stem + QLatin1Char(' ') + QString::number(counter) + extension;
        if (!fileExistsAtPath(candidate)) return candidate;
    }
    return {};
}

}  // namespace ktfileops
