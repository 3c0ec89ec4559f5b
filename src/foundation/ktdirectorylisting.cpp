#include "foundation/ktdirectorylisting.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <QStringDecoder>

#include "platform/kterror.h"
#include "platform/ktlogging.h"

namespace ktfoundation {

namespace {

KTDirectoryEntry::Kind kindOf(const struct stat &status) {
    if (S_ISREG(status.st_mode)) return KTDirectoryEntry::Kind::RegularFile;
    if (S_ISDIR(status.st_mode)) return KTDirectoryEntry::Kind::Directory;
    return KTDirectoryEntry::Kind::Other;
}

void fill(KTDirectoryEntry &entry, const struct stat &status) {
    entry.kind = kindOf(status);
    entry.size = entry.kind == KTDirectoryEntry::Kind::RegularFile ? quint64(status.st_size) : 0;
}

// The name as text, or nothing when its bytes are not UTF-8: the locale's decoding would put
// replacement characters in their place, and the path made from them names no file.
std::optional<QString> decodedName(const char *bytes) {
    const QByteArrayView view(bytes);
    // Most names are ASCII, which reads the same in UTF-8 and Latin-1: a folder of photos is then
    // listed without setting up a decoder for every name.
    if (std::all_of(view.begin(), view.end(), [](char c) { return (uchar(c) & 0x80) == 0; }))
        return QString::fromLatin1(view);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = decoder.decode(view);
    if (decoder.hasError()) return std::nullopt;
    return name;
}

struct DirectoryCloser {
    void operator()(DIR *directory) const { closedir(directory); }
};

}  // namespace

std::optional<std::vector<KTDirectoryEntry>> listDirectory(const QString &path, bool skipHidden,
                                                           KTError *error) {
    const QByteArray encodedPath = QFile::encodeName(path);
    std::unique_ptr<DIR, DirectoryCloser> directory(opendir(encodedPath.constData()));
    if (!directory) {
        ktplatform::setError(error, KTError::fromErrno(errno, path));
        return std::nullopt;
    }
    const int directoryFD = dirfd(directory.get());
    const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');

    std::vector<KTDirectoryEntry> entries;
    for (;;) {
        errno = 0;
        const dirent *record = readdir(directory.get());
        if (!record) {
            if (errno != 0) {
                ktplatform::setError(error, KTError::fromErrno(errno, path));
                return std::nullopt;
            }
            break;
        }
        const char *rawName = record->d_name;
        if (rawName[0] == '.') {
            if (rawName[1] == '\0' || (rawName[1] == '.' && rawName[2] == '\0')) continue;
            if (skipHidden) continue;
        }
        const std::optional<QString> name = decodedName(rawName);
        if (!name) {
            qCWarning(lcFoundation).noquote()
                << QStringLiteral("Skipped an entry of %1 whose name is not valid UTF-8: %2")
                       .arg(path, QString::fromLatin1(QByteArray(rawName).toPercentEncoding()));
            continue;
        }
        struct stat status {};
        if (fstatat(directoryFD, rawName, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        KTDirectoryEntry entry;
        entry.name = *name;
        // Made at its exact size: a walk's paths may be kept by a record each, and a grown
        // string would hold twice the room.
        entry.path.reserve(prefix.size() + name->size());
        entry.path.append(prefix).append(*name);
        fill(entry, status);
        entries.push_back(std::move(entry));
    }
    // readdir's order is the file system's; a fixed order gives the same catalog on every run.
    std::sort(entries.begin(), entries.end(),
              [](const KTDirectoryEntry &a, const KTDirectoryEntry &b) { return a.name < b.name; });
    return entries;
}

std::optional<KTDirectoryEntry> directoryEntryAtPath(const QString &path, KTError *error) {
    struct stat status {};
    if (path.isEmpty() ||
        fstatat(AT_FDCWD, QFile::encodeName(path).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        ktplatform::setError(error, KTError::fromErrno(path.isEmpty() ? ENOENT : errno, path));
        return std::nullopt;
    }
    KTDirectoryEntry entry;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    entry.name = slash < 0 ? path : path.mid(slash + 1);
    entry.path = path;
    fill(entry, status);
    return entry;
}

}  // namespace ktfoundation
