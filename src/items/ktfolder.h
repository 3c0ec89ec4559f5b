#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QList>
#include <QString>
#include <QUrl>

class KTFile;

// The catalog's record of one folder: a root folder the user added, or a subfolder found below
// one during an import. It holds its child folders and child files in order and, for a root, the
// security-scoped URL through which everything below it is read. Access through that URL is
// counted: started once, stopped when the last holder lets go or the folder is destroyed.
//
// Ownership: folders are held by std::shared_ptr (create them with folderWithID() or
// std::make_shared: adopting children needs the folder's own shared pointer). A folder owns its
// child folders and files; children point back weakly, so a child's parentFolder() answers null
// once the folder is gone.
//
// Threads: any thread; locks internally. Each folder guards its own fields; a deep search takes
// one folder's lock at a time.
class KTFolder : public std::enable_shared_from_this<KTFolder> {
public:
    explicit KTFolder(qint64 folderID);
    ~KTFolder();
    // A new folder; null when there is no id.
    static std::shared_ptr<KTFolder> folderWithID(std::optional<qint64> folderID);

    KTFolder(const KTFolder &) = delete;
    KTFolder &operator=(const KTFolder &) = delete;

    // Catalog id; fixed at construction.
    qint64 folderID() const { return m_folderID; }
    QString folderName() const;
    void setFolderName(const QString &name);
    // Catalog id of the parent folder; none for a root folder.
    std::optional<qint64> parentFolderID() const;
    void setParentFolderID(std::optional<qint64> folderID);
    // Non-owning back link; null for a root or when the parent is gone.
    std::shared_ptr<KTFolder> parentFolder() const;
    void setParentFolder(const std::weak_ptr<KTFolder> &folder);
    QUrl folderURL() const;
    void setFolderURL(const QUrl &url);
    QString folderPath() const;
    void setFolderPath(const QString &path);

    // The folder's own security-scoped URL, else the nearest ancestor's, else empty.
    QUrl securityScopedURL() const;
    // Replaces the own URL and moves the held access to it; the same URL again does nothing.
    void setSecurityScopedURL(const QUrl &url);
    // Counted start and stop of access through the own URL. A start that fails leaves the count
    // at 0; a release below 1 does nothing.
    void retainSecurityScopedResource();
    void releaseSecurityScopedResource();
    // How many holders the access through the own URL has.
    qint64 accessCount() const;

    // Child folders.
    QList<std::shared_ptr<KTFolder>> allFolders() const;
    qsizetype numberOfFolders() const;
    // Null out of range.
    std::shared_ptr<KTFolder> folderAtIndex(qsizetype index) const;
    // Adopts the folder (its parent id and link are set); a child already present keeps its
    // place; null, the folder itself and any of its ancestors are ignored.
    void addFolder(const std::shared_ptr<KTFolder> &folder);
    void addFoldersFromArray(const QList<std::shared_ptr<KTFolder>> &folders);
    // Releases the folder; its parent id and link are cleared even when it was no child.
    void removeFolder(const std::shared_ptr<KTFolder> &folder);
    void removeFoldersInArray(const QList<std::shared_ptr<KTFolder>> &folders);
    // True when the folder is a child or, when `descendant` is true, below a child.
    bool containsFolder(const KTFolder *folder, bool descendant) const;

    // Child files, as for folders.
    QList<std::shared_ptr<KTFile>> allFiles() const;
    qsizetype numberOfFiles() const;
    std::shared_ptr<KTFile> fileAtIndex(qsizetype index) const;
    void addFile(const std::shared_ptr<KTFile> &file);
    void addFilesFromArray(const QList<std::shared_ptr<KTFile>> &files);
    void removeFile(const std::shared_ptr<KTFile> &file);
    void removeFilesInArray(const QList<std::shared_ptr<KTFile>> &files);
    bool containsFile(const KTFile *file, bool descendant) const;

    // Test seam: replaces the platform's start and stop of security-scoped access (so that a
    // start can be made to fail); empty functions restore the platform's.
    static void setSecurityScopeAccessForTesting(std::function<bool(const QUrl &)> start,
                                                 std::function<void(const QUrl &)> stop);

private:
    void retainLocked();
    void releaseLocked();

    const qint64 m_folderID;

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    QString m_folderName;
    std::optional<qint64> m_parentFolderID;
    std::weak_ptr<KTFolder> m_parentFolder;
    QUrl m_folderURL;
    QString m_folderPath;
    QUrl m_securityScopedURL;
    qint64 m_accessCount = 0;
    std::vector<std::shared_ptr<KTFolder>> m_folders;
    std::vector<std::shared_ptr<KTFile>> m_files;
};
