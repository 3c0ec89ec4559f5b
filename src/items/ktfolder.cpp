/*
 * Keeps a folder's subfolders and files, its link to the parent, and a counted hold on a
 * security-scoped URL. A folder owns its subfolders through shared pointers and they point back
 * weakly, so a parent link does not keep a tree alive. The mutex guards the state of one folder;
 * calls into other folders and files are made after it is released, so walks up and down the tree
 * do not hold two folder locks at once. Adding children needs a folder that is itself owned by a
 * shared_ptr, because their parent link comes from weak_from_this.
 */
#include "items/ktfolder.h"

#include <algorithm>
#include <unordered_set>

#include <QSet>

#include "items/ktfile.h"
#include "items/ktsecurityscope_p.h"

namespace {

// Compares addresses, not IDs: two objects made for the same folder ID count as different entries.
template <typename T>
bool containsPointer(const std::vector<std::shared_ptr<T>> &list, const T *item) {
    return std::any_of(list.begin(), list.end(),
                       [item](const std::shared_ptr<T> &entry) { return entry.get() == item; });
}

// Scans the whole list per item, which suits a few items; addFilesFromArray uses a set for larger
// batches.
template <typename T>
void appendUnique(std::vector<std::shared_ptr<T>> &list, const std::shared_ptr<T> &item) {
    if (!containsPointer(list, item.get())) list.push_back(item);
}

template <typename T>
void erasePointer(std::vector<std::shared_ptr<T>> &list, const T *item) {
    std::erase_if(list, [item](const std::shared_ptr<T> &entry) { return entry.get() == item; });
}

// Gives null for an index out of range, which a caller can meet when the list shrinks between
// asking for the count and the entry. The sign is tested first, since a negative index would turn
// into a huge size_t.
template <typename T>
std::shared_ptr<T> atIndex(const std::vector<std::shared_ptr<T>> &list, qsizetype index) {
    if (index < 0 || index >= qsizetype(list.size())) return nullptr;
    return list[size_t(index)];
}

}  // namespace

KTFolder::KTFolder(qint64 folderID) : m_folderID(folderID) {}

// One stop is enough whatever the count, because retainLocked starts access only on the step from
// 0 to 1.
KTFolder::~KTFolder() {
    // Destroying a folder that still holds access stops it once.
    if (m_accessCount > 0) ktitems::stopAccessingSecurityScopedURL(m_securityScopedURL);
}

// Makes a new object on each call, so asking twice for ID 7 gives two folders with separate
// children and access counts. Creating it with make_shared is what lets weak_from_this work later.
std::shared_ptr<KTFolder> KTFolder::folderWithID(std::optional<qint64> folderID) {
    if (!folderID) return nullptr;
    return std::make_shared<KTFolder>(*folderID);
}

QString KTFolder::folderName() const {
    std::scoped_lock lock(m_mutex);
    return m_folderName;
}

void KTFolder::setFolderName(const QString &name) {
    std::scoped_lock lock(m_mutex);
    m_folderName = name;
}

std::optional<qint64> KTFolder::parentFolderID() const {
    std::scoped_lock lock(m_mutex);
    return m_parentFolderID;
}

void KTFolder::setParentFolderID(std::optional<qint64> folderID) {
    std::scoped_lock lock(m_mutex);
    m_parentFolderID = folderID;
}

// Null when no parent was set and also when the parent has been destroyed, as the link does not
// keep it alive.
std::shared_ptr<KTFolder> KTFolder::parentFolder() const {
    std::scoped_lock lock(m_mutex);
    return m_parentFolder.lock();
}

void KTFolder::setParentFolder(const std::weak_ptr<KTFolder> &folder) {
    std::scoped_lock lock(m_mutex);
    m_parentFolder = folder;
}

QUrl KTFolder::folderURL() const {
    std::scoped_lock lock(m_mutex);
    return m_folderURL;
}

void KTFolder::setFolderURL(const QUrl &url) {
    std::scoped_lock lock(m_mutex);
    m_folderURL = url;
}

QString KTFolder::folderPath() const {
    std::scoped_lock lock(m_mutex);
    return m_folderPath;
}

void KTFolder::setFolderPath(const QString &path) {
    std::scoped_lock lock(m_mutex);
    m_folderPath = path;
}

