#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QPainterPath>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "foundation/ktcollection.h"
#include "imaging/ktthumbnailcache.h"
#include "items/ktautolockitem.h"
#include "items/ktbrowseriteminterface.h"
#include "items/ktfile.h"
#include "items/ktfiltereditem.h"
#include "items/ktoperationitem.h"

class KTImageLink;
class KTLibraryItemInterface;

// The one item type every part of the application shares: a catalog file record that also holds
// its media type and source, the photo-library item it stands for, the comparison fingerprint,
// its sorted list of similarity links, a display path for path-based rules and a thumbnail with
// a cache file. It answers the browser-item interface and the values that filter and lock rules
// test (KTFilteredItem, KTAutoLockItem).
//
// Ownership: items are shared (std::shared_ptr<KTImage>). An item owns its library item,
// fingerprint, link list and caches. A link in the list is shared with the other linked item and
// holds both items weakly.
//
// Threads: any thread; locks internally. The record's fields are guarded by the record lock
// (KTFile::m_mutex); the link list has a lock of its own, because pair comparisons add links to
// one item from several threads. No lock of one item is held while another item's is taken.
//
// Link list invariants:
//  1. The list is sorted ascending by score at insertion time, best first.
//  2. It is never trimmed; acceptsLinkWithScore() keeps it near ten links, but links at least
//     as good as the tenth still join.
//  3. invalidateLinks() gives every link of the list the invalid score and drops the list; the
//     partner keeps the (now invalid) link until the results filter it out.
class KTImage : public KTFile,
                public KTBrowserItemInterface,
                public KTFilteredItem,
                public KTAutoLockItem,
                public KTOperationItem {
public:
    // Scores below this make links; an unlinked pair is this far apart.
    static constexpr double kUnlinkedDifference = 1.0;
    // A list accepts any score while it holds fewer links than this.
    static constexpr qsizetype kAcceptedLinkCount = 10;

    // A record whose media type and source are not determined.
    explicit KTImage(qint64 fileID);
    ~KTImage() override;
    // A new item; null when there is no id.
    static std::shared_ptr<KTImage> imageWithID(std::optional<qint64> fileID);

    KTMediaType mediaType() const;
    void setMediaType(KTMediaType mediaType);
    KTMediaSource mediaSource() const;
    void setMediaSource(KTMediaSource mediaSource);
    std::shared_ptr<KTLibraryItemInterface> representedLibraryItem() const;
    void setRepresentedLibraryItem(const std::shared_ptr<KTLibraryItemInterface> &item);

    // Comparison fingerprint of the active comparator: a digest, the bytes of a bitmap or
    // histogram values; empty when unloaded.
    QByteArray hashData() const;
    void setHashData(QByteArray data);
    // Side in pixels of the square bitmap fingerprint.
    quint64 bitmapSize() const;
    void setBitmapSize(quint64 size);
    // The bitmap fingerprint holds one gray byte per pixel instead of three colour bytes.
    bool isGrayscale() const;
    void setGrayscale(bool grayscale);

    // Flags kept in fileFlags(): locked bit 0, marked bit 1. Setting one leaves the other bits.
    bool isLocked() const;
    void setLocked(bool locked);
    bool isMarked() const;
    void setMarked(bool marked);

    // Makes the record stand for a library item: its location becomes the master file, media
    // type and source and identity come from the item, and an item that carries picture
    // metadata has it merged into fileInfo(). fileName() is left for the next reload.
    void mergeWithLibraryItem(const std::shared_ptr<KTLibraryItemInterface> &item);
    // As KTFile; when something changed, the media type is looked up again from fileType()
    // (an unknown type keeps the old one).
    bool reloadFileAttributes() override;
    // "<file description> - <title>".
    QString description() const override;

    // Values that prefer the library item and fall back to the file.
    QString imageName() const;
    QDateTime imageDate() const;
    QStringList imageKeywords() const;
    std::optional<int> imageLabel() const;
    std::optional<int> imageRating() const;
    // Pixel size; zero unless an image. The library item's size when both sides are non-zero,
    // else the metadata's.
    QSizeF imageSize() const;
    // As imageSize(), with the metadata's sides swapped for orientations above 4.
    QSizeF imageSizeRotated() const;
    // Resolution; zero unless an image; each side 72 when missing or 0.
    QSizeF imageDPI() const;
    QSizeF imageDPIRotated() const;

    // Pass-through values of the represented library item; none without one.
    QString libraryItemPreviewPath() const;
    QString libraryItemThumbnailPath() const;
    QString libraryItemVersionUUID() const;
    std::optional<qint64> libraryItemVersionID() const;
    QString libraryItemVersionName() const;
    std::optional<qint64> libraryItemVersionNumber() const;
    QString libraryAlbumUUID() const;
    QString libraryAlbumPath() const;
    QString libraryProjectUUID() const;
    QString libraryProjectPath() const;
    QDateTime libraryItemImageDate() const;
    std::optional<QStringList> libraryItemKeywords() const;
    std::optional<int> libraryItemLabel() const;
    std::optional<qint64> libraryItemRating() const;
    std::optional<bool> libraryItemIsFlagged() const;
    std::optional<bool> libraryItemIsHidden() const;
    std::optional<bool> libraryItemIsReferenced() const;
    std::optional<bool> libraryItemIsRejected() const;

    // The path the path-based marking rules see: the file path for a folder file; for a library
    // item the library path, then its album (else project) path, then its version name (else
    // the file name). Empty while the source is not determined or the library is unknown.
    // Computed on first use and kept.
    QString displayFilePath() const;
    // Number of path components of displayFilePath(); 0 when it is empty.
    quint64 displayFilePathDepth() const;

    // The thumbnail of the item goes through the application's one thumbnail cache
    // (KTThumbnailCache, which holds the rules), in the folder the user's settings choose.
    //
    // Folder of the thumbnail cache: "<DHCachePath>/Thumbnails" when that user default holds an
    // absolute path, else the default folder in the user's cache directory. Empty when neither
    // is available.
    static QString cachedThumbnailsDirectoryPath();
    // What the item's thumbnail is made from: the library's mini thumbnail, its preview and the
    // item's own file (the local file of fileURL, else filePath), and the upright image size.
    KTThumbnailSources thumbnailSources() const;
    // The cache file of this item's thumbnail: the first source path that is set, with the
    // extension "JPG" added, mirrored under the cache folder. Empty when the item has no source,
    // there is no cache folder, or the cleaned path would leave the cache folder (a source path
    // with "..").
    QString cachedThumbnailPath() const;
    // Deletes the cache file if there is one; a failed deletion is ignored.
    void uncacheImageThumbnail() const;
    // A thumbnail of at most 128 pixels: the cache file while it is not older than the source,
    // else one made from the library's mini thumbnail, else its preview, else the file itself
    // (then written to the cache); a null image when none can be read. Prefers the thumbnails
    // stored in the files as the user default DHUseFastBitmapGenerator says. Runs on the
    // calling thread.
    QImage newImageThumbnail() const;
    // newImageThumbnail() for an image; a null image for other media.
    QImage imageThumbnail() const;

    // What the item shows to the user (ktimagepresentation.cpp). Every text is computed on
    // request; absent values show as "---". Labels and texts go through the "KTImage"
    // translation context.
    //
    // The labelled rows of the info panels, label to text, in display order: the file's rows,
    // the album and event, project or folder row as the source has them, rating and keywords,
    // and for images the picture's size, resolution, capture date and camera values.
    KTMutableCollection<QString, QString> properties() const;
    // Medium date and medium time of the user's locale; a null QString for an invalid date.
    static QString stringFromDate(const QDateTime &date);
    // fileName(); a null QString when there is none.
    QString fileNameString() const;
    // The description of the file's type, else its identifier; "Unknown" when no type can be
    // made of it.
    QString fileTypeString() const;
    // The byte count in the file-size style ("2.3 MB").
    QString fileSizeString() const;
    QString creationDateString() const;
    QString modificationDateString() const;
    // The name of the folder that holds filePath().
    QString folderNameString() const;
    // Last components of the library album and project paths.
    QString albumNameString() const;
    QString eventNameString() const;
    // "4000x3000" of imageSizeRotated(); "---" when both sides are 0.
    QString imageSizeString() const;
    // "300.0x240.0" of imageDPIRotated(); "---" when both sides are 0.
    QString imageDPIString() const;
    QString imageDateString() const;
    QString imageKeywordsString() const;
    // The label's colour name between two U+201D marks (the keys of the translation table).
    QString imageLabelString() const;
    // That many "★"; "---" also for no stars.
    QString imageRatingString() const;
    // "path" = filePath(), and "isMarked" = true for a marked item; empty without a path.
    QVariantMap dictionaryRepresentationForExport() const;
    // The bitmap fingerprint as a bitmapSize() square picture (gray or RGB as the fingerprint
    // is); a null image for other media, no fingerprint, or fewer bytes than the square needs.
    QImage bitmapDataThumbnail() const;
    // The histogram fingerprint drawn in 128 × 128 pixels with a dotted grid, bars growing up
    // from the bottom edge; a null image for other media.
    QImage histogramsThumbnail() const;
    // The histogram fingerprint (float bins) as vertical strokes in the unit square, y upward:
    // one from (x, 0) up to the bin's height for every bin but the first, heights relative to
    // the largest bin. Empty with fewer than two bins or no bin above 0.
    QPainterPath bezierPathHistogram() const;

    // The link list.
    qsizetype numberOfLinks() const;
    // The link at that position, held for the caller; null out of range.
    std::shared_ptr<KTImageLink> linkAtIndex(qsizetype index) const;
    // True while the list holds fewer than ten links; then true exactly when the score is not
    // greater than the tenth best.
    bool acceptsLinkWithScore(double score) const;
    // Inserts the link at its sorted place (after links of equal score). Null is ignored.
    void addLink(const std::shared_ptr<KTImageLink> &link);
    // Gives every link of the list the invalid score and drops the list.
    void invalidateLinks();
    // Keeps only the links the predicate accepts, in their order. The predicate runs under the
    // item's link lock: it must not call back into this item.
    void filterLinksUsingPredicate(const std::function<bool(const KTImageLink &)> &predicate);
    // True when the item is linked within maximumScore to every item of `items`; false for an
    // empty set.
    bool isLinkedToItems(const QSet<const KTImage *> &items, double maximumScore) const;
    // The score of the link between the two items; 1.0 when there is none.
    double differenceWithItem(const KTImage &other) const;

    // KTBrowserItemInterface.
    QUrl previewItemURL() const override;
    QString previewItemTitle() const override;
    // The browser cell's subtitle, parts separated by two spaces: 8 the medium date, 2 the
    // size ("4000x3000"), 4 with 2 for images its resolution ("@240 DPI", joined to the text
    // before it), 32 the file size, 16 the stars ("3★"). Other bits are ignored.
    QString browserItemSubtitleWithMask(qint32 mask) const override;
    // The status-bar line, parts separated by " | ": 2 title, 4 file size, 8 size
    // ("4000 x 3000"), 16 short date, 32 ISO, 64 focal length, 128 exposure; the last three
    // only when the metadata has them.
    QString infoStringWithMask(qint32 mask) const override;
    QString browserItemUUID() const override;
    QString browserItemTitle() const override;
    QString browserItemSubtitle() const override;
    QDateTime browserItemDate() const override;
    std::optional<int> browserItemLabel() const override;
    std::optional<int> browserItemRating() const override;
    QStringList browserItemKeywords() const override;
    QImage browserItemIcon() const override;
    QList<KTThumbnailLocation> browserItemThumbnailLocations() const override;
    QSizeF browserItemImageSize() const override;
    KTMediaType browserItemMediaType() const override;
    KTMediaSource browserItemMediaSource() const override;
    bool isBrowserItemMarked() const override;
    bool isBrowserItemFlagged() const override;
    bool isBrowserItemRejected() const override;
    bool isBrowserItemReferenced() const override;
    bool isBrowserItemHidden() const override;
    bool isBrowserItemLocked() const override;
    bool isBrowserItemMissing() const override;

    // KTFilteredItem: the library item's values first, then the file's and its metadata's.
    QString filteredFileName() const override;
    bool filterIsFlagged() const override;
    bool filterIsRejected() const override;
    bool filterIsMarked() const override;
    bool filterIsLocked() const override;
    bool filterIsMissing() const override;
    QDateTime filteredCaptureDate() const override;
    qint64 filteredRating() const override;
    qint64 filteredFileLabel() const override;
    QStringList filteredKeywords() const override;
    bool filteredIsJPEGFile() const override;
    bool filteredIsRAWFile() const override;
    bool filteredIsImageFile() const override;
    bool filteredIsVideoFile() const override;
    quint64 filteredFileSize() const override;
    QDateTime filteredFileCreationDate() const override;
    QDateTime filteredFileModificationDate() const override;
    // The name of the folder that holds filePath().
    QString filteredFolderName() const override;
    // Last components of the library album and project paths.
    QString filteredAlbumName() const override;
    QString filteredProjectName() const override;
    // The parent library's title, from the file name of its security-scoped URL.
    QString filteredLibraryName() const override;
    // Sides of imageSizeRotated(), truncated.
    quint64 filteredImageWidth() const override;
    quint64 filteredImageHeight() const override;
    qint64 filteredCanvasFormat() const override;
    // The smaller side of imageDPI(), truncated; 0 for movies.
    quint64 filteredImageResolution() const override;
    QString filteredProfileName() const override;
    double filteredExposureTime() const override;
    // Rounded to one decimal as the number reads in decimal, halves away from zero.
    double filteredFNumber() const override;
    double filteredFocalLength() const override;
    double filteredISOSpeedRating() const override;
    bool filteredIsFlashFired() const override;
    QString filteredCameraMaker() const override;
    QString filteredCameraModel() const override;
    QString filteredCameraLensModel() const override;
    QString filteredEditingSoftware() const override;
    // The library item's referenced flag, false without one; not a key path of the rules.
    bool filterIsReferenced() const;

    // KTAutoLockItem: the filtered value of the same meaning.
    QString autoLockFileName() const override;
    qint64 autoLockFileLabel() const override;
    qint64 autoLockRating() const override;
    QStringList autoLockKeywords() const override;
    bool autoLockIsJPEGFile() const override;
    bool autoLockIsRAWFile() const override;
    bool autoLockIsVideoFile() const override;
    QString autoLockFolderName() const override;
    QString autoLockAlbumName() const override;
    QString autoLockProjectName() const override;
    QString autoLockLibraryName() const override;

    // KTOperationItem. The parent library's values come from the library the record points
    // back to; a folder file has none.
    QString operationItemTitle() const override { return browserItemTitle(); }
    QDateTime operationItemDate() const override { return browserItemDate(); }
    QString operationFilePath() const override { return filePath(); }
    QString operationFileName() const override { return fileName(); }
    QString operationFileType() const override { return fileType(); }
    std::optional<qint64> operationFileID() const override { return fileID(); }
    std::optional<qint64> operationParentLibraryID() const override;
    QUrl operationParentLibraryURL() const override;
    QString operationParentLibraryVersion() const override;
    std::optional<qint64> operationLibraryItemVersionID() const override {
        return libraryItemVersionID();
    }
    QString operationLibraryItemVersionUUID() const override { return libraryItemVersionUUID(); }
    std::optional<qint64> operationLibraryItemVersionNumber() const override {
        return libraryItemVersionNumber();
    }
    QString operationLibraryItemUUID() const override { return libraryItemUUID(); }
    KTMediaSource operationMediaSource() const override { return mediaSource(); }

private:
    void setFlag(qint64 bit, bool on);
    bool hasFlag(qint64 bit) const;
    QSizeF imageSizeRotatedIf(bool rotate) const;
    QSizeF imageDPIRotatedIf(bool rotate) const;
    QString computeDisplayFilePath() const;

    // Guarded by m_mutex (the record lock of KTFile).
    KTMediaType m_mediaType = KTMediaType::NotDetermined;
    KTMediaSource m_mediaSource = KTMediaSource::NotDetermined;
    std::shared_ptr<KTLibraryItemInterface> m_representedLibraryItem;
    QByteArray m_hashData;
    quint64 m_bitmapSize = 0;
    bool m_grayscale = false;
    mutable QString m_displayFilePath;
    mutable quint64 m_displayFilePathDepth = 0;

    // The link list has its own lock (a QMutex, for its size, as KTFile's).
    mutable QMutex m_linkMutex;
    // Guarded by m_linkMutex.
    std::vector<std::shared_ptr<KTImageLink>> m_links;
};
