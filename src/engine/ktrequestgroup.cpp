#include "engine/ktrequestgroup.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QSet>

#include "engine/ktitemorder_p.h"
#include "foundation/ktcompare.h"
#include "items/ktimage.h"
#include "items/ktimagelink.h"

namespace {

using ItemList = KTRequestGroup::ItemList;
using GroupList = KTRequestGroup::GroupList;
using ItemPtr = std::shared_ptr<KTImage>;

// The common walk of the run splits: `sorted` is already in the split's order; every maximal run
// of neighbours that `togetherWithPrevious(i)` accepts pairwise (item i and item i − 1), of two
// or more items, becomes a new group. The runs' items are moved out of `sorted`, which the test
// may read: only items before the run being tested are taken. Moving spares two reference count
// changes per item, each a trip to a record that is seldom in the cache.
template <typename TogetherWithPrevious>
GroupList runsAt(ItemList &sorted, TogetherWithPrevious togetherWithPrevious) {
    GroupList groups;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= sorted.size(); ++i) {
        if (i < sorted.size() && togetherWithPrevious(i)) continue;
        if (start == 0 && i == sorted.size()) {
            // One run of them all: the group takes the list as it is.
            if (i >= 2) groups.append(KTRequestGroup::groupWithItems(std::move(sorted)));
            break;
        }
        if (i - start >= 2) {
            ItemList run;
            run.reserve(i - start);
            for (qsizetype k = start; k < i; ++k) run.append(std::move(sorted[k]));
            groups.append(KTRequestGroup::groupWithItems(std::move(run)));
        }
        start = i;
    }
    return groups;
}

template <typename Together>
GroupList runsOf(ItemList &sorted, Together together) {
    return runsAt(sorted, [&](qsizetype i) { return together(*sorted[i - 1], *sorted[i]); });
}

template <typename Less>
ItemList sortedCopy(ItemList items, Less less) {
    std::stable_sort(items.begin(), items.end(),
                     [&](const ItemPtr &a, const ItemPtr &b) { return less(*a, *b); });
    return items;
}

// `items` in the order `less` gives their keys, stable; each item's key is read once (under its
// lock) instead of at every comparison of the sort. Answers the items and their keys in that
// order, index-aligned.
template <typename Key>
struct KeyedItems {
    ItemList items;
    std::vector<Key> keys;
};
template <typename KeyOf, typename Less>
auto sortedByKey(const ItemList &items, KeyOf keyOf, Less less) {
    using Key = decltype(keyOf(std::declval<const KTImage &>()));
    std::vector<std::pair<Key, qsizetype>> keyed;
    keyed.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) keyed.emplace_back(keyOf(*items[i]), i);
    const auto byKey = [&](const auto &a, const auto &b) { return less(a.first, b.first); };
    KeyedItems<Key> sorted;
    if (std::is_sorted(keyed.begin(), keyed.end(), byKey)) {
        // Already in order, as all the items of one media type are: the list is shared as it is.
        sorted.items = items;
        sorted.keys.reserve(keyed.size());
        for (auto &entry : keyed) sorted.keys.push_back(std::move(entry.first));
        return sorted;
    }
    std::stable_sort(keyed.begin(), keyed.end(), byKey);
    sorted.items.reserve(items.size());
    sorted.keys.reserve(keyed.size());
    for (auto &entry : keyed) {
        sorted.items.append(items[entry.second]);
        sorted.keys.push_back(std::move(entry.first));
    }
    return sorted;
}

