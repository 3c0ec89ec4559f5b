#pragma once

#include <optional>

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "imaging/ktmedia.h"

// One photo or video as a photo-library reader found it: a plain record of the version the user
// sees, its master file, the library's previews and thumbnails, flags and metadata.
//
// This declares only what the item model and the library manager use of a library item; the
// photo-library model (src/libraries) implements it with the initialiser, setters, browser-item and
// operation-item answers. An item that also carries picture metadata additionally adopts
// KTFileInfoInterface.
//
// Ownership: shared (std::shared_ptr); a catalog file record keeps the item it stands for.
// Threads: a reader fills an item before handing it over; afterwards it is read from any thread.
// Nil values: an empty QString/QUrl/QStringList, an invalid QDateTime, an empty optional.
class KTLibraryItemInterface {
public:
    virtual ~KTLibraryItemInterface() = default;

    // "<library id>:<version id>", unique over all libraries of the catalog.
    virtual QString uuid() const = 0;
    // Catalog id of the library the item was read from.
    virtual std::optional<qint64> libraryID() const = 0;
    // Image or Movie.
    virtual KTMediaType mediaType() const = 0;
    // IPhoto, Aperture or Lightroom.
    virtual KTMediaSource mediaSource() const = 0;

    // Absolute paths of the master file and of the library's own renderings.
    virtual QString masterPath() const = 0;
    virtual QString fullSizePreviewPath() const = 0;
    virtual QString miniThumbnailPath() const = 0;
    // Catalog folder of a referenced master, and the security-scoped URL through which the
    // master opens; the library manager links them after a read (GUI thread).
    virtual std::optional<qint64> folderID() const = 0;
    virtual void setFolderID(std::optional<qint64> folderID) = 0;
    virtual QUrl folderURL() const = 0;
    virtual void setFolderURL(const QUrl &url) = 0;

    virtual QString versionUUID() const = 0;
    virtual std::optional<qint64> versionID() const = 0;
    virtual QString versionName() const = 0;
    virtual std::optional<qint64> versionNumber() const = 0;
    virtual QString albumUUID() const = 0;
    virtual QString albumPath() const = 0;
    virtual QString projectUUID() const = 0;
    virtual QString projectPath() const = 0;

    virtual QDateTime imageDate() const = 0;
    // Keywords and rating have the types of KTFileInfoInterface, so an item that adopts both
    // answers each once.
    virtual std::optional<QStringList> keywords() const = 0;
    // Colour label in the application's numbering (0-7).
    virtual std::optional<int> label() const = 0;
    virtual std::optional<qint64> rating() const = 0;
    virtual std::optional<qint64> imageWidth() const = 0;
    virtual std::optional<qint64> imageHeight() const = 0;

    virtual std::optional<bool> flagged() const = 0;
    virtual std::optional<bool> hidden() const = 0;
    // True when the master lives outside the library.
    virtual std::optional<bool> referenced() const = 0;
    virtual std::optional<bool> rejected() const = 0;
};
