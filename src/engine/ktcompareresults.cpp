/*
 * Holds the outcome of a comparison as two lists: the candidate groups (split groups) and the
 * displayed groups (sorted groups) derived from them. Setters store a parameter and mark a regroup
 * or resort; regroupIfNeeded() or resortIfNeeded() later does the work on copied parameters and
 * stores the new list. m_workMutex lets one such job or filter run at a time, while m_mutex guards
 * the fields and is held briefly, so getters and setters need not wait for a long split. Where
 * both are needed, m_workMutex is taken first. Filters and unlinking also change the group objects
 * themselves.
 */
#include "engine/ktcompareresults.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_set>

#include "engine/ktcomparatorfactory.h"
#include "engine/ktitemorder_p.h"
#include "foundation/ktcompare.h"
#include "items/ktimage.h"
#include "items/ktimagelink.h"
#include "platform/ktdispatch.h"

namespace {

using Descriptor = KTRequestGroup::SortDescriptor;

// The types grouped by the score of the links between items. unlinkItems() must cut links for
// these, while for the other types it only takes the items out.
bool isSimilarType(KTComparatorType comparatorType) {
    return comparatorType == KTComparatorType::SimilarBitmap ||
           comparatorType == KTComparatorType::SimilarHistogram;
}

// Merging takes the fast split and not merging the precise one; the score limit is the same for
// both.
KTRequestGroup::GroupList splitByScore(const KTRequestGroup &candidate, double maximumScore,
                                       bool merge) {
    return merge ? candidate.groupsSplittedFastByScore(maximumScore)
                 : candidate.groupsSplittedPreciselyByScore(maximumScore);
}

// Unequal for any two doubles that differ, NaN included (a NaN never equals itself).
bool differs(double a, double b) { return !(a == b); }

}  // namespace

// The fields as they were at one moment, copied under a single lock, so that a split or sort can
// run without m_mutex and still see values that belong together.
struct KTCompareResults::Parameters {
    GroupList splitGroups;
    KTComparatorType comparatorType = KTComparatorType::Duplicates;
    double timeInterval = 0.0;
    double matchingLevel = 0.0;
    KTSortKind sortKind = KTSortKind::DateAdded;
    KTSortDirection sortDirection{};
    bool shouldMergeSimilarGroups = false;
    // The generations at the time of the copy. Comparing them with the current ones when the work
    // ends shows whether a setter ran meanwhile.
    quint64 regroupGeneration = 0;
    quint64 resortGeneration = 0;
};

KTCompareResults::KTCompareResults() = default;
KTCompareResults::~KTCompareResults() = default;

// Parameters ----------------------------------------------------------------------------------

KTComparatorType KTCompareResults::comparatorType() const {
    std::scoped_lock locker(m_mutex);
    return m_comparatorType;
}

// Only marks the work; the displayed groups stay as they are until regroupIfNeeded() runs. An
// unchanged value marks nothing, which spares a needless split.
void KTCompareResults::setComparatorType(KTComparatorType comparatorType) {
    std::scoped_lock locker(m_mutex);
    if (m_comparatorType == comparatorType) return;
    m_comparatorType = comparatorType;
    markNeedsRegroupLocked();
}

double KTCompareResults::timeInterval() const {
    std::scoped_lock locker(m_mutex);
    return m_timeInterval;
}

// A NaN counts as a change even over a stored NaN, so setting one marks a regroup at each call.
void KTCompareResults::setTimeInterval(double timeInterval) {
    std::scoped_lock locker(m_mutex);
    if (!differs(m_timeInterval, timeInterval)) return;
    m_timeInterval = timeInterval;
    markNeedsRegroupLocked();
}

double KTCompareResults::matchingLevel() const {
    std::scoped_lock locker(m_mutex);
    return m_matchingLevel;
}

void KTCompareResults::setMatchingLevel(double matchingLevel) {
    std::scoped_lock locker(m_mutex);
    if (!differs(m_matchingLevel, matchingLevel)) return;
    m_matchingLevel = matchingLevel;
    markNeedsRegroupLocked();
}

