#include "fileops/kttrash.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QUrl>

#include "fileops/ktfileerror.h"
#include "fileops/ktfilesystemcalls.h"
#include "fileops/ktpathbytes.h"
#include "platform/ktvolumes.h"

namespace {

// A Trash folder to try, and how its entries record their original path.
struct TrashCandidate {
    QString folder;
    // Empty for absolute paths; else the volume's top folder, to which paths are relative.
    QString topFolder;
    // Whether the folder itself may be made (the home Trash and .Trash-$uid may, $topdir/.Trash
    // may not: the administrator makes it).
    bool create = true;
    // The home Trash is the user's own wherever it leads: it may be a link (to a larger disk,
    // say), as the desktop's own trash accepts. A volume's Trash must be a real folder of ours.
    bool followLinks = false;
};

using ktfileops::pathBytes;

QString parentOf(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The device of `path`, or of its nearest existing ancestor; -1 when none can be read.
dev_t deviceOfNearest(const KTFileSystemCalls &calls, QString path) {
    for (;;) {
        struct stat status {};
        if (calls.stat(pathBytes(path).constData(), &status) == 0) return status.st_dev;
        if (path == QLatin1String("/")) return dev_t(-1);
        path = parentOf(path);
    }
}

// `path` with its folder's links resolved (the file itself may be a link, which is what goes to
// the Trash); `path` itself when the folder cannot be resolved.
QString resolvedPath(const QString &path) {
    const QString folder = parentOf(path);
    char *resolved = ::realpath(pathBytes(folder).constData(), nullptr);
    if (!resolved) return path;
    QString result = QString::fromLocal8Bit(resolved);
    ::free(resolved);
    if (!result.endsWith(QLatin1Char('/'))) result += QLatin1Char('/');
    return result + path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The top folder of the volume that holds `path` (a file on device `device`, its folder
// resolved): the deepest mount point above it; without a mount table, the highest folder above
// it on the same device.
QString topFolderOf(const KTFileSystemCalls &calls, const QString &path, dev_t device) {
    QString deepest;
    for (const KTMountEntry &entry : ktplatform::mountEntries()) {
        const QString &mountPoint = entry.mountPoint;
        const bool above =
            mountPoint == QLatin1String("/") || path.startsWith(mountPoint + QLatin1Char('/'));
        if (above && mountPoint.size() > deepest.size()) deepest = mountPoint;
    }
    if (!deepest.isEmpty()) return deepest;

    QString top = parentOf(path);
    while (top != QLatin1String("/")) {
        const QString parent = parentOf(top);
        struct stat status {};
        if (calls.stat(pathBytes(parent).constData(), &status) != 0 || status.st_dev != device)
            break;
        top = parent;
    }
    return top;
}

// True when `path` is a real folder (no link) owned by us, made now if `create` and missing;
// with `followLinks` any folder, reached through links or not, will do.
bool ensurePrivateFolder(const KTFileSystemCalls &calls, const QString &path, bool create,
                         bool followLinks) {
    if (create && calls.mkdir(pathBytes(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat status {};
    if (followLinks)
        return calls.stat(pathBytes(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
    return calls.lstat(pathBytes(path).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == getuid();
}

// Makes the missing folders above `path` (the data folder of a new user may not exist yet).
void makeParents(const KTFileSystemCalls &calls, const QString &path) {
    const QString parent = parentOf(path);
    struct stat status {};
    if (parent == path || calls.stat(pathBytes(parent).constData(), &status) == 0) return;
    makeParents(calls, parent);
    calls.mkdir(pathBytes(parent).constData(), 0700);
}

// True when the Trash folder and its files/ and info/ folders are there to use.
bool prepare(const KTFileSystemCalls &calls, const TrashCandidate &trash) {
    if (trash.topFolder.isEmpty()) makeParents(calls, trash.folder);
    if (!ensurePrivateFolder(calls, trash.folder, trash.create, trash.followLinks)) return false;
    return ensurePrivateFolder(calls, trash.folder + QStringLiteral("/files"), true,
                               trash.followLinks) &&
           ensurePrivateFolder(calls, trash.folder + QStringLiteral("/info"), true,
                               trash.followLinks);
}

std::vector<TrashCandidate> candidatesFor(const KTFileSystemCalls &calls, const QString &path,
                                          dev_t device) {
    std::vector<TrashCandidate> candidates;
    const QString home = ktfileops::homeTrashPath();
    // The home Trash is made on demand, so its device is that of the folder it will be made in.
    if (!home.isEmpty() && deviceOfNearest(calls, home) == device) {
        candidates.push_back({home, {}, true, true});
        return candidates;
    }

    const QString top = topFolderOf(calls, resolvedPath(path), device);
    const QString uid = QString::number(getuid());
    const QString prefix = top == QLatin1String("/") ? QString() : top;
    const QString shared = prefix + QStringLiteral("/.Trash");
    struct stat status {};
    // A shared Trash counts only as the administrator made it: a real folder with the sticky
    // bit, so that no user can take another's entries. A link could lead anywhere.
    if (calls.lstat(pathBytes(shared).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
        (status.st_mode & S_ISVTX))
        candidates.push_back({shared + QLatin1Char('/') + uid, top, true});
    candidates.push_back({prefix + QStringLiteral("/.Trash-") + uid, top, true});
    return candidates;
}

// The name for the n-th attempt: the file's own first, then "stem n.ext".
QString nameForAttempt(const QString &name, int attempt) {
    if (attempt == 1) return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    const QString stem = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    return stem + QLatin1Char(' ') + QString::number(attempt) + extension;
}

QByteArray trashInfo(const QString &path, const QString &topFolder) {
    // The path's bytes, not its text, so that a name that is not UTF-8 comes back as it was.
    QByteArray recorded = pathBytes(path);
    // Relative to the volume's top as the volume sees it: the path through a link to another
    // disk would lead nowhere from there.
    if (!topFolder.isEmpty() && topFolder != QLatin1String("/"))
        recorded = pathBytes(resolvedPath(path)).mid(pathBytes(topFolder).size() + 1);
    QByteArray text = "[Trash Info]\nPath=";
    text += recorded.toPercentEncoding("/");
    text += "\nDeletionDate=";
    text += QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
    text += '\n';
    return text;
}

bool writeInfo(const KTFileSystemCalls &calls, int fd, const QByteArray &text) {
    const char *data = text.constData();
    size_t size = size_t(text.size());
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

// Outcome of one Trash folder: the file moved in, this Trash cannot take it (or no Trash can
// record a name that long), or a failure that ends the attempt (errno in `*errnoValue`, about
// the file's folder on the source side, the Trash on the other).
enum class Outcome { Trashed, Unusable, NameTooLong, Failed };

Outcome trashInto(const KTFileSystemCalls &calls, const TrashCandidate &trash, const QString &path,
                  QString *trashedPath, int *errnoValue, KTFileSide *side) {
    *side = KTFileSide::Destination;
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QByteArray info = trashInfo(path, trash.topFolder);
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QString entry = nameForAttempt(name, attempt);
        const QString infoPath =
            trash.folder + QStringLiteral("/info/") + entry + QStringLiteral(".trashinfo");
        const QString filesPath = trash.folder + QStringLiteral("/files/") + entry;
        // The info file claims the name: made exclusively, it is ours alone.
        const int fd = calls.open(pathBytes(infoPath).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            // "<name>.trashinfo" is ten bytes longer than the name, which may already be near
            // the file system's limit.
            if (errno == ENAMETOOLONG) return Outcome::NameTooLong;
            *errnoValue = errno;
            return Outcome::Failed;
        }
        const bool written = writeInfo(calls, fd, info);
        const int writeError = errno;
        if (calls.close(fd) != 0 || !written) {
            *errnoValue = written ? errno : writeError;
            calls.unlink(pathBytes(infoPath).constData());
            return Outcome::Failed;
        }
        if (calls.rename(pathBytes(path).constData(), pathBytes(filesPath).constData(),
                         RENAME_NOREPLACE) == 0) {
            if (trashedPath) *trashedPath = filesPath;
            return Outcome::Trashed;
        }
        int renameError = errno;
        if (renameError == EINVAL || renameError == ENOSYS) {
            // A file system that does not take the flag: link and unlink never replace.
            if (calls.link(pathBytes(path).constData(), pathBytes(filesPath).constData()) == 0) {
                if (calls.unlink(pathBytes(path).constData()) == 0) {
                    if (trashedPath) *trashedPath = filesPath;
                    return Outcome::Trashed;
                }
                renameError = errno;
                calls.unlink(pathBytes(filesPath).constData());
            } else {
                renameError = errno;
            }
        }
        calls.unlink(pathBytes(infoPath).constData());
        if (renameError == EEXIST) continue;
        if (renameError == EXDEV) return Outcome::Unusable;
        if (renameError == ENAMETOOLONG) return Outcome::NameTooLong;
        *errnoValue = renameError;
        *side = KTFileSide::Source;
        return Outcome::Failed;
    }
    *errnoValue = EEXIST;
    return Outcome::Failed;
}

}  // namespace

namespace ktfileops {

QString homeTrashPath() {
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // The base-directory rules ignore a relative value.
    if (!dataHome.startsWith(QLatin1Char('/'))) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty()) return {};
        dataHome = home + QStringLiteral("/.local/share");
    }
    return QDir::cleanPath(dataHome + QStringLiteral("/Trash"));
}

bool moveToTrash(const QString &path, QString *trashedPath, KTError *error) {
    const auto calls = fileSystemCalls();
    const QString absolute = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(path));
    struct stat status {};
    if (calls->lstat(pathBytes(absolute).constData(), &status) != 0) {
        ktplatform::setError(error,
                             fileError(errno, KTFileAction::Trash, KTFileSide::Source, path));
        return false;
    }
    KTNoTrashReason reason = KTNoTrashReason::NoTrash;
    for (const TrashCandidate &trash : candidatesFor(*calls, absolute, status.st_dev)) {
        if (!prepare(*calls, trash)) continue;
        int errnoValue = 0;
        KTFileSide side = KTFileSide::Source;
        switch (trashInto(*calls, trash, absolute, trashedPath, &errnoValue, &side)) {
            case Outcome::Trashed:
                return true;
            case Outcome::Unusable:
                continue;
            case Outcome::NameTooLong:
                reason = KTNoTrashReason::NameTooLong;
                continue;
            case Outcome::Failed:
                ktplatform::setError(error, fileError(errnoValue, KTFileAction::Trash, side, path));
                return false;
        }
    }
    ktplatform::setError(error, noTrashError(path, reason));
    return false;
}

}  // namespace ktfileops
