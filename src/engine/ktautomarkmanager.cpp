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

QString tr(const char *text) { return QCoreApplication::translate("KTAutomarkManager", text); }

QVariantMap ruleDictionary(KTAutomarkRuleKind kind, bool use, qint64 value) {
    return {{kKTAutomarkRuleIdentifierKey, qint64(kind)},
            {kKTAutomarkRuleUseKey, use},
            {kKTAutomarkRuleValueKey, value}};
}

}  // namespace

KTAutomarkManager::KTAutomarkManager(KTUserDefaults &userDefaults)
    : m_userDefaults(userDefaults), m_keptPaths(userDefaults, kKTAutomarkKeptFoldersKey) {}

KTAutomarkManager &KTAutomarkManager::defaultManager() {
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

qint64 KTAutomarkManager::folderIndexForItem(const KTImage &item) {
    const QStringList &allKeptPaths = m_keptPaths.allPaths();
    // Asked once per item of a marking: with nothing to match, nothing of the item is worth
    // reading.
    if (m_keptPaths.folderPaths().isEmpty() && m_keptPaths.libraryPaths().isEmpty())
        return KTNotFound;
    if (!m_keptPaths.libraryPaths().isEmpty()) {
        if (const auto library = item.parentLibrary()) {
            const QString libraryPath =
                ktengine::cleanedRulePath(library->securityScopedURL().path());
            if (!libraryPath.isEmpty()) {
                for (const QString &kept : m_keptPaths.libraryPaths()) {
                    if (ktfoundation::isEqualString(kept, libraryPath))
                        return allKeptPaths.indexOf(kept);
                }
            }
        }
    }
    const QString path = item.filePath();
    const QStringView folder = ktengine::folderOfPathView(path);
    if (folder.isEmpty()) return KTNotFound;
    for (const QString &kept : m_keptPaths.folderPaths()) {
        if (ktengine::isFolderInsideRulePath(folder, kept)) return allKeptPaths.indexOf(kept);
    }
    return KTNotFound;
}

KTAutomarkManager::FolderIndexMap KTAutomarkManager::folderIndexesForItems(
    const KTRequestGroup::ItemList &items) {
    FolderIndexMap indexes;
    indexes.reserve(items.size());
    for (const auto &item : items) indexes.insert(item->fileID(), folderIndexForItem(*item));
    return indexes;
}

// Rules.

const KTCollection<qint64, KTAutomarkRuleDescription> &KTAutomarkManager::allRules() {
    static const KTCollection<qint64, KTAutomarkRuleDescription> s_rules = [] {
        using Kind = KTAutomarkRuleKind;
        const QStringList paths = {tr("mark with longer path"), tr("mark with shorter path"),
                                   tr("mark alphabetically"), tr("mark reverse alphabetically")};
        const QStringList names = {tr("mark alphabetically"), tr("mark reverse alphabetically"),
                                   tr("mark with longer name"), tr("mark with shorter name")};
        const QStringList dates = {tr("mark with earlier date"), tr("mark with later date")};
        const auto entry = [](Kind kind, const QString &name, const QStringList &values) {
            return std::pair<qint64, KTAutomarkRuleDescription>(
                qint64(kind), KTAutomarkRuleDescription{name, values});
        };
        return KTCollection<qint64, KTAutomarkRuleDescription>{
            entry(Kind::Source, tr("Source"), {tr("mark files"), tr("mark photos from libraries")}),
            entry(Kind::Rating, tr("Rating"),
                  {tr("mark with fewer stars"), tr("mark with more stars")}),
            entry(Kind::Flagged, tr("Flagged"), {tr("mark unflagged"), tr("mark flagged")}),
            entry(Kind::Rejected, tr("Rejected"), {tr("mark rejected"), tr("mark not rejected")}),
            entry(Kind::Hidden, tr("Hidden"),
                  {tr("mark hidden photos"), tr("mark not hidden photos")}),
            entry(Kind::ImageSize, tr("Image Size"),
                  {tr("mark with smaller dimensions"), tr("mark with bigger dimensions")}),
            entry(Kind::ColorLabel, tr("Color Label"),
                  {tr("mark without label"), tr("mark with label")}),
            entry(Kind::FileType, tr("File Type"),
                  {tr("mark not RAW images"), tr("mark RAW images")}),
            entry(Kind::FileSize, tr("File Size"),
                  {tr("mark with smaller size"), tr("mark with bigger size")}),
            entry(Kind::FilePath, tr("File Path"), paths),
            entry(Kind::FolderPath, tr("Folder Path"), paths),
            entry(Kind::FolderName, tr("Folder Name"), names),
            entry(Kind::FileName, tr("File Name"), names),
            entry(Kind::CaptureDate, tr("Capture Date"), dates),
            entry(Kind::ImageDPI, tr("Image DPI"),
                  {tr("mark with smaller DPI"), tr("mark with bigger DPI")}),
            entry(Kind::Metadata, tr("Metadata"),
                  {tr("mark without metadata"), tr("mark with metadata")}),
            entry(Kind::CreatedDate, tr("Created Date"), dates),
            entry(Kind::Referenced, tr("Referenced"),
                  {tr("mark referenced photos"), tr("mark not referenced photos")}),
            entry(Kind::Keywords, tr("Keywords"),
                  {tr("mark without keywords"), tr("mark with keywords")}),
        };
    }();
    return s_rules;
}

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
    if (m_ruleValues) return;
    QVariantList rules;
    QSet<qint64> seen;
    for (const QVariant &entry : m_userDefaults.arrayForKey(kKTAutoMarkRulesKey)) {
        if (entry.typeId() != QMetaType::QVariantMap) continue;
        const std::optional<qint64> kind =
            ktengine::automarkRuleKind(entry.toMap().value(kKTAutomarkRuleIdentifierKey));
        if (!kind) continue;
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
    m_userDefaults.setObject(kKTAutoMarkRulesKey, *m_ruleValues);
}

QVariantList KTAutomarkManager::ruleOrder() {
    loadRulesIfNeeded();
    return *m_ruleValues;
}

bool KTAutomarkManager::setValue(const QVariant &value, const QString &key, qint64 index) {
    loadRulesIfNeeded();
    if (key != kKTAutomarkRuleUseKey && key != kKTAutomarkRuleValueKey) return false;
    if (index < 0 || index >= m_ruleValues->size()) return false;
    QVariantMap rule = m_ruleValues->at(index).toMap();
    rule.insert(key, value);
    (*m_ruleValues)[index] = rule;
    storeRules();
    return true;
}

KTIndexSet KTAutomarkManager::moveRulesAtIndexes(const KTIndexSet &indexes, qint64 index) {
    loadRulesIfNeeded();
    const KTIndexSet moved = ktengine::moveObjectsAtIndexes(*m_ruleValues, indexes, index);
    storeRules();
    return moved;
}

void KTAutomarkManager::resetRulesToDefault() {
    m_ruleValues.reset();
    m_userDefaults.setObject(kKTAutoMarkRulesKey, defaultAutomarkRules());
}
