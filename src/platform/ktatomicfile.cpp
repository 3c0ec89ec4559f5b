#include "platform/ktatomicfile.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "platform/kterror.h"

namespace ktplatform {

namespace {

std::function<int(KTAtomicWriteStep)> s_failureHook;
qsizetype s_bytesBeforeFailure = 0;

int injectedFailure(KTAtomicWriteStep step) { return s_failureHook ? s_failureHook(step) : 0; }

// Writes all of `bytes`, a short write and EINTR continued; false with errno set otherwise.
bool writeAll(int fd, const char *data, qsizetype size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool writeBytes(int fd, const QByteArray &bytes) {
    if (const int failure = injectedFailure(KTAtomicWriteStep::Write)) {
        writeAll(fd, bytes.constData(), std::min(s_bytesBeforeFailure, bytes.size()));
        errno = failure;
        return false;
    }
    return writeAll(fd, bytes.constData(), bytes.size());
}

bool syncFile(int fd) {
    if (const int failure = injectedFailure(KTAtomicWriteStep::Sync)) {
        errno = failure;
        return false;
    }
    return ::fsync(fd) == 0;
}

bool renameOver(const QByteArray &from, const QByteArray &to) {
    if (const int failure = injectedFailure(KTAtomicWriteStep::Rename)) {
        errno = failure;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

// The renaming is the folder's change: synced, it survives a power failure too. A folder that
// cannot be synced (some file systems refuse) still holds the whole file.
void syncFolder(const QByteArray &target) {
    const QByteArray folder =
        QFile::encodeName(QFileInfo(QFile::decodeName(target)).absolutePath());
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

// The file a write to `path` replaces: when following links, a symbolic link's target rather
// than the link, as an editor saving through the link would.
QByteArray replacedFile(const QString &path, bool followLinks) {
    const QFileInfo info(path);
    if (followLinks && info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty()) return QFile::encodeName(target);
    }
    return QFile::encodeName(path);
}

// A rename needs only the folder's permission, so it would replace a file the user made
// read-only as readily as any other: that file is one they asked to keep as it is. A link that
// is replaced itself has no permissions of its own to ask.
bool isReadOnlyFile(const QByteArray &target) {
    struct stat status {};
    if (::lstat(target.constData(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    return ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

// Names the file that is read-only, which a link at `path` leads to.
KTError readOnlyError(const QString &path, const QByteArray &target) {
    KTError error = KTError::withDescription(
        kKTPOSIXErrorDomain, EACCES,
        QStringLiteral("“%1” is read-only.").arg(QFileInfo(QFile::decodeName(target)).fileName()));
    QVariantMap info = error.userInfo();
    info.insert(kKTFilePathErrorKey, path);
    return KTError(error.domain(), error.code(), info);
}

// The longest suffix a temporary name takes: ".tmp-" and a 32-bit number in base 36.
constexpr qsizetype kTemporarySuffixBytes = 5 + 7;

// The start of the temporary names of `target`: its own name, cut at a character's boundary
// where the suffix would take the name past the file system's limit, so that a name the folder
// takes (up to the limit) can still be written. The limit is taken at most NAME_MAX bytes: a file
// system that counts its limit in UTF-16 units (FAT, NTFS) reports it in bytes of the longest
// characters, and NAME_MAX bytes are never more units than that.
QByteArray temporaryStem(const QByteArray &target) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? "/" : target.left(slash);
    QByteArray name = target.mid(slash + 1);
    const long limit = ::pathconf(folder.constData(), _PC_NAME_MAX);
    const qsizetype nameMax = limit > 0 ? std::min<qsizetype>(limit, NAME_MAX) : NAME_MAX;
    const qsizetype room = std::max<qsizetype>(nameMax - kTemporarySuffixBytes, 0);
    if (name.size() > room) {
        qsizetype cut = room;
        // A UTF-8 character is not split: a file system that stores names as Unicode refuses one
        // that ends in part of a character.
        while (cut > 0 && (uchar(name.at(cut)) & 0xC0) == 0x80) --cut;
        name.truncate(cut);
    }
    return target.left(slash + 1) + name;
}

// One attempt at the write. A missing folder shows as ENOENT from the first open: the caller
// makes it then, instead of asking for it before every write.
bool writeOnce(const QByteArray &target, const QByteArray &bytes,
               const KTAtomicWriteOptions &options, int *failedErrno) {
    // Each thread names its temporary files from a generator of its own: the global one is
    // shared by every writer of a comparison.
    thread_local QRandomGenerator names(QRandomGenerator::global()->generate());
    const QByteArray stem = temporaryStem(target);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = stem + ".tmp-" + QByteArray::number(names.generate(), 36);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        *failedErrno = errno;
        return false;
    }
    const auto fail = [&] {
        *failedErrno = errno ? errno : EIO;
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.constData());
        return false;
    };
    // The replaced file's permissions carry over: a list the user made private stays so. (A link
    // replaced itself lends none: what it points to may be anything.)
    struct stat old {};
    if (::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode) &&
        ::fchmod(fd, old.st_mode & 07777) != 0)
        return fail();
    if (!writeBytes(fd, bytes)) return fail();
    if (options.modified) {
        // Access time as now; modification time as asked.
        const timespec times[2] = {{0, UTIME_NOW}, *options.modified};
        if (::futimens(fd, times) != 0) return fail();
    }
    if (options.durable && !syncFile(fd)) return fail();
    // A file system that writes back on close (NFS) tells of a full disk only here.
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0 || !renameOver(temporary, target)) return fail();
    if (options.durable) syncFolder(target);
    return true;
}

}  // namespace

bool writeFileAtomically(const QString &path, const QByteArray &bytes, KTError *error,
                         const KTAtomicWriteOptions &options) {
    const QByteArray target = replacedFile(path, options.followLinks);
    if (isReadOnlyFile(target)) {
        setError(error, readOnlyError(path, target));
        return false;
    }
    int failedErrno = 0;
    if (writeOnce(target, bytes, options, &failedErrno)) return true;
    if (failedErrno == ENOENT && options.makeFolders) {
        const QString folder = QFileInfo(path).absolutePath();
        std::error_code code;
        std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), code);
        if (code) {
            setError(error, KTError::fromErrno(code.value(), folder));
            return false;
        }
        if (writeOnce(target, bytes, options, &failedErrno)) return true;
    }
    setError(error, KTError::fromErrno(failedErrno, path));
    return false;
}

void setAtomicWriteFailureForTesting(std::function<int(KTAtomicWriteStep)> hook,
                                     qsizetype bytesBeforeFailure) {
    s_failureHook = std::move(hook);
    s_bytesBeforeFailure = bytesBeforeFailure;
}

}  // namespace ktplatform
