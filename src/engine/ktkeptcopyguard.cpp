#include "engine/ktkeptcopyguard.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include <QFile>

#include "engine/ktcomparedfiles.h"
#include "items/ktimage.h"

namespace {

// What lies at `path`, symbolic links followed; none when nothing can be found there.
std::optional<struct stat> statusAt(const QString &path) {
    if (path.isEmpty()) return std::nullopt;
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
    return status;
}

// The modification date in milliseconds as the records hold it: Qt's file information cuts the
// nanoseconds the same way.
qint64 modificationMilliseconds(const struct stat &status) {
    return qint64(status.st_mtim.tv_sec) * 1000 + qint64(status.st_mtim.tv_nsec) / 1000000;
}

const KTOperationItem *keyOf(const KTImage &image) {
    return static_cast<const KTOperationItem *>(&image);
}

}  // namespace

KTKeptCopyGuard::KTKeptCopyGuard(const KTRequestGroup::GroupList &groups, const ItemList &leaving,
                                 std::shared_ptr<const KTComparedFiles> compared)
    : m_compared(std::move(compared)) {
    QSet<const KTImage *> going;
    going.reserve(leaving.size());
    for (const auto &item : leaving) {
        if (item) going.insert(item.get());
    }
    for (const auto &group : groups) {
        if (!group) continue;
        ItemList kept;
        ItemList goingHere;
        for (const auto &item : group->items()) {
            (going.contains(item.get()) ? goingHere : kept).append(item);
        }
        if (kept.isEmpty() || goingHere.isEmpty()) continue;
        const auto keptSet = std::make_shared<const ItemList>(std::move(kept));
        for (const auto &item : goingHere) {
            Leaving &entry = m_leaving[keyOf(*item)];
            entry.item = item;
            entry.keptSets.append(keptSet);
        }
    }
}

bool KTKeptCopyGuard::allows(const KTOperationItem &item) {
    const auto found = m_leaving.constFind(&item);
    if (found == m_leaving.constEnd()) return true;
    const QString leavingPath = found->item->filePath();
    const bool everyGroupKeepsOne =
        std::all_of(found->keptSets.begin(), found->keptSets.end(), [&](const auto &keptSet) {
            return std::any_of(keptSet->begin(), keptSet->end(), [&](const auto &kept) {
                return isKeptOnDisk(*kept, leavingPath, m_compared.get());
            });
        });
    if (everyGroupKeepsOne) return true;
    std::scoped_lock lock(m_mutex);
    if (!m_heldKeys.contains(&item)) {
        m_heldKeys.insert(&item);
        m_held.append(found->item);
    }
    return false;
}

KTKeptCopyGuard::ItemList KTKeptCopyGuard::heldItems() const {
    std::scoped_lock lock(m_mutex);
    return m_held;
}

bool KTKeptCopyGuard::isKeptOnDisk(const KTImage &kept, const QString &leavingPath,
                                   const KTComparedFiles *compared) {
    const QString path = kept.filePath();
    // A library item whose record names no file: the library holds it, and nothing here can be
    // examined.
    if (path.isEmpty()) return kept.mediaSource() != KTMediaSource::FileSystem;
    const std::optional<struct stat> status = statusAt(path);
    if (!status) return false;
    // A refresh since the comparison may have brought the record to a file rewritten meanwhile.
    const std::optional<KTComparedFiles::File> asCompared =
        compared ? compared->fileOf(kept) : std::nullopt;
    const std::optional<quint64> size = asCompared ? asCompared->size : kept.fileSize();
    if (size && (!S_ISREG(status->st_mode) || quint64(status->st_size) != *size)) return false;
    const QDateTime modified =
        asCompared ? asCompared->modificationDate : kept.fileModificationDate();
    if (modified.isValid() && modified.toMSecsSinceEpoch() != modificationMilliseconds(*status))
        return false;
    // The leaving photo's own file, under another name: it goes with the photo.
    if (const std::optional<struct stat> leaving = statusAt(leavingPath)) {
        if (leaving->st_dev == status->st_dev && leaving->st_ino == status->st_ino) return false;
    }
    return true;
}
