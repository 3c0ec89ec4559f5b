// KTAutomarkManager's comparisons of two items and the marking order of a group.

#include <cmath>
#include <vector>

#include "engine/ktautomarkmanager.h"
#include "engine/ktautomarkrule_p.h"
#include "engine/ktrulepaths_p.h"
#include "foundation/ktcompare.h"
#include "imaging/ktimageloading.h"
#include "items/ktfileinfo.h"
#include "items/ktimage.h"

namespace {

using Kind = KTAutomarkRuleKind;

template <typename T>
int ascending(const T &first, const T &second) {
    return first < second ? -1 : (second < first ? 1 : 0);
}

// Two-valued kinds: value 0 marks the item whose key is lower (false before true), any other
// value the item whose key is higher.
template <typename T>
int markingLower(const T &first, const T &second, qint64 value) {
    const int order = ascending(first, second);
    return value == 0 ? order : -order;
}

// Path and name kinds: values 1 and 3 turn the base order round, values past 3 have no order.
int turnedForValue(int base, qint64 value) { return (value == 1 || value == 3) ? -base : base; }
bool isPathValue(qint64 value) { return value >= 0 && value <= 3; }

// A product of two sides truncated to an integer, as the areas and resolutions are compared.
quint64 truncatedProduct(const QSizeF &size) {
    const double product = size.width() * size.height();
    if (!(product > 0)) return 0;
    // 2^64: past it the conversion is undefined.
    if (product >= 18446744073709551616.0) return std::numeric_limits<quint64>::max();
    return quint64(product);
}

int compareDates(const QDateTime &first, const QDateTime &second, qint64 value) {
    if (!first.isValid() || !second.isValid()) return 0;
    return markingLower(first.toMSecsSinceEpoch(), second.toMSecsSinceEpoch(), value);
}

constexpr KTStringCompareOptions kPathCompareOptions =
    KTStringCompareOptions(KTStringCompareOption::CaseInsensitive) | KTStringCompareOption::Numeric;

// Kinds 6 and 13: by depth, then length (the deeper and longer first), or alphabetically.
int comparePaths(quint64 depth1, const QString &path1, quint64 depth2, const QString &path2,
                 qint64 value) {
    int base = 0;
    if (value <= 1) {
        base = -ascending(depth1, depth2);
        if (base == 0) base = -ascending(path1.size(), path2.size());
    } else {
        base = ktfoundation::compareString(path1, path2, kPathCompareOptions);
    }
    return turnedForValue(base, value);
}

// Kinds 7 and 8: alphabetically, or by length (the longer first).
int compareNames(const QString &name1, const QString &name2, qint64 value) {
    const int base = value <= 1 ? ktfoundation::compareString(name1, name2, kPathCompareOptions)
                                : -ascending(name1.size(), name2.size());
    return turnedForValue(base, value);
}

QString lastComponent(const QString &path) {
    if (path == QLatin1String("/")) return path;
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

struct CompiledRule {
    qint64 kind = 0;
    qint64 value = 0;
};

// The rules that can decide, read once per group instead of once per pair.
std::vector<CompiledRule> compiledRules(const QVariantList &rules) {
    std::vector<CompiledRule> compiled;
    compiled.reserve(size_t(rules.size()));
    for (const QVariant &entry : rules) {
        const QVariantMap rule = entry.toMap();
        if (!ktengine::automarkRuleUse(rule.value(kKTAutomarkRuleUseKey))) continue;
        const auto kind = ktengine::automarkRuleKind(rule.value(kKTAutomarkRuleIdentifierKey));
        if (!kind) continue;
        compiled.push_back(
            {*kind, ktengine::automarkRuleValue(rule.value(kKTAutomarkRuleValueKey))});
    }
    return compiled;
}

int chainedOrder(const KTImage &item1, const KTImage &item2, const std::vector<CompiledRule> &rules,
                 const KTAutomarkManager::FolderIndexMap &folderIndexes) {
    if (const int order = KTAutomarkManager::compareByLockedForItem1(item1, item2)) return order;
    if (const int order =
            KTAutomarkManager::compareByFolderPriorityForItem1(item1, item2, folderIndexes))
        return order;
    for (const CompiledRule &rule : rules) {
        if (const int order = KTAutomarkManager::compareByKind(rule.kind, item1, item2, rule.value))
            return order;
    }
    return 0;
}

}  // namespace

int KTAutomarkManager::compareByLockedForItem1(const KTImage &item1, const KTImage &item2) {
    return ascending(item1.isLocked(), item2.isLocked());
}

int KTAutomarkManager::compareByFolderPriorityForItem1(
    const KTImage &item1, const KTImage &item2, const FolderIndexMap &folderIndexToFileIDMap) {
    const qint64 index1 = folderIndexToFileIDMap.value(item1.fileID(), 0);
    const qint64 index2 = folderIndexToFileIDMap.value(item2.fileID(), 0);
    // The less preferred (larger) index is marked.
    return -ascending(index1, index2);
}

int KTAutomarkManager::compareItem1(const KTImage &item1, const KTImage &item2,
                                    const QVariantMap &rule) {
    if (!ktengine::automarkRuleUse(rule.value(kKTAutomarkRuleUseKey))) return 0;
    const auto kind = ktengine::automarkRuleKind(rule.value(kKTAutomarkRuleIdentifierKey));
    if (!kind) return 0;
    return compareByKind(*kind, item1, item2,
                         ktengine::automarkRuleValue(rule.value(kKTAutomarkRuleValueKey)));
}

int KTAutomarkManager::compareByKind(qint64 kind, const KTImage &item1, const KTImage &item2,
                                     qint64 value) {
    switch (Kind(kind)) {
        case Kind::Source:
            return compareByLibraryForItem1(item1, item2, value);
        case Kind::Rating:
            return compareByRatingForItem1(item1, item2, value);
        case Kind::ImageSize:
            return compareByImageSizeForItem1(item1, item2, value);
        case Kind::ColorLabel:
            return compareByFinderLabelForItem1(item1, item2, value);
        case Kind::FileType:
            return compareByFileTypeForItem1(item1, item2, value);
        case Kind::FileSize:
            return compareByFileSizeForItem1(item1, item2, value);
        case Kind::FilePath:
            return compareByFilePathForItem1(item1, item2, value);
        case Kind::FolderName:
            return compareByFolderNameForItem1(item1, item2, value);
        case Kind::FileName:
            return compareByFileNameForItem1(item1, item2, value);
        case Kind::CaptureDate:
            return compareByCaptureDateForItem1(item1, item2, value);
        case Kind::ImageDPI:
            return compareByImageDPIForItem1(item1, item2, value);
        case Kind::Flagged:
            return compareByFlaggedItem1(item1, item2, value);
        case Kind::Rejected:
            return compareByRejectedItem1(item1, item2, value);
        case Kind::FolderPath:
            return compareByFolderPathForItem1(item1, item2, value);
        case Kind::Hidden:
            return compareByHiddenItem1(item1, item2, value);
        case Kind::Metadata:
            return compareByMetadataExistanceForItem1(item1, item2, value);
        case Kind::CreatedDate:
            return compareByCreatedDateForItem1(item1, item2, value);
        case Kind::Referenced:
            return compareByReferencedItem1(item1, item2, value);
        case Kind::Keywords:
            return compareByKeywordsExistanceForItem1(item1, item2, value);
    }
    return 0;
}

int KTAutomarkManager::compareByLibraryForItem1(const KTImage &item1, const KTImage &item2,
                                                qint64 value) {
    const bool fromLibrary1 = item1.mediaSource() != KTMediaSource::FileSystem;
    const bool fromLibrary2 = item2.mediaSource() != KTMediaSource::FileSystem;
    return markingLower(fromLibrary1, fromLibrary2, value);
}

int KTAutomarkManager::compareByRatingForItem1(const KTImage &item1, const KTImage &item2,
                                               qint64 value) {
    return markingLower(item1.browserItemRating().value_or(0),
                        item2.browserItemRating().value_or(0), value);
}

int KTAutomarkManager::compareByImageSizeForItem1(const KTImage &item1, const KTImage &item2,
                                                  qint64 value) {
    return markingLower(truncatedProduct(item1.imageSize()), truncatedProduct(item2.imageSize()),
                        value);
}

int KTAutomarkManager::compareByFinderLabelForItem1(const KTImage &item1, const KTImage &item2,
                                                    qint64 value) {
    return markingLower(item1.browserItemLabel().value_or(0), item2.browserItemLabel().value_or(0),
                        value);
}

int KTAutomarkManager::compareByFileTypeForItem1(const KTImage &item1, const KTImage &item2,
                                                 qint64 value) {
    return markingLower(ktimaging::isRawImageType(item1.fileType()),
                        ktimaging::isRawImageType(item2.fileType()), value);
}

int KTAutomarkManager::compareByFileSizeForItem1(const KTImage &item1, const KTImage &item2,
                                                 qint64 value) {
    return markingLower(item1.fileSize().value_or(0), item2.fileSize().value_or(0), value);
}

int KTAutomarkManager::compareByFilePathForItem1(const KTImage &item1, const KTImage &item2,
                                                 qint64 value) {
    if (!isPathValue(value)) return 0;
    return comparePaths(item1.displayFilePathDepth(), item1.displayFilePath(),
                        item2.displayFilePathDepth(), item2.displayFilePath(), value);
}

int KTAutomarkManager::compareByFolderPathForItem1(const KTImage &item1, const KTImage &item2,
                                                   qint64 value) {
    if (!isPathValue(value)) return 0;
    // The folder lies one component above the item; only the difference of the depths counts.
    return comparePaths(
        item1.displayFilePathDepth(), ktengine::folderOfPath(item1.displayFilePath()),
        item2.displayFilePathDepth(), ktengine::folderOfPath(item2.displayFilePath()), value);
}

int KTAutomarkManager::compareByFolderNameForItem1(const KTImage &item1, const KTImage &item2,
                                                   qint64 value) {
    if (!isPathValue(value)) return 0;
    return compareNames(lastComponent(ktengine::folderOfPath(item1.displayFilePath())),
                        lastComponent(ktengine::folderOfPath(item2.displayFilePath())), value);
}

int KTAutomarkManager::compareByFileNameForItem1(const KTImage &item1, const KTImage &item2,
                                                 qint64 value) {
    if (!isPathValue(value)) return 0;
    return compareNames(item1.browserItemTitle(), item2.browserItemTitle(), value);
}

int KTAutomarkManager::compareByCaptureDateForItem1(const KTImage &item1, const KTImage &item2,
                                                    qint64 value) {
    return compareDates(item1.imageDate(), item2.imageDate(), value);
}

int KTAutomarkManager::compareByImageDPIForItem1(const KTImage &item1, const KTImage &item2,
                                                 qint64 value) {
    return markingLower(truncatedProduct(item1.imageDPI()), truncatedProduct(item2.imageDPI()),
                        value);
}

int KTAutomarkManager::compareByFlaggedItem1(const KTImage &item1, const KTImage &item2,
                                             qint64 value) {
    return markingLower(item1.isBrowserItemFlagged(), item2.isBrowserItemFlagged(), value);
}

int KTAutomarkManager::compareByRejectedItem1(const KTImage &item1, const KTImage &item2,
                                              qint64 value) {
    return markingLower(!item1.isBrowserItemRejected(), !item2.isBrowserItemRejected(), value);
}

int KTAutomarkManager::compareByHiddenItem1(const KTImage &item1, const KTImage &item2,
                                            qint64 value) {
    return markingLower(!item1.isBrowserItemHidden(), !item2.isBrowserItemHidden(), value);
}

int KTAutomarkManager::compareByMetadataExistanceForItem1(const KTImage &item1,
                                                          const KTImage &item2, qint64 value) {
    const auto info1 = item1.fileInfo();
    const auto info2 = item2.fileInfo();
    const auto decide = [value](bool has1, bool has2) {
        return has1 == has2 ? 0 : markingLower(has1, has2, value);
    };
    if (const int order = decide(item1.imageDate().isValid(), item2.imageDate().isValid()))
        return order;
    const auto has = [](const std::shared_ptr<const KTFileInfo> &info, auto property) {
        return info && ((*info).*property)().has_value();
    };
    if (const int order =
            decide(has(info1, &KTFileInfo::exposureTime), has(info2, &KTFileInfo::exposureTime)))
        return order;
    if (const int order =
            decide(has(info1, &KTFileInfo::FNumber), has(info2, &KTFileInfo::FNumber)))
        return order;
    if (const int order =
            decide(has(info1, &KTFileInfo::focalLength), has(info2, &KTFileInfo::focalLength)))
        return order;
    return decide(has(info1, &KTFileInfo::ISOSpeedRatings),
                  has(info2, &KTFileInfo::ISOSpeedRatings));
}

int KTAutomarkManager::compareByCreatedDateForItem1(const KTImage &item1, const KTImage &item2,
                                                    qint64 value) {
    return compareDates(item1.fileCreationDate(), item2.fileCreationDate(), value);
}

int KTAutomarkManager::compareByReferencedItem1(const KTImage &item1, const KTImage &item2,
                                                qint64 value) {
    return markingLower(!item1.isBrowserItemReferenced(), !item2.isBrowserItemReferenced(), value);
}

int KTAutomarkManager::compareByKeywordsExistanceForItem1(const KTImage &item1,
                                                          const KTImage &item2, qint64 value) {
    return markingLower(!item1.browserItemKeywords().isEmpty(),
                        !item2.browserItemKeywords().isEmpty(), value);
}

KTRequestGroup::ItemList KTAutomarkManager::itemsInMarkingOrder(
    const KTRequestGroup::ItemList &items, const QVariantList &rules,
    const FolderIndexMap &folderIndexes) {
    const std::vector<CompiledRule> compiled = compiledRules(rules);
    KTRequestGroup::ItemList sorted = items;
    // Insertion sort: each item moves down past the items that rank after it and stops at the
    // first that does not. It asks only about neighbours, so an order that is not transitive
    // gives some order of the items instead of the undefined behaviour of std::sort, and a group
    // is a handful of items.
    for (qsizetype i = 1; i < sorted.size(); ++i) {
        for (qsizetype j = i; j > 0; --j) {
            if (chainedOrder(*sorted.at(j - 1), *sorted.at(j), compiled, folderIndexes) <= 0) break;
            sorted.swapItemsAt(j - 1, j);
        }
    }
    return sorted;
}

KTRequestGroup::ItemList KTAutomarkManager::markItemsInGroup(const KTRequestGroup &group,
                                                             const QVariantList &rules,
                                                             const FolderIndexMap &folderIndexes) {
    const KTRequestGroup::ItemList sorted =
        itemsInMarkingOrder(group.items(), rules, folderIndexes);
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        KTImage &item = *sorted.at(i);
        item.setMarked(i + 1 < sorted.size() && !item.isLocked());
    }
    return sorted;
}
