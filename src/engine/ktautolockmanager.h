#pragma once

#include <optional>

#include <QSet>
#include <QString>
#include <QStringList>

#include "engine/ktrulepathlist.h"
#include "platform/ktpredicate.h"

class KTImage;
class KTUserDefaults;

// The user-defaults keys: the locked folders and libraries (a list of path strings) and the
// locking rule (its predicate text; empty for no rule).
inline const QString kKTAutoLockFoldersKey = QStringLiteral("DHAutoLockFolders");
inline const QString kKTAutoLockPredicateKey = QStringLiteral("DHAutoLockPredicate");

// Decides which items are locked as they come into the Photo List, so that the bulk commands
// never mark, trash or move them: items inside a locked folder, items of a locked photo library,
// and items that match the user's rule (a predicate over the KTAutoLockItem key paths).
//
// The manager owns the locked list (folders and libraries in the order added) and the rule, both
// read from the user defaults on first use and written back after every change. A locked path
// that does not exist when the list is read or added to stays in the list, and in the stored
// list, so the items of a folder on a disk that is not mounted keep their protection after the
// next edit; it locks nothing while it is missing.
//
// Threads: GUI thread only.
class KTAutoLockManager {
public:
    // Lists read from and written to `userDefaults` (not owned; it outlives the manager).
    explicit KTAutoLockManager(KTUserDefaults &userDefaults);
    KTAutoLockManager(const KTAutoLockManager &) = delete;
    KTAutoLockManager &operator=(const KTAutoLockManager &) = delete;

    // The manager of the application, over the standard user defaults, made on first use.
    static KTAutoLockManager &defaultManager();

    // The locked list, missing paths included, in the order added.
    QStringList allLockedItems();
    // The existing locked paths that are folders, and those that are photo libraries.
    QSet<QString> lockedFolderPaths();
    QSet<QString> lockedLibraryPaths();
    // Appends the cleaned path to the locked list and stores the list. False, changing nothing,
    // for a path already in the list and for an empty or relative one.
    bool addLockedItemAtPath(const QString &path);
    // Removes the path at that index and stores the list; false, changing nothing, for an index
    // out of range.
    bool removeLockedItemAtIndex(qint64 index);

    // The rule; nullopt when there is none. Read from the user defaults on first use (and while
    // none is stored) with the KTAutoLockItem key paths only: a text that cannot be read is no
    // rule, and is logged once.
    std::optional<KTPredicate> predicate();
    // Cleans the rule and stores its text (the empty text for no rule). The rule editor turns a
    // row whose text is empty into the always-false predicate; those rows are dropped from the
    // top level, which keeps its AND or OR. A NOT of such a row, a rule with no row left, and an
    // always-false rule are no rule. A rule that cannot be stored as text (one evaluated by code,
    // or one that names other key paths) is refused as no rule, with a warning, so that what
    // holds now also holds after the next launch.
    void setPredicate(const std::optional<KTPredicate> &predicate);

    // True when the item's folder is a locked folder or lies inside one, or its parent library
    // is a locked library, or the rule matches it.
    bool shouldItemBeLocked(const KTImage &item);

private:
    // Not owned.
    KTUserDefaults &m_userDefaults;
    KTRulePathList m_lockedPaths;
    std::optional<KTPredicate> m_predicate;
    // The stored text last found unreadable: not read again while it stays stored.
    QString m_unreadablePredicateText;
};
