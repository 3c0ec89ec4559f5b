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

KTKeptCopyGuard::KTKeptCopyGuard(const QList<Group> &groups, const ItemList &leaving) {
    QSet<const KTImage *> going;
    going.reserve(leaving.size());
    for (const auto &item : leaving) {
        if (item) going.insert(item.get());
    }
    for (const Group &group : groups) {
        ItemList kept;
        ItemList goingHere;
        for (const auto &item : group.items) {
            if (item) (going.contains(item.get()) ? goingHere : kept).append(item);
        }
        if (kept.isEmpty() || goingHere.isEmpty()) continue;
        const auto keptSet =
            std::make_shared<const KeptSet>(KeptSet{std::move(kept), group.compared});
        for (const auto &item : goingHere) {
            Leaving &entry = m_leaving[keyOf(*item)];
            entry.item = item;
            entry.keptSets.append(keptSet);
        }
    }
}

KTKeptCopyGuard::KTKeptCopyGuard(const KTRequestGroup::GroupList &groups, const ItemList &leaving,
                                 std::shared_ptr<const KTComparedFiles> compared)
    : KTKeptCopyGuard(groupsOf(groups, compared), leaving) {}

QList<KTKeptCopyGuard::Group> KTKeptCopyGuard::groupsOf(
    const KTRequestGroup::GroupList &groups,
    const std::shared_ptr<const KTComparedFiles> &compared) {
    QList<Group> made;
    made.reserve(groups.size());
    for (const auto &group : groups) {
        if (group) made.append({group->items(), compared});
    }
    return made;
}

bool KTKeptCopyGuard::allows(const KTOperationItem &item) {
    const auto found = m_leaving.constFind(&item);
    if (found == m_leaving.constEnd()) return true;
    const QString leavingPath = found->item->filePath();
    const auto wanting =
        std::find_if(found->keptSets.begin(), found->keptSets.end(), [&](const auto &keptSet) {
            return std::none_of(keptSet->kept.begin(), keptSet->kept.end(), [&](const auto &kept) {
                return isKeptOnDisk(*kept, leavingPath, keptSet->compared.get());
            });
        });
    if (wanting == found->keptSets.end()) return true;
    std::scoped_lock lock(m_mutex);
    if (!m_heldKeys.contains(&item)) {
        m_heldKeys.insert(&item);
        m_held.append({found->item, (*wanting)->kept});
    }
    return false;
}

KTKeptCopyGuard::ItemList KTKeptCopyGuard::heldItems() const {
    std::scoped_lock lock(m_mutex);
    ItemList items;
    items.reserve(m_held.size());
    for (const Held &held : m_held) items.append(held.item);
    return items;
}

QList<KTKeptCopyGuard::Held> KTKeptCopyGuard::held() const {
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
    // The disk when the comparison examined the file, held against the disk now: a record's
    // size and date may be older (a list restored at launch) or newer (a refresh) than what
    // was compared.
    if (const std::optional<KTComparedFiles::File> asCompared =
            compared ? compared->fileOf(kept) : std::nullopt) {
        if (!asCompared->isRegular || KTComparedFiles::File::fromStatus(*status) != *asCompared)
            return false;
    } else {
        const std::optional<quint64> size = kept.fileSize();
        if (size && (!S_ISREG(status->st_mode) || quint64(status->st_size) != *size)) return false;
        const QDateTime modified = kept.fileModificationDate();
        if (modified.isValid() && modified.toMSecsSinceEpoch() != modificationMilliseconds(*status))
            return false;
    }
    // The leaving photo's own file, under another name: it goes with the photo.
    if (const std::optional<struct stat> leaving = statusAt(leavingPath)) {
        if (leaving->st_dev == status->st_dev && leaving->st_ino == status->st_ino) return false;
    }
    return true;
}