KTSortKind KTCompareResults::sortKind() const {
    std::scoped_lock locker(m_mutex);
    return m_sortKind;
}

// The order does not decide which items belong together, so a resort is enough and the split is
// not repeated.
void KTCompareResults::setSortKind(KTSortKind sortKind) {
    std::scoped_lock locker(m_mutex);
    if (m_sortKind == sortKind) return;
    m_sortKind = sortKind;
    markNeedsResortLocked();
}

KTSortDirection KTCompareResults::sortDirection() const {
    std::scoped_lock locker(m_mutex);
    return m_sortDirection;
}

void KTCompareResults::setSortDirection(KTSortDirection sortDirection) {
    std::scoped_lock locker(m_mutex);
    if (m_sortDirection == sortDirection) return;
    m_sortDirection = sortDirection;
    markNeedsResortLocked();
}

std::shared_ptr<const KTComparedFiles> KTCompareResults::comparedFiles() const {
    std::scoped_lock lock(m_mutex);
    return m_comparedFiles;
}

// Sets no flag, because neither the split nor the order reads the compared files.
void KTCompareResults::setComparedFiles(std::shared_ptr<const KTComparedFiles> files) {
    std::scoped_lock lock(m_mutex);
    m_comparedFiles = std::move(files);
}

bool KTCompareResults::shouldMergeSimilarGroups() const {
    std::scoped_lock locker(m_mutex);
    return m_shouldMergeSimilarGroups;
}

void KTCompareResults::setShouldMergeSimilarGroups(bool merge) {
    std::scoped_lock locker(m_mutex);
    if (m_shouldMergeSimilarGroups == merge) return;
    // Stored for the other types as well: when setComparatorType() later switches to a similar
    // type, it marks the regroup that picks the flag up.
    m_shouldMergeSimilarGroups = merge;
    // Only the similar-photos grouping depends on the flag.
    if (isSimilarType(m_comparatorType)) markNeedsRegroupLocked();
}

bool KTCompareResults::needsRegroup() const {
    std::scoped_lock locker(m_mutex);
    return m_needsRegroup;
}

bool KTCompareResults::needsResort() const {
    std::scoped_lock locker(m_mutex);
    return m_needsResort;
}

KTCompareResults::GroupList KTCompareResults::splitGroups() const {
    std::scoped_lock locker(m_mutex);
    return m_splitGroups;
}

// Sets no flag itself. The displayed groups stay as they are until a marked regroupIfNeeded()
// splits the new candidates.
void KTCompareResults::setSplitGroups(GroupList groups) {
    std::scoped_lock locker(m_mutex);
    m_splitGroups = std::move(groups);
}

KTCompareResults::GroupList KTCompareResults::sortedGroups() const {
    std::scoped_lock locker(m_mutex);
    return m_sortedGroups;
}

// REQUIRES: m_mutex is held. The flag says that work is waiting and the generation tells changes
// apart: if a regroup copies generation 4 and a setter makes it 5 meanwhile, the regroup sees the
// difference at its end and leaves the flag set.
void KTCompareResults::markNeedsRegroupLocked() {
    m_needsRegroup = true;
    ++m_regroupGeneration;
}

// REQUIRES: m_mutex is held. Works like markNeedsRegroupLocked(), with a count of its own, so a
// new sort order does not force a new split.
void KTCompareResults::markNeedsResortLocked() {
    m_needsResort = true;
    ++m_resortGeneration;
}

// Takes everything under one lock. Calling the getters one after another could mix values from
// before and after a setter.
KTCompareResults::Parameters KTCompareResults::parameters() const {
    std::scoped_lock locker(m_mutex);
    Parameters p;
    p.splitGroups = m_splitGroups;
    p.comparatorType = m_comparatorType;
    p.timeInterval = m_timeInterval;
    p.matchingLevel = m_matchingLevel;
    p.sortKind = m_sortKind;
    p.sortDirection = m_sortDirection;
    p.shouldMergeSimilarGroups = m_shouldMergeSimilarGroups;
    p.regroupGeneration = m_regroupGeneration;
    p.resortGeneration = m_resortGeneration;
    return p;
}

