/*
 * Moves items between the browser view and the clipboard, drags and the preview panel, leaving the
 * actual adding and writing to the data source. Copying and dragging out share
 * writeSelectedItemsToPasteboard(), while pasting and dropping share readItemsFromPasteboard(). An
 * incoming drag is judged once on entry, and m_highlighted carries that answer through the moves
 * to the drop. The preview panel sees the selection as a list of positions, which are mapped back
 * to item indexes here.
 */
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPixmap>

#include "browser/ktbrowseritem.h"
#include "browser/ktbrowseritemcell.h"
#include "browser/ktbrowsermimedata.h"
#include "browser/ktbrowserpasteboard.h"
#include "browser/ktbrowserview.h"
#include "browser/ktbrowserviewdatasource.h"
#include "browser/ktpreviewpanel.h"

namespace {

ktbrowser::KTBrowserAcceptedContent acceptedContent(const KTBrowserViewDataSource *dataSource) {
    if (!dataSource) return {};
    return {dataSource->acceptsItemsWithURLs(), dataSource->acceptsLibraryItems()};
}

}  // namespace

// --- Pasteboard reading and writing

bool KTBrowserView::canWriteSelectedItemsToPasteboard() const {
    return m_dataSource && m_dataSource->writesItemsToPasteboard() && hasSelection();
}

// Returns the count the data source reports. The check also guarantees a non-null m_dataSource for
// the call, and copy() and beginDragging() take 0 to mean there is nothing to hand over.
qsizetype KTBrowserView::writeSelectedItemsToPasteboard(QMimeData &data) {
    if (!canWriteSelectedItemsToPasteboard()) return 0;
    return qsizetype(m_dataSource->browserViewWriteItemsToPasteboard(this, selectedItems(), data));
}

bool KTBrowserView::canReadItemsFromPasteboard(const QMimeData *data) const {
    return ktbrowser::canReadItems(data, acceptedContent(m_dataSource));
}

bool KTBrowserView::readItemsFromPasteboard(const QMimeData *data) {
    const ktbrowser::KTBrowserPasteboardItems items =
        ktbrowser::itemsToRead(data, acceptedContent(m_dataSource));
    // File URLs win: when both kinds are found, the library items are left out rather than added
    // as well.
    if (!items.fileURLs.isEmpty())
        return m_dataSource->browserViewAddItemsWithURLs(this, items.fileURLs);
    if (!items.libraryItems.isEmpty())
        return m_dataSource->browserViewAddLibraryItems(this, items.libraryItems);
    return false;
}

void KTBrowserView::copy() {
    auto data = std::make_unique<KTBrowserMimeData>();
    // The clipboard is replaced only once something has been written, so copying without a
    // selection keeps its old content. release() passes ownership to the clipboard; otherwise the
    // unique_ptr frees the data.
    if (writeSelectedItemsToPasteboard(*data) > 0)
        QGuiApplication::clipboard()->setMimeData(data.release());
}

void KTBrowserView::paste() { readItemsFromPasteboard(QGuiApplication::clipboard()->mimeData()); }

bool KTBrowserView::canPaste() const {
    return canReadItemsFromPasteboard(QGuiApplication::clipboard()->mimeData());
}

// --- Drag out

QImage KTBrowserView::dragImageAtIndex(qint64 index, qint64 count, QPointF *offset) {
    const std::shared_ptr<KTBrowserItem> item = itemAtIndex(index);
    if (!item) return {};
    // The one shared cell is set up for this item before it is asked for its badge and picture, so
    // nothing it held for another item shows.
    prepareItemCell(*item, index, false);
    if (m_itemCell->shouldShowBadgeNumber()) m_itemCell->setBadgeNumber(count);
    return m_itemCell->dragImageWithSize(cellFrameAtIndex(index).size(), offset);
}

