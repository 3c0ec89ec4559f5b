/*
 * Describes one image or movie by joining the file record it derives from with an optional item of
 * a photo library. The getters for name, date, keywords, label, rating and size ask the library
 * item first and fall back to the file's own data. mergeWithLibraryItem() fills the record from
 * such an item, and the browser methods hand the combined answers on. Thumbnail calls share one
 * bundle of source paths and size. Scored links to other images are kept apart from this, in a
 * list sorted by ascending score, under m_linkMutex; the record's fields are under m_mutex.
 */
#include "items/ktimage.h"

#include <algorithm>
#include <utility>

#include "imaging/ktimageloading.h"
#include "items/ktfileinfo.h"
#include "items/ktfolder.h"
#include "items/ktimagelink.h"
#include "items/ktlibraryinterface.h"
#include "items/ktlibraryiteminterface.h"
#include "platform/ktuserdefaults.h"

namespace {

// Stands in per axis when the file information gives no resolution or gives 0.
constexpr double kDefaultDPI = 72.0;

// Joins path components the way paths are shown: one slash between them, nothing resolved.
QString appendPathComponent(const QString &base, QString component) {
    while (component.startsWith(QLatin1Char('/'))) component.remove(0, 1);
    // Tested after the leading slashes are gone, so a component of "/" alone counts as empty and
    // adds nothing to the base.
    if (base.isEmpty()) return component;
    if (component.isEmpty()) return base;
    // "/Lib" and "/Rome" give "/Lib/Rome"; a base of "/" gives "/Rome", without a doubled slash.
    return base.endsWith(QLatin1Char('/')) ? base + component : base + QLatin1Char('/') + component;
}

// Path components as the path shows them; an absolute path counts its root as one.
quint64 pathComponentCount(const QString &path) {
    // 0 is returned for an empty path alone; displayFilePathDepth() relies on this to tell "no
    // path yet" from a real depth.
    if (path.isEmpty()) return 0;
    // Counted in place: the marking of a large result asks every item on the GUI thread.
    quint64 names = 0;
    // A name is counted at its first character, so repeated and trailing slashes add nothing:
    // "/a//b/" has the names a and b, and with the root the result is 3.
    bool inName = false;
    for (const QChar c : path) {
        if (c == QLatin1Char('/')) {
            inName = false;
        } else if (!inName) {
            inName = true;
            ++names;
        }
    }
    return names + (path.startsWith(QLatin1Char('/')) ? 1 : 0);
}

// Orientations above 4 turn the picture a quarter.
bool isQuarterTurn(const std::optional<qint64> &orientation) {
    // A missing orientation counts as unturned.
    return orientation && *orientation > 4;
}

}  // namespace

KTImage::KTImage(qint64 fileID) : KTFile(fileID) {}

KTImage::~KTImage() = default;

// Null when there is no id, as for folders.
std::shared_ptr<KTImage> KTImage::imageWithID(std::optional<qint64> fileID) {
    if (!fileID) return nullptr;
    return std::make_shared<KTImage>(*fileID);
}

KTMediaType KTImage::mediaType() const {
    std::scoped_lock lock(m_mutex);
    return m_mediaType;
}

void KTImage::setMediaType(KTMediaType mediaType) {
    std::scoped_lock lock(m_mutex);
    m_mediaType = mediaType;
}

KTMediaSource KTImage::mediaSource() const {
    std::scoped_lock lock(m_mutex);
    return m_mediaSource;
}

void KTImage::setMediaSource(KTMediaSource mediaSource) {
    std::scoped_lock lock(m_mutex);
    m_mediaSource = mediaSource;
}

// Hands out a shared pointer, so a caller can question the item after the lock is released and the
// item stays alive even if it is replaced meanwhile.
std::shared_ptr<KTLibraryItemInterface> KTImage::representedLibraryItem() const {
    std::scoped_lock lock(m_mutex);
    return m_representedLibraryItem;
}

void KTImage::setRepresentedLibraryItem(const std::shared_ptr<KTLibraryItemInterface> &item) {
    std::scoped_lock lock(m_mutex);
    m_representedLibraryItem = item;
}

