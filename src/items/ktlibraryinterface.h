#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QString>
#include <QUrl>

class KTError;
class KTFile;
class KTLibraryItemInterface;

// A photo library as the catalog and the library manager see it: a catalog record (id, kind,
// name, path, version, URL, title, icons), the catalog files that came from it, and a way to
// read it again. The photo-library model (src/libraries) implements it with the library tree,
// its readers and security-scope counting; the item model sees only this interface, so it sits
// below the libraries. New libraries are made through KTLibraryModel (ktlibrarymodel.h).
//
// Ownership: libraries are held by std::shared_ptr; catalog files point back at their library
// weakly. Threads: the catalog record is set up by whoever makes the library before it is
// shared; afterwards its fields are read from any thread. reloadLibrary runs on a worker thread.
class KTLibraryInterface {
public:
    virtual ~KTLibraryInterface() = default;

    // Catalog id; set when the library is made and never changed.
    virtual std::optional<qint64> libraryID() const = 0;

    // Kind: 1 iPhoto, 2 Aperture, 3 Lightroom (see KTLibraryModel::libraryTypeAtURL).
    virtual std::optional<qint64> libraryType() const = 0;
    virtual void setLibraryType(std::optional<qint64> type) = 0;
    // Last path component of the library, extension kept.
    virtual QString libraryName() const = 0;
    virtual void setLibraryName(const QString &name) = 0;
    // Path of the library package or catalog file.
    virtual QString libraryPath() const = 0;
    virtual void setLibraryPath(const QString &path) = 0;
    // "major.minor", or the version text of the library's application; empty when unknown.
    virtual QString libraryVersion() const = 0;
    virtual void setLibraryVersion(const QString &version) = 0;
    // URL of the library, resolved with its security scope; empty when it has none. Setting
    // it moves the library's one access to the new scope.
    virtual QUrl securityScopedURL() const = 0;
    virtual void setSecurityScopedURL(const QUrl &url) = 0;
    // Display name and source-list icons.
    virtual QString title() const = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual QImage icon() const = 0;
    virtual void setIcon(const QImage &icon) = 0;
    virtual QImage iconSelected() const = 0;
    virtual void setIconSelected(const QImage &icon) = 0;

    // Catalog files that came from this library, in the order added, each once. Adding sets the
    // file's parent library id and (weak) parent library; removing clears both. A null file is
    // ignored.
    virtual void addFile(const std::shared_ptr<KTFile> &file) = 0;
    virtual void removeFile(const std::shared_ptr<KTFile> &file) = 0;
    virtual bool containsFile(const std::shared_ptr<KTFile> &file) const = 0;
    virtual std::vector<std::shared_ptr<KTFile>> allFiles() const = 0;

    // Reads the library again with its reader, on the calling thread, which must not be the GUI
    // thread: the referenced-items step afterwards runs there while this waits. False, with
    // `*error` set when the reader gave one, when there is no reader or the read failed.
    virtual bool reloadLibrary(KTError *error) = 0;
    // The item of the library's own map under that version id, after a read; null otherwise.
    virtual std::shared_ptr<KTLibraryItemInterface> itemWithID(qint64 versionID) const = 0;
};
