#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTextStream>

// `dupehound --check-files FILE…`: reads each file the way the Photo List's thumbnails are read
// and says what came of it, one line a file, without a window or a display. It shows whether an
// installation reads the kinds of file it offers: movies, HEIF and PDF are read through modules
// that the program loads from a folder of its installation (imaging/ktmoduleloader_p.h), and a
// copy that lost them would still list those kinds as readable.

namespace ktapp {

// The option, the program's first argument; the paths follow it.
inline constexpr char kCheckFilesOption[] = "--check-files";

// For each of `arguments` (paths as the bytes the program was given; a relative one is taken
// against `workingDirectory`; empty ones name nothing): "<path>\t<type identifier>\t<width>x
// <height>" when the file gives a thumbnail (at most KTThumbnailCache::kThumbnailPixelSize
// pixels a side), "<path>\t<type identifier>\tunreadable\t<reason>" when it does not (an unknown
// type has an empty identifier). The reason says what is in the way: the system's error (a
// missing file), what the path is if not a regular file (a folder, a FIFO, a device, a socket),
// a name that is not valid UTF-8 (not read, and shown with its stray bytes escaped), a kind of
// file that is not read, or a file that could not be decoded. Only a regular file is opened.
// Returns 0 when every file gave a thumbnail and there was at least one, 1 otherwise. Any
// thread.
int checkFiles(const QList<QByteArray> &arguments, const QString &workingDirectory,
               QTextStream &out);

}  // namespace ktapp
