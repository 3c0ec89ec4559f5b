#include "engine/ktonerecordperfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <tuple>
#include <vector>

#include <QFile>

#include "items/ktimage.h"
#include "platform/ktdispatch.h"

namespace {

// Paths a worker examines at a time: one pass through the counter for a run of them.
constexpr std::size_t kPathsPerTake = 64;

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const Identity &) const = default;
};

// What one examination of a path found: which file it is, and how that file was.
struct Examined {
    Identity identity;
    KTComparedFiles::File file;
};

std::optional<Examined> examinePath(const QString &path) {
    if (path.isEmpty()) return std::nullopt;
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
    return Examined{{status.st_dev, status.st_ino}, KTComparedFiles::File::fromStatus(status)};
}

// Before `b` as the record a file keeps: locked, then marked, then the smaller file id.
bool keepsBefore(const KTImage &a, const KTImage &b) {
    const auto key = [](const KTImage &item) {
        return std::tuple(!item.isLocked(), !item.isMarked(), item.fileID());
    };
    return key(a) < key(b);
}

// One place in the groups: the same item may stand in two places of a group, and only one stays.
struct Place {
    qsizetype group;
    qsizetype position;
    KTImage *item;
};

}  // namespace

namespace ktengine {

KTRequestGroup::GroupList groupsWithOneRecordPerFile(const KTRequestGroup::GroupList &groups,
                                                     int workers,
                                                     const std::function<bool()> &isCancelled,
                                                     KTComparedFiles::Files *examined) {
    std::vector<KTRequestGroup::ItemList> itemsOfGroups;
    std::vector<Place> places;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        itemsOfGroups.push_back(groups[g]->items());
        const KTRequestGroup::ItemList &items = itemsOfGroups.back();
        for (qsizetype i = 0; i < items.size(); ++i) places.push_back({g, i, items[i].get()});
    }
    const std::size_t count = places.size();
    if (count < 2) return groups;

    std::vector<std::optional<Examined>> found(count);
    std::atomic<std::size_t> next{0};
    const auto examine = [&](std::size_t) {
        for (std::size_t start = next.fetch_add(kPathsPerTake); start < count;
             start = next.fetch_add(kPathsPerTake)) {
            // A folder on a slow network disk may take a while to answer for each of its files.
            if (isCancelled && isCancelled()) return;
            const std::size_t end = std::min(count, start + kPathsPerTake);
            for (std::size_t i = start; i < end; ++i)
                found[i] = examinePath(places[i].item->filePath());
        }
    };
    const std::size_t runs = (count + kPathsPerTake - 1) / kPathsPerTake;
    const std::size_t threads = std::min<std::size_t>(std::size_t(std::max(1, workers)), runs);
    if (threads <= 1)
        examine(0);
    else
        ktplatform::dispatchApply(threads, examine, KTQueuePriority::Low);
    if (examined) {
        examined->reserve(examined->size() + qsizetype(count));
        for (std::size_t i = 0; i < count; ++i)
            if (found[i]) examined->insert(places[i].item, found[i]->file);
    }

    // Within each group, the examined places by file; each run of one file keeps one place. The
    // places of a group are in its order, so a stable sort leaves each run in it. A file may
    // stand in two groups (a hard link under another name, split from its own by a name rule),
    // each time through one record: every group is a set of files of its own.
    std::vector<bool> left(count, false);
    bool anyLeft = false;
    std::vector<std::pair<Identity, std::size_t>> byFile;
    for (std::size_t groupStart = 0, g = 0; g < itemsOfGroups.size(); ++g) {
        const std::size_t groupEnd = groupStart + std::size_t(itemsOfGroups[g].size());
        byFile.clear();
        for (std::size_t i = groupStart; i < groupEnd; ++i)
            if (found[i]) byFile.emplace_back(found[i]->identity, i);
        groupStart = groupEnd;
        std::stable_sort(byFile.begin(), byFile.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (std::size_t start = 0, end = 0; start < byFile.size(); start = end) {
            end = start + 1;
            while (end < byFile.size() && byFile[end].first == byFile[start].first) ++end;
            if (end - start < 2) continue;
            std::size_t kept = byFile[start].second;
            for (std::size_t k = start + 1; k < end; ++k)
                if (keepsBefore(*places[byFile[k].second].item, *places[kept].item))
                    kept = byFile[k].second;
            for (std::size_t k = start; k < end; ++k)
                if (byFile[k].second != kept) left[byFile[k].second] = true;
            anyLeft = true;
        }
    }
    if (!anyLeft) return groups;

    KTRequestGroup::GroupList result;
    std::size_t place = 0;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const KTRequestGroup::ItemList &items = itemsOfGroups[size_t(g)];
        KTRequestGroup::ItemList kept;
        for (qsizetype i = 0; i < items.size(); ++i, ++place)
            if (!left[place]) kept.append(items[i]);
        if (kept.size() == items.size())
            result.append(groups[g]);
        else if (kept.size() >= 2)
            result.append(KTRequestGroup::groupWithItems(std::move(kept)));
    }
    return result;
}

}  // namespace ktengine
