/*
 * Loads the browser's items into one flat list, works out the grid they lie on, and keeps the
 * scroll range and thumbnail requests in step with it. Items come in through reloadData() or
 * noteItemsAppended(); both end in appendItems(), which fills the list, the group records and the
 * layout matrix and then calls sizeToFit(). Control goes on to layOutForContentSize(),
 * updateScrollBars() and validateVisibleItems(); zooming, resizing and a change of direction join
 * that path at sizeToFit(). The matrix needs its line length before its number of lines is read.
 */
#include "browser/ktbrowserview.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QNativeGestureEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWindow>

#include "browser/ktbrowserheadercell.h"
#include "browser/ktbrowseritem.h"
#include "browser/ktbrowseritemcell.h"
#include "browser/ktbrowserthumbnailloader.h"
#include "browser/ktbrowserviewdatasource.h"
#include "browser/ktbrowserviewdelegate.h"
#include "browser/ktpreviewpanel.h"
#include "controls/ktcolors.h"
#include "engine/ktresourcemanager.h"

namespace {

// Stands for "no limit" in the direction that is not being measured when a cell is asked for its
// size.
constexpr qreal kLargestSize = std::numeric_limits<qreal>::max();
// More lines than any list can fill; keeps a count worked out from absurd sizes convertible.
constexpr qreal kMostLines = 1e12;
// A count of columns or rows from a quotient: its whole part, but at least 1 (also for a
// quotient that is not a number) and never more than a list can use.
qint64 countFromQuotient(qreal quotient) {
    // The negated test catches a quotient that is not a number, for which every comparison is
    // false; `quotient < 1` would let it through to the integer conversion.
    if (!(quotient >= 1)) return 1;
    return qint64(std::trunc(std::min(quotient, kMostLines)));
}

// The spare room shared out to `gaps` gaps, in whole points, on top of the minimum spacing;
// never negative, so a view narrower than one cell keeps its cell at the edge.
qreal sharedSpacing(qreal spare, qint64 gaps, qreal minimum) {
    // With 800 points, cells of 180 and a minimum of 12, four columns leave 20 points to spare for
    // 5 gaps: 4 more each, so 16, and 4 × 180 + 5 × 16 fills the 800.
    const qreal spacing = std::trunc(spare / qreal(gaps)) + minimum;
    return std::isfinite(spacing) && spacing > 0 ? spacing : 0;
}

// Rounds up so that the last fraction of a point can still be scrolled to, and stops at the
// largest int, which is what a scroll bar takes. Content that fits gives 0.
int scrollRange(qreal extent) {
    if (!(extent > 0)) return 0;
    return int(std::min<qreal>(std::ceil(extent), std::numeric_limits<int>::max()));
}

}  // namespace

KTBrowserView::KTBrowserView(QWidget *parent, KTResourceManager *resourceManager)
    : QAbstractScrollArea(parent),
      m_itemCell(std::make_unique<KTBrowserItemCell>(this)),
      m_headerCell(std::make_unique<KTBrowserHeaderCell>(this)),
      m_thumbnailLoader(std::make_unique<KTBrowserThumbnailLoader>(
          resourceManager ? *resourceManager : KTResourceManager::defaultManager())),
      m_selectionFillColor(KTColors::browserSelectingRectFillColor()),
      m_selectionStrokeColor(KTColors::browserSelectingRectStrokeColor()),
      m_alternateSelectionFillColor(KTColors::browserAlternateSelectingRectFillColor()),
      m_alternateSelectionStrokeColor(KTColors::browserAlternateSelectingRectStrokeColor()) {
    m_items.reserve(1024);
    m_groups.reserve(128);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents, false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The item's browserIndex() finds its cell, so appendItems() has to keep that number current.
    // The frame is in content coordinates and is moved by the visible origin into the viewport's;
    // rounding outwards covers partly touched pixels.
    connect(m_thumbnailLoader.get(), &KTBrowserThumbnailLoader::thumbnailChanged, this,
            [this](const std::shared_ptr<KTBrowserItem> &item) {
                const QRectF frame = cellFrameAtIndex(item->browserIndex());
                if (!frame.isEmpty())
                    viewport()->update(frame.translated(-visibleRect().topLeft()).toAlignedRect());
            });
    m_dragDecisionTimer.setSingleShot(true);
    m_dragDecisionTimer.setInterval(250);
    // The state is checked again at the timeout: a press that has already become something else by
    // then is left alone.
    connect(&m_dragDecisionTimer, &QTimer::timeout, this, [this] {
        // Held without moving: the press counts as the start of a drag.
        if (m_mouseState == MouseState::DecidingDrag) m_mouseState = MouseState::DragPending;
    });
    connect(&m_autoscrollTimer, &QTimer::timeout, this, &KTBrowserView::autoscrollStep);
    m_prefetchTimer.setSingleShot(true);
    m_prefetchTimer.setInterval(0);
    connect(&m_prefetchTimer, &QTimer::timeout, this, &KTBrowserView::prefetchNearbyPictures);
}

