/*
 * Answers the browser's questions about an item by passing them on to the wrapped object, except
 * for three answers it keeps: title, subtitle and icon. Those are fetched on request and stay
 * until a setter, another wrapped object or, for the subtitle, another mask replaces or empties
 * them. A missing title or icon is marked by a null value, a missing subtitle by a separate flag.
 */
#include "browser/ktbrowseritem.h"

#include <utility>

#include "foundation/ktindexset.h"

std::shared_ptr<KTBrowserItem> KTBrowserItem::itemWithRepresentedObject(
    std::shared_ptr<KTBrowserItemInterface> object) {
    // The forwarding methods below use the object without a check; they rely on this test and on
    // the one in setRepresentedObject.
    if (!object) return nullptr;
    return std::make_shared<KTBrowserItem>(ConstructionKey(), std::move(object));
}

KTBrowserItem::KTBrowserItem(ConstructionKey, std::shared_ptr<KTBrowserItemInterface> object)
    : m_representedObject(std::move(object)), m_browserIndex(KTNotFound) {}

// Written out because the icon is held by a unique_ptr, which has no copy of its own. The new
// QImage shares its pixels with the old one until either is changed. A member added to the class
// has to be added here and in the assignment.
KTBrowserItem::KTBrowserItem(const KTBrowserItem &other)
    : KTBrowserItemInterface(other),
      m_representedObject(other.m_representedObject),
      m_browserItemTitle(other.m_browserItemTitle),
      m_browserItemSubtitleUTF8(other.m_browserItemSubtitleUTF8),
      m_browserItemIcon(other.m_browserItemIcon ? std::make_unique<QImage>(*other.m_browserItemIcon)
                                                : nullptr),
      m_subtitleMask(other.m_subtitleMask),
      m_imported(other.m_imported),
      m_hasBrowserItemSubtitle(other.m_hasBrowserItemSubtitle),
      m_badgeNumber(other.m_badgeNumber),
      m_browserIndex(other.m_browserIndex) {}

KTBrowserItem &KTBrowserItem::operator=(const KTBrowserItem &other) {
    if (this != &other) {
        // The icon's allocation happens in this copy, before any member is touched, so a failure
        // there leaves the wrapper as it was.
        KTBrowserItem copy(other);
        m_representedObject = std::move(copy.m_representedObject);
        m_browserItemTitle = std::move(copy.m_browserItemTitle);
        m_browserItemSubtitleUTF8 = std::move(copy.m_browserItemSubtitleUTF8);
        m_hasBrowserItemSubtitle = copy.m_hasBrowserItemSubtitle;
        m_browserItemIcon = std::move(copy.m_browserItemIcon);
        m_subtitleMask = copy.m_subtitleMask;
        m_imported = copy.m_imported;
        m_badgeNumber = copy.m_badgeNumber;
        m_browserIndex = copy.m_browserIndex;
    }
    return *this;
}

void KTBrowserItem::setRepresentedObject(std::shared_ptr<KTBrowserItemInterface> object) {
    if (!object || object == m_representedObject) return;
    // The mask, the imported mark, the badge number and the browser index stay as they are; only
    // what was kept for the old object is dropped.
    m_representedObject = std::move(object);
    m_browserItemTitle = QString();
    setBrowserItemSubtitle(QString());
    m_browserItemIcon.reset();
}

QString KTBrowserItem::browserItemTitle() const {
    // Tests for null, not for empty: an empty title is a valid answer and is kept, while an item
    // that returns null is asked again next time.
    if (m_browserItemTitle.isNull()) m_browserItemTitle = m_representedObject->browserItemTitle();
    return m_browserItemTitle;
}

void KTBrowserItem::setBrowserItemTitle(const QString &title) { m_browserItemTitle = title; }

QString KTBrowserItem::browserItemSubtitle() const {
    if (!m_hasBrowserItemSubtitle) {
        QString subtitle = m_representedObject->browserItemSubtitle();
        // A fixed subtitle that is empty but not null still wins; the mask is used only after a
        // null one.
        if (subtitle.isNull())
            subtitle = m_representedObject->browserItemSubtitleWithMask(m_subtitleMask);
        // An item with nothing to say for the mask gets an empty subtitle, kept like any other,
        // rather than a null one that would send every redraw back to the item.
        m_browserItemSubtitleUTF8 = subtitle.toUtf8();
        // The conversion leaves room for three bytes a character.
        m_browserItemSubtitleUTF8.squeeze();
        m_hasBrowserItemSubtitle = true;
    }
    if (m_browserItemSubtitleUTF8.isEmpty()) return QLatin1String("");
    return QString::fromUtf8(m_browserItemSubtitleUTF8);
}

