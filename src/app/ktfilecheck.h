#pragma once

#include <QStringList>
#include <QTextStream>

// `dupehound --check-files FILE…`: reads each file the way the Photo List's thumbnails are read
// and says what came of it, one line a file, without a window or a display. It shows whether an
// installation reads the kinds of file it offers: movies, HEIF and PDF are read through modules
// that the program loads from a folder of its installation (imaging/ktmoduleloader_p.h), and a
// copy that lost them would still list those kinds as readable.

namespace ktapp {

// The option, the program's first argument; the paths follow it.
inline constexpr char kCheckFilesOption[] = "--check-files";

// For each path: "<path>\t<type identifier>\t<width>x<height>" when the file gives a thumbnail
// (at most KTThumbnailCache::kThumbnailPixelSize pixels a side), "<path>\t<type
// identifier>\tunreadable" when it does not (an unknown type has an empty identifier). Returns 0
// when every file gave a thumbnail and there was at least one, 1 otherwise. Any thread.
int checkFiles(const QStringList &paths, QTextStream &out);

}  // namespace ktapp