// Reading the displayed groups ---------------------------------------------------------------

qsizetype KTCompareResults::numberOfGroups() const {
    std::scoped_lock locker(m_mutex);
    return m_sortedGroups.size();
}

// Hands out shared ownership, so the group outlives a regroup that replaces the list while the
// caller still uses it. An index taken before such a regroup may throw afterwards or name another
// group.
std::shared_ptr<KTRequestGroup> KTCompareResults::groupAtIndex(qsizetype groupIndex) const {
    std::scoped_lock locker(m_mutex);
    if (groupIndex < 0 || groupIndex >= m_sortedGroups.size())
        throw std::out_of_range("KTCompareResults::groupAtIndex: index out of range");
    return m_sortedGroups.at(groupIndex);
}

// The bounds check and its exception come from groupAtIndex(), which has released m_mutex by the
// time the group is asked.
qsizetype KTCompareResults::numberOfItemsInGroup(qsizetype groupIndex) const {
    return groupAtIndex(groupIndex)->numberOfItems();
}

qsizetype KTCompareResults::numberOfLockedItemsInGroup(qsizetype groupIndex) const {
    return groupAtIndex(groupIndex)->numberOfLockedItems();
}

qsizetype KTCompareResults::numberOfMarkedItemsInGroup(qsizetype groupIndex) const {
    return groupAtIndex(groupIndex)->numberOfMarkedItems();
}

std::shared_ptr<KTImage> KTCompareResults::itemAtIndex(qsizetype itemIndex,
                                                       qsizetype groupIndex) const {
    return groupAtIndex(groupIndex)->itemAtIndex(itemIndex);
}

// A stored sum over the displayed groups, replaced under the same lock as the list. An item that
// is in two groups counts twice.
quint64 KTCompareResults::numberOfItems() const {
    std::scoped_lock locker(m_mutex);
    return m_numberOfItems;
}

// Counted afresh at each call, unlike numberOfItems(). The loop runs over a copy of the list, so
// m_mutex is not held while the groups count.
quint64 KTCompareResults::numberOfLockedItems() const {
    quint64 sum = 0;
    for (const auto &group : sortedGroups()) sum += quint64(group->numberOfLockedItems());
    return sum;
}

quint64 KTCompareResults::numberOfMarkedItems() const {
    quint64 sum = 0;
    for (const auto &group : sortedGroups()) sum += quint64(group->numberOfMarkedItems());
    return sum;
}

// Grouping and ordering ----------------------------------------------------------------------

KTCompareResults::GroupList KTCompareResults::splitByParameters(const GroupList &candidates,
                                                                const Parameters &p) const {
    GroupList groups;
    for (const auto &candidate : candidates) {
        switch (p.comparatorType) {
            case KTComparatorType::SeriesByCaptureDate:
                groups += candidate->groupsSplittedByTimeInterval(p.timeInterval, false);
                break;
            case KTComparatorType::Duplicates:
                groups += candidate->groupsSplittedByFileHash();
                break;
            default:
                // A matching level is turned into a largest score: level 0.9 allows scores up to
                // 0.1, and level 1.0 only a score of 0. Types without a case of their own come
                // here too.
                groups +=
                    splitByScore(*candidate, 1.0 - p.matchingLevel, p.shouldMergeSimilarGroups);
                break;
        }
    }
    return groups;
}

// Splits the candidates as duplicates whatever the stored type is, by changing the copied
// parameters only. The answer is neither sorted nor stored.
KTCompareResults::GroupList KTCompareResults::groupsSplittedByFileHash() const {
    Parameters p = parameters();
    p.comparatorType = KTComparatorType::Duplicates;
    return splitByParameters(p.splitGroups, p);
}

KTCompareResults::GroupList KTCompareResults::groupsSplittedByTimeInterval(double interval) const {
    Parameters p = parameters();
    p.comparatorType = KTComparatorType::SeriesByCaptureDate;
    p.timeInterval = interval;
    return splitByParameters(p.splitGroups, p);
}