QByteArray KTImage::hashData() const {
    std::scoped_lock lock(m_mutex);
    return m_hashData;
}

void KTImage::setHashData(QByteArray data) {
    std::scoped_lock lock(m_mutex);
    m_hashData = std::move(data);
}

quint64 KTImage::bitmapSize() const {
    std::scoped_lock lock(m_mutex);
    return m_bitmapSize;
}

void KTImage::setBitmapSize(quint64 size) {
    std::scoped_lock lock(m_mutex);
    m_bitmapSize = size;
}

bool KTImage::isGrayscale() const {
    std::scoped_lock lock(m_mutex);
    return m_grayscale;
}

void KTImage::setGrayscale(bool grayscale) {
    std::scoped_lock lock(m_mutex);
    m_grayscale = grayscale;
}

// Missing flags count as 0, so a record without flags is neither locked nor marked.
bool KTImage::hasFlag(qint64 bit) const { return (fileFlags().value_or(0) & bit) != 0; }

void KTImage::setFlag(qint64 bit, bool on) { changeFileFlag(bit, on); }

bool KTImage::isLocked() const { return hasFlag(kLockedFlag); }

void KTImage::setLocked(bool locked) { setFlag(kLockedFlag, locked); }

bool KTImage::isMarked() const { return hasFlag(kMarkedFlag); }

void KTImage::setMarked(bool marked) { setFlag(kMarkedFlag, marked); }

// Makes the record stand for a library item. The block around the media fields closes before the
// setters are called, because setRepresentedLibraryItem() takes m_mutex itself. A null item leaves
// the record untouched.
void KTImage::mergeWithLibraryItem(const std::shared_ptr<KTLibraryItemInterface> &item) {
    if (!item) return;
    const QString masterPath = item->masterPath();
    // No URL is kept: fileURL() makes the master's from the path set below.
    setFileURL(QUrl());
    {
        std::scoped_lock lock(m_mutex);
        m_mediaType = item->mediaType();
        m_mediaSource = item->mediaSource();
    }
    setFilePath(masterPath);
    setLibraryItemUUID(item->uuid());
    setRepresentedLibraryItem(item);
    // An item need not carry file metadata; the merge is done just for one that also implements
    // the file information interface.
    if (const auto *metadata = dynamic_cast<const KTFileInfoInterface *>(item.get()))
        updateFileInfo([metadata](KTFileInfo &info) { info.mergeWithFileInfo(*metadata); });
}

// The media type follows the file type, so it is worked out again after the base class reports a
// change. The base class's answer is returned as it is, whether or not the media type moved.
bool KTImage::reloadFileAttributes() {
    const bool changed = KTFile::reloadFileAttributes();
    if (changed) {
        const KTMediaType type = ktimaging::mediaTypeOfTypeIdentifier(fileType());
        // An identifier that maps to no known media type keeps the earlier type rather than wiping
        // it out.
        if (type != KTMediaType::NotDetermined) setMediaType(type);
    }
    return changed;
}

QString KTImage::description() const {
    return QStringLiteral("%1 - %2").arg(KTFile::description(), browserItemTitle());
}

// An empty version name counts as none, so the file name takes over. Titles and description() are
// built on this result.
QString KTImage::imageName() const {
    const auto item = representedLibraryItem();
    if (item) {
        const QString name = item->versionName();
        if (!name.isEmpty()) return name;
    }
    return fileName();
}

// Tries the library item's date, then the original date, then the digitized one. The result is an
// invalid QDateTime when none of them is known, so callers must check isValid().
QDateTime KTImage::imageDate() const {
    if (const auto item = representedLibraryItem()) {
        const QDateTime date = item->imageDate();
        if (date.isValid()) return date;
    }
    const auto info = loadedFileInfo();
    if (!info) return {};
    if (const auto original = info->dateTimeOriginal()) return *original;
    return info->dateTimeDigitized().value_or(QDateTime());
}

