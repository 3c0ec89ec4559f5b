/*
 * Represents one item of a photo library: it takes over the library's id, URL and version when
 * made, and derives titles, locations and file details from its stored paths. Lookups try the
 * paths in a fixed order, the large preview first for previews and the smallest image first for
 * thumbnails. Only the file type is cached, under a mutex.
 */
#include "libraries/ktlibraryitem.h"

#include <QFileInfo>

#include "foundation/ktuttype.h"
#include "items/ktlibraryinterface.h"

std::shared_ptr<KTLibraryItem> KTLibraryItem::itemWithLibrary(const KTLibraryInterface *library) {
    if (!library || !library->libraryID() || library->securityScopedURL().isEmpty()) return nullptr;
    std::shared_ptr<KTLibraryItem> item(new KTLibraryItem);
    item->m_libraryID = library->libraryID();
    item->m_libraryURL = library->securityScopedURL();
    item->m_libraryVersion = library->libraryVersion();
    // The cast relies on KTMediaSource using the same numbers as the library kinds.
    if (const std::optional<qint64> type = library->libraryType())
        item->m_mediaSource = static_cast<KTMediaSource>(*type);
    return item;
}

// Library 5 and version 12 give "5:12"; an unset id leaves its side empty.
QString KTLibraryItem::uuid() const {
    const auto text = [](std::optional<qint64> number) {
        return number ? QString::number(*number) : QString();
    };
    return text(m_libraryID) + QLatin1Char(':') + text(m_versionID);
}

QUrl KTLibraryItem::previewItemURL() const {
    for (const QString *path :
         {&m_fullSizePreviewPath, &m_masterPath, &m_thumbnailPath, &m_miniThumbnailPath}) {
        if (!path->isEmpty()) return QUrl::fromLocalFile(*path);
    }
    return {};
}

QString KTLibraryItem::browserItemTitle() const {
    return m_versionName.isEmpty() ? m_masterName : m_versionName;
}

std::optional<int> KTLibraryItem::browserItemRating() const {
    if (!m_rating) return std::nullopt;
    return int(*m_rating);
}

QList<KTThumbnailLocation> KTLibraryItem::browserItemThumbnailLocations() const {
    QList<KTThumbnailLocation> locations;
    if (m_mediaType != KTMediaType::Image && m_mediaType != KTMediaType::Movie) return locations;
    if (!m_libraryURL.isEmpty()) {
        for (const QString *path :
             {&m_miniThumbnailPath, &m_thumbnailPath, &m_fullSizePreviewPath}) {
            if (!path->isEmpty()) locations.append({*path, m_libraryURL});
        }
    }
    if (!m_masterPath.isEmpty()) {
        // A referenced master is reached through its folder's URL instead of the library's;
        // without that URL it is left out.
        const QUrl &access = m_referenced.value_or(false) ? m_folderURL : m_libraryURL;
        if (!access.isEmpty()) locations.append({m_masterPath, access});
    }
    return locations;
}

QSizeF KTLibraryItem::browserItemImageSize() const {
    return QSizeF(double(m_imageWidth.value_or(0)), double(m_imageHeight.value_or(0)));
}

QString KTLibraryItem::operationFileName() const {
    const qsizetype slash = m_masterPath.lastIndexOf(QLatin1Char('/'));
    // "/a/b.jpg" gives "b.jpg".
    return slash < 0 ? m_masterPath : m_masterPath.mid(slash + 1);
}

QString KTLibraryItem::operationFileType() const {
    {
        std::scoped_lock lock(m_fileTypeMutex);
        if (!m_fileType.isEmpty()) return m_fileType;
    }
    // Read outside the lock: it asks the disk. Two threads may both read; they find the same. A
    // master that is not there has no type yet, whatever its name says.
    const bool readable = !m_masterPath.isEmpty() && QFileInfo::exists(m_masterPath);
    const QString type = readable ? KTUTType::identifierForPath(m_masterPath) : QString();
    // An empty type is not stored, so a later call asks the disk again.
    if (type.isEmpty()) return type;
    std::scoped_lock lock(m_fileTypeMutex);
    // Another thread may have stored a type since the first check; that one is kept.
    if (m_fileType.isEmpty()) m_fileType = type;
    return m_fileType;
}