// From the reset on m_thumbnailLoader is null while the rest of the browser still stands, so
// nothing added below it may reload, lay out or scroll, which all use the loader.
KTBrowserView::~KTBrowserView() {
    // First of all: the loader leaves the image cache's listeners (waiting for a trim that is
    // asking it) and cancels its requests, so nothing calls into a browser half gone.
    m_thumbnailLoader.reset();
    // A panel still fed by this browser would ask it for items while it is being torn down.
    if (KTPreviewPanel::sharedPreviewPanelExists() &&
        KTPreviewPanel::sharedPreviewPanel().currentController() == this)
        KTPreviewPanel::sharedPreviewPanel().closePanel();
}

// --- Configuration

void KTBrowserView::setScale(qreal scale) {
    // Also ends the recursion when the delegate answers the notice by setting the same scale
    // again.
    if (scale == m_scale) return;
    m_scale = scale;
    // The delegate hears of the change before the new layout: scale() already answers the new
    // value, while the cell and content sizes are still the old ones.
    if (m_delegate) m_delegate->browserViewScaleDidChange(this);
    sizeToFit(true);
}

// With the default range and step, 0.95 + 0.075 would pass 1.0 and becomes exactly 1.0, so the
// next step up finds the scale at its bound and does nothing: no notice, no layout. A
// magnification of 0 does nothing either.
void KTBrowserView::magnify(qreal magnification) {
    if (magnification > 0 && m_scale < m_maxScale) {
        setScale(m_scale + magnification >= m_maxScale ? m_maxScale : m_scale + magnification);
    } else if (magnification < 0 && m_scale > m_minScale) {
        setScale(m_scale + magnification <= m_minScale ? m_minScale : m_scale + magnification);
    }
}

void KTBrowserView::setHorizontal(bool horizontal) {
    if (horizontal == m_horizontal) return;
    // Set before the policies: changing one can resize the viewport, and the layout that
    // resizeEvent() then runs must already use the new direction.
    m_horizontal = horizontal;
    // Only the scrolling direction has a scroll bar, always shown, so the lines never change
    // with it.
    setVerticalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    sizeToFit(false);
}

void KTBrowserView::setShowGroupHeaders(bool show) {
    if (show == m_showGroupHeaders) return;
    m_showGroupHeaders = show;
    // Headers change more than the content height: layOutForContentSize() also chooses the
    // horizontal spacing by this flag.
    sizeToFit(false);
}

void KTBrowserView::setHighlighted(bool highlighted) {
    if (highlighted == m_highlighted) return;
    m_highlighted = highlighted;
    markAllForRedisplay();
}

void KTBrowserView::setItemCell(std::unique_ptr<KTBrowserItemCell> cell) {
    // The old cell is destroyed here, so a reference taken earlier from itemCell() must not be
    // used afterwards.
    if (cell) m_itemCell = std::move(cell);
}

