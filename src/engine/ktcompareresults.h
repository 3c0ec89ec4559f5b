#pragma once

#include <QtCore/qobjectdefs.h>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>

#include "engine/ktcomparatorfactory.h"
#include "engine/ktrequestgroup.h"

class KTComparedFiles;
class KTImage;

// The order of the results, as the user defaults store it ("DHResultsSortKind",
// "DHResultsSortDirection"). The namespace gives the values their names in logs; code names the
// types KTSortKind and KTSortDirection.
namespace KTResultsOrder {
Q_NAMESPACE

enum class SortKind { DateAdded = 0, Date = 1, Title = 2, FileSize = 3, Dimensions = 4 };
Q_ENUM_NS(SortKind)

enum class SortDirection { Ascending = 100, Descending = 101 };
Q_ENUM_NS(SortDirection)

}  // namespace KTResultsOrder

using KTSortKind = KTResultsOrder::SortKind;
using KTSortDirection = KTResultsOrder::SortDirection;

// The outcome of one comparison as the result views see it. It keeps the candidate groups the
// comparator produced and derives from them the displayed groups, by a rule that depends on the
// comparator type and on a parameter the user can still change afterwards: the matching level
// for similar photos, the time gap for series of shots. It sorts the items of each displayed
// group and the groups themselves by the user's sort settings, counts items, and removes items
// that leave the Photo List without redoing the grouping.
//
// Regrouping never changes the candidate groups, so every position of the matching level or time
// gap gives the grouping it gave the first time.
//
// Held by std::shared_ptr (the background variants keep the object alive while they run). The
// compare manager creates it; the results stage owns it afterwards.
//
// Threads: any thread; locks internally. The parameters, counts and group lists may be read on
// the GUI thread while a regroup, resort or unlink runs elsewhere; the expensive work runs
// outside the lock. Regroups, resorts, unlinks and filters run one at a time, in the order they
// get to run, and a regroup or resort that is overtaken by a parameter change leaves its flag set
// for the next one.
class KTCompareResults : public std::enable_shared_from_this<KTCompareResults> {
public:
    using GroupList = KTRequestGroup::GroupList;
    using ItemList = KTRequestGroup::ItemList;
    using GroupPredicate = std::function<bool(const KTRequestGroup &)>;
    using SortDescriptors = KTRequestGroup::SortDescriptors;
    using CompletionBlock = std::function<void()>;

    KTCompareResults();
    ~KTCompareResults();

    KTCompareResults(const KTCompareResults &) = delete;
    KTCompareResults &operator=(const KTCompareResults &) = delete;

    // Parameters. A changed comparator type, time interval or matching level sets needsRegroup,
    // as does a changed merge flag for the similar-photos types; a changed sort kind or direction
    // sets needsResort.
    KTComparatorType comparatorType() const;
    void setComparatorType(KTComparatorType comparatorType);
    // Seconds: the gap of the series grouping.
    double timeInterval() const;
    void setTimeInterval(double timeInterval);
    // 0...1: links scoring at most 1 - level join a similar-photos group.
    double matchingLevel() const;
    void setMatchingLevel(double matchingLevel);
    // Date, Title, FileSize, Dimensions; any other value (DateAdded too): file identifier only.
    KTSortKind sortKind() const;
    void setSortKind(KTSortKind sortKind);
    // Ascending; any other value descending.
    KTSortDirection sortDirection() const;
    void setSortDirection(KTSortDirection sortDirection);
    // Fast clustering (true) or precise clustering (false) of similar photos.
    bool shouldMergeSimilarGroups() const;
    void setShouldMergeSimilarGroups(bool merge);
    bool needsRegroup() const;
    bool needsResort() const;

    // The photos as the comparison found them on disk; none for results made otherwise.
    std::shared_ptr<const KTComparedFiles> comparedFiles() const;
    void setComparedFiles(std::shared_ptr<const KTComparedFiles> files);

    // The candidate groups. Setting them sets no flag.
    GroupList splitGroups() const;
    void setSplitGroups(GroupList groups);
    // The displayed groups, in display order.
    GroupList sortedGroups() const;

    qsizetype numberOfGroups() const;
    // Throws std::out_of_range for an index outside the displayed groups (or of the items).
    std::shared_ptr<KTRequestGroup> groupAtIndex(qsizetype groupIndex) const;
    qsizetype numberOfItemsInGroup(qsizetype groupIndex) const;
    qsizetype numberOfLockedItemsInGroup(qsizetype groupIndex) const;
    qsizetype numberOfMarkedItemsInGroup(qsizetype groupIndex) const;
    std::shared_ptr<KTImage> itemAtIndex(qsizetype itemIndex, qsizetype groupIndex) const;
    // Items of the displayed groups, as of the last regroup or filter.
    quint64 numberOfItems() const;
    quint64 numberOfLockedItems() const;
    quint64 numberOfMarkedItems() const;

    // Remakes the displayed groups from the candidate groups and sorts them; answers false at
    // once when nothing needs it.
    bool regroupIfNeeded();
    // Sorts the displayed groups and their items again; false at once when nothing needs it.
    bool resortIfNeeded();
    // The same on the low-priority global queue; `completion` (may be empty) then runs on the
    // GUI thread. REQUIRES: the object is held by a std::shared_ptr.
    void regroupIfNeededWithCompletionBlock(CompletionBlock completion);
    void resortIfNeededWithCompletionBlock(CompletionBlock completion);

