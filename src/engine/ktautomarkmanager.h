#pragma once

#include <optional>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "engine/ktrequestgroup.h"
#include "engine/ktrulepathlist.h"
#include "foundation/ktcollection.h"
#include "foundation/ktindexset.h"

class KTImage;
class KTUserDefaults;

// The user-defaults keys: the kept folders and libraries (a list of path strings) and the rule
// list (a list of rule dictionaries).
inline const QString kKTAutomarkKeptFoldersKey = QStringLiteral("DHAutomarkKeptFolders");
inline const QString kKTAutoMarkRulesKey = QStringLiteral("DHAutoMarkRules");

// The entries of a rule dictionary: the kind (an integer), whether it applies (a boolean) and
// the chosen value (an integer, an index into the kind's value texts).
inline const QString kKTAutomarkRuleIdentifierKey = QStringLiteral("identifier");
inline const QString kKTAutomarkRuleUseKey = QStringLiteral("use");
inline const QString kKTAutomarkRuleValueKey = QStringLiteral("value");

// The kinds of rule, with the numbers the stored rule lists use.
enum class KTAutomarkRuleKind : qint64 {
    Source = 0,
    Rating = 1,
    ImageSize = 2,
    ColorLabel = 3,
    FileType = 4,
    FileSize = 5,
    FilePath = 6,
    FolderName = 7,
    FileName = 8,
    CaptureDate = 9,
    ImageDPI = 10,
    Flagged = 11,
    Rejected = 12,
    FolderPath = 13,
    Hidden = 14,
    Metadata = 15,
    CreatedDate = 16,
    Referenced = 17,
    Keywords = 18,
};

// What the preferences show of a kind: its name and the texts of its values, by value, both
// localized.
struct KTAutomarkRuleDescription {
    QString name;
    QStringList valueTexts;
};

// Decides which item of a group of duplicates is kept when the results are marked by rules: all
// items but one are marked, and the one kept is the last of an order that puts locked items
// last, then prefers items of the kept folders and libraries (the first of the kept list most),
// then follows the user's rules in their order.
//
// The manager owns two lists that the preferences edit: the kept list (paths of folders and
// photo libraries, most preferred first) and the rule list (one dictionary per rule kind: which
// kind, whether it applies, which value). Both are read from the user defaults on first use and
// the whole list is written back after every change. A kept path that does not exist when the
// list is read or added to stays in the list (and in the stored list: a folder on a disk that is
// not mounted is not lost at the next edit) but matches no item.
//
// Comparisons answer -1 when the first item is to be marked rather than the second (it sorts
// first), 1 for the second, 0 for no preference. They read only the items and their arguments:
// each copies the values it compares (KTAutomarkValues) and compares the copies, the way a whole
// marking compares copies made beforehand (KTAutomarkPass).
//
// Threads: the list operations and folderIndexForItem() on the GUI thread only; the static
// comparisons and orderings from any thread, while the lists they were copied from are not
// being changed.
class KTAutomarkManager {
public:
    // Map from an item's fileID to its kept-list index (KTNotFound for none).
    using FolderIndexMap = QHash<qint64, qint64>;

    // Lists read from and written to `userDefaults` (not owned; it outlives the manager).
    explicit KTAutomarkManager(KTUserDefaults &userDefaults);
    KTAutomarkManager(const KTAutomarkManager &) = delete;
    KTAutomarkManager &operator=(const KTAutomarkManager &) = delete;

    // The manager of the application, over the standard user defaults, made on first use.
    static KTAutomarkManager &defaultManager();

