/*
 * Reads the stored path list once, answers from memory and writes the whole list back after a
 * change. The list of all paths is the one that is stored; the folder and library lists are
 * derived from it by looking at the disk, and are never stored themselves.
 */
#include "engine/ktrulepathlist.h"

#include <QFileInfo>

#include "engine/ktrulepaths_p.h"
#include "platform/ktuserdefaults.h"

KTRulePathList::KTRulePathList(KTUserDefaults &userDefaults, QString key)
    : m_userDefaults(userDefaults), m_key(std::move(key)) {}

const QStringList &KTRulePathList::allPaths() {
    loadIfNeeded();
    return m_allPaths;
}

const QStringList &KTRulePathList::folderPaths() {
    loadIfNeeded();
    return m_folderPaths;
}

const QStringList &KTRulePathList::libraryPaths() {
    loadIfNeeded();
    return m_libraryPaths;
}

bool KTRulePathList::addPath(const QString &path) {
    // Must come before the change: store() writes all of m_allPaths, so appending to an unread
    // list would replace the stored paths with the new one alone.
    loadIfNeeded();
    const QString cleaned = ktengine::cleanedRulePath(path);
    if (cleaned.isEmpty() || m_allPaths.contains(cleaned)) return false;
    m_allPaths.append(cleaned);
    sortIntoKind(cleaned);
    store();
    return true;
}

bool KTRulePathList::removePathAtIndex(qint64 index) {
    loadIfNeeded();
    if (index < 0 || index >= m_allPaths.size()) return false;
    const QString path = m_allPaths.takeAt(index);
    m_folderPaths.removeAll(path);
    m_libraryPaths.removeAll(path);
    store();
    return true;
}

KTIndexSet KTRulePathList::movePathsAtIndexes(const KTIndexSet &indexes, qint64 index) {
    loadIfNeeded();
    // The target counts positions before the move. In A B C D, moving index 0 to 3 gives B C A D
    // and answers index 2.
    const KTIndexSet moved = ktengine::moveObjectsAtIndexes(m_allPaths, indexes, index);
    store();
    return moved;
}

void KTRulePathList::loadIfNeeded() {
    if (m_loaded) return;
    m_loaded = true;
    m_allPaths = ktengine::rulePathsFromStoredList(m_userDefaults.arrayForKey(m_key));
    for (const QString &path : std::as_const(m_allPaths)) sortIntoKind(path);
}

void KTRulePathList::sortIntoKind(const QString &path) {
    // A path that is not there now cannot be told apart as folder or library, and holds no item
    // to match; it only keeps its place in the list.
    if (!QFileInfo::exists(path)) return;
    if (ktengine::isLibraryAtPath(path))
        m_libraryPaths.append(path);
    else
        m_folderPaths.append(path);
}

void KTRulePathList::store() {
    m_userDefaults.setObject(m_key, ktengine::storedListFromRulePaths(m_allPaths));
}
