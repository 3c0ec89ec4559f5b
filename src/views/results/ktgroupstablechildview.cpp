/*
 * Fills the one or two photo panes and asks the resource manager for sharper pictures. Both public
 * setters go through showItem(), which cancels the side's older request, puts up whatever the
 * cache holds and keeps the new request's id in the side. receiveThumbnail() compares an answer
 * with those ids, so a late one for an earlier item changes nothing.
 */
#include "views/results/ktgroupstablechildview.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "browser/ktthumbnailplaceholder.h"
#include "engine/ktimagecache.h"
#include "engine/ktresourcemanager.h"
#include "views/review/ktimageview.h"

namespace {

// Below this the thumbnail would be no sharper than the strip's.
constexpr quint32 kMinimumRequestPixels = 256;

}  // namespace

KTGroupsTableChildView::KTGroupsTableChildView(KTResourceManager &manager, QWidget *parent)
    : QWidget(parent), m_manager(manager) {
    auto *pairLayout = new QHBoxLayout;
    pairLayout->setContentsMargins(8, 8, 8, 8);
    for (Side &side : m_sides) {
        side.pane = new QWidget(this);
        side.imageView = new KTImageView(side.pane);
        side.imageView->setShouldDrawShadow(true);
        side.imageView->setMinimumSize(1, 1);
        side.captionLabel = new QLabel(side.pane);
        side.captionLabel->setAlignment(Qt::AlignCenter);
        side.captionLabel->setTextFormat(Qt::PlainText);
        // A long file name must not widen the pane.
        side.captionLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto *layout = new QVBoxLayout(side.pane);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(side.imageView, 1);
        layout->addWidget(side.captionLabel);
        pairLayout->addWidget(side.pane, 1);
    }
    m_messageLabel = new QLabel(tr("No photos"), this);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(pairLayout, 1);
    layout->addWidget(m_messageLabel, 1);
    // Comes last because it toggles the panes and the message label, which must exist by then.
    setItem(nullptr);
}

// A pending request names this object as its receiver, so it is withdrawn before the widget goes.
KTGroupsTableChildView::~KTGroupsTableChildView() {
    for (Side &side : m_sides)
        if (!side.request.isNull()) m_manager.cancelRequestForUUID(side.request);
}

void KTGroupsTableChildView::setItem(const std::shared_ptr<KTImage> &item) {
    setLeftItemRightItem(item, nullptr);
    // The pair call has just made both panes visible for a non-null item, so the right one is
    // hidden after it.
    m_sides[1].pane->hide();
}

void KTGroupsTableChildView::setLeftItemRightItem(const std::shared_ptr<KTImage> &left,
                                                  const std::shared_ptr<KTImage> &right) {
    showItem(m_sides[0], left);
    // Without a left item the right one is dropped too, so its hidden pane keeps neither an item
    // nor a request.
    showItem(m_sides[1], left ? right : nullptr);
    m_sides[0].pane->setVisible(bool(left));
    m_sides[1].pane->setVisible(bool(left));
    m_messageLabel->setVisible(!left);
}

void KTGroupsTableChildView::showItem(Side &side, const std::shared_ptr<KTImage> &item) {
    // The same item again keeps its picture and any pending request; only the caption may differ.
    // A null item goes on, to clear the side.
    if (side.item == item && item) {
        updateCaption(side);
        return;
    }
    if (!side.request.isNull()) m_manager.cancelRequestForUUID(side.request);
    side.request = QUuid();
    side.item = item;
    updateCaption(side);
    if (!item) {
        side.imageView->setImage({});
        return;
    }
    side.imageView->setImage(KTImageCache::cachedImageForKey(item->browserItemUUID()));
    side.request = m_manager.requestThumbnailForBrowserItem(*item, requestPixelSize(side), this);
    // With no request under way and nothing cached, no picture would arrive later, so the
    // placeholder goes up now.
    if (side.request.isNull() && side.imageView->image().isNull())
        side.imageView->setImage(ktbrowser::thumbnailPlaceholder(item->mediaType()));
}

void KTGroupsTableChildView::updateItemStates() {
    for (Side &side : m_sides) updateCaption(side);
}

void KTGroupsTableChildView::updateCaption(Side &side) {
    if (!side.item) {
        side.captionLabel->clear();
        return;
    }
    QStringList parts;
    if (const QString title = side.item->browserItemTitle(); !title.isEmpty()) parts.append(title);
    if (side.item->isLocked())
        parts.append(tr("Locked"));
    else if (side.item->isMarked())
        parts.append(tr("Marked"));
    side.captionLabel->setText(parts.join(QStringLiteral(" \u2013 ")));
}

quint32 KTGroupsTableChildView::requestPixelSize(const Side &side) const {
    const QSize size = side.imageView->size() * side.imageView->devicePixelRatioF();
    // The longer side in device pixels: a 300 by 200 view at ratio 2 asks for 600, one of 100 by
    // 80 at ratio 1 for the floor of 256.
    return std::max(kMinimumRequestPixels, quint32(std::max(size.width(), size.height())));
}

void KTGroupsTableChildView::receiveThumbnail(const QImage &thumbnail, const QUuid &uuid) {
    for (Side &side : m_sides) {
        // An idle side has a null request, which a null id would match without the second test.
        if (side.request != uuid || uuid.isNull()) continue;
        side.request = QUuid();
        // A null thumbnail leaves the cached picture up; the placeholder is only for a side that
        // shows nothing.
        if (!thumbnail.isNull())
            side.imageView->setImage(thumbnail);
        else if (side.imageView->image().isNull() && side.item)
            side.imageView->setImage(ktbrowser::thumbnailPlaceholder(side.item->mediaType()));
    }
}
