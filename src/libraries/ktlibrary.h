#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include <QImage>
#include <QString>
#include <QUrl>

#include "items/ktlibraryinterface.h"
#include "libraries/ktlibrarynode.h"

class KTLibraryItemInterface;
class KTLibraryParser;
struct KTLibraryTree;

// A photo library of iPhoto, Aperture or Lightroom: the root of its tree (albums and items,
// filled by its reader) and the catalog's record of it (id, kind, name, path, version, URL), with
// the catalog files that came from it. The class operations recognise a library on disk.
//
// Library kinds: -1 no URL, 0 not a library, 1 iPhoto, 2 Aperture, 3 Lightroom.
//
// Security scope: a library holds one access to the scope of its URL for as long as it has one
// (accessorCount counts it); setting another URL moves the access, destruction ends it.
//
// Ownership: held by std::shared_ptr (libraryWithID); catalog files and tree nodes point back
// weakly. Threads: the record is set up before the library is shared and then read from any
// thread; the file list is guarded by a lock. The tree is not locked: it is installed and read on
// the GUI thread (see reloadLibrary).
class KTLibrary : public KTLibraryNode,
                  public KTLibraryInterface,
                  public std::enable_shared_from_this<KTLibrary> {
public:
    // A new library with that catalog id, no URL and an empty tree; null without an id.
    static std::shared_ptr<KTLibrary> libraryWithID(std::optional<qint64> libraryID);
    ~KTLibrary() override;

    // Recognising libraries on disk. Names are compared without regard to case.
    // True when libraryTypeAtURL answers 1, 2 or 3.
    static bool isLibraryAtURL(const QUrl &url);
    // -1 for an empty URL. A package (ktfoundation::isPackageAtURL) named *.photolibrary is 1,
    // *.aplibrary 2, any other package 1 when it holds "AlbumData.xml", else 0. A catalog
    // Work.lrcat with "Work Previews.lrdata" beside it is 3. Everything else is 0.
    static int libraryTypeAtURL(const QUrl &url);
    // The last path component, without its extension when that is lrcat, aplibrary or
    // photolibrary.
    static QString libraryTitleAtURL(const QUrl &url);
    // "3.0" for every Lightroom catalog. For iPhoto and Aperture: from
    // "Database/DataModelVersion.plist" when the library has one ("9.0"/"9.3", "3.0"/"3.3"), else
    // the application's version text from "Info.plist", "AlbumData.xml", "AlbumData2.xml" or
    // "iLifeShared/AlbumData2.xml", the first that has one. Null when there is none.
    static QString libraryVersionAtURL(const QUrl &url);
    // The reader class a library of that kind and version is read with ("KTIPhotoParser" …);
    // empty when there is none.
    static QString parserClassNameForLibrary(std::optional<qint64> type, const QString &version);

    // Catalog record.
    std::optional<qint64> libraryID() const override { return m_libraryID; }
    std::optional<qint64> libraryType() const override { return m_libraryType; }
    void setLibraryType(std::optional<qint64> type) override { m_libraryType = type; }
    QString libraryName() const override { return m_libraryName; }
    void setLibraryName(const QString &name) override { m_libraryName = name; }
    QString libraryPath() const override { return m_libraryPath; }
    void setLibraryPath(const QString &path) override { m_libraryPath = path; }
    QString libraryVersion() const override { return m_libraryVersion; }
    void setLibraryVersion(const QString &version) override { m_libraryVersion = version; }
    QUrl securityScopedURL() const override { return m_securityScopedURL; }
    // When the URL differs from the one held: ends the access to the old scope, keeps the new
    // URL and starts an access to its scope.
    void setSecurityScopedURL(const QUrl &url) override;
    QString title() const override { return KTLibraryNode::title(); }
    void setTitle(const QString &title) override { KTLibraryNode::setTitle(title); }
    QImage icon() const override { return KTLibraryNode::icon(); }
    void setIcon(const QImage &icon) override { KTLibraryNode::setIcon(icon); }
    QImage iconSelected() const override { return KTLibraryNode::iconSelected(); }
    void setIconSelected(const QImage &icon) override { KTLibraryNode::setIconSelected(icon); }

    // Security-scope counting. retain starts the access when the count is 0 (and stays at 0 when
    // that fails); release ends it when the count falls from 1 to 0 and ignores a count below 1.
    void retainSecurityScopedResource();
    void releaseSecurityScopedResource();
    qint64 accessorCount() const { return m_accessorCount; }

    // Catalog files of the library, in the order added, each once. Adding links the file to the
    // library (id and weak pointer); removing a file of the library unlinks it. Null is ignored.
    void addFile(const std::shared_ptr<KTFile> &file) override;
    void addFilesFromArray(const std::vector<std::shared_ptr<KTFile>> &files);
    void removeFile(const std::shared_ptr<KTFile> &file) override;
    void removeFilesInArray(const std::vector<std::shared_ptr<KTFile>> &files);
    bool containsFile(const std::shared_ptr<KTFile> &file) const override;
    qint64 numberOfFiles() const;
    // Null outside the list.
    std::shared_ptr<KTFile> fileAtIndex(qint64 index) const;
    std::vector<std::shared_ptr<KTFile>> allFiles() const override;

    // The reader for the library's kind and version, made by the maker registered for its class
    // (ktlibraries::registerParserMaker). Null without `*error` for a kind that has no readers
    // and while the reader's maker is not registered; null with error 100 of kKTErrorDomain for
    // an iPhoto, Aperture or Lightroom library of a version no reader reads; null with the
    // maker's error when the reader cannot open the library.
    std::shared_ptr<KTLibraryParser> findParser(KTError *error);
    // Reads the library again on the calling thread. After a successful read the GUI thread
    // installs the new tree and hands the referenced items to the library manager while this
    // waits.
    // REQUIRES: not called on the GUI thread while the GUI thread waits for the caller.
    bool reloadLibrary(KTError *error) override;
    // Reads the library again in the background. On the GUI thread: installs the tree the reader
    // delivers, calls `handler` (when given) with the outcome, and after a success hands the
    // referenced items to the library manager. Without a reader `handler` is called at once with
    // false and findParser's error. Call on the GUI thread.
    void reloadLibraryWithCompletionHandler(
        std::function<void(bool success, const KTError &error)> handler);

    // The library's own item map, which holds every item once.
    std::vector<std::shared_ptr<KTLibraryItem>> allNestedItems() const override;
    // The item of the library's own map under that version id; null when there is none.
    std::shared_ptr<KTLibraryItemInterface> itemWithID(qint64 versionID) const override;

    // For logs: the object and its path.
    QString description() const;

    // "DHErrorDomain" 100: the library of kind `libraryType` titled `title` at `libraryPath` is
    // of the unsupported version `libraryVersion`, or, when that is blank, of a version that
    // could not be read.
    static KTError unsupportedVersionError(std::optional<qint64> libraryType, const QString &title,
                                           const QString &libraryPath,
                                           const QString &libraryVersion);

private:
    explicit KTLibrary(qint64 libraryID);

    KTError unsupportedVersionError() const;
    // Runs on the GUI thread.
    void installTree(const KTLibraryTree &tree);
    void processReferencedItems() const;

    const std::optional<qint64> m_libraryID;
    std::optional<qint64> m_libraryType;
    QString m_libraryName, m_libraryPath, m_libraryVersion;
    QUrl m_securityScopedURL;
    qint64 m_accessorCount = 0;

    mutable std::mutex m_filesMutex;
    std::vector<std::shared_ptr<KTFile>> m_childFiles;  // guarded by m_filesMutex
    // The same files for membership, so adding a library's many files stays linear.
    std::unordered_set<const KTFile *> m_childFileSet;  // guarded by m_filesMutex
};

namespace ktlibraries {

// The referenced-items step of a read: hands the library items whose master lives outside the
// library to the library manager, which asks for access to their folders. GUI thread.
void handReferencedItemsToLibraryManager(
    const std::vector<std::shared_ptr<KTLibraryItemInterface>> &items);
// Replaces the step by `handler` (null restores it).
void setReferencedItemsHandlerForTesting(
    std::function<void(const std::vector<std::shared_ptr<KTLibraryItemInterface>> &)> handler);

}  // namespace ktlibraries
