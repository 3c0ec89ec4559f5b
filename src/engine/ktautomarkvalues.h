#pragma once

#include <utility>
#include <vector>

#include <QString>
#include <QVariantList>

class KTImage;

// One rule of a rule list that can decide: its kind and its value.
struct KTAutomarkRuleStep {
    qint64 kind = 0;
    qint64 value = 0;
};

// The rules of a rule list that can decide (switched on and naming a kind), in their order, with
// the sets of kinds whose values a marking order needs. Built once per marking instead of once
// per pair of items.
//
// Threads: immutable after construction; share freely.
class KTAutomarkRules {
public:
    KTAutomarkRules() = default;
    // From a rule list as KTAutomarkManager::ruleOrder() gives it; rules switched off and
    // entries naming no kind are left out.
    explicit KTAutomarkRules(const QVariantList &rules);

    const std::vector<KTAutomarkRuleStep> &steps() const { return m_steps; }
    // One bit per kind number (bit 1 << kind): the kinds whose values are read from the items.
    quint32 readKinds() const { return m_readKinds; }
    // The path and name kinds that compare alphabetically, whose folded texts are derived.
    quint32 alphabeticalKinds() const { return m_alphabeticalKinds; }

private:
    std::vector<KTAutomarkRuleStep> m_steps;
    quint32 m_readKinds = 0;
    quint32 m_alphabeticalKinds = 0;
};

// A copy of what the marking order compares of one item: its lock, its kept-list index and the
// values the rules compare. The marking order is decided on these copies, so that it can be
// sorted away from the GUI thread while the GUI thread changes the items, and so that each item
// is read once instead of once per comparison. What the path and name kinds compare is derived
// from the copy afterwards (KTAutomarkKeys), so that the copy made on the GUI thread stays small.
//
// Only the values of the kinds asked for are read; the others keep their defaults, and
// comparing by a kind that was not read compares those defaults (no preference).
//
// Threads: copyOfItem() reads the item through its own locks (the GUI thread in practice, where
// the items change); the copy is a plain value.
struct KTAutomarkValues {
    // Reads the lock and the values of the kinds in `readKinds` (KTAutomarkRules::readKinds());
    // `folderIndex` is the item's kept-list index (KTNotFound for none).
    static KTAutomarkValues copyOfItem(const KTImage &item, quint32 readKinds,
                                       qint64 folderIndex = 0);

    // Flag bits.
    static constexpr quint32 kLocked = 1u << 0;
    static constexpr quint32 kFromLibrary = 1u << 1;
    static constexpr quint32 kRaw = 1u << 2;
    static constexpr quint32 kFlagged = 1u << 3;
    static constexpr quint32 kNotRejected = 1u << 4;
    static constexpr quint32 kNotHidden = 1u << 5;
    static constexpr quint32 kNotReferenced = 1u << 6;
    static constexpr quint32 kHasKeywords = 1u << 7;
    static constexpr quint32 kHasCaptureDate = 1u << 8;
    static constexpr quint32 kHasCreationDate = 1u << 9;
    // Metadata presence after the capture date, in the order the metadata kind asks.
    static constexpr quint32 kHasExposureTime = 1u << 10;
    static constexpr quint32 kHasFNumber = 1u << 11;
    static constexpr quint32 kHasFocalLength = 1u << 12;
    static constexpr quint32 kHasISOSpeed = 1u << 13;

    quint32 flags = 0;
    qint32 rating = 0;
    qint32 label = 0;
    qint64 folderIndex = 0;
    quint64 pixelArea = 0;
    quint64 fileSize = 0;
    quint64 dpiProduct = 0;
    // Milliseconds since the Unix epoch; meaningful with kHasCaptureDate / kHasCreationDate.
    qint64 captureDate = 0;
    qint64 creationDate = 0;
    quint64 pathDepth = 0;
    QString displayPath;
    QString title;
};

// What the path and name kinds compare, derived from a copy: lengths in UTF-16 units, and the
// case-folded texts of the kinds that compare alphabetically (empty otherwise).
//
// Threads: a plain value; ofValues() reads only the copy it is given.
struct KTAutomarkKeys {
    // The lengths of the path and name kinds in `readKinds` and the folded texts of those in
    // `alphabeticalKinds` (KTAutomarkRules' sets).
    static KTAutomarkKeys ofValues(const KTAutomarkValues &values, quint32 readKinds,
                                   quint32 alphabeticalKinds);

    qint64 pathLength = 0;
    qint64 folderPathLength = 0;
    qint64 folderNameLength = 0;
    qint64 titleLength = 0;
    QString pathKey;
    QString folderPathKey;
    QString folderNameKey;
    QString titleKey;
};

// One item as the marking order compares it. Not owned: both outlive the record.
struct KTAutomarkRecord {
    const KTAutomarkValues &values;
    const KTAutomarkKeys &keys;
};

namespace ktengine {

// The bit of `kind` in a set of kinds; 0 for a number that names no kind (the kinds are numbered
// 0 to 18 without gaps).
quint32 automarkKindBit(qint64 kind);
// The bit of `kind` in a set of alphabetical kinds when `value` compares its texts
// alphabetically (path kinds: 2 and 3; name kinds: 0 and 1); 0 otherwise.
quint32 alphabeticalKindBit(qint64 kind, qint64 value);

// The comparisons of the marking order on copies, with the answers of KTAutomarkManager's
// comparisons of the live items (which are built on these): -1 when the first is to be marked
// rather than the second, 1 for the second, 0 for no preference.
//
// The unlocked item is marked rather than the locked one.
int compareAutomarkLocks(bool locked1, bool locked2);
// The item with the larger kept-list index (the less preferred) is marked.
int compareAutomarkFolderIndexes(qint64 index1, qint64 index2);
// One rule. REQUIRES: both records were copied and derived for kinds holding `step`'s.
int compareAutomarkRecords(const KTAutomarkRecord &record1, const KTAutomarkRecord &record2,
                           const KTAutomarkRuleStep &step);
// The whole chain: locks, kept-list indexes, then each rule in order; the first non-zero answer
// decides.
int compareInMarkingOrder(const KTAutomarkRecord &record1, const KTAutomarkRecord &record2,
                          const KTAutomarkRules &rules);

// Sorts `list` so that an element ranking after another by `compare` (an answer above 0) comes
// later; ties keep their places. Insertion sort: groups are a handful of items, and it stays
// within bounds even for a comparison that is not a strict weak order, where std::sort is
// undefined.
template <typename List, typename Compare>
void sortInMarkingOrder(List &list, Compare compare) {
    using std::swap;
    for (qsizetype i = 1; i < qsizetype(list.size()); ++i) {
        for (qsizetype j = i; j > 0; --j) {
            if (compare(list[j - 1], list[j]) <= 0) break;
            swap(list[j - 1], list[j]);
        }
    }
}

}  // namespace ktengine
