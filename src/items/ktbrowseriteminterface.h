#pragma once

#include <optional>

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "imaging/ktmedia.h"

// One place the image service may read a thumbnail from: an absolute file path and the
// security-scoped URL that grants access to it.
struct KTThumbnailLocation {
    QString path;
    QUrl securityScopedURL;

    bool operator==(const KTThumbnailLocation &other) const = default;
};

// What the browser, the result views and the status bars ask of an item they show. Adopted by
// KTImage and by the library item; the browser only ever sees this interface.
//
// Threads: as the adopter says (KTImage answers from any thread).
class KTBrowserItemInterface {
public:
    virtual ~KTBrowserItemInterface() = default;

    // Preview (space bar) answers: the file to preview, or an empty URL; its title.
    virtual QUrl previewItemURL() const = 0;
    virtual QString previewItemTitle() const = 0;

    // Texts for the browser's cells and for the status bars, chosen by a bit mask of fields.
    virtual QString browserItemSubtitleWithMask(qint32 mask) const = 0;
    virtual QString infoStringWithMask(qint32 mask) const = 0;
    // Identity of the item among all browser items; the key of its cached thumbnail.
    virtual QString browserItemUUID() const = 0;
    virtual QString browserItemTitle() const = 0;
    virtual QString browserItemSubtitle() const = 0;
    virtual QDateTime browserItemDate() const = 0;
    // Application label 0-7; none when unknown.
    virtual std::optional<int> browserItemLabel() const = 0;
    virtual std::optional<int> browserItemRating() const = 0;
    virtual QStringList browserItemKeywords() const = 0;
    virtual QImage browserItemIcon() const = 0;
    // Where the image service should look for a thumbnail, best first; empty for an item that is
    // neither an image nor a movie.
    virtual QList<KTThumbnailLocation> browserItemThumbnailLocations() const = 0;
    // Pixel size as shown (width and height swapped for the rotated orientations).
    virtual QSizeF browserItemImageSize() const = 0;
    virtual KTMediaType browserItemMediaType() const = 0;
    virtual KTMediaSource browserItemMediaSource() const = 0;
    virtual bool isBrowserItemMarked() const = 0;
    virtual bool isBrowserItemFlagged() const = 0;
    virtual bool isBrowserItemRejected() const = 0;
    virtual bool isBrowserItemReferenced() const = 0;
    virtual bool isBrowserItemHidden() const = 0;
    virtual bool isBrowserItemLocked() const = 0;
    virtual bool isBrowserItemMissing() const = 0;
};
