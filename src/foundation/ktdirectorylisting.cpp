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

// The length of the UTF-8 sequence at the start of `bytes`, or 0 when it is not a whole, shortest
// encoding of a scalar value (a stray byte, a cut sequence, an overlong form, a surrogate, a
// value beyond U+10FFFF).
qsizetype utf8SequenceLength(QByteArrayView bytes) {
    const uchar lead = uchar(bytes.front());
    qsizetype length = 0;
    char32_t value = 0, smallest = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    for (qsizetype i = 1; i < length; ++i) {
        const uchar next = uchar(bytes[i]);
        if ((next & 0xC0) != 0x80) return 0;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

struct DirectoryCloser {
    void operator()(DIR *directory) const { closedir(directory); }
};

// Counts one more entry read; true when the listing gives up before it.
bool givesUp(KTListingBound &bound) {
    // Often enough that a stop is seen within milliseconds, seldom enough to cost nothing.
    constexpr qsizetype kStopCheckInterval = 256;
    if ((bound.maxEntries >= 0 && bound.readEntries >= bound.maxEntries) ||
        (bound.shouldStop && bound.readEntries % kStopCheckInterval == 0 && bound.shouldStop())) {
        bound.cutShort = true;
        return true;
    }
    ++bound.readEntries;
    return false;
}

}  // namespace

std::optional<std::vector<KTDirectoryEntry>> listDirectory(const QString &path, bool skipHidden,
                                                           KTError *error,
                                                           std::vector<KTNonUTF8Entry> *nonUTF8,
                                                           KTListingBound *bound) {
    const QByteArray encodedPath = QFile::encodeName(path);
    std::unique_ptr<DIR, DirectoryCloser> directory(opendir(encodedPath.constData()));
    if (!directory) {
        ktplatform::setError(error, KTError::fromErrno(errno, path));
        return std::nullopt;
    }
    const int directoryFD = dirfd(directory.get());
    const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');

    std::vector<KTDirectoryEntry> entries;
    const size_t nonUTF8Start = nonUTF8 ? nonUTF8->size() : 0;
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
        if (rawName[0] == '.' && (rawName[1] == '\0' || (rawName[1] == '.' && rawName[2] == '\0')))
            continue;
        // Hidden names count too: reading them is what takes the time.
        if (bound && givesUp(*bound)) {
            // What was read of the folder is of no use to a caller that wanted it whole.
            if (nonUTF8) nonUTF8->resize(nonUTF8Start);
            return std::nullopt;
        }
        if (skipHidden && rawName[0] == '.') continue;
        const std::optional<QString> name = decodedName(rawName);
        if (!name) {
            qCWarning(lcFoundation).noquote()
                << QStringLiteral("Skipped an entry of %1 whose name is not valid UTF-8: %2")
                       .arg(path, QString::fromLatin1(QByteArray(rawName).toPercentEncoding()));
            if (nonUTF8) {
                struct stat status {};
                if (fstatat(directoryFD, rawName, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
                nonUTF8->push_back({QByteArray(rawName), kindOf(status)});
            }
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
    if (nonUTF8)
        std::sort(nonUTF8->begin() + std::ptrdiff_t(nonUTF8Start), nonUTF8->end(),
                  [](const KTNonUTF8Entry &a, const KTNonUTF8Entry &b) { return a.name < b.name; });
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

QString escapedFileName(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const qsizetype length = utf8SequenceLength(bytes);
        const uchar first = uchar(bytes.front());
        if (length == 0 || first < 0x20 || first == 0x7F || first == '\\') {
            static constexpr char kHexDigits[] = "0123456789ABCDEF";
            text += QLatin1String("\\x");
            text += QLatin1Char(kHexDigits[first >> 4]);
            text += QLatin1Char(kHexDigits[first & 0x0F]);
            bytes = bytes.sliced(1);
        } else {
            text += QString::fromUtf8(bytes.first(length));
            bytes = bytes.sliced(length);
        }
    }
    return text;
}

QByteArray localPathBytes(const QUrl &url) {
    if (!url.isLocalFile()) return {};
    QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // A file on another host, as toLocalFile() writes it.
    if (!url.host().isEmpty()) bytes.prepend("//" + url.host(QUrl::FullyEncoded).toLatin1());
    return bytes;
}

QString escapedLocalPath(const QUrl &url) {
    if (!url.isLocalFile()) return {};
    return escapedFileName(localPathBytes(url));
}

}  // namespace ktfoundation