void KTBrowserView::setHeaderCell(std::unique_ptr<KTBrowserHeaderCell> cell) {
    if (cell) m_headerCell = std::move(cell);
}

// --- Loading items

void KTBrowserView::reloadData() {
    m_thumbnailLoader->cancelAllRequests();
    m_alternateSelectionIndexes.removeAllIndexes();
    m_selectionIndexes.removeAllIndexes();
    m_layoutMatrix.removeAllGroups();
    // With no group records left, appendItems() takes each group as new with 0 items held and so
    // asks the data source for all of them.
    m_groups.clear();
    m_groupOffsets.clear();
    m_items.clear();
    appendItems();
}

void KTBrowserView::noteItemsAppended() {
    // Without a data source the reload finds 0 groups and leaves the browser empty.
    if (!m_dataSource) {
        reloadData();
        return;
    }
    // A data source that lost groups or items did more than append: whatever the browser
    // holds may now be stale, so it starts over rather than showing items that are gone.
    const qint64 groupCount = m_dataSource->numberOfGroupsInBrowserView(this);
    // When groups are missing the loop below does not run, so the data source is not asked about a
    // group it no longer has.
    bool shrank = groupCount < qint64(m_groups.size());
    for (size_t i = 0; !shrank && i < m_groups.size(); ++i)
        shrank = m_dataSource->browserViewNumberOfItemsInGroup(this, qint64(i)) <
                 m_groups[i].numberOfItems();
    if (shrank) {
        reloadData();
        return;
    }
    // appendItems() adds each group that has items to the matrix again, old ones included; without
    // this they would be counted twice.
    m_layoutMatrix.removeAllGroups();
    appendItems();
}

// Merges what the data source reports into the flat list, group by group, with `offset` as the
// flat index where the current group starts. If groups of 3 and 2 items become 4 and 2, the new
// item goes in at index 3, the old items 3 and 4 become 4 and 5, and a selected index 3 becomes 4.
void KTBrowserView::appendItems() {
    const qint64 groupCount =
        m_dataSource ? std::max<qint64>(0, m_dataSource->numberOfGroupsInBrowserView(this)) : 0;
    m_dataSourceGroupOfLayoutGroup.clear();
    m_layoutMatrix.reserveGroups(groupCount);
    qint64 offset = 0;
    for (qint64 groupIndex = 0; groupIndex < groupCount; ++groupIndex) {
        // Groups are visited in ascending order, so a new one is just one past the end. m_groups
        // and m_groupOffsets grow together and share their index.
        if (groupIndex == qint64(m_groups.size())) {
            m_groups.emplace_back(groupIndex, 0);
            m_groupOffsets.push_back(offset);
        }
        KTBrowserGroup &group = m_groups[size_t(groupIndex)];
        // Written for groups already held too, because an earlier group that grew moves their
        // start.
        m_groupOffsets[size_t(groupIndex)] = offset;
        const qint64 held = group.numberOfItems();
        const qint64 count =
            std::max<qint64>(0, m_dataSource->browserViewNumberOfItemsInGroup(this, groupIndex));
        if (count > held) {
            const qint64 added = count - held;
            group.setNumberOfItems(count);
            std::vector<std::shared_ptr<KTBrowserItem>> fresh;
            fresh.reserve(size_t(added));
            for (qint64 j = held; j < count; ++j) {
                std::shared_ptr<KTBrowserItem> item =
                    m_dataSource->browserViewItemAtIndex(this, j, groupIndex);
                // A missing item still takes its place in the list as a null pointer; leaving it
                // out would shift the index of everything after it.
                if (item) item->setBrowserIndex(offset + j);
                fresh.push_back(std::move(item));
            }
            const auto position = m_items.begin() + (offset + held);
            // Tested before the insertion, which invalidates `position`. On a first load each
            // group lands at the end, so the renumbering below is skipped.
            const bool atEnd = position == m_items.end();
            m_items.insert(position, std::make_move_iterator(fresh.begin()),
                           std::make_move_iterator(fresh.end()));
            if (!atEnd) {
                for (size_t i = size_t(offset + count); i < m_items.size(); ++i)
                    if (m_items[i]) m_items[i]->setBrowserIndex(qint64(i));
                // Selections hold flat indexes, so those from the insertion point on move by the
                // number of items added and keep pointing at the same items.
                m_selectionIndexes.shiftIndexesStartingAtIndex(offset + held, added);
                m_alternateSelectionIndexes.shiftIndexesStartingAtIndex(offset + held, added);
            }
        }
        // Empty groups stay out of the matrix, and both lists grow together here so that a layout
        // group's number finds its data-source number: with 3, 0 and 2 items, layout groups 0 and
        // 1 stand for data-source groups 0 and 2.
        if (count > 0) {
            m_layoutMatrix.addGroupWithItemsCount(count);
            m_dataSourceGroupOfLayoutGroup.push_back(groupIndex);
        }
        // The list is not cut when a group reports fewer items than are held, so the next group
        // starts after the larger of the two counts.
        offset += std::max(held, count);
    }
    sizeToFit(false);
}

