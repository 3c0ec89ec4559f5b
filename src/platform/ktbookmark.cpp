/*
 * Turns a path into a small binary blob and back, and counts accesses per path. Creating a
 * bookmark stores the cleaned absolute path with the device and inode found there; resolving
 * checks the blob's layout before using any field, then looks at the path again and compares the
 * two identities. The path decides what is returned, the identity only whether it is stale. The
 * access counts are separate from the blobs and share a mutex.
 */
#include "platform/ktbookmark.h"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>

namespace ktplatform {

namespace {

// Layout version 1; see docs/bookmark-format.md.
constexpr char kMagic[4] = {'D', 'H', 'B', 'K'};
constexpr quint16 kVersion = 1;
// Magic 4, version 2, zero bytes 2, device 8, inode 8, path length 4: 28 bytes, with the path
// right after.
constexpr qsizetype kHeaderSize = 28;

// Works on the text alone: "/a/b/../c" becomes "/a/c", and symbolic links are not resolved. Access
// counts use this as their key, so spellings of one path share a count.
QString normalizedPath(const QString &path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
};

// The identity of what lies at `path`, or the errno of the failure.
std::optional<FileIdentity> identityOf(const QString &path, int *errnoValue) {
    struct stat info {};
    // stat follows symbolic links, so a link has the identity of the file it leads to.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        *errnoValue = errno;
        return std::nullopt;
    }
    return FileIdentity{quint64(info.st_dev), quint64(info.st_ino)};
}

KTError missingFileError(const QString &path) {
    KTError error = KTError::withDescription(
        kKTCocoaErrorDomain, kKTFileNoSuchFileError,
        QStringLiteral("The file “%1” couldn’t be opened because there is no such file.")
            .arg(QFileInfo(path).fileName()));
    QVariantMap info = error.userInfo();
    info.insert(kKTFilePathErrorKey, path);
    return KTError(error.domain(), error.code(), info);
}

KTError accessError(int errnoValue, const QString &path) {
    // ENOTDIR means that a parent in the path is no folder, so nothing can exist there either.
    if (errnoValue == ENOENT || errnoValue == ENOTDIR) return missingFileError(path);
    return KTError::fromErrno(errnoValue, path);
}

std::mutex s_accessMutex;
// Guarded by s_accessMutex.
QHash<QString, int> s_accessCounts;

}  // namespace

QByteArray createBookmarkData(const QString &path, KTError *error) {
    if (path.isEmpty()) {
        setError(error, missingFileError(path));
        return {};
    }
    const QString absolute = normalizedPath(path);
    int errnoValue = 0;
    const auto identity = identityOf(absolute, &errnoValue);
    if (!identity) {
        setError(error, accessError(errnoValue, absolute));
        return {};
    }
    const QByteArray pathBytes = QFile::encodeName(absolute);
    QByteArray blob(kHeaderSize, '\0');
    char *data = blob.data();
    std::copy(std::begin(kMagic), std::end(kMagic), data);
    // The byte order is fixed, so that a stored bookmark reads the same on any machine.
    qToLittleEndian<quint16>(kVersion, data + 4);
    qToLittleEndian<quint16>(0, data + 6);
    qToLittleEndian<quint64>(identity->device, data + 8);
    qToLittleEndian<quint64>(identity->inode, data + 16);
    // The length counts encoded bytes, not characters, because the reader compares it with the
    // blob's size.
    qToLittleEndian<quint32>(quint32(pathBytes.size()), data + 24);
    blob.append(pathBytes);
    return blob;
}

std::optional<QString> resolveBookmarkData(const QByteArray &bookmark, bool *isStale,
                                           KTError *error) {
    // Cleared first, so that a failure does not leave the caller's old value behind.
    if (isStale) *isStale = false;
    const auto corrupt = [&] {
        setError(error, KTError::withDescription(
                            kKTCocoaErrorDomain, kKTFileReadCorruptFileError,
                            QStringLiteral("The bookmark couldn’t be resolved because it "
                                           "isn’t in the correct format.")));
        return std::nullopt;
    };
    // The size must be checked before the reads at fixed offsets below, which would otherwise run
    // past a short blob.
    if (bookmark.size() < kHeaderSize || !bookmark.startsWith(QByteArray(kMagic, 4)))
        return corrupt();
    const char *data = bookmark.constData();
    if (qFromLittleEndian<quint16>(data + 4) != kVersion) return corrupt();
    const quint64 device = qFromLittleEndian<quint64>(data + 8);
    const quint64 inode = qFromLittleEndian<quint64>(data + 16);
    const quint32 length = qFromLittleEndian<quint32>(data + 24);
    // The path must fill the rest exactly: a blob of 33 bytes needs the length 5, as for "/home".
    // Cut or extended data is refused.
    if (length == 0 || qsizetype(length) != bookmark.size() - kHeaderSize) return corrupt();
    const QString path = QFile::decodeName(bookmark.mid(kHeaderSize));
    // A relative path would depend on the current folder of the process.
    if (!path.startsWith(QLatin1Char('/'))) return corrupt();

    int errnoValue = 0;
    const auto identity = identityOf(path, &errnoValue);
    if (!identity) {
        setError(error, accessError(errnoValue, path));
        return std::nullopt;
    }
    // A file replaced by renaming another over it usually has a new inode, so it counts as stale
    // although its path is unchanged.
    if (isStale) *isStale = identity->device != device || identity->inode != inode;
    return path;
}

bool startAccessingSecurityScopedResource(const QString &path) {
    std::scoped_lock locker(s_accessMutex);
    // A path not yet in the table starts from 0, so its first start makes 1.
    ++s_accessCounts[normalizedPath(path)];
    return true;
}

void stopAccessingSecurityScopedResource(const QString &path) {
    std::scoped_lock locker(s_accessMutex);
    const auto it = s_accessCounts.find(normalizedPath(path));
    if (it == s_accessCounts.end()) return;
    // The last stop removes the entry, so that the table does not grow with paths no longer in
    // use.
    if (--it.value() <= 0) s_accessCounts.erase(it);
}

int securityScopedAccessCount(const QString &path) {
    std::scoped_lock locker(s_accessMutex);
    // Gives 0 for an unknown path without adding an entry.
    return s_accessCounts.value(normalizedPath(path));
}

}  // namespace ktplatform
