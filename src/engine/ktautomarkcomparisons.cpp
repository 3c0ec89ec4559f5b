// KTAutomarkManager's comparisons of two items and the marking order of a group. Each one copies
// what it compares of the two items and compares the copies, as the marking of a whole result
// does on copies made beforehand (ktautomarkvalues.h): one implementation, two ways to feed it.

#include "engine/ktautomarkmanager.h"
#include "engine/ktautomarkvalues.h"
#include "items/ktimage.h"

namespace {

using Kind = KTAutomarkRuleKind;

// Decides which of two items sorts first by taking the first non-zero answer from the lock, then
// the kept-list index, then the compiled rule steps in turn. The per-kind methods, compareItem1()
// and the chain all end in compareByKind(), which copies the values one kind needs, derives keys
// from them and compares both. itemsInMarkingOrder() sorts a group with the chain, and
// markItemsInGroup() turns the sorted positions into marks on the live items. Nothing is kept
// between calls, so the caller supplies the rules and a folder index map covering the items.
int chainedOrder(const KTImage &item1, const KTImage &item2, const KTAutomarkRules &rules,
                 const KTAutomarkManager::FolderIndexMap &folderIndexes) {
    // The lock has to be asked first: an unlocked item1 against a locked item2 returns here,
    // before a kept folder or a rule could put the locked item in front.
    if (const int order = KTAutomarkManager::compareByLockedForItem1(item1, item2)) return order;
    if (const int order =
            KTAutomarkManager::compareByFolderPriorityForItem1(item1, item2, folderIndexes))
        return order;
    for (const KTAutomarkRuleStep &rule : rules.steps()) {
        if (const int order = KTAutomarkManager::compareByKind(rule.kind, item1, item2, rule.value))
            return order;
    }
    return 0;
}

}  // namespace

int KTAutomarkManager::compareByLockedForItem1(const KTImage &item1, const KTImage &item2) {
    return ktengine::compareAutomarkLocks(item1.isLocked(), item2.isLocked());
}

int KTAutomarkManager::compareByFolderPriorityForItem1(
    const KTImage &item1, const KTImage &item2, const FolderIndexMap &folderIndexToFileIDMap) {
    // The fallback 0 is also the index of the most preferred kept path, so an item absent from the
    // map ranks as if it were there. An item outside the kept list needs an explicit KTNotFound
    // entry.
    return ktengine::compareAutomarkFolderIndexes(folderIndexToFileIDMap.value(item1.fileID(), 0),
                                                  folderIndexToFileIDMap.value(item2.fileID(), 0));
}

int KTAutomarkManager::compareItem1(const KTImage &item1, const KTImage &item2,
                                    const QVariantMap &rule) {
    // Wrapping the one dictionary in a list sends it through the same compilation as a full rule
    // list, so "use" and "value" are read alike in both cases.
    const KTAutomarkRules rules(QVariantList{rule});
    // A rule that is switched off or names no kind compiles to no step, and front() must not be
    // called on an empty list.
    if (rules.steps().empty()) return 0;
    const KTAutomarkRuleStep &step = rules.steps().front();
    return compareByKind(step.kind, item1, item2, step.value);
}

int KTAutomarkManager::compareByKind(qint64 kind, const KTImage &item1, const KTImage &item2,
                                     qint64 value) {
    const quint32 readKinds = ktengine::automarkKindBit(kind);
    // An empty mask means the number names no kind, so there is nothing to copy and no preference
    // to give.
    if (readKinds == 0) return 0;
    const quint32 alphabeticalKinds = ktengine::alphabeticalKindBit(kind, value);
    // Both items are copied and keyed with the same masks, so the comparison finds the same fields
    // filled on each side.
    const KTAutomarkValues values1 = KTAutomarkValues::copyOfItem(item1, readKinds);
    const KTAutomarkValues values2 = KTAutomarkValues::copyOfItem(item2, readKinds);
    const KTAutomarkKeys keys1 = KTAutomarkKeys::ofValues(values1, readKinds, alphabeticalKinds);
    const KTAutomarkKeys keys2 = KTAutomarkKeys::ofValues(values2, readKinds, alphabeticalKinds);
    return ktengine::compareAutomarkRecords({values1, keys1}, {values2, keys2}, {kind, value});
}