QList<std::shared_ptr<KTBrowserItem>> KTBrowserView::allItems() const {
    return QList<std::shared_ptr<KTBrowserItem>>(m_items.begin(), m_items.end());
}

std::shared_ptr<KTBrowserItem> KTBrowserView::itemAtIndex(qint64 index) const {
    if (index < 0 || index >= qint64(m_items.size())) return nullptr;
    return m_items[size_t(index)];
}

QList<std::shared_ptr<KTBrowserItem>> KTBrowserView::itemsAtIndexes(
    const KTIndexRangeSet &indexes) const {
    // Indexes without an item are skipped, so the answer can be shorter than `indexes` and its
    // positions need not match theirs.
    QList<std::shared_ptr<KTBrowserItem>> items;
    items.reserve(indexes.count());
    indexes.forEachIndex([&](qint64 index) {
        if (auto item = itemAtIndex(index)) items.append(std::move(item));
    });
    return items;
}

std::shared_ptr<KTBrowserItem> KTBrowserView::itemAtCellIndex(qint64 cellIndex) const {
    return itemAtIndex(m_layoutMatrix.itemIndexFromCellIndex(cellIndex));
}

std::shared_ptr<KTBrowserItem> KTBrowserView::itemAtRow(qint64 row, qint64 column) const {
    // The column needs its own check: in a grid of 4 columns, row 0 and column 4 would otherwise
    // give cell 4, the first cell of row 1.
    if (row < 0 || column < 0 || column >= m_numberOfColumns || row >= m_numberOfRows)
        return nullptr;
    return itemAtCellIndex(row * m_numberOfColumns + column);
}

qint64 KTBrowserView::groupIndexOfItemAtIndex(qint64 index) const {
    const qint64 layoutGroup = m_layoutMatrix.groupIndexFromItemIndex(index);
    if (layoutGroup == KTNotFound || layoutGroup >= qint64(m_dataSourceGroupOfLayoutGroup.size()))
        return KTNotFound;
    return m_dataSourceGroupOfLayoutGroup[size_t(layoutGroup)];
}

// An empty group has a start too, the same as that of the group after it: 3, 0 and 2 items start
// at 0, 3 and 3. An answer here does not mean that the group holds an item.
qint64 KTBrowserView::firstIndexOfGroup(qint64 groupIndex) const {
    if (groupIndex < 0 || groupIndex >= qint64(m_groupOffsets.size())) return KTNotFound;
    return m_groupOffsets[size_t(groupIndex)];
}

// With groups of 3, 0 and 2 items, flat index 4 lies in data-source group 2, which starts at 3, so
// it is item 1 there.
qint64 KTBrowserView::itemIndexInGroup(qint64 index) const {
    const qint64 group = groupIndexOfItemAtIndex(index);
    if (group == KTNotFound) return KTNotFound;
    return index - firstIndexOfGroup(group);
}

