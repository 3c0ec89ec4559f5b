#include "items/ktsavedfilecheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "items/ktimage.h"
#include "platform/ktdispatch.h"

namespace {

enum class SavedFileOutcome { Unchanged, Changed, Unmarked };

// The modification date in milliseconds, cut as Qt's file information cuts it, which is how the
// record got its date.
qint64 savedFileModificationMilliseconds(const struct stat &status) {
    return qint64(status.st_mtim.tv_sec) * 1000 + qint64(status.st_mtim.tv_nsec) / 1000000;
}

SavedFileOutcome checkSavedFile(KTImage &file) {
    // A catalog's record holds its path, and a URL only when it was made from one, of the same
    // place: a URL made of each of 100,000 paths only to read the path back would cost more than
    // the question to the disk.
    QString path = file.filePath();
    if (path.isEmpty()) {
        const QUrl url = file.fileURL();
        if (url.isLocalFile()) path = url.toLocalFile();
    }
    struct stat status {};
    // One question of the disk per file: whether it is there, and what it is now.
    const bool present =
        !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &status) == 0;
    file.setMissing(!present);
    if (!present) return SavedFileOutcome::Unchanged;
    const bool regular = S_ISREG(status.st_mode);
    const std::optional<quint64> savedSize = file.fileSize();
    const QDateTime savedModified = file.fileModificationDate();
    const bool sizeDiffers = savedSize && (!regular || quint64(status.st_size) != *savedSize);
    const bool dateDiffers =
        savedModified.isValid() &&
        savedModified.toMSecsSinceEpoch() != savedFileModificationMilliseconds(status);
    if (!sizeDiffers && !dateDiffers) return SavedFileOutcome::Unchanged;
    // As an import reads them, so that the next check compares like with like.
    const QFileInfo info(path);
    file.setFileSize(info.isFile() ? std::optional<quint64>(quint64(info.size())) : std::nullopt);
    file.setFileModificationDate(info.lastModified());
    file.setFileCreationDate(info.birthTime());
    // The picture's own values (its size, its dates) are the other photo's too.
    file.reloadFileInfo();
    if (!file.isMarked()) return SavedFileOutcome::Changed;
    file.setMarked(false);
    return SavedFileOutcome::Unmarked;
}

}  // namespace

namespace ktitems {

KTSavedFilesChecked checkSavedFilesOnDisk(const KTImageList &files) {
    // Each question waits on the disk: asked on several workers, a slice of records each, so
    // that a cold cache or a network volume does not hold a launch of 100,000 photos up file by
    // file.
    constexpr qsizetype kSlice = 512;
    const qsizetype slices = (files.size() + kSlice - 1) / kSlice;
    std::vector<std::vector<std::pair<qsizetype, SavedFileOutcome>>> found(
        static_cast<size_t>(slices));
    ktplatform::dispatchApply(size_t(slices), [&files, &found](size_t slice) {
        const qsizetype end = std::min(files.size(), qsizetype(slice + 1) * kSlice);
        for (qsizetype i = qsizetype(slice) * kSlice; i < end; ++i) {
            const auto &file = files.at(i);
            if (!file) continue;
            if (const SavedFileOutcome outcome = checkSavedFile(*file);
                outcome != SavedFileOutcome::Unchanged)
                found[slice].emplace_back(i, outcome);
        }
    });
    KTSavedFilesChecked checked;
    for (const auto &slice : found) {
        for (const auto &[index, outcome] : slice) {
            const std::shared_ptr<KTImage> &file = files.at(index);
            checked.changed.append(file);
            if (outcome == SavedFileOutcome::Unmarked)
                checked.unmarkedFileIDs.append(file->fileID());
        }
    }
    return checked;
}

}  // namespace ktitems