// Each expansion defines one public method with its kind fixed. For example,
// compareByRatingForItem1(a, b, 1) becomes compareByKind(1, a, b, 1), where the first 1 is the
// number of Kind::Rating and the last is the rule's value.
#define KT_COMPARE_BY_KIND(name, kind)                                                      \
    int KTAutomarkManager::name(const KTImage &item1, const KTImage &item2, qint64 value) { \
        return compareByKind(qint64(kind), item1, item2, value);                            \
    }

KT_COMPARE_BY_KIND(compareByLibraryForItem1, Kind::Source)
KT_COMPARE_BY_KIND(compareByRatingForItem1, Kind::Rating)
KT_COMPARE_BY_KIND(compareByImageSizeForItem1, Kind::ImageSize)
KT_COMPARE_BY_KIND(compareByFinderLabelForItem1, Kind::ColorLabel)
KT_COMPARE_BY_KIND(compareByFileTypeForItem1, Kind::FileType)
KT_COMPARE_BY_KIND(compareByFileSizeForItem1, Kind::FileSize)
KT_COMPARE_BY_KIND(compareByFilePathForItem1, Kind::FilePath)
KT_COMPARE_BY_KIND(compareByFolderPathForItem1, Kind::FolderPath)
KT_COMPARE_BY_KIND(compareByFolderNameForItem1, Kind::FolderName)
KT_COMPARE_BY_KIND(compareByFileNameForItem1, Kind::FileName)
KT_COMPARE_BY_KIND(compareByCaptureDateForItem1, Kind::CaptureDate)
KT_COMPARE_BY_KIND(compareByImageDPIForItem1, Kind::ImageDPI)
KT_COMPARE_BY_KIND(compareByFlaggedItem1, Kind::Flagged)
KT_COMPARE_BY_KIND(compareByRejectedItem1, Kind::Rejected)
KT_COMPARE_BY_KIND(compareByHiddenItem1, Kind::Hidden)
KT_COMPARE_BY_KIND(compareByMetadataExistanceForItem1, Kind::Metadata)
KT_COMPARE_BY_KIND(compareByCreatedDateForItem1, Kind::CreatedDate)
KT_COMPARE_BY_KIND(compareByReferencedItem1, Kind::Referenced)
KT_COMPARE_BY_KIND(compareByKeywordsExistanceForItem1, Kind::Keywords)

#undef KT_COMPARE_BY_KIND

KTRequestGroup::ItemList KTAutomarkManager::itemsInMarkingOrder(
    const KTRequestGroup::ItemList &items, const QVariantList &rules,
    const FolderIndexMap &folderIndexes) {
    // The rules are compiled once here because the sort below calls the comparison many times.
    const KTAutomarkRules compiled(rules);
    KTRequestGroup::ItemList sorted = items;
    // The lambda dereferences both pointers, so the list must hold no null items.
    ktengine::sortInMarkingOrder(sorted, [&](const auto &item1, const auto &item2) {
        return chainedOrder(*item1, *item2, compiled, folderIndexes);
    });
    return sorted;
}

KTRequestGroup::ItemList KTAutomarkManager::markItemsInGroup(const KTRequestGroup &group,
                                                             const QVariantList &rules,
                                                             const FolderIndexMap &folderIndexes) {
    const KTRequestGroup::ItemList sorted =
        itemsInMarkingOrder(group.items(), rules, folderIndexes);
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        KTImage &item = *sorted.at(i);
        // With three items of which the last two are locked, only index 0 is marked. A group of
        // one gets its item unmarked, since 0 + 1 < 1 is false, and an empty group skips the loop.
        item.setMarked(i + 1 < sorted.size() && !item.isLocked());
    }
    return sorted;
}