// Takes the score limit itself, not a matching level, and splits by score whatever the comparator
// type; only the merge flag comes from the stored parameters.
KTCompareResults::GroupList KTCompareResults::groupsSplittedByScore(double maximumScore) const {
    const Parameters p = parameters();
    GroupList groups;
    for (const auto &candidate : p.splitGroups)
        groups += splitByScore(*candidate, maximumScore, p.shouldMergeSimilarGroups);
    return groups;
}

// Items are ordered before groups, because a group is placed by its first item and that item is
// known only once its own order is settled.
void KTCompareResults::sortGroups(GroupList &groups, const Parameters &p) const {
    const SortDescriptors itemDescriptors =
        itemSortDescriptorsForKind(p.sortKind, p.sortDirection, p.comparatorType);
    if (!itemDescriptors.isEmpty())
        for (const auto &group : groups) group->resortItemsUsingDescriptors(itemDescriptors);

    const SortDescriptors groupDescriptors = groupSortDescriptors(p.sortKind, p.sortDirection);

    // Compare the groups by their first items; an empty group (none is left by the splits and
    // filters, but a caller may hand one in) goes first.
    QList<std::pair<std::shared_ptr<KTImage>, std::shared_ptr<KTRequestGroup>>> keyed;
    for (const auto &group : groups) keyed.append({group->firstItem(), group});
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto &a, const auto &b) {
        // Keeps the ordering strict, as the sort requires: an empty group is less than a filled
        // one, a filled one is not less than an empty one, and two empty ones are equal and keep
        // their order.
        if (!a.first || !b.first) return !a.first && b.first;
        return ktitemorder::compareByDescriptors(groupDescriptors, *a.first, *b.first) < 0;
    });
    // The list is rebuilt from the keyed pairs, which own the groups, so clearing it first loses
    // none of them.
    groups.clear();
    for (const auto &entry : keyed) groups.append(entry.second);
}

// Answers whether it did any work. The check comes after taking m_workMutex, so a caller that
// waited for another regroup finds the flag already cleared and does not repeat the split.
bool KTCompareResults::regroupIfNeeded() {
    std::scoped_lock work(m_workMutex);
    if (!needsRegroup()) return false;
    const Parameters p = parameters();

    // The split and the sort run on the copy, without m_mutex, so parameters can still be read and
    // set meanwhile.
    GroupList groups = splitByParameters(p.splitGroups, p);
    sortGroups(groups, p);
    quint64 count = 0;
    for (const auto &group : groups) count += quint64(group->numberOfItems());

    std::scoped_lock locker(m_mutex);
    // The count and the list are replaced under one lock, so readers do not find one without the
    // other.
    m_numberOfItems = count;
    m_sortedGroups = std::move(groups);
    // A parameter that changed while this ran leaves its flag set for the next call.
    if (m_regroupGeneration == p.regroupGeneration) m_needsRegroup = false;
    // The new groups were sorted as well, so a waiting resort is settled too, unless the order
    // changed after the copy.
    if (m_resortGeneration == p.resortGeneration) m_needsResort = false;
    return true;
}

// Reorders the displayed groups without splitting again. The item count stays valid, since no item
// enters or leaves, and a waiting regroup keeps its flag.
bool KTCompareResults::resortIfNeeded() {
    std::scoped_lock work(m_workMutex);
    if (!needsResort()) return false;
    Parameters p = parameters();
    GroupList groups = sortedGroups();
    sortGroups(groups, p);

    std::scoped_lock locker(m_mutex);
    m_sortedGroups = std::move(groups);
    if (m_resortGeneration == p.resortGeneration) m_needsResort = false;
    return true;
}

// REQUIRES: the object is held by a std::shared_ptr, or shared_from_this() throws. The captured
// pointer keeps the results alive until the work is done, even if every other owner lets go.
void KTCompareResults::regroupIfNeededWithCompletionBlock(CompletionBlock completion) {
    std::shared_ptr<KTCompareResults> self = shared_from_this();
    // The completion is dispatched to the main queue even when nothing needed a regroup. The
    // lambda is mutable because a const capture could not be moved from.
    ktplatform::dispatchGlobal(KTQueuePriority::Low,
                               [self, completion = std::move(completion)]() mutable {
                                   self->regroupIfNeeded();
                                   if (completion) ktplatform::dispatchMain(std::move(completion));
                               });
}

