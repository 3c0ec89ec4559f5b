// KTAutomarkManager's lists: the kept folders and libraries and the rules, as the preferences
// edit them and the user defaults keep them. The comparisons are in ktautomarkcomparisons.cpp.

#include "engine/ktautomarkmanager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include "engine/ktautomarkrule_p.h"
#include "engine/ktrulepaths_p.h"
#include "foundation/ktcompare.h"
#include "items/ktimage.h"
#include "items/ktlibraryinterface.h"
#include "platform/ktuserdefaults.h"

namespace {

// Maintains the kept paths and the rule list over one user-defaults store. Kept-path calls go to
// m_keptPaths, while the rules are loaded into m_ruleValues on first use, edited there and written
// back whole by storeRules(). Each method that touches the rules therefore calls
// loadRulesIfNeeded() first, except the reset, which drops the loaded list and stores the
// defaults. folderIndexForItem() and folderIndexesForItems() turn the kept paths into the indexes
// that the marking order compares, and allRules() provides both the texts to show and the set of
// kinds a loaded list must contain.
QString trAutomarkManager(const char *text) {
    return QCoreApplication::translate("KTAutomarkManager", text);
}

// The kind is stored as a plain integer, the form loadRulesIfNeeded() looks for. The default rule
// for Referenced, for example, becomes identifier 17, use true, value 1.
QVariantMap ruleDictionary(KTAutomarkRuleKind kind, bool use, qint64 value) {
    return {{kKTAutomarkRuleIdentifierKey, qint64(kind)},
            {kKTAutomarkRuleUseKey, use},
            {kKTAutomarkRuleValueKey, value}};
}

}  // namespace

// The rules are not read here: m_ruleValues stays absent until a method needs them.
KTAutomarkManager::KTAutomarkManager(KTUserDefaults &userDefaults)
    : m_userDefaults(userDefaults), m_keptPaths(userDefaults, kKTAutomarkKeptFoldersKey) {}

KTAutomarkManager &KTAutomarkManager::defaultManager() {
    // A function-local static is built on the first call, even if several threads arrive at once,
    // and stays bound to the standard defaults from then on.
    static KTAutomarkManager s_manager(KTUserDefaults::standardUserDefaults());
    return s_manager;
}

// Kept list.

QStringList KTAutomarkManager::allKeptItems() { return m_keptPaths.allPaths(); }

QStringList KTAutomarkManager::keptFolderPaths() { return m_keptPaths.folderPaths(); }

QStringList KTAutomarkManager::keptLibraryPaths() { return m_keptPaths.libraryPaths(); }

bool KTAutomarkManager::addKeptItemAtPath(const QString &path) { return m_keptPaths.addPath(path); }

bool KTAutomarkManager::removeKeptItemAtIndex(qint64 index) {
    return m_keptPaths.removePathAtIndex(index);
}

KTIndexSet KTAutomarkManager::moveKeptItemsAtIndexes(const KTIndexSet &indexes, qint64 index) {
    return m_keptPaths.movePathsAtIndexes(indexes, index);
}

// A kept library wins over a kept folder, even when the folder stands earlier in the kept list.
// The result is a position in the full list, missing paths included: with a missing path, a
// library and a folder kept in that order, an item in the folder gets 2, although the folder is
// first in its own sublist.
qint64 KTAutomarkManager::folderIndexForItem(const KTImage &item) {
    const QStringList &allKeptPaths = m_keptPaths.allPaths();
    // Asked once per item of a marking: with nothing to match, nothing of the item is worth
    // reading.
    if (m_keptPaths.folderPaths().isEmpty() && m_keptPaths.libraryPaths().isEmpty())
        return KTNotFound;
    if (!m_keptPaths.libraryPaths().isEmpty()) {
        if (const auto library = item.parentLibrary()) {
            // The library's path is cleaned as kept paths are when added, because the test below
            // is for equality and not for containment.
            const QString libraryPath =
                ktengine::cleanedRulePath(library->securityScopedURL().path());
            // Without a usable library path the item can still match by its folder further down.
            if (!libraryPath.isEmpty()) {
                for (const QString &kept : m_keptPaths.libraryPaths()) {
                    if (ktfoundation::isEqualString(kept, libraryPath))
                        return allKeptPaths.indexOf(kept);
                }
            }
        }
    }
    // The view taken below does not own its characters, so the path needs a named variable that
    // outlives it.
    const QString path = item.filePath();
    const QStringView folder = ktengine::folderOfPathView(path);
    if (folder.isEmpty()) return KTNotFound;
    for (const QString &kept : m_keptPaths.folderPaths()) {
        // The first match in the sublist wins, not the closest one: with /a listed before /a/b, an
        // item in /a/b/c gets the index of /a.
        if (ktengine::isFolderInsideRulePath(folder, kept)) return allKeptPaths.indexOf(kept);
    }
    return KTNotFound;
}