QStringList KTImage::imageKeywords() const {
    if (const auto item = representedLibraryItem()) {
        // Presence decides here, not content: a library item with an empty keyword list hides the
        // keywords of the file.
        if (const auto keywords = item->keywords()) return *keywords;
    }
    const auto info = loadedFileInfo();
    return info ? info->keywords().value_or(QStringList()) : QStringList();
}

std::optional<int> KTImage::imageLabel() const {
    if (const auto item = representedLibraryItem()) {
        // A label the library item does hold wins whatever its value; the file's label is used
        // when the item has none.
        if (const auto label = item->label()) return label;
    }
    return fileLabel();
}

std::optional<int> KTImage::imageRating() const {
    if (const auto item = representedLibraryItem()) {
        // The fallback depends on what clampedRating() returns, not on the raw rating: when it
        // yields nothing for the library's value, the file's rating is tried by the same rule.
        if (const auto rating = ktitems::clampedRating(item->rating())) return int(*rating);
    }
    const auto info = loadedFileInfo();
    if (!info) return std::nullopt;
    const auto rating = ktitems::clampedRating(info->rating());
    return rating ? std::optional<int>(int(*rating)) : std::nullopt;
}

// Shared by imageSize() and imageSizeRotated(). Anything but an image has size 0 x 0, movies
// included.
QSizeF KTImage::imageSizeRotatedIf(bool rotate) const {
    if (mediaType() != KTMediaType::Image) return QSizeF(0, 0);
    if (const auto item = representedLibraryItem()) {
        const qint64 width = item->imageWidth().value_or(0);
        const qint64 height = item->imageHeight().value_or(0);
        // The library's size is the size as shown: never swapped.
        if (width != 0 && height != 0) return QSizeF(width, height);
    }
    const auto info = loadedFileInfo();
    if (!info) return QSizeF(0, 0);
    const QSizeF size(info->width().value_or(0), info->height().value_or(0));
    // With orientation 6, a stored 4000 x 3000 becomes 3000 x 4000 when rotation is asked for;
    // with orientation 3 it stays as it is.
    return rotate && isQuarterTurn(info->orientation()) ? size.transposed() : size;
}

QSizeF KTImage::imageSize() const { return imageSizeRotatedIf(false); }

QSizeF KTImage::imageSizeRotated() const { return imageSizeRotatedIf(true); }

// Resolution comes from the file information alone; the library item is not asked.
QSizeF KTImage::imageDPIRotatedIf(bool rotate) const {
    if (mediaType() != KTMediaType::Image) return QSizeF(0, 0);
    const auto info = loadedFileInfo();
    const auto orDefault = [](const std::optional<double> &value) {
        return value && *value != 0 ? *value : kDefaultDPI;
    };
    if (!info) return QSizeF(kDefaultDPI, kDefaultDPI);
    // The default is filled in before the swap, so it turns with its axis: 300 across and nothing
    // down gives 300 x 72, and 72 x 300 after a quarter turn.
    const QSizeF dpi(orDefault(info->resolutionX()), orDefault(info->resolutionY()));
    return rotate && isQuarterTurn(info->orientation()) ? dpi.transposed() : dpi;
}

QSizeF KTImage::imageDPI() const { return imageDPIRotatedIf(false); }

QSizeF KTImage::imageDPIRotated() const { return imageDPIRotatedIf(true); }

// Defines a getter that forwards to one field of the library item. The local shared pointer keeps
// the item alive during the call. Without an item the result is a default value: an empty string,
// an invalid date or an empty optional, which a caller can't tell from an item that lacks the
// field.
#define KT_LIBRARY_PASS_THROUGH(Type, name, field)  \
    Type KTImage::name() const {                    \
        const auto item = representedLibraryItem(); \
        return item ? Type(item->field()) : Type(); \
    }