void KTBrowserItem::setBrowserItemSubtitle(const QString &subtitle) {
    m_browserItemSubtitleUTF8 = subtitle.toUtf8();
    m_browserItemSubtitleUTF8.squeeze();
    // The bytes can't tell null from empty, so the flag does: null means ask the item again, an
    // empty subtitle is kept as set.
    m_hasBrowserItemSubtitle = !subtitle.isNull();
}

QImage KTBrowserItem::browserItemIcon() const {
    if (m_browserItemIcon) return *m_browserItemIcon;
    QImage icon = m_representedObject->browserItemIcon();
    // A null icon is returned but not kept, so an item without one is asked on each request.
    if (!icon.isNull()) m_browserItemIcon = std::make_unique<QImage>(icon);
    return icon;
}

void KTBrowserItem::setBrowserItemIcon(const QImage &icon) {
    if (icon.isNull())
        m_browserItemIcon.reset();
    else
        m_browserItemIcon = std::make_unique<QImage>(icon);
}

void KTBrowserItem::setSubtitleMask(qint32 mask) {
    if (mask == m_subtitleMask) return;
    m_subtitleMask = mask;
    // This also drops a subtitle that was set by hand; the next request fetches one from the item.
    setBrowserItemSubtitle(QString());
}

QUrl KTBrowserItem::previewItemURL() const { return m_representedObject->previewItemURL(); }

// Goes to the item and past the cache, so a title set with setBrowserItemTitle does not show here.
QString KTBrowserItem::previewItemTitle() const { return m_representedObject->browserItemTitle(); }

// Takes the caller's mask, leaves m_subtitleMask alone and fills no cache.
QString KTBrowserItem::browserItemSubtitleWithMask(qint32 mask) const {
    return m_representedObject->browserItemSubtitleWithMask(mask);
}

QString KTBrowserItem::infoStringWithMask(qint32 mask) const {
    return m_representedObject->infoStringWithMask(mask);
}

QString KTBrowserItem::browserItemUUID() const { return m_representedObject->browserItemUUID(); }

QDateTime KTBrowserItem::browserItemDate() const { return m_representedObject->browserItemDate(); }

std::optional<int> KTBrowserItem::browserItemLabel() const {
    return m_representedObject->browserItemLabel();
}

std::optional<int> KTBrowserItem::browserItemRating() const {
    return m_representedObject->browserItemRating();
}

QStringList KTBrowserItem::browserItemKeywords() const {
    return m_representedObject->browserItemKeywords();
}

QList<KTThumbnailLocation> KTBrowserItem::browserItemThumbnailLocations() const {
    return m_representedObject->browserItemThumbnailLocations();
}

QSizeF KTBrowserItem::browserItemImageSize() const {
    return m_representedObject->browserItemImageSize();
}

KTMediaType KTBrowserItem::browserItemMediaType() const {
    return m_representedObject->browserItemMediaType();
}

KTMediaSource KTBrowserItem::browserItemMediaSource() const {
    return m_representedObject->browserItemMediaSource();
}

bool KTBrowserItem::isBrowserItemMarked() const {
    return m_representedObject->isBrowserItemMarked();
}

bool KTBrowserItem::isBrowserItemFlagged() const {
    return m_representedObject->isBrowserItemFlagged();
}

bool KTBrowserItem::isBrowserItemRejected() const {
    return m_representedObject->isBrowserItemRejected();
}

bool KTBrowserItem::isBrowserItemReferenced() const {
    return m_representedObject->isBrowserItemReferenced();
}

bool KTBrowserItem::isBrowserItemHidden() const {
    return m_representedObject->isBrowserItemHidden();
}

bool KTBrowserItem::isBrowserItemLocked() const {
    return m_representedObject->isBrowserItemLocked();
}

bool KTBrowserItem::isBrowserItemMissing() const {
    return m_representedObject->isBrowserItemMissing();
}