    // The kept list, missing paths included, in priority order.
    QStringList allKeptItems();
    // The existing kept paths that are folders, and those that are photo libraries, in the order
    // they were read or added.
    QStringList keptFolderPaths();
    QStringList keptLibraryPaths();
    // Appends the cleaned path to the kept list and stores the list. False, changing nothing,
    // for a path already in the list and for an empty or relative one.
    bool addKeptItemAtPath(const QString &path);
    // Removes the path at that index and stores the list; false, changing nothing, for an index
    // out of range.
    bool removeKeptItemAtIndex(qint64 index);
    // Moves the paths at `indexes` together before the path that stood at `index` (see
    // ktengine::moveObjectsAtIndexes), stores the list and returns their new indexes. The
    // folder and library sublists keep their order.
    KTIndexSet moveKeptItemsAtIndexes(const KTIndexSet &indexes, qint64 index);

    // The nineteen kinds, in the order the preferences list them; built on first use.
    static const KTCollection<qint64, KTAutomarkRuleDescription> &allRules();
    // The rule list of a new user, as registered at launch under "DHAutoMarkRules".
    static QVariantList defaultAutomarkRules();
    // The rule list. Read from the user defaults on first use: every dictionary whose identifier
    // is an integer naming a kind is taken as it is, in its order; other entries are dropped;
    // then every kind not yet seen is appended switched on with value 0.
    QVariantList ruleOrder();
    // Sets the entry `key` ("use" or "value") of the rule at `index` and stores the list. False,
    // changing nothing, for another key or an index out of range.
    bool setValue(const QVariant &value, const QString &key, qint64 index);
    // As moveKeptItemsAtIndexes(), for the rules.
    KTIndexSet moveRulesAtIndexes(const KTIndexSet &indexes, qint64 index);
    // Stores the default rule list and forgets the loaded one; the next use reads it again.
    void resetRulesToDefault();

    // The item's index in the kept list: of the kept library that is the item's parent library,
    // else of the first kept folder (in the folder sublist's order) that holds the item's
    // folder; KTNotFound when neither.
    qint64 folderIndexForItem(const KTImage &item);
    // folderIndexForItem() of every item, by fileID: the map the orderings below take.
    FolderIndexMap folderIndexesForItems(const KTRequestGroup::ItemList &items);

    // The unlocked item is marked rather than the locked one.
    static int compareByLockedForItem1(const KTImage &item1, const KTImage &item2);
    // The item with the larger kept-list index in `folderIndexToFileIDMap` is marked; an item
    // missing from the map counts as index 0.
    static int compareByFolderPriorityForItem1(const KTImage &item1, const KTImage &item2,
                                               const FolderIndexMap &folderIndexToFileIDMap);
    // Applies one rule dictionary: 0 when its "use" is not true (a missing "use" reads as
    // false) or it names no kind; otherwise the kind's comparison with its "value" (0 when
    // missing or not a number).
    static int compareItem1(const KTImage &item1, const KTImage &item2, const QVariantMap &rule);