KTIndexSet KTBrowserView::groupsIndexes(const KTIndexRangeSet &indexes) const {
    KTIndexSet groups;
    // Looking up both ends of a range is enough: a range has no holes and layout groups are not
    // empty, so each group between the two holds at least one of its indexes.
    for (const KTIndexRange &range : indexes.ranges()) {
        const qint64 first = m_layoutMatrix.groupIndexFromItemIndex(range.location);
        const qint64 last = m_layoutMatrix.groupIndexFromItemIndex(range.end() - 1);
        if (first == KTNotFound || last == KTNotFound) continue;
        for (qint64 g = first; g <= last; ++g)
            if (g < qint64(m_dataSourceGroupOfLayoutGroup.size()))
                groups.insert(m_dataSourceGroupOfLayoutGroup[size_t(g)]);
    }
    return groups;
}

// --- Sizes

qint64 KTBrowserView::numberOfColumnsForBoundsWidth(qreal width) const {
    const qreal spacing = minHorizontalSpacing();
    const qreal cellWidth =
        m_itemCell->cellSizeForBounds(QRectF(0, 0, width - 2 * spacing, kLargestSize), m_scale)
            .width();
    // n cells need n + 1 gaps, so n × (cell + spacing) + spacing must fit the width. For 800
    // points, cells of 180 and spacing 12 this is 788 ÷ 192, or 4 whole columns.
    return countFromQuotient((width - spacing) / (cellWidth + spacing));
}

qint64 KTBrowserView::numberOfRowsForBoundsHeight(qreal height) const {
    const qreal spacing = minVerticalSpacing();
    const qreal cellHeight =
        m_itemCell->cellSizeForBounds(QRectF(0, 0, kLargestSize, height - 2 * spacing), m_scale)
            .height();
    return countFromQuotient((height - spacing) / (cellHeight + spacing));
}

qreal KTBrowserView::horizontalSpacingForBoundsWidth(qreal width) const {
    const qreal spacing = minHorizontalSpacing();
    const qint64 columns = numberOfColumnsForBoundsWidth(width);
    const qreal cellWidth =
        m_itemCell->cellSizeForBounds(QRectF(0, 0, width - 2 * spacing, kLargestSize), m_scale)
            .width();
    return sharedSpacing(width - ((cellWidth + spacing) * qreal(columns) + spacing), columns + 1,
                         spacing);
}

// A strip 200 points high with cells of 150 and spacing 4 holds one row and has 42 points to
// spare; its two gaps get 21 more each, and 25 + 150 + 25 fills the height.
qreal KTBrowserView::verticalSpacingForBoundsHeight(qreal height) const {
    const qreal spacing = minVerticalSpacing();
    const qint64 rows = numberOfRowsForBoundsHeight(height);
    const qreal cellHeight =
        m_itemCell->cellSizeForBounds(QRectF(0, 0, kLargestSize, height - 2 * spacing), m_scale)
            .height();
    return sharedSpacing(height - ((cellHeight + spacing) * qreal(rows) + spacing), rows + 1,
                         spacing);
}

// Reads the number of lines, so the matrix must already have the line length that belongs to this
// height. Ten columns of 100-point cells with spacing 4 take 10 × 104 + 4 = 1044 points.
qreal KTBrowserView::rowWidthForBoundsHeight(qreal height) const {
    const qreal spacing = minHorizontalSpacing();
    const qreal cellWidth =
        m_itemCell
            ->cellSizeForBounds(QRectF(0, 0, kLargestSize, height - 2 * minVerticalSpacing()),
                                m_scale)
            .width();
    return qreal(m_layoutMatrix.numberOfLines()) * (cellWidth + spacing) + spacing;
}