KT_LIBRARY_PASS_THROUGH(QString, libraryItemPreviewPath, fullSizePreviewPath)
KT_LIBRARY_PASS_THROUGH(QString, libraryItemThumbnailPath, miniThumbnailPath)
KT_LIBRARY_PASS_THROUGH(QString, libraryItemVersionUUID, versionUUID)
KT_LIBRARY_PASS_THROUGH(std::optional<qint64>, libraryItemVersionID, versionID)
KT_LIBRARY_PASS_THROUGH(QString, libraryItemVersionName, versionName)
KT_LIBRARY_PASS_THROUGH(std::optional<qint64>, libraryItemVersionNumber, versionNumber)
KT_LIBRARY_PASS_THROUGH(QString, libraryAlbumUUID, albumUUID)
KT_LIBRARY_PASS_THROUGH(QString, libraryAlbumPath, albumPath)
KT_LIBRARY_PASS_THROUGH(QString, libraryProjectUUID, projectUUID)
KT_LIBRARY_PASS_THROUGH(QString, libraryProjectPath, projectPath)
KT_LIBRARY_PASS_THROUGH(QDateTime, libraryItemImageDate, imageDate)
KT_LIBRARY_PASS_THROUGH(std::optional<QStringList>, libraryItemKeywords, keywords)
KT_LIBRARY_PASS_THROUGH(std::optional<int>, libraryItemLabel, label)
KT_LIBRARY_PASS_THROUGH(std::optional<bool>, libraryItemIsFlagged, flagged)
KT_LIBRARY_PASS_THROUGH(std::optional<bool>, libraryItemIsHidden, hidden)
KT_LIBRARY_PASS_THROUGH(std::optional<bool>, libraryItemIsReferenced, referenced)
KT_LIBRARY_PASS_THROUGH(std::optional<bool>, libraryItemIsRejected, rejected)

#undef KT_LIBRARY_PASS_THROUGH

std::optional<qint64> KTImage::libraryItemRating() const {
    // Written out rather than generated by the macro because the rating has to pass through
    // clampedRating().
    const auto item = representedLibraryItem();
    return item ? ktitems::clampedRating(item->rating()) : std::nullopt;
}

// Builds the path shown to the user, which for library items need not exist on disk. A library at
// "/P/Lib" with album path "Trips/Rome" and version name "Beach" gives "/P/Lib/Trips/Rome/Beach".
// The project path is used when there is no album path, and the file name when there is no version
// name.
QString KTImage::computeDisplayFilePath() const {
    const KTMediaSource source = mediaSource();
    if (source == KTMediaSource::NotDetermined) return {};
    if (source == KTMediaSource::FileSystem) return filePath();

    const auto library = parentLibrary();
    // The empty result is not cached by displayFilePath(), so a later call tries again once the
    // library is there.
    if (!library) return {};
    QString path = library->libraryPath();
    const QString album = libraryAlbumPath();
    const QString project = libraryProjectPath();
    if (!album.isEmpty())
        path = appendPathComponent(path, album);
    else if (!project.isEmpty())
        path = appendPathComponent(path, project);
    const QString versionName = libraryItemVersionName();
    const QString name = fileName();
    if (!versionName.isEmpty())
        path = appendPathComponent(path, versionName);
    else if (!name.isEmpty())
        path = appendPathComponent(path, name);
    return path;
}

// Computes the path on first use and keeps it. The first lock must end before the computation,
// since the getters called there take m_mutex again.
QString KTImage::displayFilePath() const {
    {
        std::scoped_lock lock(m_mutex);
        if (!m_displayFilePath.isEmpty()) return m_displayFilePath;
    }
    // Computed outside the record lock: it reads other fields and the library.
    const QString path = computeDisplayFilePath();
    if (path.isEmpty()) return path;
    std::scoped_lock lock(m_mutex);
    // Another thread may have stored its path while this one was computing; the stored one stays
    // and is what both return.
    if (m_displayFilePath.isEmpty()) m_displayFilePath = path;
    return m_displayFilePath;
}

quint64 KTImage::displayFilePathDepth() const {
    {
        std::scoped_lock lock(m_mutex);
        // 0 means not computed yet, which is why a depth of 0 is not stored below.
        if (m_displayFilePathDepth != 0) return m_displayFilePathDepth;
    }
    const quint64 depth = pathComponentCount(displayFilePath());
    if (depth != 0) {
        std::scoped_lock lock(m_mutex);
        m_displayFilePathDepth = depth;
    }
    return depth;
}