    // The comparisons of the kinds, each with the rule's value. Two-valued kinds: value 0 marks
    // the first side named, any other value the other side. Path and name kinds take 0 to 3 and
    // answer 0 for other values.
    //
    // Value 0 marks the file-system item, else the library's (when only one is from a library).
    static int compareByLibraryForItem1(const KTImage &item1, const KTImage &item2, qint64 value);
    // Value 0 marks the lower rating, else the higher.
    static int compareByRatingForItem1(const KTImage &item1, const KTImage &item2, qint64 value);
    // Value 0 marks the smaller pixel area, else the bigger.
    static int compareByImageSizeForItem1(const KTImage &item1, const KTImage &item2, qint64 value);
    // Value 0 marks the lower label number (0: none), else the higher.
    static int compareByFinderLabelForItem1(const KTImage &item1, const KTImage &item2,
                                            qint64 value);
    // Value 0 marks the non-raw item, else the raw one (when only one is raw).
    static int compareByFileTypeForItem1(const KTImage &item1, const KTImage &item2, qint64 value);
    // Value 0 marks the smaller file, else the bigger.
    static int compareByFileSizeForItem1(const KTImage &item1, const KTImage &item2, qint64 value);
    // On the display path: 0 marks the deeper, then the longer path; 1 the shallower, then the
    // shorter; 2 the path that sorts first (case-insensitive, numbers by value); 3 the last.
    static int compareByFilePathForItem1(const KTImage &item1, const KTImage &item2, qint64 value);
    // As the file path, on the folder of the display path.
    static int compareByFolderPathForItem1(const KTImage &item1, const KTImage &item2,
                                           qint64 value);
    // On the name of that folder: 0 marks the name that sorts first, 1 the last, 2 the longer,
    // 3 the shorter.
    static int compareByFolderNameForItem1(const KTImage &item1, const KTImage &item2,
                                           qint64 value);
    // As the folder name, on the item's title.
    static int compareByFileNameForItem1(const KTImage &item1, const KTImage &item2, qint64 value);
    // Value 0 marks the earlier capture date, else the later. Items without a date tie with
    // each other and come before (are marked before) those with one, for either value, so that
    // the rule orders a group consistently and keeps a dated copy.
    static int compareByCaptureDateForItem1(const KTImage &item1, const KTImage &item2,
                                            qint64 value);
    // As the image size, on the product of the resolutions.
    static int compareByImageDPIForItem1(const KTImage &item1, const KTImage &item2, qint64 value);
    // Value 0 marks the unflagged item, else the flagged one.
    static int compareByFlaggedItem1(const KTImage &item1, const KTImage &item2, qint64 value);
    // Value 0 marks the rejected item, else the other.
    static int compareByRejectedItem1(const KTImage &item1, const KTImage &item2, qint64 value);
    // Value 0 marks the hidden item, else the other.
    static int compareByHiddenItem1(const KTImage &item1, const KTImage &item2, qint64 value);
    // The capture date, then exposure time, f-number, focal length and ISO speed: the first
    // present in only one item says that item has metadata. Value 0 marks the item without,
    // else the item with.
    static int compareByMetadataExistanceForItem1(const KTImage &item1, const KTImage &item2,
                                                  qint64 value);
    // As the capture date, on the file's creation date.
    static int compareByCreatedDateForItem1(const KTImage &item1, const KTImage &item2,
                                            qint64 value);
    // Value 0 marks the referenced item, else the other.
    static int compareByReferencedItem1(const KTImage &item1, const KTImage &item2, qint64 value);
    // Value 0 marks the item without keywords, else the item with.
    static int compareByKeywordsExistanceForItem1(const KTImage &item1, const KTImage &item2,
                                                  qint64 value);
    // The comparison of `kind`; 0 for a number that names no kind.
    static int compareByKind(qint64 kind, const KTImage &item1, const KTImage &item2, qint64 value);

    // The items of one group in marking order: by compareByLockedForItem1(), then
    // compareByFolderPriorityForItem1() with `folderIndexes`, then each rule of `rules` (a copy
    // of ruleOrder()) in turn, the first non-zero answer deciding. The last item is the one to
    // keep, and no other item of the group is to be kept rather than it, whatever the order of
    // `items`: the chain is a consistent order (items without a date come before those with one
    // for the date kinds), and ties keep their order. Reads the live items on every comparison:
    // a marking that leaves the GUI thread goes through KTAutomarkPass instead.
    static KTRequestGroup::ItemList itemsInMarkingOrder(const KTRequestGroup::ItemList &items,
                                                        const QVariantList &rules,
                                                        const FolderIndexMap &folderIndexes);
    // Marks every item of the group but the last of itemsInMarkingOrder() and unmarks that one.
    // A locked item is never marked: it is unmarked wherever it falls. Returns the marking
    // order.
    static KTRequestGroup::ItemList markItemsInGroup(const KTRequestGroup &group,
                                                     const QVariantList &rules,
                                                     const FolderIndexMap &folderIndexes);

private:
    void loadRulesIfNeeded();
    void storeRules();

    // Not owned.
    KTUserDefaults &m_userDefaults;
    KTRulePathList m_keptPaths;
    // Absent until read.
    std::optional<QVariantList> m_ruleValues;
};