    // The displayed groups the candidate groups would give, concatenated in candidate order:
    // runs of equal size and digest; series chains of at most `interval` seconds (undated items
    // left out); similar-photos clusters of links scoring at most `maximumScore` (fast or precise
    // by the merge flag).
    GroupList groupsSplittedByFileHash() const;
    GroupList groupsSplittedByTimeInterval(double interval) const;
    GroupList groupsSplittedByScore(double maximumScore) const;

    // Item orderings. Every key ascends for Ascending and descends otherwise; missing values
    // come first when ascending.
    //   Date:  date, file identifier
    //   Title: title, file identifier (series: date, title, file identifier)
    //   other: file identifier (series: date, file identifier)
    static SortDescriptors itemSortDescriptorsForKind(KTSortKind kind, KTSortDirection direction,
                                                      KTComparatorType comparatorType);
    static KTRequestGroup::SortDescriptor itemsSortDescriptorByDate(bool ascending);
    // Case-insensitive, numbers in the text by value ("IMG_2" before "IMG_10").
    static KTRequestGroup::SortDescriptor itemsSortDescriptorByTitle(bool ascending);
    static KTRequestGroup::SortDescriptor itemsSortDescriptorByFileID(bool ascending);

    // Group orderings, on each group's first item: by this object's sort kind (the `kind`
    // argument is not used) - Date, Title, FileSize, Dimensions, other: nothing more - then by
    // the first item's file identifier. The descriptors compare first items.
    SortDescriptors groupSortDescriptorsForKind(KTSortKind kind, KTSortDirection direction) const;
    static KTRequestGroup::SortDescriptor groupsSortDescriptorByDate(bool ascending);
    static KTRequestGroup::SortDescriptor groupsSortDescriptorByTitle(bool ascending);
    static KTRequestGroup::SortDescriptor groupsSortDescriptorByFileSize(bool ascending);
    static KTRequestGroup::SortDescriptor groupsSortDescriptorByDimensions(bool ascending);
    static KTRequestGroup::SortDescriptor groupsSortDescriptorByFileID(bool ascending);

    // Removing items. Every filter sets needsRegroup.
    //
    // Keeps the candidate (displayed) groups the predicate accepts; answers how many remain.
    qsizetype filterSplitGroupsUsingPredicate(const GroupPredicate &predicate);
    qsizetype filterSortedGroupsUsingPredicate(const GroupPredicate &predicate);
    // Removes the items the predicate refuses from every candidate and displayed group; a group
    // left with fewer than two items disappears.
    void filterItemsUsingPredicate(const KTRequestGroup::ItemPredicate &predicate);
    // Filters the links of every candidate group.
    void filterLinksUsingPredicate(const KTRequestGroup::LinkPredicate &predicate);

    // Removes `items` from every group while keeping the grouping: the displayed groups keep
    // their composition minus the removed items, and groups left with one item disappear. For
    // similar photos the items' links are dropped on both sides, so a later regroup clusters the
    // remaining items by the links they still hold. Sets no flag.
    void unlinkItems(const ItemList &items);
    // The same on the low-priority global queue; `completion` (may be empty) then runs on the
    // GUI thread. REQUIRES: the object is held by a std::shared_ptr.
    void unlinkItemsWithCompletionBlock(ItemList items, CompletionBlock completion);

private:
    struct Parameters;
    Parameters parameters() const;
    void markNeedsRegroupLocked();
    void markNeedsResortLocked();
    static SortDescriptors groupSortDescriptors(KTSortKind sortKind, KTSortDirection direction);
    void sortGroups(GroupList &groups, const Parameters &parameters) const;
    GroupList splitByParameters(const GroupList &candidates, const Parameters &parameters) const;
    // The two halves of filterItemsUsingPredicate; they set no flag.
    static GroupList filterItemsOfGroups(const GroupList &groups,
                                         const KTRequestGroup::ItemPredicate &predicate,
                                         quint64 *itemCount);

    // Held for the whole of a regroup, resort, unlink or filter, so that they never interleave.
    // Taken before m_mutex, never while holding it.
    mutable std::mutex m_workMutex;

    mutable std::mutex m_mutex;
    // All guarded by m_mutex.
    GroupList m_splitGroups;
    std::shared_ptr<const KTComparedFiles> m_comparedFiles;
    GroupList m_sortedGroups;
    KTComparatorType m_comparatorType = KTComparatorType::Duplicates;
    bool m_needsRegroup = false;
    double m_timeInterval = 0.0;
    double m_matchingLevel = 0.0;
    KTSortKind m_sortKind = KTSortKind::DateAdded;
    bool m_needsResort = false;
    // No direction until one is set: the results sort descending, and any direction set is a
    // change.
    KTSortDirection m_sortDirection{};
    bool m_shouldMergeSimilarGroups = false;
    quint64 m_numberOfItems = 0;
    // Counts the changes that set needsRegroup (needsResort), so that a regroup (resort) that
    // was overtaken by a change leaves its flag set.
    quint64 m_regroupGeneration = 0;
    quint64 m_resortGeneration = 0;
};