// Asks the user defaults on each call, so a changed setting takes effect with the next thumbnail
// request.
QString KTImage::cachedThumbnailsDirectoryPath() {
    return KTThumbnailCache::directoryPathForUserDefaults(KTUserDefaults::standardUserDefaults());
}

// Finding, removing and making a thumbnail all start from this bundle, so they agree on the cache
// file as long as the record is unchanged. A field added for one of them belongs here.
KTThumbnailSources KTImage::thumbnailSources() const {
    KTThumbnailSources sources;
    sources.libraryItemThumbnailPath = libraryItemThumbnailPath();
    sources.libraryItemPreviewPath = libraryItemPreviewPath();
    const QUrl url = fileURL();
    // A local file URL is preferred over the recorded path; an empty or remote URL falls back to
    // the path.
    sources.filePath = url.isLocalFile() ? url.toLocalFile() : filePath();
    sources.imageSizeRotated = imageSizeRotated();
    return sources;
}

QString KTImage::cachedThumbnailPath() const {
    return KTThumbnailCache(cachedThumbnailsDirectoryPath()).cachePath(thumbnailSources());
}

void KTImage::uncacheImageThumbnail() const {
    KTThumbnailCache(cachedThumbnailsDirectoryPath()).removeCacheFile(thumbnailSources());
}

// Does not look at the media type; imageThumbnail() is the variant that answers a null image for
// anything but an image.
QImage KTImage::newImageThumbnail() const {
    const bool preferEmbedded =
        KTUserDefaults::standardUserDefaults().boolForKey(kKTUseFastBitmapGeneratorKey);
    return KTThumbnailCache(cachedThumbnailsDirectoryPath())
        .thumbnail(thumbnailSources(), preferEmbedded);
}

QImage KTImage::imageThumbnail() const {
    return mediaType() == KTMediaType::Image ? newImageThumbnail() : QImage();
}

qsizetype KTImage::numberOfLinks() const {
    std::scoped_lock lock(m_linkMutex);
    return qsizetype(m_links.size());
}

std::shared_ptr<KTImageLink> KTImage::linkAtIndex(qsizetype index) const {
    std::scoped_lock lock(m_linkMutex);
    if (index < 0 || index >= qsizetype(m_links.size())) return nullptr;
    return m_links[size_t(index)];
}

// A smaller score is a closer match. While the list is short anything is accepted; after that the
// score must not exceed that of the last accepted place, and a tie still passes. Nothing is
// inserted here, and addLink() neither repeats the test nor trims the list.
bool KTImage::acceptsLinkWithScore(double score) const {
    std::scoped_lock lock(m_linkMutex);
    if (qsizetype(m_links.size()) < kAcceptedLinkCount) return true;
    return !(score > m_links[size_t(kAcceptedLinkCount - 1)]->score());
}

void KTImage::addLink(const std::shared_ptr<KTImageLink> &link) {
    if (!link) return;
    const double score = link->score();
    std::scoped_lock lock(m_linkMutex);
    // Inserts behind entries of equal score, so ties keep their order of arrival: adding 0.3 to
    // 0.1, 0.3, 0.5 puts it third. acceptsLinkWithScore() and isLinkedToItems() depend on the
    // ascending order.
    const auto position =
        std::upper_bound(m_links.begin(), m_links.end(), score,
                         [](double value, const auto &entry) { return value < entry->score(); });
    m_links.insert(position, link);
}

void KTImage::invalidateLinks() {
    std::vector<std::shared_ptr<KTImageLink>> links;
    {
        std::scoped_lock lock(m_linkMutex);
        // The list is emptied under the lock, but the links are marked after it is released, so no
        // link is called while m_linkMutex is held.
        links.swap(m_links);
    }
    // Dropping the links here is not enough: the partner images may hold the same objects, and the
    // invalid score is how differenceWithItem() recognizes them there.
    for (const auto &link : links) link->setScore(KTImageLink::kInvalidScore);
}

