#pragma once

#include <memory>

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "items/ktbrowseriteminterface.h"

// What a data source hands the browser for one item: a wrapper around the item it shows (the
// represented object, a KTImage or a library item). It answers the browser-item interface itself,
// keeps the title, subtitle and icon it was first asked for, and carries what belongs to the
// browser's view of the item: whether the item is in the Photo List already, the number of the
// cell's number badge and the item's position in the browser's flat item list.
//
// The title, subtitle and icon are taken once, on the first request, and not refreshed when the
// item changes: a data source hands out fresh wrappers on every reload. Everything else (marks,
// locks, the other states, identity, thumbnail locations) is read through on every request, so
// a change shows at the next redraw.
//
// Ownership: shared (std::shared_ptr<KTBrowserItem>); the wrapper shares ownership of its item,
// which is never null in a wrapper.
//
// Threads: GUI thread only (the caches fill on a const request).
class KTBrowserItem : public KTBrowserItemInterface {
    // Only the factory makes wrappers, so that none exists without an item; make_shared still
    // reaches the public constructor through this key.
    struct ConstructionKey {
        explicit ConstructionKey() = default;
    };

public:
    // Date, pixel dimensions and file size.
    static constexpr qint32 kDefaultSubtitleMask = 42;

    // A new wrapper around `object` with the default subtitle mask; null when `object` is null.
    static std::shared_ptr<KTBrowserItem> itemWithRepresentedObject(
        std::shared_ptr<KTBrowserItemInterface> object);

    KTBrowserItem(ConstructionKey, std::shared_ptr<KTBrowserItemInterface> object);
    // A copy wraps the same item, with copies of the caches and the browser's values.
    KTBrowserItem(const KTBrowserItem &other);
    KTBrowserItem &operator=(const KTBrowserItem &other);

    const std::shared_ptr<KTBrowserItemInterface> &representedObject() const {
        return m_representedObject;
    }
    // Wraps another item and empties the title, subtitle and icon caches. The item held already,
    // and a null item (a wrapper always has one), change nothing.
    void setRepresentedObject(std::shared_ptr<KTBrowserItemInterface> object);

    // The item's title, subtitle and icon, kept from the first request. An empty (null) cache is
    // filled again on the next request; setting a null value empties it. The subtitle is the
    // item's own fixed subtitle or, when it has none, the one the item assembles from the
    // subtitle mask; never null (empty when the item has neither).
    QString browserItemTitle() const override;
    void setBrowserItemTitle(const QString &title);
    QString browserItemSubtitle() const override;
    void setBrowserItemSubtitle(const QString &subtitle);
    QImage browserItemIcon() const override;
    void setBrowserItemIcon(const QImage &icon);

    // The bit mask of the parts of the assembled subtitle. A different mask empties the subtitle
    // cache; the same one keeps it.
    qint32 subtitleMask() const { return m_subtitleMask; }
    void setSubtitleMask(qint32 mask);

    // The item is in the Photo List already (the media palette's browser dims it).
    bool isImported() const { return m_imported; }
    void setImported(bool imported) { m_imported = imported; }
    // The number of the cell's number badge; 0 shows no badge.
    quint64 badgeNumber() const { return m_badgeNumber; }
    void setBadgeNumber(quint64 number) { m_badgeNumber = number; }
    // The item's position in the browser's flat item list, set by the browser when it takes the
    // item; KTNotFound before.
    qint64 browserIndex() const { return m_browserIndex; }
    void setBrowserIndex(qint64 index) { m_browserIndex = index; }

    // Quick Look shows the item's browser title, whatever its own preview title says.
    QUrl previewItemURL() const override;
    QString previewItemTitle() const override;

    // Read through to the item on every request.
    QString browserItemSubtitleWithMask(qint32 mask) const override;
    QString infoStringWithMask(qint32 mask) const override;
    QString browserItemUUID() const override;
    QDateTime browserItemDate() const override;
    std::optional<int> browserItemLabel() const override;
    std::optional<int> browserItemRating() const override;
    QStringList browserItemKeywords() const override;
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

private:
    std::shared_ptr<KTBrowserItemInterface> m_representedObject;
    mutable QString m_browserItemTitle;
    // The subtitle is built for every item that has been on screen and, unlike the title, is
    // not shared with the item: kept as UTF-8 (nearly always ASCII) it costs half as much in a
    // browser of 100,000 items. Empty with m_hasBrowserItemSubtitle false means not asked yet.
    mutable QByteArray m_browserItemSubtitleUTF8;
    // Neither kind of item has an icon, so the cache is made only for one that does: an empty
    // QImage would cost every wrapper of a large browser its size again.
    mutable std::unique_ptr<QImage> m_browserItemIcon;
    qint32 m_subtitleMask = kDefaultSubtitleMask;
    bool m_imported = false;
    mutable bool m_hasBrowserItemSubtitle = false;
    quint64 m_badgeNumber = 0;
    qint64 m_browserIndex;
};
