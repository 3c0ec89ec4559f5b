/*
 * Reduces stat results to records that compare by size, nanosecond modification time and
 * regular-file flag.
 */
#include "engine/ktcomparedfiles.h"

#include <QFile>

KTComparedFiles::File KTComparedFiles::File::fromStatus(const struct stat &status) {
    // Seconds are widened to 64 bits before scaling: 2 s and 5 ns give 2,000,000,005.
    return {quint64(status.st_size),
            qint64(status.st_mtim.tv_sec) * 1'000'000'000 + qint64(status.st_mtim.tv_nsec),
            S_ISREG(status.st_mode)};
}

std::optional<KTComparedFiles::File> KTComparedFiles::fileOf(const KTImage &item) const {
    const auto found = m_files.constFind(&item);
    if (found == m_files.constEnd()) return std::nullopt;
    return *found;
}

std::optional<KTComparedFiles::File> KTComparedFiles::fileAtPath(const QString &path) {
    if (path.isEmpty()) return std::nullopt;
    struct stat status {};
    // Any stat failure, a denied directory included, reads as no file.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
    return File::fromStatus(status);
}