QString baseName(const QString &fileName) {
    // The name without its last path extension, as a file name of "a.m.jpg" gives "a.m".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

// The aspect ratio of an item, or nothing when a side of its size is unknown (0) or not finite.
std::optional<double> aspectRatio(const KTImage &item) {
    const QSizeF size = item.imageSizeRotated();
    const double ratio = size.width() / size.height();
    if (!(size.width() > 0 && size.height() > 0) || !std::isfinite(ratio)) return std::nullopt;
    return ratio;
}

// The bookkeeping of a link clustering: which cluster each item joined, kept here rather than in
// the items, so that clusterings over shared items may run at once.
class Clusters {
public:
    explicit Clusters(const ItemList &members) {
        for (const ItemPtr &item : members) m_members.emplace(item.get(), item);
    }

    bool isMember(const KTImage *item) const { return m_members.count(item) != 0; }
    // -1 when the item is in no cluster.
    int clusterOf(const KTImage *item) const {
        const auto it = m_clusterOf.find(item);
        return it == m_clusterOf.end() ? -1 : it->second;
    }
    int startCluster(const KTImage *a, const KTImage *b) {
        m_clusters.push_back({});
        m_sets.push_back({});
        const int index = int(m_clusters.size()) - 1;
        add(a, index);
        add(b, index);
        return index;
    }
    // Whether `item` holds a link within `maximumScore` to every member of the cluster.
    bool fits(const KTImage &item, int cluster, double maximumScore) const {
        return item.isLinkedToItems(m_sets[size_t(cluster)], maximumScore);
    }
    void add(const KTImage *item, int cluster) {
        m_clusters[size_t(cluster)].append(m_members.at(item));
        m_sets[size_t(cluster)].insert(item);
        m_clusterOf[item] = cluster;
    }
    GroupList groups() const {
        GroupList groups;
        for (const ItemList &cluster : m_clusters)
            groups.append(KTRequestGroup::groupWithItems(cluster));
        return groups;
    }

private:
    std::unordered_map<const KTImage *, ItemPtr> m_members;
    std::unordered_map<const KTImage *, int> m_clusterOf;
    std::vector<ItemList> m_clusters;
    std::vector<QSet<const KTImage *>> m_sets;
};

// The two ends of `link` when both are members of the clustering, else nothing.
std::optional<std::pair<ItemPtr, ItemPtr>> memberEnds(const KTImageLink &link,
                                                      const Clusters &clusters) {
    ItemPtr a = link.image1();
    ItemPtr b = link.image2();
    if (!a || !b || a == b || !clusters.isMember(a.get()) || !clusters.isMember(b.get()))
        return std::nullopt;
    return std::make_pair(std::move(a), std::move(b));
}

}  // namespace

KTRequestGroup::KTRequestGroup(ItemList items) : m_items(std::move(items)) {
    Q_ASSERT(std::none_of(m_items.cbegin(), m_items.cend(), [](const ItemPtr &i) { return !i; }));
}

std::shared_ptr<KTRequestGroup> KTRequestGroup::groupWithItems(ItemList items) {
    return std::make_shared<KTRequestGroup>(std::move(items));
}

KTRequestGroup::ItemList KTRequestGroup::items() const {
    std::scoped_lock locker(m_mutex);
    return m_items;
}

void KTRequestGroup::setItems(ItemList items) {
    std::scoped_lock locker(m_mutex);
    m_items = std::move(items);
}

KTRequestGroup::LinkList KTRequestGroup::links() const {
    std::scoped_lock locker(m_mutex);
    return m_links;
}

void KTRequestGroup::setLinks(LinkList links) {
    std::scoped_lock locker(m_mutex);
    m_links = std::move(links);
}

qsizetype KTRequestGroup::numberOfItems() const {
    std::scoped_lock locker(m_mutex);
    return m_items.size();
}

std::shared_ptr<KTImage> KTRequestGroup::itemAtIndex(qsizetype index) const {
    std::scoped_lock locker(m_mutex);
    if (index < 0 || index >= m_items.size())
        throw std::out_of_range("KTRequestGroup::itemAtIndex: index out of range");
    return m_items.at(index);
}

std::shared_ptr<KTImage> KTRequestGroup::firstItem() const {
    std::scoped_lock locker(m_mutex);
    return m_items.isEmpty() ? nullptr : m_items.first();
}

std::shared_ptr<KTImage> KTRequestGroup::lastItem() const {
    std::scoped_lock locker(m_mutex);
    return m_items.isEmpty() ? nullptr : m_items.last();
}

qsizetype KTRequestGroup::numberOfLockedItems() const {
    const ItemList snapshot = items();
    return std::count_if(snapshot.cbegin(), snapshot.cend(),
                         [](const ItemPtr &item) { return item->isLocked(); });
}

qsizetype KTRequestGroup::numberOfMarkedItems() const {
    const ItemList snapshot = items();
    return std::count_if(snapshot.cbegin(), snapshot.cend(),
                         [](const ItemPtr &item) { return item->isMarked(); });
}

qsizetype KTRequestGroup::filterItemsUsingPredicate(const ItemPredicate &predicate) {
    ItemList kept;
    for (const ItemPtr &item : items())
        if (predicate(*item)) kept.append(item);
    const qsizetype count = kept.size();
    setItems(std::move(kept));
    return count;
}

qsizetype KTRequestGroup::filterLinksUsingPredicate(const LinkPredicate &predicate) {
    LinkList kept;
    for (const std::shared_ptr<KTImageLink> &link : links())
        if (link && predicate(*link)) kept.append(link);
    const qsizetype count = kept.size();
    setLinks(std::move(kept));
    return count;
}

void KTRequestGroup::resortItemsUsingDescriptors(const SortDescriptors &descriptors) {
    resortItemsUsingComparator([&descriptors](const KTImage &a, const KTImage &b) {
        return ktitemorder::compareByDescriptors(descriptors, a, b);
    });
}