// Keeps the links for which the predicate is true, in their order. The predicate runs under
// m_linkMutex, so it must not call this image's link methods. An empty predicate removes nothing.
void KTImage::filterLinksUsingPredicate(const std::function<bool(const KTImageLink &)> &predicate) {
    if (!predicate) return;
    std::scoped_lock lock(m_linkMutex);
    std::erase_if(m_links, [&](const auto &link) { return !predicate(*link); });
}

// True when as many links within maximumScore lead into the set as the set has items. An empty set
// gives false. The pointers in the set are compared, never followed.
bool KTImage::isLinkedToItems(const QSet<const KTImage *> &items, double maximumScore) const {
    const qsizetype wanted = items.size();
    if (wanted == 0) return false;
    std::scoped_lock lock(m_linkMutex);
    const qsizetype count = qsizetype(m_links.size());
    if (count < wanted) return false;
    // Sorted list: when the n-th best is too far, fewer than n links are within reach.
    if (m_links[size_t(wanted - 1)]->score() > maximumScore) return false;

    qsizetype found = 0;
    for (qsizetype index = 0; index < count; ++index) {
        const auto &link = m_links[size_t(index)];
        // Later links score no better in the sorted list, so the search can end here.
        if (link->score() > maximumScore) return false;
        const auto other = link->linkedImageToImage(this);
        // A link whose other end is null counts as a miss.
        if (other && items.contains(other.get())) {
            // Gives up when too few links are left. The current one is still counted: with 5
            // links, 3 wanted and 1 found, a miss at index 4 leaves 1 < 2 and ends the search.
            if (++found == wanted) return true;
        } else if (count - index < wanted - found) {
            return false;
        }
    }
    return false;
}

// Returns the score of the link between the two images, or kUnlinkedDifference when there is none.
double KTImage::differenceWithItem(const KTImage &other) const {
    // Walk the shorter list; the receiver's on a tie.
    const bool walkOther = other.numberOfLinks() < numberOfLinks();
    const KTImage &walker = walkOther ? other : *this;
    const KTImage *target = walkOther ? this : &other;
    // One image's link lock is held at a time: the counts above were taken and released before.
    // Two threads comparing the same pair in opposite directions therefore can't block each other.
    std::scoped_lock lock(walker.m_linkMutex);
    for (const auto &link : walker.m_links) {
        // The first link to the target decides; later ones are not looked at.
        if (link->linkedImageToImage(&walker).get() != target) continue;
        // A dead link is no link: the partner's list still holds it until the results filter it.
        return link->isInvalid() ? kUnlinkedDifference : link->score();
    }
    return kUnlinkedDifference;
}

// Prefers the library's full-size preview, then the file itself, and takes the small thumbnail as
// a last resort. Empty when none is known.
QUrl KTImage::previewItemURL() const {
    const QString preview = libraryItemPreviewPath();
    if (!preview.isEmpty()) return QUrl::fromLocalFile(preview);
    const QUrl url = fileURL();
    if (!url.isEmpty()) return url;
    const QString thumbnail = libraryItemThumbnailPath();
    return thumbnail.isEmpty() ? QUrl() : QUrl::fromLocalFile(thumbnail);
}

QString KTImage::previewItemTitle() const { return browserItemTitle(); }

// The catalog id as decimal text, so file 42 answers "42".
QString KTImage::browserItemUUID() const { return QString::number(fileID()); }

QString KTImage::browserItemTitle() const { return imageName(); }

QString KTImage::browserItemSubtitle() const { return {}; }

QDateTime KTImage::browserItemDate() const {
    // Every item of a comparison is sorted by this date: the record's own dates are read in one
    // hold of its lock. The library item is asked outside it.
    std::shared_ptr<KTLibraryItemInterface> library;
    {
        std::scoped_lock lock(m_mutex);
        // recordedDateLocked() expects m_mutex to be held, here and in the fallback below.
        if (!m_representedLibraryItem) return recordedDateLocked();
        library = m_representedLibraryItem;
    }
    const QDateTime date = library->imageDate();
    // An invalid library date falls back to the record's own, for which the lock is taken anew.
    if (date.isValid()) return date;
    std::scoped_lock lock(m_mutex);
    return recordedDateLocked();
}