// Finds the nearest URL going upward: the folder's own if it has one, else that of the closest
// ancestor with one, else an empty URL.
QUrl KTFolder::securityScopedURL() const {
    std::shared_ptr<KTFolder> parent;
    {
        std::scoped_lock lock(m_mutex);
        if (!m_securityScopedURL.isEmpty()) return m_securityScopedURL;
        // The shared pointer keeps the parent alive during the call below, which runs after the
        // lock is dropped.
        parent = m_parentFolder.lock();
    }
    return parent ? parent->securityScopedURL() : QUrl();
}

void KTFolder::setSecurityScopedURL(const QUrl &url) {
    std::scoped_lock lock(m_mutex);
    // Without this return, setting the same URL again could stop access and start it anew.
    if (url == m_securityScopedURL) return;
    // Has to come before the assignment, because a stop needs the URL that access was started
    // with.
    releaseLocked();
    m_securityScopedURL = url;
    retainLocked();
}

void KTFolder::retainSecurityScopedResource() {
    std::scoped_lock lock(m_mutex);
    retainLocked();
}

void KTFolder::releaseSecurityScopedResource() {
    std::scoped_lock lock(m_mutex);
    releaseLocked();
}

qint64 KTFolder::accessCount() const {
    std::scoped_lock lock(m_mutex);
    return m_accessCount;
}

// The caller must hold m_mutex. Access is started on the first retain and later ones just count.
// Without a URL, or when the start fails, the count stays 0 and there is nothing to release.
void KTFolder::retainLocked() {
    if (m_accessCount == 0) {
        if (m_securityScopedURL.isEmpty()) return;
        if (!ktitems::startAccessingSecurityScopedURL(m_securityScopedURL)) return;
    }
    ++m_accessCount;
}

// The caller must hold m_mutex. A release at 0 is ignored, so the count cannot go negative. After
// two retains the first release leaves 1 and the second reaches 0 and stops access.
void KTFolder::releaseLocked() {
    if (m_accessCount < 1) return;
    --m_accessCount;
    if (m_accessCount == 0) ktitems::stopAccessingSecurityScopedURL(m_securityScopedURL);
}

// Returns a copy, so the caller can walk it without the lock while other threads add or remove;
// its shared pointers keep the folders alive.
QList<std::shared_ptr<KTFolder>> KTFolder::allFolders() const {
    std::scoped_lock lock(m_mutex);
    return QList<std::shared_ptr<KTFolder>>(m_folders.begin(), m_folders.end());
}

qsizetype KTFolder::numberOfFolders() const {
    std::scoped_lock lock(m_mutex);
    return qsizetype(m_folders.size());
}

std::shared_ptr<KTFolder> KTFolder::folderAtIndex(qsizetype index) const {
    std::scoped_lock lock(m_mutex);
    return atIndex(m_folders, index);
}

void KTFolder::addFolder(const std::shared_ptr<KTFolder> &folder) {
    if (!folder) return;
    addFoldersFromArray({folder});
}

void KTFolder::addFoldersFromArray(const QList<std::shared_ptr<KTFolder>> &folders) {
    const std::weak_ptr<KTFolder> self = weak_from_this();
    std::vector<std::shared_ptr<KTFolder>> adopted;
    for (const auto &folder : folders) {
        // Adopting itself or an ancestor would make a ring of owners: the folders would never be
        // freed, and every walk up or down the tree would go round it until the stack ran out.
        if (!folder || folder.get() == this || folder->containsFolder(this, true)) continue;
        // The links are set before this folder's lock is taken, because the setters lock the
        // child's own mutex.
        folder->setParentFolderID(m_folderID);
        folder->setParentFolder(self);
        adopted.push_back(folder);
    }
    // Taken once for the whole batch. A folder already held, or listed twice, is stored once.
    std::scoped_lock lock(m_mutex);
    for (const auto &folder : adopted) appendUnique(m_folders, folder);
}

void KTFolder::removeFolder(const std::shared_ptr<KTFolder> &folder) {
    if (!folder) return;
    removeFoldersInArray({folder});
}

void KTFolder::removeFoldersInArray(const QList<std::shared_ptr<KTFolder>> &folders) {
    {
        std::scoped_lock lock(m_mutex);
        for (const auto &folder : folders) erasePointer(m_folders, folder.get());
    }
    // Runs after the lock is released, since the setters lock each child. The array still holds
    // the folders, so they are alive even if m_folders was their only other owner.
    for (const auto &folder : folders) {
        if (!folder || folder.get() == this) continue;
        folder->setParentFolderID(std::nullopt);
        folder->setParentFolder({});
    }
}