// The counterpart of regroupIfNeededWithCompletionBlock() for the order only, with the same
// ownership and completion rules.
void KTCompareResults::resortIfNeededWithCompletionBlock(CompletionBlock completion) {
    std::shared_ptr<KTCompareResults> self = shared_from_this();
    ktplatform::dispatchGlobal(KTQueuePriority::Low,
                               [self, completion = std::move(completion)]() mutable {
                                   self->resortIfNeeded();
                                   if (completion) ktplatform::dispatchMain(std::move(completion));
                               });
}

// The descriptors count in the order they are appended, a later one deciding where the earlier
// ones tie. Sorting a series by title gives date, title, file ID; sorting duplicates by file size
// gives the file ID alone, since size and dimensions order groups and not the items in them.
KTCompareResults::SortDescriptors KTCompareResults::itemSortDescriptorsForKind(
    KTSortKind kind, KTSortDirection direction, KTComparatorType comparatorType) {
    const bool ascending = direction == KTSortDirection::Ascending;
    const bool series = comparatorType == KTComparatorType::SeriesByCaptureDate;
    SortDescriptors descriptors;
    // One condition for both cases, so a series sorted by date gets the date descriptor once.
    if (kind == KTSortKind::Date || series)
        descriptors.append(itemsSortDescriptorByDate(ascending));
    if (kind == KTSortKind::Title) descriptors.append(itemsSortDescriptorByTitle(ascending));
    // The last resort for ties, so that items equal in date or title still get a definite order.
    // It follows the chosen direction as well.
    descriptors.append(itemsSortDescriptorByFileID(ascending));
    return descriptors;
}

// The function compares in ascending sense, and the flag beside it carries the direction; the
// other descriptors are built the same way.
Descriptor KTCompareResults::itemsSortDescriptorByDate(bool ascending) {
    return {[](const KTImage &a, const KTImage &b) {
                return ktfoundation::compareDate(a.browserItemDate(), b.browserItemDate());
            },
            ascending};
}

// Titles that compare equal are left to the file ID descriptor, which the callers append after
// this one.
Descriptor KTCompareResults::itemsSortDescriptorByTitle(bool ascending) {
    return {[](const KTImage &a, const KTImage &b) {
                return ktfoundation::compareString(
                    a.browserItemTitle(), b.browserItemTitle(),
                    KTStringCompareOption::CaseInsensitive | KTStringCompareOption::Numeric);
            },
            ascending};
}

Descriptor KTCompareResults::itemsSortDescriptorByFileID(bool ascending) {
    return {[](const KTImage &a, const KTImage &b) {
                return ktitemorder::compareValues(a.fileID(), b.fileID());
            },
            ascending};
}

// Goes by the stored sort kind, whatever kind is passed, and locks m_mutex to read it.
// sortGroups() calls groupSortDescriptors() directly and so stays with its copied parameters.
KTCompareResults::SortDescriptors KTCompareResults::groupSortDescriptorsForKind(
    KTSortKind /*kind*/, KTSortDirection direction) const {
    return groupSortDescriptors(sortKind(), direction);
}

// These descriptors are applied to the first items of two groups, which is why they compare images
// and not groups.
KTCompareResults::SortDescriptors KTCompareResults::groupSortDescriptors(
    KTSortKind sortKind, KTSortDirection direction) {
    const bool ascending = direction == KTSortDirection::Ascending;
    SortDescriptors descriptors;
    switch (sortKind) {
        case KTSortKind::Date:
            descriptors.append(groupsSortDescriptorByDate(ascending));
            break;
        case KTSortKind::Title:
            descriptors.append(groupsSortDescriptorByTitle(ascending));
            break;
        case KTSortKind::FileSize:
            descriptors.append(groupsSortDescriptorByFileSize(ascending));
            break;
        case KTSortKind::Dimensions:
            descriptors.append(groupsSortDescriptorByDimensions(ascending));
            break;
        // Date added, or a stored number outside the enumeration, adds nothing here and leaves the
        // order to the file ID.
        default:
            break;
    }
    descriptors.append(groupsSortDescriptorByFileID(ascending));
    return descriptors;
}

