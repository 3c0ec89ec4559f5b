#pragma once

#include <ctime>

#include <QByteArray>
#include <QImage>
#include <QString>

class KTError;

namespace ktimaging {

// Writes `bytes` to `path` through a temporary file in the same folder that is renamed over it,
// so that readers never see a partial file; the folder chain is made when it is missing. Unlike
// QSaveFile it does not fsync: a lost cache file after a power failure costs one thumbnail, a
// sync per thumbnail costs a lot. With `modified`, the file's modification time is set to it
// before the file takes its name. False (error in `*error` when given) when the folder cannot
// be made or the file cannot be written. Any thread; each call replaces the file whole.
[[nodiscard]] bool writeDataAtomicallyToPath(const QByteArray &bytes, const QString &path,
                                             KTError *error = nullptr,
                                             const timespec *modified = nullptr);

}  // namespace ktimaging
