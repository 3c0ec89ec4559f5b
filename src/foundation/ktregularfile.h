#pragma once

#include <sys/stat.h>

#include <QString>
#include <QtGlobal>

class QFile;

// Opening files whose contents are read: pictures, movies, property lists. A path can name a
// FIFO, a device, a socket or a folder as easily as a file, whatever its extension says; reading
// those blocks for ever (a FIFO with no writer, a terminal) or never ends (/dev/zero). Every reader
// of file contents opens through these functions, which never block and refuse anything but a
// regular file (symbolic links are followed). Any thread.
namespace ktfoundation {

// A read-only, close-on-exec descriptor on the regular file at `path`, or -1 (errno set) when the
// path is empty, cannot be opened or names anything else. `size`, when given, receives the size
// the file had when opened. The caller closes the descriptor.
[[nodiscard]] int openRegularFile(const QString &path, qint64 *size = nullptr);

// The same for the file `name` (encoded, no slash) inside the folder open as `folder`.
[[nodiscard]] int openRegularFileAt(int folder, const char *name, qint64 *size = nullptr);

// The same, with the whole status of the file as it was opened in `*status`.
[[nodiscard]] int openRegularFile(const QString &path, struct stat *status);

// The same, opened into `file` (which then owns the descriptor). False, with `file` left closed,
// when the path names no regular file.
[[nodiscard]] bool openRegularFile(const QString &path, QFile &file);

// Whether `path` names a regular file that can be opened for reading. For libraries that insist
// on opening by path: the file could still be swapped between this check and their open.
[[nodiscard]] bool isRegularFile(const QString &path);

// Reads up to `length` bytes at `offset` of the open `descriptor`, retrying interrupted and partial
// reads. Answers the number of bytes read (fewer only at the end of the file), or -1 on an error.
[[nodiscard]] qint64 readAt(int descriptor, char *buffer, qint64 length, qint64 offset);

// A sparse file's holes take no room on the disk and read as zeros, so that a file of gigabytes
// may hold a few bytes. These tell apart the parts of the first `size` bytes of the regular file
// open as `descriptor` that the file system stores, as it reports them; where it cannot, the
// whole file counts as stored. Neither moves the descriptor's position.
// The count of the stored bytes, or -1 on an error.
[[nodiscard]] qint64 storedBytes(int descriptor, qint64 size);
// Reads the stored parts into `buffer`, of `size` bytes and holding zeros, and leaves the rest of
// it as it is: memory the system has not yet handed out stays untouched under the holes. False
// when a read fails or the file ends early.
[[nodiscard]] bool readStoredBytes(int descriptor, char *buffer, qint64 size);

}  // namespace ktfoundation