Descriptor KTCompareResults::groupsSortDescriptorByDate(bool ascending) {
    return itemsSortDescriptorByDate(ascending);
}

Descriptor KTCompareResults::groupsSortDescriptorByTitle(bool ascending) {
    return itemsSortDescriptorByTitle(ascending);
}

Descriptor KTCompareResults::groupsSortDescriptorByFileSize(bool ascending) {
    return {[](const KTImage &a, const KTImage &b) {
                return ktfoundation::compareNumber(a.fileSize(), b.fileSize());
            },
            ascending};
}

// Width decides and height only breaks ties, so this is not an order by area: 3000 × 5000 comes
// before 4000 × 100 when ascending.
Descriptor KTCompareResults::groupsSortDescriptorByDimensions(bool ascending) {
    return {[](const KTImage &a, const KTImage &b) {
                const QSizeF sa = a.imageSizeRotated();
                const QSizeF sb = b.imageSizeRotated();
                const int byWidth = ktitemorder::compareValues(sa.width(), sb.width());
                return byWidth != 0 ? byWidth
                                    : ktitemorder::compareValues(sa.height(), sb.height());
            },
            ascending};
}

Descriptor KTCompareResults::groupsSortDescriptorByFileID(bool ascending) {
    return itemsSortDescriptorByFileID(ascending);
}

// Removing items -----------------------------------------------------------------------------

qsizetype KTCompareResults::filterSplitGroupsUsingPredicate(const GroupPredicate &predicate) {
    std::scoped_lock work(m_workMutex);
    GroupList kept;
    for (const auto &group : splitGroups())
        if (predicate(*group)) kept.append(group);
    // Read before the list is moved into the member, after which `kept` can no longer be relied
    // on; the next filter does the same.
    const qsizetype count = kept.size();
    std::scoped_lock locker(m_mutex);
    m_splitGroups = std::move(kept);
    markNeedsRegroupLocked();
    return count;
}

// Shortens the displayed list at once, together with its item count. That list stands until the
// marked regroup builds a new one from the candidates.
qsizetype KTCompareResults::filterSortedGroupsUsingPredicate(const GroupPredicate &predicate) {
    std::scoped_lock work(m_workMutex);
    GroupList kept;
    quint64 items = 0;
    for (const auto &group : sortedGroups()) {
        if (!predicate(*group)) continue;
        kept.append(group);
        items += quint64(group->numberOfItems());
    }
    const qsizetype count = kept.size();
    std::scoped_lock locker(m_mutex);
    m_sortedGroups = std::move(kept);
    m_numberOfItems = items;
    markNeedsRegroupLocked();
    return count;
}

// Removes the refused items from the group objects themselves and keeps the groups that still have
// two or more items. A group of 5 that loses 2 stays and adds 3 to the count; a group of 3 that
// loses 2 is dropped and adds nothing. `itemCount` is added to and not reset, so the caller starts
// it at 0; null skips the counting.
KTCompareResults::GroupList KTCompareResults::filterItemsOfGroups(
    const GroupList &groups, const KTRequestGroup::ItemPredicate &predicate, quint64 *itemCount) {
    GroupList kept;
    for (const auto &group : groups) {
        const qsizetype remaining = group->filterItemsUsingPredicate(predicate);
        if (remaining < 2) continue;
        kept.append(group);
        if (itemCount) *itemCount += quint64(remaining);
    }
    return kept;
}

// Filters both lists: the displayed one so the change shows at once, and the candidates so the
// next regroup does not bring the items back.
void KTCompareResults::filterItemsUsingPredicate(const KTRequestGroup::ItemPredicate &predicate) {
    std::scoped_lock work(m_workMutex);
    GroupList candidates = filterItemsOfGroups(splitGroups(), predicate, nullptr);
    quint64 count = 0;
    GroupList displayed = filterItemsOfGroups(sortedGroups(), predicate, &count);
    std::scoped_lock locker(m_mutex);
    m_splitGroups = std::move(candidates);
    m_sortedGroups = std::move(displayed);
    m_numberOfItems = count;
    markNeedsRegroupLocked();
}

