/*
 * Feeds fixed data to code that shows or wraps browser items and notes what that code asks for. A
 * test fills the fields, hands the item over as a KTBrowserItemInterface and then reads the
 * counters. The title, subtitle, masked subtitle and icon getters each add to a counter, and the
 * info getter keeps the mask it was given; the other getters simply return their field.
 */
#pragma once

#include <optional>

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "items/ktbrowseriteminterface.h"

// A stand-in for an item the browser shows: a plain record whose fields the test sets. It counts
// the requests for the texts a wrapper caches, and assembles its masked subtitle as
// "<maskedSubtitle>/<mask>" (or answers maskedSubtitle as it stands when that is null or empty).
struct KTFakeBrowserItem : KTBrowserItemInterface {
    QUrl previewURL;
    QString previewTitle;
    QString uuid;
    QString title;
    QString subtitle;
    QString maskedSubtitle;
    QString info;
    QDateTime date;
    std::optional<int> label;
    std::optional<int> rating;
    QStringList keywords;
    QImage icon;
    QList<KTThumbnailLocation> thumbnailLocations;
    QSizeF imageSize;
    KTMediaType mediaType = KTMediaType::Image;
    KTMediaSource mediaSource = KTMediaSource::FileSystem;
    bool marked = false, flagged = false, rejected = false, referenced = false, hidden = false,
         locked = false, missing = false;

    // Mutable because the getters are const. Nothing here resets the counts, so a test compares
    // with an earlier reading or sets them back itself.
    mutable int titleRequests = 0;
    mutable int subtitleRequests = 0;
    mutable int maskedSubtitleRequests = 0;
    mutable int iconRequests = 0;
    // The mask of the latest infoStringWithMask call, or -1 before the first one.
    mutable qint32 lastInfoMask = -1;

    QUrl previewItemURL() const override { return previewURL; }
    QString previewItemTitle() const override { return previewTitle; }
    QString browserItemSubtitleWithMask(qint32 mask) const override {
        ++maskedSubtitleRequests;
        // The request is already counted, so an empty text counts too. With "A" the answer is
        // "A/3" for mask 3 and "A/4" for mask 4, which shows whether a wrapper asked again after
        // its mask changed.
        if (maskedSubtitle.isEmpty()) return maskedSubtitle;
        return maskedSubtitle + QLatin1Char('/') + QString::number(mask);
    }
    QString infoStringWithMask(qint32 mask) const override {
        // The mask does not alter the answer; this record alone shows which one was passed.
        lastInfoMask = mask;
        return info;
    }
    QString browserItemUUID() const override { return uuid; }
    QString browserItemTitle() const override {
        ++titleRequests;
        return title;
    }
    QString browserItemSubtitle() const override {
        ++subtitleRequests;
        return subtitle;
    }
    QDateTime browserItemDate() const override { return date; }
    std::optional<int> browserItemLabel() const override { return label; }
    std::optional<int> browserItemRating() const override { return rating; }
    QStringList browserItemKeywords() const override { return keywords; }
    QImage browserItemIcon() const override {
        ++iconRequests;
        return icon;
    }
    QList<KTThumbnailLocation> browserItemThumbnailLocations() const override {
        return thumbnailLocations;
    }
    QSizeF browserItemImageSize() const override { return imageSize; }
    KTMediaType browserItemMediaType() const override { return mediaType; }
    KTMediaSource browserItemMediaSource() const override { return mediaSource; }
    bool isBrowserItemMarked() const override { return marked; }
    bool isBrowserItemFlagged() const override { return flagged; }
    bool isBrowserItemRejected() const override { return rejected; }
    bool isBrowserItemReferenced() const override { return referenced; }
    bool isBrowserItemHidden() const override { return hidden; }
    bool isBrowserItemLocked() const override { return locked; }
    bool isBrowserItemMissing() const override { return missing; }
};