qreal KTBrowserView::columnHeightForBoundsWidth(qreal width) const {
    const qreal spacing = minVerticalSpacing();
    const qreal cellHeight =
        m_itemCell
            ->cellSizeForBounds(QRectF(0, 0, width - 2 * minHorizontalSpacing(), kLargestSize),
                                m_scale)
            .height();
    qreal height = qreal(m_layoutMatrix.numberOfLines()) * (cellHeight + spacing) + spacing;
    if (m_showGroupHeaders) {
        // The band's height comes from the header cell itself rather than from the last layout,
        // which has not run yet when the first load fits the size.
        const qreal headerHeight =
            m_headerCell->cellSizeForBounds(QRectF(0, 0, width, kLargestSize), m_scale).height();
        // One band for each group that has items. Three lines of 150-point cells take 3 × 162 + 12
        // = 498 points, and two 28-point bands make it 554.
        height += headerHeight * qreal(m_layoutMatrix.numberOfGroups());
    }
    return height;
}

void KTBrowserView::sizeToFit(bool keep) {
    const QSizeF available(viewport()->width(), viewport()->height());
    qreal width = available.width();
    qreal height = available.height();
    // Comes first: the extents worked out below depend on the number of lines, which follows from
    // the line length.
    m_layoutMatrix.setLineLength(m_horizontal ? numberOfRowsForBoundsHeight(height)
                                              : numberOfColumnsForBoundsWidth(width));
    if (m_horizontal)
        width = std::max(width, rowWidthForBoundsHeight(height));
    else
        height = std::max(height, columnHeightForBoundsWidth(width));

    // The part in view keeps its place in proportion along the scrolling direction.
    QRectF visible = visibleRect();
    // The old extent is still in m_contentSize until the layout below replaces it. A top of 500 in
    // a height of 2000 becomes 750 in 3000; before any layout the extent is 0 and the origin stays
    // 0.
    if (m_horizontal) {
        const qreal oldExtent = m_contentSize.width();
        visible.moveLeft(oldExtent > 0 ? std::trunc(visible.left() / oldExtent * width) : 0);
    } else {
        const qreal oldExtent = m_contentSize.height();
        visible.moveTop(oldExtent > 0 ? std::trunc(visible.top() / oldExtent * height) : 0);
    }
    layOutForContentSize(QSizeF(width, height));
    // Has to follow the layout, which gives the scroll bars the range of the new content.
    if (keep) scrollRectToVisibleRect(visible);
    markAllForRedisplay();
}

// Across the scrolling direction, `size` has to be the extent from which the matrix got its line
// length; otherwise the row and column counts set here would not match its lines.
void KTBrowserView::layOutForContentSize(const QSizeF &size) {
    m_contentSize = size;
    const qreal width = size.width();
    const qreal height = size.height();
    if (m_horizontal) {
        m_horizontalSpacing = minHorizontalSpacing();
        m_verticalSpacing = verticalSpacingForBoundsHeight(height);
        m_numberOfColumns = m_layoutMatrix.numberOfLines();
        m_numberOfRows = numberOfRowsForBoundsHeight(height);
    } else {
        m_verticalSpacing = minVerticalSpacing();
        // Under headers the columns keep the minimum spacing, and the spare width is left over
        // instead of being shared out between them.
        m_horizontalSpacing =
            m_showGroupHeaders ? minHorizontalSpacing() : horizontalSpacingForBoundsWidth(width);
        m_numberOfRows = m_layoutMatrix.numberOfLines();
        m_numberOfColumns = numberOfColumnsForBoundsWidth(width);
    }
    // Measured after the spacings, since the bounds leave out the final gaps at both edges.
    m_itemCellSize = m_itemCell->cellSizeForBounds(
        QRectF(0, 0, width - 2 * m_horizontalSpacing, height - 2 * m_verticalSpacing), m_scale);
    m_headerCellSize = m_headerCell->cellSizeForBounds(QRectF(0, 0, width, height), m_scale);
    // The geometry fields must all be set by now: a smaller range can move a scroll bar's value,
    // which calls scrollContentsBy() and from there validateVisibleItems() at once.
    updateScrollBars();
    // Needed even so, because a layout that moves no scroll bar does not reach scrollContentsBy().
    validateVisibleItems();
}

