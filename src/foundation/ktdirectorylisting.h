#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

class KTError;

// One entry of a folder as lstat sees it: a symbolic link is neither a file nor a folder, so a
// walk built on these entries never follows one and a link loop cannot trap it.
struct KTDirectoryEntry {
    enum class Kind { RegularFile, Directory, Other };

    QString name;
    // The folder's path joined with the name.
    QString path;
    Kind kind = Kind::Other;
    // Bytes, for a regular file; 0 otherwise.
    quint64 size = 0;
};

// An entry that a listing left out because its name is not valid UTF-8 (a Latin-1 name from an
// old camera, a Windows archive or a network share). A QString cannot name such a file again, so
// nothing else is made of it: the catalog, the readers and the file operations all name files by
// text. It is kept so that the user can be told what was left out.
struct KTNonUTF8Entry {
    // The name's bytes as the folder holds them.
    QByteArray name;
    KTDirectoryEntry::Kind kind = KTDirectoryEntry::Kind::Other;
};

// How far a listing that may be given up goes on: a look that must answer soon, or be stopped,
// never reads a folder of a million entries whole.
struct KTListingBound {
    // Gives up once the listing has read more entries than this (those left out for their names
    // counted); negative: no limit.
    qsizetype maxEntries = -1;
    // Asked every few hundred entries; gives up when it answers true. None: never.
    std::function<bool()> shouldStop;
    // Set by the listing: how many entries it read, and whether it gave up.
    qsizetype readEntries = 0;
    bool cutShort = false;
};

// Reading folders one level at a time, with one fstatat(AT_SYMLINK_NOFOLLOW) per entry and no
// other call on it. Plain functions; any thread; they read the disk.
namespace ktfoundation {

// The entries directly inside the folder at `path`, sorted by name, without "." and
// "..". With `skipHidden`, names starting with "." are left out before they are looked at. A name
// that is not valid UTF-8 is left out with a log line, and appended to `*nonUTF8` when it is
// given: its QString could not name the file again. An entry that vanishes between the listing
// and its lstat is left out. std::nullopt, with `*error` set (POSIX domain), when the folder
// cannot be opened or read. With `bound`, std::nullopt with `bound->cutShort` set (and no error)
// when the listing gives up as the bound says.
std::optional<std::vector<KTDirectoryEntry>> listDirectory(
    const QString &path, bool skipHidden, KTError *error = nullptr,
    std::vector<KTNonUTF8Entry> *nonUTF8 = nullptr, KTListingBound *bound = nullptr);

// The entry at `path` itself (lstat); std::nullopt, with `*error` set, when it cannot be read.
std::optional<KTDirectoryEntry> directoryEntryAtPath(const QString &path, KTError *error = nullptr);

// Bytes of a file name or path as text a person can read: what is valid UTF-8 as it reads, every
// other byte (and every control character, and the backslash, so that the text reads one way
// only) as "\xHH": "caf\xE9.jpg" for a Latin-1 "café.jpg". For showing and logging only; the
// text names no file.
QString escapedFileName(QByteArrayView bytes);

// The bytes of the local path of the file URL `url`: those of a name that is not UTF-8 as the URL
// keeps them percent-encoded, where its toLocalFile() has put U+FFFD in their place. Empty for a
// URL that names no local file.
QByteArray localPathBytes(const QUrl &url);

// The local path of the file URL `url` as escapedFileName shows it, from the URL's own bytes: a
// URL dropped or pasted from another program keeps the bytes of a name that is not UTF-8
// percent-encoded, where its toLocalFile() has put U+FFFD in their place. Empty for a URL that
// names no local file.
QString escapedLocalPath(const QUrl &url);

}  // namespace ktfoundation