// Only the candidates lose links, and no item is removed here; the effect on the displayed groups
// comes with the marked regroup, which splits by the links that remain.
void KTCompareResults::filterLinksUsingPredicate(const KTRequestGroup::LinkPredicate &predicate) {
    std::scoped_lock work(m_workMutex);
    for (const auto &group : splitGroups()) group->filterLinksUsingPredicate(predicate);
    std::scoped_lock locker(m_mutex);
    markNeedsRegroupLocked();
}

// Takes the given items out of both lists without a new split, so the other groups stay as the
// user sees them. For similar photos the links are cut first and decide who stays; for other types
// the items are simply removed.
void KTCompareResults::unlinkItems(const ItemList &items) {
    std::scoped_lock work(m_workMutex);
    if (items.isEmpty()) return;
    KTRequestGroup::ItemPredicate keep;
    const KTComparatorType type = comparatorType();
    if (isSimilarType(type)) {
        // Drop the items' links on both sides. The partners keep their remaining links in their
        // order, so a later regroup still clusters them; an item left without links leaves the
        // groups together with the given items.
        for (const auto &item : items) {
            // Gathered before the links are invalidated, while they can still be followed to the
            // other side. A null link or partner is skipped.
            QList<std::shared_ptr<KTImage>> partners;
            for (qsizetype i = 0, n = item->numberOfLinks(); i < n; ++i)
                if (const auto link = item->linkAtIndex(i))
                    if (auto partner = link->linkedImageToImage(item.get()))
                        partners.append(partner);
            // Marks the links as invalid, which is what the filters on the partners and on the
            // candidate groups look for next; this call must come before both.
            item->invalidateLinks();
            for (const auto &partner : partners)
                partner->filterLinksUsingPredicate(
                    [](const KTImageLink &link) { return !link.isInvalid(); });
        }
        for (const auto &group : splitGroups())
            group->filterLinksUsingPredicate(
                [](const KTImageLink &link) { return !link.isInvalid(); });
        // With links A–B and B–C, unlinking A leaves B its link to C, so both stay. With A–B
        // alone, B has no link left and goes together with A.
        keep = [](const KTImage &item) { return item.numberOfLinks() != 0; };
    } else {
        // Items are told apart by address, not by content, so an equal copy of a file stays. The
        // set is shared, so copying the predicate does not copy the set.
        auto removed = std::make_shared<std::unordered_set<const KTImage *>>();
        for (const auto &item : items) removed->insert(item.get());
        keep = [removed](const KTImage &item) { return removed->count(&item) == 0; };
    }

    // The same predicate goes over both lists, so they agree on who is gone. A pair that loses one
    // item falls below two and disappears from each.
    GroupList candidates = filterItemsOfGroups(splitGroups(), keep, nullptr);
    quint64 count = 0;
    GroupList displayed = filterItemsOfGroups(sortedGroups(), keep, &count);
    // The grouping is kept as it is: no flag is set, and a pending regroup or resort (a parameter
    // changed but not yet applied) stays pending.
    std::scoped_lock locker(m_mutex);
    m_splitGroups = std::move(candidates);
    m_sortedGroups = std::move(displayed);
    m_numberOfItems = count;
}

// The items are moved into the job, which keeps the list for as long as the work on it runs. As
// with the other background calls, the completion follows on the main queue, here even for an
// empty list.
void KTCompareResults::unlinkItemsWithCompletionBlock(ItemList items, CompletionBlock completion) {
    std::shared_ptr<KTCompareResults> self = shared_from_this();
    ktplatform::dispatchGlobal(
        KTQueuePriority::Low,
        [self, items = std::move(items), completion = std::move(completion)]() mutable {
            self->unlinkItems(items);
            if (completion) ktplatform::dispatchMain(std::move(completion));
        });
}