void KTBrowserView::updateScrollBars() {
    const QSize available = viewport()->size();
    QScrollBar *vertical = verticalScrollBar();
    // The range holds positions of the view's top edge: content of 3000 points in a viewport of
    // 800 scrolls from 0 to 2200.
    vertical->setRange(0, scrollRange(m_contentSize.height() - available.height()));
    vertical->setPageStep(std::max(1, available.height()));
    // One step is a cell and its gap, so an arrow click moves by a line of the grid; at least 1,
    // so that it moves even with tiny cells.
    vertical->setSingleStep(std::max(1, int(m_itemCellSize.height() + m_verticalSpacing)));
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setRange(0, scrollRange(m_contentSize.width() - available.width()));
    horizontal->setPageStep(std::max(1, available.width()));
    horizontal->setSingleStep(std::max(1, int(m_itemCellSize.width() + m_horizontalSpacing)));
}

// --- Thumbnails

void KTBrowserView::validateVisibleItems() {
    // The native window knows the ratio of the screen it is on; it does not exist until the window
    // has been created, and then the widget's own ratio serves.
    const qreal ratio = window() && window()->windowHandle()
                            ? window()->windowHandle()->devicePixelRatio()
                            : devicePixelRatioF();
    // Thumbnails are asked for at the largest picture box, whatever the zoom, so that zooming
    // in needs no new request.
    m_thumbnailLoader->setMaxPixelSize(
        KTBrowserThumbnailLoader::maxPixelSizeForDevicePixelRatio(ratio));
    // Increasing flat indexes run row by row, left to right: the visual order.
    QList<std::shared_ptr<KTBrowserItem>> visible;
    const KTIndexRangeSet indexes = itemIndexesInRect(visibleRect());
    visible.reserve(indexes.count());
    indexes.forEachIndex([&](qint64 index) {
        // The cells touched may include places without an item, and the list itself may hold null
        // pointers; neither reaches the loader.
        if (index < qint64(m_items.size()) && m_items[size_t(index)])
            visible.append(m_items[size_t(index)]);
    });
    m_thumbnailLoader->setVisibleItems(visible);
    // A scroll, new layout or reload: the next paint shows a new page, whose neighbours will
    // want scaling ahead.
    m_prefetchedForRect = QRectF();
}

QImage KTBrowserView::imageForItem(const KTBrowserItem *item) const {
    return KTBrowserThumbnailLoader::imageForItem(item);
}

// --- Events

bool KTBrowserView::event(QEvent *event) {
    if (event->type() == QEvent::NativeGesture) {
        const auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is the change since the last event, not a total, so it can be
            // added to the scale directly.
            magnify(gesture->value());
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool KTBrowserView::viewportEvent(QEvent *event) {
    // Pinches arrive at the viewport, which the scroll area does not pass on by itself.
    if (event->type() == QEvent::NativeGesture) return KTBrowserView::event(event);
    return QAbstractScrollArea::viewportEvent(event);
}

void KTBrowserView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new viewport size can change the number of columns or rows, so the whole layout runs
    // again, not just the scroll range.
    sizeToFit(true);
}

void KTBrowserView::scrollContentsBy(int dx, int dy) {
    // Moves the pixels already drawn and leaves just the uncovered strip to paint, so anything
    // drawn at a fixed place in the viewport would move along with the content.
    viewport()->scroll(dx, dy);
    validateVisibleItems();
    // The content moved under a resting pointer: the band follows it as if it had moved.
    if (m_mouseState == MouseState::Selecting)
        applyBandToPoint(contentPointForViewportPoint(m_lastViewportPoint));
}

// Schedules the paint rather than running it; several calls before the next pass of the event loop
// end in one repaint.
void KTBrowserView::markAllForRedisplay() { viewport()->update(); }