std::optional<int> KTImage::browserItemLabel() const { return imageLabel(); }

std::optional<int> KTImage::browserItemRating() const { return imageRating(); }

QStringList KTImage::browserItemKeywords() const { return imageKeywords(); }

QImage KTImage::browserItemIcon() const { return {}; }

// Pairs each path with the security-scoped URL through which it can be read, in the order
// thumbnail, preview, master. A path without such a URL is left out, so the list may be empty even
// for an existing file.
QList<KTThumbnailLocation> KTImage::browserItemThumbnailLocations() const {
    const KTMediaType type = mediaType();
    if (type != KTMediaType::Image && type != KTMediaType::Movie) return {};

    QList<KTThumbnailLocation> locations;
    const QString path = filePath();
    const auto library = parentLibrary();
    const QUrl libraryURL = library ? library->securityScopedURL() : QUrl();
    const auto folder = parentFolder();
    const QUrl folderURL = folder ? folder->securityScopedURL() : QUrl();

    if (!libraryURL.isEmpty()) {
        const QString thumbnail = libraryItemThumbnailPath();
        const QString preview = libraryItemPreviewPath();
        if (!thumbnail.isEmpty()) locations.append({thumbnail, libraryURL});
        if (!preview.isEmpty()) locations.append({preview, libraryURL});
        // An unknown referenced state counts as not referenced, so the master is then read through
        // the library's URL.
        if (libraryItemIsReferenced().value_or(false)) {
            // A referenced master lives outside the library: its own folder grants access.
            QUrl masterFolderURL = folderURL;
            if (masterFolderURL.isEmpty()) {
                // The item's folder URL is the one
                // KTLibraryManager::processReferencedLibraryItems() sets, so it can help when the
                // record has no parent folder.
                if (const auto item = representedLibraryItem()) masterFolderURL = item->folderURL();
            }
            if (!path.isEmpty() && !masterFolderURL.isEmpty())
                locations.append({path, masterFolderURL});
        } else if (!path.isEmpty()) {
            locations.append({path, libraryURL});
        }
        // With a library URL the folder branch below is not reached, so the master is not listed
        // twice.
        return locations;
    }
    if (!path.isEmpty() && !folderURL.isEmpty()) locations.append({path, folderURL});
    return locations;
}

QSizeF KTImage::browserItemImageSize() const { return imageSizeRotated(); }

KTMediaType KTImage::browserItemMediaType() const { return mediaType(); }

KTMediaSource KTImage::browserItemMediaSource() const { return mediaSource(); }

bool KTImage::isBrowserItemMarked() const { return isMarked(); }

// For the flagged, rejected, referenced and hidden states, no library item or no value reads as
// false.
bool KTImage::isBrowserItemFlagged() const { return libraryItemIsFlagged().value_or(false); }

bool KTImage::isBrowserItemRejected() const { return libraryItemIsRejected().value_or(false); }

bool KTImage::isBrowserItemReferenced() const { return libraryItemIsReferenced().value_or(false); }

bool KTImage::isBrowserItemHidden() const { return libraryItemIsHidden().value_or(false); }

bool KTImage::isBrowserItemLocked() const { return isLocked(); }

bool KTImage::isBrowserItemMissing() const { return isMissing(); }

std::optional<qint64> KTImage::operationParentLibraryID() const {
    // The stored id stands in while the library object is gone, so that the file operations still
    // keep the items of one library together.
    const auto library = parentLibrary();
    return library ? library->libraryID() : parentLibraryID();
}

QUrl KTImage::operationParentLibraryURL() const {
    const auto library = parentLibrary();
    return library ? library->securityScopedURL() : QUrl();
}

QString KTImage::operationParentLibraryVersion() const {
    const auto library = parentLibrary();
    return library ? library->libraryVersion() : QString();
}