KTAutomarkManager::FolderIndexMap KTAutomarkManager::folderIndexesForItems(
    const KTRequestGroup::ItemList &items) {
    FolderIndexMap indexes;
    indexes.reserve(items.size());
    // KTNotFound is stored like any other index. Leaving such items out would make
    // compareByFolderPriorityForItem1() read them as index 0, the most preferred. Items must not
    // be null, and items sharing a fileID share one entry.
    for (const auto &item : items) indexes.insert(item->fileID(), folderIndexForItem(*item));
    return indexes;
}

// Rules.

const KTCollection<qint64, KTAutomarkRuleDescription> &KTAutomarkManager::allRules() {
    // The lambda runs once, on the first call, so the texts keep the language active at that
    // moment. Loading the rules also calls allRules() and can be that first call.
    static const KTCollection<qint64, KTAutomarkRuleDescription> s_rules = [] {
        using Kind = KTAutomarkRuleKind;
        // A text's position is the value a rule stores, so reordering a list changes the meaning
        // of rules already saved. The same number also differs between lists: value 2 is
        // alphabetical order for paths but the longer name for names.
        const QStringList paths = {trAutomarkManager("mark with longer path"),
                                   trAutomarkManager("mark with shorter path"),
                                   trAutomarkManager("mark alphabetically"),
                                   trAutomarkManager("mark reverse alphabetically")};
        const QStringList names = {trAutomarkManager("mark alphabetically"),
                                   trAutomarkManager("mark reverse alphabetically"),
                                   trAutomarkManager("mark with longer name"),
                                   trAutomarkManager("mark with shorter name")};
        const QStringList dates = {trAutomarkManager("mark with earlier date"),
                                   trAutomarkManager("mark with later date")};
        const auto entry = [](Kind kind, const QString &name, const QStringList &values) {
            return std::pair<qint64, KTAutomarkRuleDescription>(
                qint64(kind), KTAutomarkRuleDescription{name, values});
        };
        // The order here is also the order in which loadRulesIfNeeded() appends kinds absent from
        // the stored list.
        return KTCollection<qint64, KTAutomarkRuleDescription>{
            entry(
                Kind::Source, trAutomarkManager("Source"),
                {trAutomarkManager("mark files"), trAutomarkManager("mark photos from libraries")}),
            entry(Kind::Rating, trAutomarkManager("Rating"),
                  {trAutomarkManager("mark with fewer stars"),
                   trAutomarkManager("mark with more stars")}),
            entry(Kind::Flagged, trAutomarkManager("Flagged"),
                  {trAutomarkManager("mark unflagged"), trAutomarkManager("mark flagged")}),
            entry(Kind::Rejected, trAutomarkManager("Rejected"),
                  {trAutomarkManager("mark rejected"), trAutomarkManager("mark not rejected")}),
            entry(Kind::Hidden, trAutomarkManager("Hidden"),
                  {trAutomarkManager("mark hidden photos"),
                   trAutomarkManager("mark not hidden photos")}),
            entry(Kind::ImageSize, trAutomarkManager("Image Size"),
                  {trAutomarkManager("mark with smaller dimensions"),
                   trAutomarkManager("mark with bigger dimensions")}),
            entry(Kind::ColorLabel, trAutomarkManager("Color Label"),
                  {trAutomarkManager("mark without label"), trAutomarkManager("mark with label")}),
            entry(Kind::FileType, trAutomarkManager("File Type"),
                  {trAutomarkManager("mark not RAW images"), trAutomarkManager("mark RAW images")}),
            entry(Kind::FileSize, trAutomarkManager("File Size"),
                  {trAutomarkManager("mark with smaller size"),
                   trAutomarkManager("mark with bigger size")}),
            entry(Kind::FilePath, trAutomarkManager("File Path"), paths),
            entry(Kind::FolderPath, trAutomarkManager("Folder Path"), paths),
            entry(Kind::FolderName, trAutomarkManager("Folder Name"), names),
            entry(Kind::FileName, trAutomarkManager("File Name"), names),
            entry(Kind::CaptureDate, trAutomarkManager("Capture Date"), dates),
            entry(Kind::ImageDPI, trAutomarkManager("Image DPI"),
                  {trAutomarkManager("mark with smaller DPI"),
                   trAutomarkManager("mark with bigger DPI")}),
            entry(Kind::Metadata, trAutomarkManager("Metadata"),
                  {trAutomarkManager("mark without metadata"),
                   trAutomarkManager("mark with metadata")}),
            entry(Kind::CreatedDate, trAutomarkManager("Created Date"), dates),
            entry(Kind::Referenced, trAutomarkManager("Referenced"),
                  {trAutomarkManager("mark referenced photos"),
                   trAutomarkManager("mark not referenced photos")}),
            entry(Kind::Keywords, trAutomarkManager("Keywords"),
                  {trAutomarkManager("mark without keywords"),
                   trAutomarkManager("mark with keywords")}),
        };
    }();
    return s_rules;
}

