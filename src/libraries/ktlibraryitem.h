#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "items/ktbrowseriteminterface.h"
#include "items/ktlibraryiteminterface.h"
#include "items/ktoperationitem.h"

class KTLibraryInterface;

// One photo or video as a library reader found it in an iPhoto, Aperture or Lightroom library:
// the version the user sees, the master file behind it, where the library keeps previews and
// thumbnails, and the flags and metadata the library holds. The media palette shows it through
// the browser-item answers; the catalog copies its values into a file record.
//
// Made only for a library that has a catalog id and a URL (itemWithLibrary). Within a library
// tree an item is stored under its versionID.
//
// Ownership: shared (std::shared_ptr). Threads: a plain record without a lock. A reader fills it
// on its own thread before it hands the tree over; afterwards it is read from any thread, and
// only `missing` and the folder fields change, on the GUI thread.
// Nil values: an empty QString/QUrl, an invalid QDateTime, an empty optional.
class KTLibraryItem : public KTLibraryItemInterface,
                      public KTBrowserItemInterface,
                      public KTOperationItem {
public:
    // A new item of `library`, with its catalog id, URL (as libraryURL) and version, and its kind
    // as mediaSource. Null when there is no library or it has no id or no URL.
    static std::shared_ptr<KTLibraryItem> itemWithLibrary(const KTLibraryInterface *library);

    // "<libraryID>:<versionID>", unique over all libraries of the catalog.
    QString uuid() const override;

    std::optional<qint64> libraryID() const override { return m_libraryID; }
    void setLibraryID(std::optional<qint64> value) { m_libraryID = value; }
    QUrl libraryURL() const { return m_libraryURL; }
    void setLibraryURL(const QUrl &value) { m_libraryURL = value; }
    QString libraryVersion() const { return m_libraryVersion; }
    void setLibraryVersion(const QString &value) { m_libraryVersion = value; }
    KTMediaSource mediaSource() const override { return m_mediaSource; }
    void setMediaSource(KTMediaSource value) { m_mediaSource = value; }
    KTMediaType mediaType() const override { return m_mediaType; }
    void setMediaType(KTMediaType value) { m_mediaType = value; }

    std::optional<qint64> folderID() const override { return m_folderID; }
    void setFolderID(std::optional<qint64> value) override { m_folderID = value; }
    QUrl folderURL() const override { return m_folderURL; }
    void setFolderURL(const QUrl &value) override { m_folderURL = value; }

    QString masterPath() const override { return m_masterPath; }
    void setMasterPath(const QString &value) { m_masterPath = value; }
    QString fullSizePreviewPath() const override { return m_fullSizePreviewPath; }
    void setFullSizePreviewPath(const QString &value) { m_fullSizePreviewPath = value; }
    QString thumbnailPath() const { return m_thumbnailPath; }
    void setThumbnailPath(const QString &value) { m_thumbnailPath = value; }
    QString miniThumbnailPath() const override { return m_miniThumbnailPath; }
    void setMiniThumbnailPath(const QString &value) { m_miniThumbnailPath = value; }

    QString masterUUID() const { return m_masterUUID; }
    void setMasterUUID(const QString &value) { m_masterUUID = value; }
    std::optional<qint64> masterID() const { return m_masterID; }
    void setMasterID(std::optional<qint64> value) { m_masterID = value; }
    QString masterName() const { return m_masterName; }
    void setMasterName(const QString &value) { m_masterName = value; }

    QString versionUUID() const override { return m_versionUUID; }
    void setVersionUUID(const QString &value) { m_versionUUID = value; }
    std::optional<qint64> versionID() const override { return m_versionID; }
    void setVersionID(std::optional<qint64> value) { m_versionID = value; }
    QString versionName() const override { return m_versionName; }
    void setVersionName(const QString &value) { m_versionName = value; }
    std::optional<qint64> versionNumber() const override { return m_versionNumber; }
    void setVersionNumber(std::optional<qint64> value) { m_versionNumber = value; }

    QString albumUUID() const override { return m_albumUUID; }
    void setAlbumUUID(const QString &value) { m_albumUUID = value; }
    QString albumPath() const override { return m_albumPath; }
    void setAlbumPath(const QString &value) { m_albumPath = value; }
    QString projectUUID() const override { return m_projectUUID; }
    void setProjectUUID(const QString &value) { m_projectUUID = value; }
    QString projectPath() const override { return m_projectPath; }
    void setProjectPath(const QString &value) { m_projectPath = value; }

    std::optional<bool> flagged() const override { return m_flagged; }
    void setFlagged(std::optional<bool> value) { m_flagged = value; }
    std::optional<bool> hidden() const override { return m_hidden; }
    void setHidden(std::optional<bool> value) { m_hidden = value; }
    std::optional<bool> referenced() const override { return m_referenced; }
    void setReferenced(std::optional<bool> value) { m_referenced = value; }
    std::optional<bool> rejected() const override { return m_rejected; }
    void setRejected(std::optional<bool> value) { m_rejected = value; }

    std::optional<qint64> imageWidth() const override { return m_imageWidth; }
    void setImageWidth(std::optional<qint64> value) { m_imageWidth = value; }
    std::optional<qint64> imageHeight() const override { return m_imageHeight; }
    void setImageHeight(std::optional<qint64> value) { m_imageHeight = value; }
    QDateTime imageDate() const override { return m_imageDate; }
    void setImageDate(const QDateTime &value) { m_imageDate = value; }
    std::optional<QStringList> keywords() const override { return m_keywords; }
    void setKeywords(const std::optional<QStringList> &value) { m_keywords = value; }
    std::optional<int> label() const override { return m_label; }
    void setLabel(std::optional<int> value) { m_label = value; }
    std::optional<qint64> rating() const override { return m_rating; }
    void setRating(std::optional<qint64> value) { m_rating = value; }

    // Whether the master file was not found; the media palette sets it.
    bool isMissing() const { return m_missing; }
    void setMissing(bool value) { m_missing = value; }

    // Browser answers. Library items are never marked or locked and have no subtitle or icon.
    QUrl previewItemURL() const override;
    QString previewItemTitle() const override { return browserItemTitle(); }
    QString browserItemSubtitleWithMask(qint32) const override { return {}; }
    QString infoStringWithMask(qint32) const override { return {}; }
    QString browserItemUUID() const override { return uuid(); }
    // versionName, else masterName.
    QString browserItemTitle() const override;
    QString browserItemSubtitle() const override { return {}; }
    QDateTime browserItemDate() const override { return m_imageDate; }
    std::optional<int> browserItemLabel() const override { return m_label; }
    std::optional<int> browserItemRating() const override;
    QStringList browserItemKeywords() const override { return m_keywords.value_or(QStringList()); }
    QImage browserItemIcon() const override { return {}; }
    // The library's renderings (mini thumbnail, thumbnail, full-size preview) through the
    // library's URL, then the master: through folderURL for a referenced item, through the
    // library's URL for one kept inside the library. Empty for an item that is neither an image
    // nor a movie.
    QList<KTThumbnailLocation> browserItemThumbnailLocations() const override;
    QSizeF browserItemImageSize() const override;
    KTMediaType browserItemMediaType() const override { return m_mediaType; }
    KTMediaSource browserItemMediaSource() const override { return m_mediaSource; }
    bool isBrowserItemMarked() const override { return false; }
    bool isBrowserItemFlagged() const override { return m_flagged.value_or(false); }
    bool isBrowserItemRejected() const override { return m_rejected.value_or(false); }
    bool isBrowserItemReferenced() const override { return m_referenced.value_or(false); }
    bool isBrowserItemHidden() const override { return m_hidden.value_or(false); }
    bool isBrowserItemLocked() const override { return false; }
    bool isBrowserItemMissing() const override { return m_missing; }

    // Operation answers: the master file, the library's values and the version's identity.
    QString operationItemTitle() const override { return browserItemTitle(); }
    QDateTime operationItemDate() const override { return browserItemDate(); }
    QString operationFilePath() const override { return m_masterPath; }
    QString operationFileName() const override;
    // The type of the master file, read from the file on first use and kept; empty while it
    // cannot be read, and then read again at the next call. Any thread.
    QString operationFileType() const override;
    // A library item has no catalog id.
    std::optional<qint64> operationFileID() const override { return std::nullopt; }
    std::optional<qint64> operationParentLibraryID() const override { return m_libraryID; }
    QUrl operationParentLibraryURL() const override { return m_libraryURL; }
    QString operationParentLibraryVersion() const override { return m_libraryVersion; }
    std::optional<qint64> operationLibraryItemVersionID() const override { return m_versionID; }
    QString operationLibraryItemVersionUUID() const override { return m_versionUUID; }
    std::optional<qint64> operationLibraryItemVersionNumber() const override {
        return m_versionNumber;
    }
    QString operationLibraryItemUUID() const override { return uuid(); }
    KTMediaSource operationMediaSource() const override { return m_mediaSource; }

private:
    KTLibraryItem() = default;

    std::optional<qint64> m_libraryID;
    QUrl m_libraryURL;
    QString m_libraryVersion;
    KTMediaSource m_mediaSource = KTMediaSource::NotDetermined;
    KTMediaType m_mediaType = KTMediaType::Image;
    std::optional<qint64> m_folderID;
    QUrl m_folderURL;
    QString m_masterPath, m_fullSizePreviewPath, m_thumbnailPath, m_miniThumbnailPath;
    QString m_masterUUID, m_masterName;
    std::optional<qint64> m_masterID;
    QString m_versionUUID, m_versionName;
    std::optional<qint64> m_versionID, m_versionNumber;
    QString m_albumUUID, m_albumPath, m_projectUUID, m_projectPath;
    std::optional<bool> m_flagged, m_hidden, m_referenced, m_rejected;
    std::optional<qint64> m_imageWidth, m_imageHeight;
    QDateTime m_imageDate;
    std::optional<QStringList> m_keywords;
    std::optional<int> m_label;
    std::optional<qint64> m_rating;
    bool m_missing = false;

    // The cached type of operationFileType: asked from file operations' threads while the GUI
    // thread reads the record.
    mutable std::mutex m_fileTypeMutex;
    // Guarded by m_fileTypeMutex.
    mutable QString m_fileType;
};
