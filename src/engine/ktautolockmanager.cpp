#include "engine/ktautolockmanager.h"

#include <QFileInfo>
#include <QUrl>

#include "engine/ktrulepaths_p.h"
#include "foundation/ktcompare.h"
#include "items/ktautolockitem.h"
#include "items/ktimage.h"
#include "items/ktlibraryinterface.h"
#include "platform/ktlogging.h"
#include "platform/ktuserdefaults.h"

namespace {

bool isAlwaysFalse(const KTPredicate &predicate) {
    return predicate.kind() == KTPredicate::Kind::False;
}

// The rule as it is kept: the always-false rows of the top level dropped, its compound kind
// kept.
std::optional<KTPredicate> cleanedRule(const std::optional<KTPredicate> &rule) {
    if (!rule || isAlwaysFalse(*rule)) return std::nullopt;
    switch (rule->kind()) {
        case KTPredicate::Kind::And:
        case KTPredicate::Kind::Or: {
            QList<KTPredicate> rows;
            for (const KTPredicate &row : rule->subpredicates()) {
                if (!isAlwaysFalse(row)) rows.append(row);
            }
            if (rows.isEmpty()) return std::nullopt;
            // A single row left stands for itself.
            return rule->kind() == KTPredicate::Kind::And ? KTPredicate::andPredicate(rows)
                                                          : KTPredicate::orPredicate(rows);
        }
        case KTPredicate::Kind::Not: {
            // NOT of an empty row would lock every item for a row the user left blank.
            const QList<KTPredicate> rows = rule->subpredicates();
            if (rows.isEmpty() || isAlwaysFalse(rows.first())) return std::nullopt;
            return rule;
        }
        default:
            return rule;
    }
}

}  // namespace

KTAutoLockManager::KTAutoLockManager(KTUserDefaults &userDefaults)
    : m_userDefaults(userDefaults), m_lockedPaths(userDefaults, kKTAutoLockFoldersKey) {}

KTAutoLockManager &KTAutoLockManager::defaultManager() {
    static KTAutoLockManager s_manager(KTUserDefaults::standardUserDefaults());
    return s_manager;
}

// Locked list.

QStringList KTAutoLockManager::allLockedItems() { return m_lockedPaths.allPaths(); }

QSet<QString> KTAutoLockManager::lockedFolderPaths() {
    const QStringList &paths = m_lockedPaths.folderPaths();
    return QSet<QString>(paths.cbegin(), paths.cend());
}

QSet<QString> KTAutoLockManager::lockedLibraryPaths() {
    const QStringList &paths = m_lockedPaths.libraryPaths();
    return QSet<QString>(paths.cbegin(), paths.cend());
}

bool KTAutoLockManager::addLockedItemAtPath(const QString &path) {
    return m_lockedPaths.addPath(path);
}

bool KTAutoLockManager::removeLockedItemAtIndex(qint64 index) {
    return m_lockedPaths.removePathAtIndex(index);
}

// Rule.

std::optional<KTPredicate> KTAutoLockManager::predicate() {
    if (m_predicate) return m_predicate;
    // Read again while none is held: nothing stored yet is cheap to look for, and a text that
    // could not be read is not parsed (nor logged) again while it stays stored.
    const QString text = m_userDefaults.stringForKey(kKTAutoLockPredicateKey);
    if (text.isEmpty() || text == m_unreadablePredicateText) return std::nullopt;
    m_predicate = ktitems::autoLockItemKeyPathTable().predicateWithFormat(text);
    if (!m_predicate) m_unreadablePredicateText = text;
    return m_predicate;
}

void KTAutoLockManager::setPredicate(const std::optional<KTPredicate> &predicate) {
    // Compare with the stored rule, not with one not read yet. No rule is written again, which
    // also clears a stored text that could not be read.
    const std::optional<KTPredicate> current = this->predicate();
    if (predicate && current && *predicate == *current) return;

    std::optional<KTPredicate> rule = cleanedRule(predicate);
    QString text;
    if (rule) {
        text = rule->predicateFormat();
        // What is held must be what the next launch reads back.
        if (text.isEmpty() || !ktitems::autoLockItemKeyPathTable().predicateWithFormat(text)) {
            qCWarning(lcEngine) << "The locking rule cannot be stored and is dropped:" << text;
            rule.reset();
            text.clear();
        }
    }
    m_predicate = rule;
    m_unreadablePredicateText.clear();
    m_userDefaults.setString(kKTAutoLockPredicateKey, text);
}

// Decision.

bool KTAutoLockManager::shouldItemBeLocked(const KTImage &item) {
    const QString folder = ktengine::folderOfPath(item.filePath());
    if (!folder.isEmpty()) {
        for (const QString &locked : m_lockedPaths.folderPaths()) {
            if (ktengine::isFolderInsideRulePath(folder, locked)) return true;
        }
    }
    if (!m_lockedPaths.libraryPaths().isEmpty()) {
        if (const auto library = item.parentLibrary()) {
            const QString libraryPath =
                ktengine::cleanedRulePath(library->securityScopedURL().path());
            for (const QString &locked : m_lockedPaths.libraryPaths()) {
                if (ktfoundation::isEqualString(locked, libraryPath)) return true;
            }
        }
    }
    const std::optional<KTPredicate> rule = predicate();
    return rule && ktitems::autoLockItemKeyPathTable().evaluate(*rule, item);
}