void KTBrowserView::beginDragging() {
    // Emitted before the checks, so listeners hear of the gesture even when there is nothing to
    // drag.
    Q_EMIT dragRequested(m_pressPoint);
    if (!canWriteSelectedItemsToPasteboard()) return;
    auto data = std::make_unique<KTBrowserMimeData>();
    const qsizetype count = writeSelectedItemsToPasteboard(*data);
    if (count <= 0) return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data.release());
    const qint64 index = itemIndexAtPoint(m_pressPoint);
    QPointF offset;
    const QImage image = dragImageAtIndex(index, count, &offset);
    if (!image.isNull()) {
        drag->setPixmap(QPixmap::fromImage(image));
        // The picture keeps the place of the cell under the pointer.
        const QPointF topLeft = cellFrameAtIndex(index).topLeft() + offset;
        // The hot spot is measured from the picture's top left. A press at (130, 80) on a cell at
        // (100, 50) with offset (4, 6) gives (26, 24).
        drag->setHotSpot((m_pressPoint - topLeft).toPoint());
    }
    // Copy only: no drop target is ever told to move or delete the files.
    drag->exec(ktbrowser::kDragOutActions, Qt::CopyAction);
}

// --- Drop in

void KTBrowserView::dragEnterEvent(QDragEnterEvent *event) {
    const Qt::DropAction action =
        ktbrowser::dropActionForDrag(event->mimeData(), event->source(), this, m_allowsDrop);
    // The answer holds for the rest of the drag.
    setHighlighted(action != Qt::IgnoreAction);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void KTBrowserView::dragMoveEvent(QDragMoveEvent *event) {
    if (!m_highlighted) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void KTBrowserView::dragLeaveEvent(QDragLeaveEvent *event) {
    setHighlighted(false);
    event->accept();
}

void KTBrowserView::dropEvent(QDropEvent *event) {
    // Read before the highlight is cleared, since the flag is the only record of the answer given
    // on entry.
    const bool accepted = m_highlighted;
    setHighlighted(false);
    if (accepted && readItemsFromPasteboard(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// --- Preview panel

void KTBrowserView::togglePreviewPanel(bool fullScreen) {
    Q_EMIT previewToggleRequested(fullScreen);
    // A visible panel is closed whatever fullScreen says; the flag matters only for opening.
    if (KTPreviewPanel::sharedPreviewPanelExists() &&
        KTPreviewPanel::sharedPreviewPanel().isVisible()) {
        KTPreviewPanel::sharedPreviewPanel().closePanel();
        return;
    }
    KTPreviewPanel::sharedPreviewPanel().showPanel(fullScreen);
}

bool KTBrowserView::acceptsPreviewPanelControl(const KTPreviewPanel &panel) const {
    Q_UNUSED(panel);
    return m_allowsPreviewPanel;
}

qsizetype KTBrowserView::numberOfPreviewItems() const { return m_selectionIndexes.count(); }

std::shared_ptr<const KTBrowserItemInterface> KTBrowserView::previewItemAtIndex(
    qsizetype index) const {
    if (index < 0) return nullptr;
    qint64 remaining = index;
    // Walks the ranges, taking off the length of each one passed. With ranges 2 to 4 and 10 to 11,
    // position 4 leaves 1 after the first range and gives item 11. A position past the end gives
    // null.
    for (const KTIndexRange &range : m_selectionIndexes.ranges()) {
        if (remaining < range.length) return itemAtIndex(range.location + remaining);
        remaining -= range.length;
    }
    return nullptr;
}

bool KTBrowserView::previewPanelHandleKeyEvent(KTPreviewPanel &panel, QKeyEvent &event) {
    Q_UNUSED(panel);
    // Arrows move the selection (and the panel follows it), Space closes the panel.
    keyPressEvent(&event);
    // Reported as handled whatever keyPressEvent() made of the key.
    return true;
}

void KTBrowserView::reloadPreviewPanelIfControlled() {
    if (!KTPreviewPanel::sharedPreviewPanelExists()) return;
    KTPreviewPanel &panel = KTPreviewPanel::sharedPreviewPanel();
    // The panel is shared, so it is reloaded only while this view controls it.
    if (panel.isVisible() && panel.currentController() == this) panel.reloadData();
}
