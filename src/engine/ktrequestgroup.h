#pragma once

#include <QList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>

class KTImage;
class KTImageLink;

// An ordered list of items together with the similarity links found between them. The request's
// group holds every item of a comparison; the comparators cut it into candidate groups, and the
// compare results cut those into the groups the user sees. All that cutting is done by the split
// operations below, each of which returns new groups and leaves the receiver unchanged.
//
// Groups are shared: held by std::shared_ptr, never copied. Items and links are shared with the
// item model; a group keeps its items alive but never changes them (except the clustering, which
// only reads their link lists).
//
// Invariants:
//  1. A group never shares its lists with a caller: every list handed in or out is a value (Qt's
//     implicit sharing makes that cheap), and every operation that changes a list installs a new
//     one under the group's mutex.
//  2. The splits keep their bookkeeping in local maps, never in the items, so any number of splits
//     may run at once, also over groups that share items.
//  3. A split never returns a group of fewer than two items, and its new groups have no links.
//
// Threads: any thread; locks internally. The counts, item access, filters and resorts are
// consistent with a list being replaced on another thread at the same time. Caller-supplied
// predicates and comparisons run outside the group's lock, on the calling thread.
class KTRequestGroup {
public:
    using ItemList = QList<std::shared_ptr<KTImage>>;
    using LinkList = QList<std::shared_ptr<KTImageLink>>;
    using GroupList = QList<std::shared_ptr<KTRequestGroup>>;

    using ItemPredicate = std::function<bool(const KTImage &)>;
    using LinkPredicate = std::function<bool(const KTImageLink &)>;
    // A three-way comparison: negative when the first item goes first, 0 when the two are equal
    // for this key, positive when the second goes first.
    using ItemComparison = std::function<int(const KTImage &, const KTImage &)>;

    // One key of an ordering. A list of descriptors sorts by the first, then the next on a tie.
    struct SortDescriptor {
        ItemComparison compare;
        bool ascending = true;
    };
    using SortDescriptors = QList<SortDescriptor>;

    // REQUIRES: no null item in `items`.
    explicit KTRequestGroup(ItemList items = {});
    static std::shared_ptr<KTRequestGroup> groupWithItems(ItemList items);

    KTRequestGroup(const KTRequestGroup &) = delete;
    KTRequestGroup &operator=(const KTRequestGroup &) = delete;

    ItemList items() const;
    void setItems(ItemList items);
    // Empty in a new group; the compare stage fills it, the regroup stage sorts it by score.
    LinkList links() const;
    void setLinks(LinkList links);

    qsizetype numberOfItems() const;
    // Throws std::out_of_range when `index` is not a position of the items.
    std::shared_ptr<KTImage> itemAtIndex(qsizetype index) const;
    // Null for an empty group.
    std::shared_ptr<KTImage> firstItem() const;
    std::shared_ptr<KTImage> lastItem() const;
    qsizetype numberOfLockedItems() const;
    qsizetype numberOfMarkedItems() const;

    // Keeps the items (links) the predicate accepts, in their order; returns how many remain.
    qsizetype filterItemsUsingPredicate(const ItemPredicate &predicate);
    qsizetype filterLinksUsingPredicate(const LinkPredicate &predicate);
    // Stable sorts of the items: by the descriptors, first descriptor first; or by `comparison`.
    void resortItemsUsingDescriptors(const SortDescriptors &descriptors);
    void resortItemsUsingComparator(const ItemComparison &comparison);

    // Run splits: sort a copy of the items by a key, cut the sorted list wherever two neighbours
    // differ in that key, and answer every run of two or more items, in sorted order.
    //
    // By media type.
    GroupList groupsSplittedByMediaType() const;
    // By file name without its extension, case-insensitively (sorted by the full name).
    GroupList groupsSplittedByFileName() const;
    // By file type identifier.
    GroupList groupsSplittedByFileType() const;
    // By byte size.
    GroupList groupsSplittedByFileSize() const;
    // By byte size and digest. Items without a digest never join a group.
    GroupList groupsSplittedByFileHash() const;
    // By exact (rotated) image width and height.
    GroupList groupsSplittedByImageSize() const;
    // By aspect ratio, descending: neighbours whose ratios r1, r2 have |r1 - r2| / (r1 + r2)
    // below 0.05 belong together (the tolerance chains along a run). Items without a known size
    // (a side of 0) never join a group.
    GroupList groupsSplittedByAspectRatio() const;
    // By capture date: neighbours at most `interval` seconds apart belong together (the tolerance
    // chains). Undated items are left out, unless `preserveNilGroup`, when they form one group of
    // their own, answered first.
    GroupList groupsSplittedByTimeInterval(double interval, bool preserveNilGroup) const;

    // Link clustering over `links()`, which must be sorted by score, ascending. Both walk the
    // links up to the first one scoring above `maximumScore`, and admit an item into a cluster
    // only when it holds a link within `maximumScore` to every member. An item joins at most one
    // cluster; a link whose ends are not both items of this group is ignored. Clusters are
    // answered in the order they were started, their members in the order they joined.
    //
    // Fast: a link that touches a clustered item is skipped; a new cluster {a, b} is grown at once
    // through the links of whichever of a and b has fewer.
    GroupList groupsSplittedFastByScore(double maximumScore) const;
    // Precise: a link between two unclustered items starts a cluster; a link from a clustered item
    // to an unclustered one adds the latter to the cluster when it fits; a link between two
    // clustered items is skipped.
    GroupList groupsSplittedPreciselyByScore(double maximumScore) const;

private:
    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    ItemList m_items;
    // Guarded by m_mutex.
    LinkList m_links;
};
