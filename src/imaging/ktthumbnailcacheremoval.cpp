#include "imaging/ktthumbnailcacheremoval.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "imaging/ktthumbnailcache.h"

namespace ktimaging {

namespace {

// A file descriptor that is closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

struct Entry {
    std::string name;
    unsigned char type;  // DT_DIR, DT_REG, DT_LNK, …; never DT_UNKNOWN
};

// The entries of the open folder `directory`, read whole before any is removed: a folder listed
// while it changes may skip or repeat names. Names whose kind cannot be learnt are left out.
std::vector<Entry> entriesOf(int directory) {
    std::vector<Entry> entries;
    // fdopendir takes over the descriptor it is given; the caller keeps its own.
    const int listingFd = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (listingFd < 0) return entries;
    DIR *listing = ::fdopendir(listingFd);
    if (!listing) {
        ::close(listingFd);
        return entries;
    }
    while (const dirent *entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        unsigned char type = entry->d_type;
        // Some file systems do not tell the kind in the listing.
        if (type == DT_UNKNOWN) {
            struct stat status {};
            if (::fstatat(directory, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = IFTODT(status.st_mode);
        }
        entries.push_back({entry->d_name, type});
    }
    ::closedir(listing);
    return entries;
}

bool endsWith(const std::string &text, const char *suffix) {
    const std::size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// The start of every cache file we wrote, of any version: the start-of-image marker, the COM
// marker, two length bytes, then the mark's text up to its version number.
bool isOurCacheFile(int directory, const char *name) {
    // O_NONBLOCK: should a FIFO have taken the file's place since it was listed, opening it does
    // not wait for a writer.
    const Descriptor file(
        ::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) return false;
    char head[64];
    const ssize_t size = ::pread(file.get(), head, sizeof head, 0);
    static const QByteArray s_markStem = [] {
        QByteArray mark(KTThumbnailCache::kCacheFileMark);
        return mark.left(mark.lastIndexOf(' ') + 1);
    }();
    return size >= 6 + s_markStem.size() && std::memcmp(head, "\xFF\xD8\xFF\xFE", 4) == 0 &&
           std::memcmp(head + 6, s_markStem.constData(), std::size_t(s_markStem.size())) == 0;
}

// What removeContents() did.
struct Removal {
    // Nothing that was to go stayed.
    bool removedAll = true;
    // Something went.
    bool removedAny = false;
    // Ended where it was asked to stop.
    bool stopped = false;
    // The first thing that was to go and stayed, and why.
    int failedErrno = 0;
    QByteArray failedPath;

    void failed(int errnoValue, const QByteArray &path) {
        removedAll = false;
        if (failedErrno) return;
        failedErrno = errnoValue;
        failedPath = path;
    }
    void add(const Removal &inside) {
        if (!inside.removedAll && inside.failedErrno) failed(inside.failedErrno, inside.failedPath);
        removedAll = removedAll && inside.removedAll;
        removedAny = removedAny || inside.removedAny;
        stopped = stopped || inside.stopped;
    }
};

// Removes what the open folder `directory` (at `where`, for the errors) holds: everything when
// `everything`, else only our cache files (".JPG" files that start with our mark), and the
// folders that their going leaves empty; a folder that held nothing of ours (the user's own,
// empty or not) stays. Works on the folder's descriptor with the *at calls, as rm does, so that
// no path is looked up twice and nothing is read but the heads of the files that may be ours; a
// symbolic link is never followed. Once `stopped` answers true (it is asked before each entry)
// the rest stays.
Removal removeContents(int directory, const QByteArray &where, bool everything,
                       const std::function<bool()> &stopped) {
    Removal removal;
    const auto removed = [&](int result, const char *name) {
        if (result == 0) {
            removal.removedAny = true;
        } else if (errno != ENOENT) {
            removal.failed(errno, where + '/' + name);
        }
    };
    for (const Entry &entry : entriesOf(directory)) {
        if (stopped && stopped()) {
            removal.removedAll = false;
            removal.stopped = true;
            return removal;
        }
        const char *name = entry.name.c_str();
        if (entry.type == DT_DIR) {
            const Descriptor child(
                ::openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child.get() < 0) {
                // In a chosen folder, one we cannot open is not one of ours.
                if (everything) removal.failed(errno, where + '/' + name);
                continue;
            }
            const Removal inside =
                removeContents(child.get(), where + '/' + name, everything, stopped);
            removal.add(inside);
            if (inside.stopped) return removal;
            if (everything) {
                removed(::unlinkat(directory, name, AT_REMOVEDIR), name);
            } else if (inside.removedAny) {
                // Ours, made for the files that went; fails, as it should, while anything of the
                // user's is left in it.
                ::unlinkat(directory, name, AT_REMOVEDIR);
            }
        } else if (everything) {
            // A link goes as a link.
            removed(::unlinkat(directory, name, 0), name);
        } else if (entry.type == DT_REG && endsWith(entry.name, ".JPG") &&
                   isOurCacheFile(directory, name)) {
            removed(::unlinkat(directory, name, 0), name);
        }
    }
    return removal;
}

KTCacheEmptying emptyingOf(const Removal &removal) {
    KTCacheEmptying emptying;
    emptying.removedAll = removal.removedAll;
    emptying.removedAny = removal.removedAny;
    if (!removal.removedAll && !removal.stopped && removal.failedErrno)
        emptying.error =
            KTError::fromErrno(removal.failedErrno, QFile::decodeName(removal.failedPath));
    return emptying;
}

KTCacheEmptying failedAt(int errnoValue, const QString &path) {
    KTCacheEmptying emptying;
    emptying.removedAll = false;
    emptying.error = KTError::fromErrno(errnoValue, path);
    return emptying;
}

// The name of the folders a cache is set aside in, before their six random characters.
QByteArray asidePrefix(const QString &cachePath) {
    return QFile::encodeName(QFileInfo(cachePath).fileName()) + ".emptied-";
}

}  // namespace

KTCacheEmptying emptyThumbnailCache(const QString &directoryPath,
                                    const std::function<bool()> &stopped) {
    if (directoryPath.isEmpty()) return {};
    const QString path = QDir::cleanPath(directoryPath);
    const QByteArray nativePath = QFile::encodeName(path);
    // Our default cache folder goes whole. Any other may be one the user chose and may hold the
    // user's own files.
    const bool everything = path == KTThumbnailCache::defaultDirectoryPath();
    struct stat status {};
    if (::lstat(nativePath.constData(), &status) != 0) {
        if (errno == ENOENT) return {};
        return failedAt(errno, path);
    }
    if (S_ISLNK(status.st_mode) && !everything) {
        // The thumbnails were written through the link, into the folder it names, which is the
        // user's: ours go from it, and it stays, as does the link. A link that names no folder
        // led no thumbnail anywhere.
        const Descriptor named(::open(nativePath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (named.get() < 0) {
            if (errno == ENOENT || errno == ENOTDIR) return {};
            return failedAt(errno, path);
        }
        return emptyingOf(removeContents(named.get(), nativePath, false, stopped));
    }
    if (!S_ISDIR(status.st_mode)) {
        // A link in our default folder's place is removed as a link: what it points to is not
        // ours. In a chosen folder's place, where we only ever make a folder, a file is the
        // user's.
        if (!everything) return {};
        if (::unlink(nativePath.constData()) != 0) return failedAt(errno, path);
        KTCacheEmptying emptying;
        emptying.removedAny = true;
        return emptying;
    }
    const Descriptor directory(
        ::open(nativePath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (directory.get() < 0) return failedAt(errno, path);
    Removal removal = removeContents(directory.get(), nativePath, everything, stopped);
    if (removal.stopped) return emptyingOf(removal);
    // The cache folder itself, named as we name it, goes once empty. Fails, as it should, while
    // anything is left in it.
    if (::rmdir(nativePath.constData()) == 0) {
        removal.removedAny = true;
    } else if (everything && removal.removedAll) {
        removal.failed(errno, nativePath);
    }
    return emptyingOf(removal);
}

bool emptyThumbnailCacheDirectory(const QString &directoryPath,
                                  const std::function<bool()> &stopped) {
    return emptyThumbnailCache(directoryPath, stopped).removedAll;
}

bool setThumbnailCacheAside(const QString &directoryPath) {
    const QString ours = KTThumbnailCache::defaultDirectoryPath();
    if (ours.isEmpty() || QDir::cleanPath(directoryPath) != ours) return false;
    const QByteArray nativePath = QFile::encodeName(ours);
    struct stat status {};
    if (::lstat(nativePath.constData(), &status) != 0) return errno == ENOENT;
    // A link in the folder's place is no folder of ours to keep whole.
    if (!S_ISDIR(status.st_mode)) return false;
    // A folder of its own, made with a free name, for the cache to go into under its own name: a
    // rename onto a name that is taken would fail, or replace an empty folder.
    QByteArray aside =
        QFile::encodeName(QFileInfo(ours).absolutePath()) + '/' + asidePrefix(ours) + "XXXXXX";
    if (!::mkdtemp(aside.data())) return false;
    const QByteArray inside = aside + '/' + QFile::encodeName(QFileInfo(ours).fileName());
    if (::rename(nativePath.constData(), inside.constData()) == 0) return true;
    ::rmdir(aside.constData());
    return false;
}

bool removeThumbnailCachesSetAside(const std::atomic<bool> &stop) {
    const QString ours = KTThumbnailCache::defaultDirectoryPath();
    if (ours.isEmpty()) return true;
    const Descriptor parent(::open(QFile::encodeName(QFileInfo(ours).absolutePath()).constData(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0) return errno == ENOENT;
    const QByteArray prefix = asidePrefix(ours);
    const QByteArray parentPath = QFile::encodeName(QFileInfo(ours).absolutePath());
    bool removedAll = true;
    for (const Entry &entry : entriesOf(parent.get())) {
        if (entry.type != DT_DIR || !QByteArray(entry.name.c_str()).startsWith(prefix)) continue;
        const char *name = entry.name.c_str();
        const Descriptor aside(
            ::openat(parent.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (aside.get() < 0) {
            removedAll = false;
            continue;
        }
        const auto stopped = [&stop] { return stop.load(); };
        removedAll =
            removeContents(aside.get(), parentPath + '/' + name, true, stopped).removedAll &&
            removedAll;
        if (::unlinkat(parent.get(), name, AT_REMOVEDIR) != 0) removedAll = false;
    }
    return removedAll;
}

}  // namespace ktimaging
