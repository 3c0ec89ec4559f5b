#include "engine/ktautomarkvalues.h"

#include <limits>

#include <QDateTime>
#include <QSizeF>
#include <QStringView>

#include "engine/ktautomarkmanager.h"
#include "engine/ktautomarkrule_p.h"
#include "engine/ktrulepaths_p.h"
#include "foundation/ktcompare.h"
#include "imaging/ktimageloading.h"
#include "items/ktfileinfo.h"
#include "items/ktimage.h"
#include "platform/ktstringfolding.h"

namespace {

using Kind = KTAutomarkRuleKind;
using Values = KTAutomarkValues;

constexpr quint32 bit(Kind kind) { return 1u << quint32(kind); }

constexpr quint32 kPathKinds = bit(Kind::FilePath) | bit(Kind::FolderPath) | bit(Kind::FolderName);
// The kinds only a photo library's record of the item answers.
constexpr quint32 kLibraryRecordKinds =
    bit(Kind::Flagged) | bit(Kind::Rejected) | bit(Kind::Hidden) | bit(Kind::Referenced);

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

int markingLowerFlag(const Values &first, const Values &second, quint32 flag, qint64 value) {
    return markingLower((first.flags & flag) != 0, (second.flags & flag) != 0, value);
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

// Both dates present: value 0 marks the earlier. Items without the date tie with each other and
// are marked before those with one, whatever the value: a rule on dates keeps a dated copy. A
// missing date that tied with every date would make the order intransitive (10 June ties with
// none, none with 20 June, yet 10 June comes first), and which copy a group keeps would then
// depend on the order of the group.
int compareDates(const Values &first, const Values &second, quint32 presence, qint64 Values::*date,
                 qint64 value) {
    const bool firstHasDate = first.flags & presence, secondHasDate = second.flags & presence;
    if (firstHasDate != secondHasDate) return firstHasDate ? 1 : -1;
    if (!firstHasDate) return 0;
    return markingLower(first.*date, second.*date, value);
}

// The texts compare case-insensitively with numbers by value: folded once here, they compare
// numerically alone, which is what the comparison of the raw texts does after folding them.
QString foldedKey(QStringView text) {
    return ktplatform::foldedString(text.toString(), /*caseInsensitive=*/true,
                                    /*diacriticInsensitive=*/false);
}

int compareKeys(const QString &first, const QString &second) {
    return ktfoundation::compareString(first, second, KTStringCompareOption::Numeric);
}

// Kinds 6 and 13: by depth, then length (the deeper and longer first), or alphabetically.
int comparePaths(quint64 depth1, qint64 length1, const QString &key1, quint64 depth2,
                 qint64 length2, const QString &key2, qint64 value) {
    if (!isPathValue(value)) return 0;
    int base = 0;
    if (value <= 1) {
        base = -ascending(depth1, depth2);
        if (base == 0) base = -ascending(length1, length2);
    } else {
        base = compareKeys(key1, key2);
    }
    return turnedForValue(base, value);
}

// Kinds 7 and 8: alphabetically, or by length (the longer first).
int compareNames(qint64 length1, const QString &key1, qint64 length2, const QString &key2,
                 qint64 value) {
    if (!isPathValue(value)) return 0;
    const int base = value <= 1 ? compareKeys(key1, key2) : -ascending(length1, length2);
    return turnedForValue(base, value);
}

// The last component of a folder; the root is its own.
QStringView lastComponent(QStringView folder) {
    if (folder == QLatin1String("/")) return folder;
    return folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
}

// The first present-in-one-item of the capture date and the metadata values decides.
int compareMetadata(const Values &first, const Values &second, qint64 value) {
    for (const quint32 flag :
         {Values::kHasCaptureDate, Values::kHasExposureTime, Values::kHasFNumber,
          Values::kHasFocalLength, Values::kHasISOSpeed}) {
        if ((first.flags & flag) != (second.flags & flag))
            return markingLowerFlag(first, second, flag, value);
    }
    return 0;
}

}  // namespace

KTAutomarkRules::KTAutomarkRules(const QVariantList &rules) {
    m_steps.reserve(size_t(rules.size()));
    for (const QVariant &entry : rules) {
        const QVariantMap rule = entry.toMap();
        if (!ktengine::automarkRuleUse(rule.value(kKTAutomarkRuleUseKey))) continue;
        const auto kind = ktengine::automarkRuleKind(rule.value(kKTAutomarkRuleIdentifierKey));
        if (!kind) continue;
        const qint64 value = ktengine::automarkRuleValue(rule.value(kKTAutomarkRuleValueKey));
        m_steps.push_back({*kind, value});
        m_readKinds |= ktengine::automarkKindBit(*kind);
        m_alphabeticalKinds |= ktengine::alphabeticalKindBit(*kind, value);
    }
}

KTAutomarkValues KTAutomarkValues::copyOfItem(const KTImage &item, quint32 readKinds,
                                              qint64 folderIndex) {
    const auto reads = [readKinds](Kind kind) { return (readKinds & bit(kind)) != 0; };
    Values values;
    values.folderIndex = folderIndex;
    quint32 flags = item.isLocked() ? kLocked : 0;
    if (readKinds == 0) {
        values.flags = flags;
        return values;
    }
    if (reads(Kind::Source) && item.mediaSource() != KTMediaSource::FileSystem)
        flags |= kFromLibrary;
    if (reads(Kind::Rating)) values.rating = item.browserItemRating().value_or(0);
    if (reads(Kind::ImageSize)) values.pixelArea = truncatedProduct(item.imageSize());
    if (reads(Kind::ColorLabel)) values.label = item.browserItemLabel().value_or(0);
    if (reads(Kind::FileType) && ktimaging::isRawImageType(item.fileType())) flags |= kRaw;
    if (reads(Kind::FileSize)) values.fileSize = item.fileSize().value_or(0);
    if (readKinds & kPathKinds) {
        values.displayPath = item.displayFilePath();
        values.pathDepth = item.displayFilePathDepth();
    }
    if (reads(Kind::FileName)) values.title = item.browserItemTitle();
    if (reads(Kind::CaptureDate) || reads(Kind::Metadata)) {
        const QDateTime date = item.imageDate();
        if (date.isValid()) {
            flags |= kHasCaptureDate;
            values.captureDate = date.toMSecsSinceEpoch();
        }
    }
    if (reads(Kind::ImageDPI)) values.dpiProduct = truncatedProduct(item.imageDPI());
    // Asked once instead of once per kind: an item without a library record (a file, the usual
    // case) is none of flagged, rejected, hidden or referenced, and every look-up takes its lock.
    const bool hasLibraryRecord =
        (readKinds & kLibraryRecordKinds) && item.representedLibraryItem() != nullptr;
    if (reads(Kind::Flagged) && hasLibraryRecord && item.isBrowserItemFlagged()) flags |= kFlagged;
    if (reads(Kind::Rejected) && !(hasLibraryRecord && item.isBrowserItemRejected()))
        flags |= kNotRejected;
    if (reads(Kind::Hidden) && !(hasLibraryRecord && item.isBrowserItemHidden()))
        flags |= kNotHidden;
    if (reads(Kind::Metadata)) {
        if (const auto info = item.fileInfo()) {
            if (info->exposureTime()) flags |= kHasExposureTime;
            if (info->FNumber()) flags |= kHasFNumber;
            if (info->focalLength()) flags |= kHasFocalLength;
            if (info->ISOSpeedRatings()) flags |= kHasISOSpeed;
        }
    }
    if (reads(Kind::CreatedDate)) {
        const QDateTime date = item.fileCreationDate();
        if (date.isValid()) {
            flags |= kHasCreationDate;
            values.creationDate = date.toMSecsSinceEpoch();
        }
    }
    if (reads(Kind::Referenced) && !(hasLibraryRecord && item.isBrowserItemReferenced()))
        flags |= kNotReferenced;
    if (reads(Kind::Keywords) && !item.browserItemKeywords().isEmpty()) flags |= kHasKeywords;
    values.flags = flags;
    return values;
}

KTAutomarkKeys KTAutomarkKeys::ofValues(const KTAutomarkValues &values, quint32 readKinds,
                                        quint32 alphabeticalKinds) {
    KTAutomarkKeys keys;
    if (readKinds & kPathKinds) {
        keys.pathLength = values.displayPath.size();
        const QStringView folder = ktengine::folderOfPathView(values.displayPath);
        const QStringView folderName = lastComponent(folder);
        keys.folderPathLength = folder.size();
        keys.folderNameLength = folderName.size();
        if (alphabeticalKinds & bit(Kind::FilePath)) keys.pathKey = foldedKey(values.displayPath);
        if (alphabeticalKinds & bit(Kind::FolderPath)) keys.folderPathKey = foldedKey(folder);
        if (alphabeticalKinds & bit(Kind::FolderName)) keys.folderNameKey = foldedKey(folderName);
    }
    if (readKinds & bit(Kind::FileName)) {
        keys.titleLength = values.title.size();
        if (alphabeticalKinds & bit(Kind::FileName)) keys.titleKey = foldedKey(values.title);
    }
    return keys;
}

namespace ktengine {

quint32 automarkKindBit(qint64 kind) {
    if (kind < 0 || kind > qint64(Kind::Keywords)) return 0;
    return 1u << quint32(kind);
}

quint32 alphabeticalKindBit(qint64 kind, qint64 value) {
    switch (Kind(kind)) {
        case Kind::FilePath:
        case Kind::FolderPath:
            return value == 2 || value == 3 ? bit(Kind(kind)) : 0;
        case Kind::FolderName:
        case Kind::FileName:
            return value == 0 || value == 1 ? bit(Kind(kind)) : 0;
        default:
            return 0;
    }
}

int compareAutomarkLocks(bool locked1, bool locked2) { return ascending(locked1, locked2); }

int compareAutomarkFolderIndexes(qint64 index1, qint64 index2) {
    // The less preferred (larger) index is marked.
    return -ascending(index1, index2);
}

int compareAutomarkRecords(const KTAutomarkRecord &record1, const KTAutomarkRecord &record2,
                           const KTAutomarkRuleStep &step) {
    const Values &values1 = record1.values, &values2 = record2.values;
    const KTAutomarkKeys &keys1 = record1.keys, &keys2 = record2.keys;
    const qint64 value = step.value;
    switch (Kind(step.kind)) {
        case Kind::Source:
            return markingLowerFlag(values1, values2, Values::kFromLibrary, value);
        case Kind::Rating:
            return markingLower(values1.rating, values2.rating, value);
        case Kind::ImageSize:
            return markingLower(values1.pixelArea, values2.pixelArea, value);
        case Kind::ColorLabel:
            return markingLower(values1.label, values2.label, value);
        case Kind::FileType:
            return markingLowerFlag(values1, values2, Values::kRaw, value);
        case Kind::FileSize:
            return markingLower(values1.fileSize, values2.fileSize, value);
        case Kind::FilePath:
            return comparePaths(values1.pathDepth, keys1.pathLength, keys1.pathKey,
                                values2.pathDepth, keys2.pathLength, keys2.pathKey, value);
        case Kind::FolderPath:
            // The folder lies one component above the item; only the difference of the depths
            // counts.
            return comparePaths(values1.pathDepth, keys1.folderPathLength, keys1.folderPathKey,
                                values2.pathDepth, keys2.folderPathLength, keys2.folderPathKey,
                                value);
        case Kind::FolderName:
            return compareNames(keys1.folderNameLength, keys1.folderNameKey, keys2.folderNameLength,
                                keys2.folderNameKey, value);
        case Kind::FileName:
            return compareNames(keys1.titleLength, keys1.titleKey, keys2.titleLength,
                                keys2.titleKey, value);
        case Kind::CaptureDate:
            return compareDates(values1, values2, Values::kHasCaptureDate, &Values::captureDate,
                                value);
        case Kind::ImageDPI:
            return markingLower(values1.dpiProduct, values2.dpiProduct, value);
        case Kind::Flagged:
            return markingLowerFlag(values1, values2, Values::kFlagged, value);
        case Kind::Rejected:
            return markingLowerFlag(values1, values2, Values::kNotRejected, value);
        case Kind::Hidden:
            return markingLowerFlag(values1, values2, Values::kNotHidden, value);
        case Kind::Metadata:
            return compareMetadata(values1, values2, value);
        case Kind::CreatedDate:
            return compareDates(values1, values2, Values::kHasCreationDate, &Values::creationDate,
                                value);
        case Kind::Referenced:
            return markingLowerFlag(values1, values2, Values::kNotReferenced, value);
        case Kind::Keywords:
            return markingLowerFlag(values1, values2, Values::kHasKeywords, value);
    }
    return 0;
}

int compareInMarkingOrder(const KTAutomarkRecord &record1, const KTAutomarkRecord &record2,
                          const KTAutomarkRules &rules) {
    if (const int order = compareAutomarkLocks((record1.values.flags & Values::kLocked) != 0,
                                               (record2.values.flags & Values::kLocked) != 0))
        return order;
    if (const int order =
            compareAutomarkFolderIndexes(record1.values.folderIndex, record2.values.folderIndex))
        return order;
    for (const KTAutomarkRuleStep &step : rules.steps()) {
        if (const int order = compareAutomarkRecords(record1, record2, step)) return order;
    }
    return 0;
}

}  // namespace ktengine