void KTRequestGroup::resortItemsUsingComparator(const ItemComparison &comparison) {
    const ItemList snapshot = items();
    ItemList sorted = sortedCopy(snapshot, [&comparison](const KTImage &a, const KTImage &b) {
        return comparison(a, b) < 0;
    });
    // Install only a changed order, so a reader's snapshot stays the current list otherwise.
    if (sorted != snapshot) setItems(std::move(sorted));
}

KTRequestGroup::GroupList KTRequestGroup::groupsSplittedByMediaType() const {
    auto sorted = sortedByKey(
        items(), [](const KTImage &item) { return item.mediaType(); }, std::less<>());
    return runsAt(sorted.items, [&](qsizetype i) {
        return sorted.keys[size_t(i - 1)] == sorted.keys[size_t(i)];
    });
}

KTRequestGroup::GroupList KTRequestGroup::groupsSplittedByFileName() const {
    ItemList sorted = sortedCopy(items(), [](const KTImage &a, const KTImage &b) {
        return ktfoundation::compareString(a.fileName(), b.fileName(),
                                           KTStringCompareOption::CaseInsensitive) < 0;
    });
    return runsOf(sorted, [](const KTImage &a, const KTImage &b) {
        return ktfoundation::isEqualString(baseName(a.fileName()), baseName(b.fileName()),
                                           KTStringCompareOption::CaseInsensitive);
    });
}

KTRequestGroup::GroupList KTRequestGroup::groupsSplittedByFileType() const {
    ItemList sorted = sortedCopy(items(), [](const KTImage &a, const KTImage &b) {
        return ktfoundation::compareString(a.fileType(), b.fileType()) < 0;
    });
    return runsOf(sorted,
                  [](const KTImage &a, const KTImage &b) { return a.fileType() == b.fileType(); });
}

KTRequestGroup::GroupList KTRequestGroup::groupsSplittedByFileSize() const {
    // A duplicates search splits every file of the request by its size.
    auto sorted = sortedByKey(
        items(), [](const KTImage &item) { return item.fileSize(); },
        [](const auto &a, const auto &b) { return ktfoundation::compareNumber(a, b) < 0; });
    return runsAt(sorted.items, [&](qsizetype i) {
        return sorted.keys[size_t(i - 1)] == sorted.keys[size_t(i)];
    });
}

KTRequestGroup::GroupList KTRequestGroup::groupsSplittedByFileHash() const {
    // Items without a digest (their file could not be read) are left out altogether: two of them
    // of one size say nothing about their contents and must never be offered as duplicates.
    struct SizeAndDigest {
        std::optional<quint64> size;
        QByteArray digest;
        bool operator==(const SizeAndDigest &) const = default;
    };
    // Each item's digest and size are read once, for the test and the sort alike.
    const ItemList all = items();
    std::vector<std::pair<SizeAndDigest, qsizetype>> keyed;
    keyed.reserve(size_t(all.size()));
    for (qsizetype i = 0; i < all.size(); ++i) {
        QByteArray digest = all[i]->hashData();
        if (!digest.isEmpty()) keyed.push_back({{all[i]->fileSize(), std::move(digest)}, i});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        const int bySize = ktfoundation::compareNumber(a.first.size, b.first.size);
        if (bySize != 0) return bySize < 0;
        return ktfoundation::compareData(a.first.digest, b.first.digest) < 0;
    });
    ItemList sorted;
    sorted.reserve(qsizetype(keyed.size()));
    for (const auto &entry : keyed) sorted.append(all[entry.second]);
    return runsAt(
        sorted, [&](qsizetype i) { return keyed[size_t(i - 1)].first == keyed[size_t(i)].first; });
}

KTRequestGroup::GroupList KTRequestGroup::groupsSplittedByImageSize() const {
    ItemList sorted = sortedCopy(items(), [](const KTImage &a, const KTImage &b) {
        const QSizeF sa = a.imageSizeRotated();
        const QSizeF sb = b.imageSizeRotated();
        if (sa.width() != sb.width()) return sa.width() < sb.width();
        return sa.height() < sb.height();
    });
    return runsOf(sorted, [](const KTImage &a, const KTImage &b) {
        const QSizeF sa = a.imageSizeRotated();
        const QSizeF sb = b.imageSizeRotated();
        return sa.width() == sb.width() && sa.height() == sb.height();
    });
}

KTRequestGroup::GroupList KTRequestGroup::groupsSplittedByAspectRatio() const {
    // An unknown size has no ratio; such items are left out rather than sorted by a NaN key.
    std::vector<std::pair<double, ItemPtr>> rated;
    for (const ItemPtr &item : items())
        if (const std::optional<double> ratio = aspectRatio(*item))
            rated.emplace_back(*ratio, item);
    std::stable_sort(rated.begin(), rated.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });

    GroupList groups;
    size_t start = 0;
    for (size_t i = 1; i <= rated.size(); ++i) {
        if (i < rated.size()) {
            const double r1 = rated[i - 1].first;
            const double r2 = rated[i].first;
            if (std::fabs(r1 - r2) / (r1 + r2) < 0.05) continue;
        }
        if (i - start >= 2) {
            ItemList run;
            for (size_t j = start; j < i; ++j) run.append(rated[j].second);
            groups.append(groupWithItems(std::move(run)));
        }
        start = i;
    }
    return groups;
}