// Looks at the direct children first and, if descendant is set, goes depth first through a copy of
// the list, so no lock is held during the recursion. The folder asked for is compared by address
// and not dereferenced.
bool KTFolder::containsFolder(const KTFolder *folder, bool descendant) const {
    if (!folder) return false;
    std::vector<std::shared_ptr<KTFolder>> children;
    {
        std::scoped_lock lock(m_mutex);
        if (containsPointer(m_folders, folder)) return true;
        if (!descendant) return false;
        children = m_folders;
    }
    return std::any_of(children.begin(), children.end(),
                       [folder](const auto &child) { return child->containsFolder(folder, true); });
}

QList<std::shared_ptr<KTFile>> KTFolder::allFiles() const {
    std::scoped_lock lock(m_mutex);
    return QList<std::shared_ptr<KTFile>>(m_files.begin(), m_files.end());
}

qsizetype KTFolder::numberOfFiles() const {
    std::scoped_lock lock(m_mutex);
    return qsizetype(m_files.size());
}

std::shared_ptr<KTFile> KTFolder::fileAtIndex(qsizetype index) const {
    std::scoped_lock lock(m_mutex);
    return atIndex(m_files, index);
}

void KTFolder::addFile(const std::shared_ptr<KTFile> &file) {
    if (!file) return;
    addFilesFromArray({file});
}

void KTFolder::addFilesFromArray(const QList<std::shared_ptr<KTFile>> &files) {
    const std::weak_ptr<KTFolder> self = weak_from_this();
    for (const auto &file : files) {
        if (!file) continue;
        file->setParentFolderID(m_folderID);
        file->setParentFolder(self);
    }
    std::scoped_lock lock(m_mutex);
    // The way addFile comes in: for one file a plain scan is enough, and building a table of the
    // whole folder would cost more.
    if (files.size() == 1) {
        if (files.front()) appendUnique(m_files, files.front());
        return;
    }
    // The catalog hands a folder all its files in one batch, and a folder may hold tens of
    // thousands of photos: a table of the files held keeps the batch linear, where a scan of the
    // list for each file would grow with the square of the folder's size.
    QSet<const KTFile *> held;
    held.reserve(qsizetype(m_files.size()) + files.size());
    for (const auto &file : m_files) held.insert(file.get());
    for (const auto &file : files) {
        // The table also takes the files added in this loop, so one listed twice in the batch is
        // stored once.
        if (!file || held.contains(file.get())) continue;
        held.insert(file.get());
        m_files.push_back(file);
    }
}

void KTFolder::removeFile(const std::shared_ptr<KTFile> &file) {
    if (!file) return;
    removeFilesInArray({file});
}

void KTFolder::removeFilesInArray(const QList<std::shared_ptr<KTFile>> &files) {
    {
        // One pass over the folder for the whole array: a hundred thousand photos taken out of
        // it one pass each would compare every pair.
        std::unordered_set<const KTFile *> removed;
        removed.reserve(size_t(files.size()));
        // Built before the lock is taken, so the folder is locked just for the pass over m_files.
        // A null entry matches nothing there, as the add methods keep nulls out.
        for (const auto &file : files) removed.insert(file.get());
        std::scoped_lock lock(m_mutex);
        std::erase_if(m_files, [&](const std::shared_ptr<KTFile> &entry) {
            return removed.contains(entry.get());
        });
    }
    // The links are cleared outside the lock, in the same order as in removeFoldersInArray.
    for (const auto &file : files) {
        if (!file) continue;
        file->setParentFolderID(std::nullopt);
        file->setParentFolder({});
    }
}

// Works as containsFolder does: the folder's own files first, then its subfolders through a copied
// list, stopping at the first match.
bool KTFolder::containsFile(const KTFile *file, bool descendant) const {
    if (!file) return false;
    std::vector<std::shared_ptr<KTFolder>> children;
    {
        std::scoped_lock lock(m_mutex);
        if (containsPointer(m_files, file)) return true;
        if (!descendant) return false;
        children = m_folders;
    }
    return std::any_of(children.begin(), children.end(),
                       [file](const auto &child) { return child->containsFile(file, true); });
}

// Hands both functions on to ktitems and keeps nothing in the folder itself.
void KTFolder::setSecurityScopeAccessForTesting(std::function<bool(const QUrl &)> start,
                                                std::function<void(const QUrl &)> stop) {
    ktitems::setSecurityScopeAccessHooksForTesting(std::move(start), std::move(stop));
}