// Position is priority, since the first rule with a preference decides. With Source first at value
// 0, a file is marked rather than a library photo, even if the file has more stars. All nineteen
// kinds are listed, so loading this list appends nothing.
QVariantList KTAutomarkManager::defaultAutomarkRules() {
    using Kind = KTAutomarkRuleKind;
    QVariantList rules;
    for (const Kind kind :
         {Kind::Source, Kind::Rating, Kind::Flagged, Kind::Rejected, Kind::Hidden, Kind::ColorLabel,
          Kind::Keywords, Kind::Metadata, Kind::FileType, Kind::ImageSize, Kind::CaptureDate,
          Kind::FileSize, Kind::ImageDPI, Kind::CreatedDate, Kind::Referenced, Kind::FolderPath,
          Kind::FolderName, Kind::FilePath, Kind::FileName}) {
        // Keeping the photo whose original is inside its library is the safer default.
        rules.append(ruleDictionary(kind, true, kind == Kind::Referenced ? 1 : 0));
    }
    return rules;
}

void KTAutomarkManager::loadRulesIfNeeded() {
    // An absent optional means not read yet, which an empty list could not express. Once loaded,
    // the list is not read again until resetRulesToDefault() clears it.
    if (m_ruleValues) return;
    QVariantList rules;
    // Collects the kinds found so that the second loop can tell which are missing. A stored list
    // with kinds 1 and 0 and a stray string between them loads as 1, 0 and then the other
    // seventeen.
    QSet<qint64> seen;
    for (const QVariant &entry : m_userDefaults.arrayForKey(kKTAutoMarkRulesKey)) {
        if (entry.typeId() != QMetaType::QVariantMap) continue;
        const std::optional<qint64> kind =
            ktengine::automarkRuleKind(entry.toMap().value(kKTAutomarkRuleIdentifierKey));
        if (!kind) continue;
        // The dictionary is kept whole, so entries this code does not know survive the next store.
        rules.append(entry);
        seen.insert(*kind);
    }
    // Kinds added in later versions, or lost from a damaged list, come back switched on.
    for (const qint64 kind : allRules()) {
        if (!seen.contains(kind)) rules.append(ruleDictionary(KTAutomarkRuleKind(kind), true, 0));
    }
    m_ruleValues = rules;
}

void KTAutomarkManager::storeRules() {
    // Dereferences the optional, so the rules must be loaded before this is called. Kinds filled
    // in while loading reach the user defaults only here, at the first edit.
    m_userDefaults.setObject(kKTAutoMarkRulesKey, *m_ruleValues);
}

QVariantList KTAutomarkManager::ruleOrder() {
    loadRulesIfNeeded();
    // Returns a copy, so a marking that holds it is unaffected by later edits to the rules.
    return *m_ruleValues;
}

bool KTAutomarkManager::setValue(const QVariant &value, const QString &key, qint64 index) {
    loadRulesIfNeeded();
    // The identifier cannot be set, which keeps every row tied to its kind.
    if (key != kKTAutomarkRuleUseKey && key != kKTAutomarkRuleValueKey) return false;
    if (index < 0 || index >= m_ruleValues->size()) return false;
    // toMap() gives a copy, so the changed dictionary has to be put back into the list before
    // storing. The new value is stored as passed, without a check of its type or range.
    QVariantMap rule = m_ruleValues->at(index).toMap();
    rule.insert(key, value);
    (*m_ruleValues)[index] = rule;
    storeRules();
    return true;
}

KTIndexSet KTAutomarkManager::moveRulesAtIndexes(const KTIndexSet &indexes, qint64 index) {
    loadRulesIfNeeded();
    // Both arguments refer to positions before the move: moving index 2 of A, B, C before index 0
    // gives C, A, B and returns index 0. The new order changes which rule decides first.
    const KTIndexSet moved = ktengine::moveObjectsAtIndexes(*m_ruleValues, indexes, index);
    storeRules();
    return moved;
}

void KTAutomarkManager::resetRulesToDefault() {
    // Without dropping the loaded list, ruleOrder() would go on returning the old rules and the
    // next edit would write them over the defaults stored below.
    m_ruleValues.reset();
    m_userDefaults.setObject(kKTAutoMarkRulesKey, defaultAutomarkRules());
}