KTRequestGroup::GroupList KTRequestGroup::groupsSplittedByTimeInterval(
    double interval, bool preserveNilGroup) const {
    // Each item's date is read, and turned into time since the epoch, once: that conversion
    // looks up the local time zone, which the C library does with a file status query each
    // time, and asking it for every pair made this split the larger part of a comparison's
    // prepare stage.
    struct Dated {
        ItemPtr item;
        QDateTime date;
        qint64 msecs = 0;
    };
    const ItemList members = items();
    std::vector<Dated> dated;
    dated.reserve(std::size_t(members.size()));
    for (const ItemPtr &item : members) {
        QDateTime date = item->imageDate();
        const qint64 msecs = date.isValid() ? date.toMSecsSinceEpoch() : 0;
        dated.push_back({item, std::move(date), msecs});
    }
    std::stable_sort(dated.begin(), dated.end(), [](const Dated &a, const Dated &b) {
        return ktfoundation::compareDate(a.date, b.date) < 0;
    });
    // Undated items sort first; unless kept, that head is dropped.
    auto first = dated.cbegin();
    if (!preserveNilGroup)
        first = std::find_if(first, dated.cend(), [](const Dated &d) { return d.date.isValid(); });
    ItemList sorted;
    sorted.reserve(dated.cend() - first);
    for (auto it = first; it != dated.cend(); ++it) sorted.append(it->item);
    const Dated *keys = dated.data() + (first - dated.cbegin());
    return runsAt(sorted, [keys, interval](qsizetype i) {
        const Dated &a = keys[i - 1];
        const Dated &b = keys[i];
        if (!a.date.isValid() || !b.date.isValid()) return !a.date.isValid() && !b.date.isValid();
        return std::fabs(double(b.msecs - a.msecs) / 1000.0) <= interval;
    });
}

KTRequestGroup::GroupList KTRequestGroup::groupsSplittedFastByScore(double maximumScore) const {
    const ItemList members = items();
    Clusters clusters(members);
    for (const std::shared_ptr<KTImageLink> &link : links()) {
        if (!link) continue;
        if (link->score() > maximumScore) break;
        const auto ends = memberEnds(*link, clusters);
        if (!ends) continue;
        const auto &[a, b] = *ends;
        if (clusters.clusterOf(a.get()) >= 0 || clusters.clusterOf(b.get()) >= 0) continue;

        const int cluster = clusters.startCluster(a.get(), b.get());
        const KTImage &grower = b->numberOfLinks() < a->numberOfLinks() ? *b : *a;
        const qsizetype count = grower.numberOfLinks();
        for (qsizetype i = 0; i < count; ++i) {
            const std::shared_ptr<KTImageLink> own = grower.linkAtIndex(i);
            if (!own) break;
            if (own->score() > maximumScore) break;
            const ItemPtr other = own->linkedImageToImage(&grower);
            if (!other || !clusters.isMember(other.get()) || clusters.clusterOf(other.get()) >= 0)
                continue;
            if (clusters.fits(*other, cluster, maximumScore)) clusters.add(other.get(), cluster);
        }
    }
    return clusters.groups();
}

KTRequestGroup::GroupList KTRequestGroup::groupsSplittedPreciselyByScore(
    double maximumScore) const {
    const ItemList members = items();
    Clusters clusters(members);
    for (const std::shared_ptr<KTImageLink> &link : links()) {
        if (!link) continue;
        if (link->score() > maximumScore) break;
        const auto ends = memberEnds(*link, clusters);
        if (!ends) continue;
        const auto &[a, b] = *ends;
        const int clusterA = clusters.clusterOf(a.get());
        const int clusterB = clusters.clusterOf(b.get());
        if (clusterA < 0 && clusterB < 0) {
            clusters.startCluster(a.get(), b.get());
        } else if (clusterA >= 0 && clusterB < 0) {
            if (clusters.fits(*b, clusterA, maximumScore)) clusters.add(b.get(), clusterA);
        } else if (clusterB >= 0 && clusterA < 0) {
            if (clusters.fits(*a, clusterB, maximumScore)) clusters.add(a.get(), clusterB);
        }
        // Both already clustered: skipped, so that no item is listed in two groups (marking all
        // but one item of each group could otherwise mark every copy of a photo).
    }
    return clusters.groups();
}
