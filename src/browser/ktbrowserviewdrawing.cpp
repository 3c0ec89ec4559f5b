// The browser's rectangles, hit tests, drawing and scrolling.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>

#include "browser/ktbrowserheadercell.h"
#include "browser/ktbrowseritem.h"
#include "browser/ktbrowseritemcell.h"
#include "browser/ktbrowserthumbnailloader.h"
#include "browser/ktbrowserview.h"
#include "browser/ktbrowserviewdatasource.h"
#include "browser/ktcellgeometry.h"

namespace {

// The largest row an estimate may name; far past any grid, small enough to multiply safely.
constexpr qreal kMostRows = 1e15;

// `rect` grown outward to whole backing pixels.
QRectF alignedToPixels(const QRectF &rect, qreal ratio) {
    // Zero, negative and NaN ratios all fall back to 1, because the result is divided by the ratio
    // below.
    if (!(ratio > 0)) ratio = 1;
    // Snapping happens in backing pixels: at ratio 2 a left edge of 10.3 becomes 20.6, moves out
    // to 20 and comes back as 10.
    const QRectF scaled(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio,
                        rect.height() * ratio);
    const QRectF aligned = ktbrowser::integralRect(scaled);
    return {aligned.x() / ratio, aligned.y() / ratio, aligned.width() / ratio,
            aligned.height() / ratio};
}

// Whether any of `region` lies in `rect`: the view needs to draw what is there.
bool needsToDraw(const QRegion &region, const QRectF &rect) {
    // toAlignedRect() rounds outward, so a frame that covers just part of a pixel still counts as
    // touched.
    return !rect.isEmpty() && region.intersects(rect.toAlignedRect());
}

}  // namespace

// --- Rectangles

qreal KTBrowserView::rowTop(qint64 row) const {
    // A gap precedes each row, the first included. With cells 100 high and a spacing of 10, rows
    // 0, 1 and 2 start at 10, 120 and 230 before headers are added.
    qreal top = (m_itemCellSize.height() + m_verticalSpacing) * qreal(row) + m_verticalSpacing;
    if (m_showGroupHeaders) {
        // Rows past the grid continue the last group, so that tops keep growing with the row.
        qint64 group = m_layoutMatrix.groupIndexFromLineIndex(row);
        if (group == KTNotFound) group = row < 0 ? 0 : m_layoutMatrix.numberOfGroups() - 1;
        // A row lies below its own group's header and those of the groups before it, hence the +
        // 1. With headers 30 high, row 2 as the first row of group 1 starts at 230 + 60 = 290.
        top += m_headerCellSize.height() * qreal(group + 1);
    }
    return top;
}

// The column is not checked against the grid, so callers clamp or compare it first; KTNotFound in
// either number gives a null rectangle.
QRectF KTBrowserView::cellFrameAtRow(qint64 row, qint64 column) const {
    if (row == KTNotFound || column == KTNotFound) return {};
    return {(m_itemCellSize.width() + m_horizontalSpacing) * qreal(column) + m_horizontalSpacing,
            rowTop(row), m_itemCellSize.width(), m_itemCellSize.height()};
}

// Spans the full set of columns with the gaps on both sides, also where the row ends in empty
// cells: 3 columns of 100 with a spacing of 10 give a width of 340.
QRectF KTBrowserView::rectForRow(qint64 row) const {
    if (row == KTNotFound) return {};
    return {0, rowTop(row),
            (m_itemCellSize.width() + m_horizontalSpacing) * qreal(m_numberOfColumns) +
                m_horizontalSpacing,
            m_itemCellSize.height()};
}

// Takes a layout group number, not the data source's. The band is centred in the gap above the
// group's first row: with cells 100 high, spacing 10 and headers 30, group 1 starting at row 2
// gets 5 + 220 + 30 = 255 to 285, which leaves 5 below row 1 (ends at 250) and 5 above row 2
// (starts at 290).
QRectF KTBrowserView::rectForGroupHeader(qint64 groupIndex) const {
    const KTIndexRange lines = m_layoutMatrix.linesRangeOfGroupAtIndex(groupIndex);
    if (groupIndex == KTNotFound || lines.location == KTNotFound) return {};
    return {0,
            m_verticalSpacing / 2 +
                (m_itemCellSize.height() + m_verticalSpacing) * qreal(lines.location) +
                qreal(groupIndex) * m_headerCellSize.height(),
            m_headerCellSize.width(), m_headerCellSize.height()};
}

QRectF KTBrowserView::cellFrameAtIndex(qint64 index) const {
    if (index == KTNotFound || m_numberOfColumns <= 0) return {};
    // Cell numbers also count the empty cells that end a group's last row, so they run ahead of
    // item numbers. With 3 columns and a first group of 2 items, item 2 is cell 3: row 1, column
    // 0.
    const qint64 cell = m_layoutMatrix.cellIndexFromItemIndex(index);
    if (cell == KTNotFound) return {};
    return cellFrameAtRow(cell / m_numberOfColumns, cell % m_numberOfColumns);
}

// --- Hit testing

qint64 KTBrowserView::rowForPoint(const QPointF &point) const {
    // Answers the last row whose top is above the point, so the gap and any header band under a
    // row still belong to that row. Points above the grid give row 0, and points below it may give
    // a row past the last one; callers must clamp or check.
    const qreal pitch = m_itemCellSize.height() + m_verticalSpacing;
    const qreal offset = point.y() - m_verticalSpacing;
    if (!(offset > 0) || !(pitch > 0)) return 0;
    // Without headers this is the row; headers push rows down, so it can only be too large.
    // Row tops grow with the row, so the last one above the point is found by halving.
    const qint64 estimate = qint64(std::trunc(std::min(offset / pitch, kMostRows)));
    // Row 0 is the answer when no later top lies above the point, so the search starts at 1. With
    // row tops 40, 150 and 290, y = 280 gives the estimate 2; row 1 passes, row 2 fails, and the
    // answer is 1.
    qint64 low = 1;
    qint64 high = estimate;
    qint64 found = 0;
    while (low <= high) {
        const qint64 middle = low + (high - low) / 2;
        if (rowTop(middle) < point.y()) {
            found = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return found;
}

// No header shifts columns, so a division is enough. The gap right of a column counts as that
// column: with width 100 and spacing 10, x = 115 gives 105 / 110, column 0. The result may lie
// past the last column, and the cap keeps the conversion to an integer defined.
qint64 KTBrowserView::columnForPoint(const QPointF &point) const {
    const qreal pitch = m_itemCellSize.width() + m_horizontalSpacing;
    const qreal offset = point.x() - m_horizontalSpacing;
    if (!(pitch > 0) || !(offset > 0)) return 0;
    return qint64(std::trunc(std::min(offset / pitch, kMostRows)));
}

qint64 KTBrowserView::itemIndexAtPoint(const QPointF &point) const {
    const qint64 row = rowForPoint(point);
    const qint64 column = columnForPoint(point);
    // Unlike the rectangle queries, which clamp, a point past the last row or column is a miss
    // here.
    if (column >= m_numberOfColumns || row >= m_numberOfRows) return KTNotFound;
    // Hit testing loads the shared cell, which drawing reloads before every use.
    auto *self = const_cast<KTBrowserView *>(this);
    // Row and column alone would also accept the gaps between cells; the cell's selection
    // rectangle decides whether the point really hits the item.
    if (!self->hitTestItemAtRow(row, column, QRectF(point, QSizeF(1, 1)))) return KTNotFound;
    return m_layoutMatrix.itemIndexFromCellIndex(row * m_numberOfColumns + column);
}

bool KTBrowserView::hitTestItem(const KTBrowserItem *item, const QRectF &cellFrame,
                                const QRectF &rect) {
    if (!item) return false;
    // Tests the unselected look whatever the item's state. prepareItemCell() sets the alternate
    // flag from the browser's own indexes, so it has to be cleared afterwards, before the
    // rectangle is asked for.
    prepareItemCell(*item, item->browserIndex(), false);
    m_itemCell->setSelectedAlternate(false);
    return m_itemCell->selectionRectForBounds(cellFrame).intersects(rect);
}

bool KTBrowserView::hitTestItemAtIndex(qint64 index, const QRectF &rect) {
    return hitTestItem(itemAtIndex(index).get(), cellFrameAtIndex(index), rect);
}

bool KTBrowserView::hitTestItemAtRow(qint64 row, qint64 column, const QRectF &rect) {
    return hitTestItem(itemAtRow(row, column).get(), cellFrameAtRow(row, column), rect);
}

// Works on whole cells and does not ask the item cell for its selection rectangle, so an item can
// be included though its picture lies outside `rect`. Corners past the grid are pulled back to the
// last row or column.
KTIndexRangeSet KTBrowserView::itemIndexesInRect(const QRectF &rect) const {
    KTIndexRangeSet indexes;
    if (m_numberOfRows <= 0 || m_numberOfColumns <= 0 || m_layoutMatrix.lineLength() <= 0)
        return indexes;
    const qint64 firstRow = std::min(rowForPoint(rect.topLeft()), lastRowIndex());
    const qint64 lastRow = std::min(rowForPoint(rect.bottomRight()), lastRowIndex());
    const qint64 firstColumn = std::min(columnForPoint(rect.topLeft()), lastColumnIndex());
    const qint64 lastColumn = std::min(columnForPoint(rect.bottomRight()), lastColumnIndex());
    for (qint64 row = firstRow; row <= lastRow; ++row) {
        // The items of a row are consecutive, and a row ends at its first empty cell.
        const qint64 first =
            m_layoutMatrix.itemIndexFromCellIndex(row * m_numberOfColumns + firstColumn);
        // When the first wanted column is empty, so are the columns after it, and the row adds
        // nothing.
        if (first == KTNotFound) continue;
        qint64 length = 1;
        while (firstColumn + length <= lastColumn &&
               m_layoutMatrix.itemIndexFromCellIndex(row * m_numberOfColumns + firstColumn +
                                                     length) != KTNotFound)
            ++length;
        // One range per row. With 3 columns and a row holding items 3 and 4, asking for columns 1
        // to 2 adds the range at 4 with length 1.
        indexes.addRange({first, length});
    }
    return indexes;
}

// --- Drawing

void KTBrowserView::prepareItemCell(const KTBrowserItem &item, qint64 index, bool selected) {
    // The one cell object serves all items, so whatever differs between items must be set anew
    // here; a value left out would carry over from the item shown before.
    KTBrowserItemCell &cell = *m_itemCell;
    cell.prepareToShowBrowserItem(item);
    // An item that brings its own image is shown without a frame; otherwise the browser's image
    // for it goes in, framed. This has to follow prepareToShowBrowserItem(), which decides what
    // hasImage() answers.
    if (!cell.hasImage()) {
        cell.setImage(imageForItem(&item));
        cell.setShouldFrameImage(true);
    } else {
        cell.setShouldFrameImage(false);
    }
    if (cell.shouldShowBadgeNumber()) cell.setBadgeNumber(item.badgeNumber());
    cell.setImported(item.isImported());
    cell.setMissing(item.isBrowserItemMissing());
    cell.setSelected(selected);
    cell.setSelectedAlternate(m_alternateSelectionIndexes.contains(index));
}

void KTBrowserView::paintEvent(QPaintEvent *event) {
    QPainter painter(viewport());
    // The painter and the region are both moved into content coordinates, the ones the frames use.
    // Scrolled down by 400, a dirty strip at 0 to 50 in the viewport becomes 400 to 450. The
    // origin comes from whole scroll bar values, so toPoint() loses nothing.
    const QPointF origin = visibleRect().topLeft();
    painter.translate(-origin);
    const QRegion region = event->region().translated(origin.toPoint());
    drawRect(painter, region.boundingRect(), region);
}

void KTBrowserView::drawRect(QPainter &painter, const QRectF &rect, const QRegion &region) {
    // Slots without a wrapper count as items here, so a browser holding nothing but those draws no
    // message.
    if (!m_items.empty()) {
        if (m_showGroupHeaders) drawGroupHeaders(painter, rect, region);
        drawItems(painter, rect, region);
    } else {
        drawEmptyMessage(painter);
    }
    // Last, so that the band lies over the items and headers.
    drawSelectionRect(painter, region);
}

// Gives an inclusive range of layout groups whose headers may touch `rect`; callers still test
// each frame. {0, -1} makes their loops run zero times.
std::pair<qint64, qint64> KTBrowserView::groupHeadersNearRect(const QRectF &rect) const {
    const qint64 lastGroup = m_layoutMatrix.numberOfGroups() - 1;
    if (m_numberOfRows <= 0 || lastGroup < 0) return {0, -1};
    const qint64 firstRow = std::min(rowForPoint(rect.topLeft()), lastRowIndex());
    const qint64 lastRow = std::min(rowForPoint(rect.bottomRight()), lastRowIndex());
    const qint64 firstGroup = std::min(m_layoutMatrix.groupIndexFromLineIndex(firstRow), lastGroup);
    // The next group's band lies in the gap below the last row.
    const qint64 endGroup =
        std::min(m_layoutMatrix.groupIndexFromLineIndex(lastRow) + 1, lastGroup);
    // With row 1 ending group 0 and the header of group 1 at 255 to 285, a rectangle ending at 270
    // finds row 1 as its last row; the extra group is what brings that header in.
    return {firstGroup, endGroup};
}

void KTBrowserView::prepareHeaderCell(qint64 group) {
    // Layout groups leave out those without items, while the records and the data source keep
    // them. With group sizes 4, 0 and 2, layout group 1 is data source group 2.
    const qint64 dataSourceGroup = m_dataSourceGroupOfLayoutGroup[size_t(group)];
    KTBrowserGroup &record = m_groups[size_t(dataSourceGroup)];
    // Must come before the texts are read, since the data source fills the record here. Without a
    // data source the record's present texts are used.
    if (m_dataSource) m_dataSource->browserViewUpdateGroup(this, record, dataSourceGroup);
    m_headerCell->setTitle(record.title());
    m_headerCell->setSubtitle(record.subtitle());
    m_headerCell->setMiddleTitle(record.middleTitle());
}

void KTBrowserView::drawGroupHeaders(QPainter &painter, const QRectF &rect, const QRegion &region) {
    const auto [firstGroup, lastGroup] = groupHeadersNearRect(rect);
    for (qint64 group = firstGroup; group <= lastGroup; ++group) {
        const QRectF frame = rectForGroupHeader(group);
        // `rect` is just the bounding box of the region. The second test skips headers lying
        // between separate dirty parts, and the data source is not asked about them.
        if (!frame.intersects(rect) || !needsToDraw(region, frame)) continue;
        prepareHeaderCell(group);
        m_headerCell->drawWithFrame(painter, frame);
    }
}

void KTBrowserView::drawItems(QPainter &painter, const QRectF &rect, const QRegion &region) {
    if (m_numberOfRows <= 0 || m_numberOfColumns <= 0) return;
    const qint64 firstRow = std::min(rowForPoint(rect.topLeft()), lastRowIndex());
    const qint64 lastRow = std::min(rowForPoint(rect.bottomRight()), lastRowIndex());
    const qint64 firstColumn = std::min(columnForPoint(rect.topLeft()), lastColumnIndex());
    const qint64 lastColumn = std::min(columnForPoint(rect.bottomRight()), lastColumnIndex());
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    struct Cell {
        QRectF frame;
        qint64 index;
        KTBrowserItem *item;
    };
    // The item pointers are borrowed from m_items, so its entries must stay in place until the
    // last loop is done.
    std::vector<Cell> cells;
    for (qint64 row = firstRow; row <= lastRow; ++row) {
        for (qint64 column = firstColumn; column <= lastColumn; ++column) {
            const QRectF frame = cellFrameAtRow(row, column);
            if (!needsToDraw(region, frame)) continue;
            const qint64 index =
                m_layoutMatrix.itemIndexFromCellIndex(row * m_numberOfColumns + column);
            if (index == KTNotFound) continue;
            KTBrowserItem *item = m_items[size_t(index)].get();
            // A slot for which the data source gave no wrapper: it keeps its place in the grid but
            // draws nothing.
            if (!item) continue;
            // Called while gathering, so refreshed values are in place before picture boxes are
            // measured, and once per item although the cell is prepared twice below.
            if (m_dataSource)
                m_dataSource->browserViewUpdateItem(this, *item, index,
                                                    groupIndexOfItemAtIndex(index));
            cells.push_back({frame, index, item});
        }
    }

    // Thumbnails come larger than most picture boxes; scaling each one down at every paint would
    // cost more than all the rest of the drawing, so the loader keeps them scaled, and scales
    // those it lacks all at once before the cells draw.
    QList<std::pair<const KTBrowserItem *, QSizeF>> boxes;
    boxes.reserve(qsizetype(cells.size()));
    // This pass just measures: the cell is loaded to learn the size of each picture box, and
    // nothing is painted.
    for (const Cell &cell : cells) {
        prepareItemCell(*cell.item, cell.index, false);
        if (m_itemCell->hasImage())
            boxes.append({cell.item, m_itemCell->imageRectForBounds(cell.frame).size()});
    }
    m_thumbnailLoader->prepareScaledPixmaps(boxes, ratio);

    for (const Cell &cell : cells) {
        // The measuring pass left the shared cell holding its last item, so it is loaded again,
        // now with the real selection state.
        prepareItemCell(*cell.item, cell.index, m_selectionIndexes.contains(cell.index));
        if (m_itemCell->hasImage()) {
            const QPixmap scaled = m_thumbnailLoader->pixmapForItem(
                *cell.item, m_itemCell->imageRectForBounds(cell.frame).size(), ratio);
            // Without a scaled pixmap the cell keeps the image it was prepared with.
            if (!scaled.isNull()) m_itemCell->setImage(scaled.toImage());
        }
        m_itemCell->drawWithFrame(painter, cell.frame);
    }
    // prefetchNearbyPictures() records the rectangle it worked for, so repaints without a scroll
    // or resize do not start the timer again.
    if (visibleRect() != m_prefetchedForRect) m_prefetchTimer.start();
}

void KTBrowserView::prefetchNearbyPictures() {
    if (m_numberOfRows <= 0 || m_numberOfColumns <= 0) return;
    const QRectF visible = visibleRect();
    m_prefetchedForRect = visible;
    // One viewport's extent along the scrolling direction: with 600 visible from 1200, the pages
    // at 1800 and then at 600 are prepared.
    const QPointF page = m_horizontal ? QPointF(visible.width(), 0) : QPointF(0, visible.height());
    QList<std::pair<const KTBrowserItem *, QSizeF>> boxes;
    // Below (or right) first: the way a list is read. Their texts are laid out here too, and
    // those of their group headers.
    for (const QRectF &rect : {visible.translated(page), visible.translated(-page)}) {
        if (m_showGroupHeaders) {
            const auto [firstGroup, lastGroup] = groupHeadersNearRect(rect);
            for (qint64 group = firstGroup; group <= lastGroup; ++group) {
                const QRectF frame = rectForGroupHeader(group);
                if (!frame.intersects(rect)) continue;
                prepareHeaderCell(group);
                m_headerCell->prepareTextsForFrame(frame);
            }
        }
        // Unlike drawItems(), this does not call browserViewUpdateItem(); items are measured with
        // the values they hold now.
        itemIndexesInRect(rect).forEachIndex([&](qint64 index) {
            const KTBrowserItem *item =
                index < qint64(m_items.size()) ? m_items[size_t(index)].get() : nullptr;
            if (!item) return;
            prepareItemCell(*item, index, false);
            const QRectF frame = cellFrameAtIndex(index);
            m_itemCell->prepareTextsForFrame(frame);
            if (m_itemCell->hasImage())
                boxes.append({item, m_itemCell->imageRectForBounds(frame).size()});
        });
    }
    // The viewport's ratio is also the one paintEvent() draws with, so the pixmaps are requested
    // at the scale painting will ask for.
    m_thumbnailLoader->prefetchScaledPixmaps(boxes, viewport()->devicePixelRatioF());
}

void KTBrowserView::drawEmptyMessage(QPainter &painter) {
    if (!m_dataSource) return;
    QImage image;
    KTTextAttributes attributes = ktfoundation::browserInfoTitleAttributes();
    const QString text = m_dataSource->messageStringForEmptyBrowserView(this, &image, &attributes);
    // A null text also suppresses the image; an empty but non-null text does not.
    if (text.isNull()) return;
    // Centred in the content, not in the visible part.
    const QRectF bounds(QPointF(0, 0), m_contentSize);
    const qreal ratio = devicePixelRatioF();
    // Leaves 20 on each side and never exceeds 500: a content width of 400 wraps at 360, and one
    // below 40 gives 0 instead of a negative width.
    const qreal wrapWidth = std::max<qreal>(0, std::min<qreal>(500, bounds.width() - 40));
    const QFontMetricsF metrics(attributes.font);
    const QSizeF textSize =
        metrics.boundingRect(QRectF(0, 0, wrapWidth, 1e6), Qt::TextWordWrap, text).size();
    QRectF textRect(bounds.center().x() - textSize.width() / 2,
                    bounds.center().y() - textSize.height() / 2, textSize.width(),
                    textSize.height());
    // Grows outward, so the measured text still fits after snapping.
    textRect = alignedToPixels(textRect, ratio);
    if (!image.isNull()) {
        const QSizeF imageSize = image.deviceIndependentSize();
        // Raised by the full text height to make room below. With content 400 high, an image of
        // 100 and text of 20, the image spans 130 to 230 and the text then starts at 230.
        QRectF imageRect(bounds.center().x() - imageSize.width() / 2,
                         bounds.center().y() - imageSize.height() / 2 - textSize.height(),
                         imageSize.width(), imageSize.height());
        // Just the position is rounded; the size stays, so snapping does not stretch the image.
        imageRect.moveTo(std::round(imageRect.x() * ratio) / ratio,
                         std::round(imageRect.y() * ratio) / ratio);
        painter.drawImage(imageRect, image);
        textRect.moveTop(imageRect.bottom());
    }
    painter.save();
    painter.setFont(attributes.font);
    painter.setPen(attributes.foregroundColor);
    painter.drawText(textRect, Qt::TextWordWrap | Qt::AlignHCenter | Qt::AlignTop, text);
    painter.restore();
}

void KTBrowserView::drawSelectionRect(QPainter &painter, const QRegion &region) {
    if (m_selectionRect.isEmpty()) return;
    const QRectF band = ktbrowser::insetRect(ktbrowser::integralRect(m_selectionRect), 0.5, 0.5);
    const bool alternate = m_selectionMode & kSelectionModeAlternate;
    painter.save();
    // The rectangles of a QRegion do not overlap, so no spot is filled twice, which would show
    // with a translucent colour.
    for (const QRect &part : region) {
        const QRectF fill = band.intersected(QRectF(part));
        if (!fill.isEmpty())
            painter.fillRect(fill,
                             alternate ? m_alternateSelectionFillColor : m_selectionFillColor);
    }
    painter.setPen(QPen(alternate ? m_alternateSelectionStrokeColor : m_selectionStrokeColor, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(band);
    painter.restore();
}

// --- Scrolling

QRectF KTBrowserView::visibleRect() const {
    // The scroll bar values are the content coordinates of the viewport's top left corner; hit
    // tests and drawing both rely on this.
    return {qreal(horizontalScrollBar()->value()), qreal(verticalScrollBar()->value()),
            qreal(viewport()->width()), qreal(viewport()->height())};
}

QPointF KTBrowserView::contentPointForViewportPoint(const QPointF &point) const {
    return point + visibleRect().topLeft();
}

void KTBrowserView::setVisibleOrigin(const QPointF &origin) {
    // Clamped as a floating-point number before the conversion, so a far-off origin cannot
    // overflow the int.
    horizontalScrollBar()->setValue(
        int(std::clamp<qreal>(std::round(origin.x()), 0, qreal(horizontalScrollBar()->maximum()))));
    verticalScrollBar()->setValue(
        int(std::clamp<qreal>(std::round(origin.y()), 0, qreal(verticalScrollBar()->maximum()))));
}

// Scrolls no further than needed, each axis on its own, and answers true whether or not it moved.
// With 100 to 500 visible, a rectangle from 450 to 560 moves the top to 160, content permitting.
// One that sticks out at both ends is aligned by its right or bottom edge.
bool KTBrowserView::scrollRectToVisibleRect(const QRectF &rect) {
    const QRectF visible = visibleRect();
    if (visible.contains(rect)) return true;
    const QRectF bounds(QPointF(0, 0), m_contentSize);
    QPointF origin = visible.topLeft();
    if (rect.right() > visible.right())
        origin.setX(std::min(bounds.right() - visible.width(), rect.right() - visible.width()));
    else if (rect.left() < visible.left())
        origin.setX(std::max(bounds.left(), rect.left()));
    if (rect.bottom() > visible.bottom())
        origin.setY(std::min(bounds.bottom() - visible.height(), rect.bottom() - visible.height()));
    else if (rect.top() < visible.top())
        origin.setY(std::max(bounds.top(), rect.top()));
    setVisibleOrigin(origin);
    return true;
}

void KTBrowserView::scrollToIndex(qint64 index) {
    QRectF frame = cellFrameAtIndex(index);
    // An index that is not laid out has a null frame and leaves the scroll position alone.
    if (frame.isNull()) return;
    if (m_horizontal) {
        frame.adjust(-m_horizontalSpacing, 0, m_horizontalSpacing, 0);
    } else {
        frame.adjust(0, -m_verticalSpacing, 0, m_verticalSpacing);
        // Room for a header is added for any row, not just a group's first. With cells 100 high,
        // spacing 10 and headers 30, a cell at 290 to 390 asks for 250 to 400, which takes in a
        // header at 255 to 285.
        if (m_showGroupHeaders) frame.setTop(frame.top() - m_headerCellSize.height());
    }
    scrollRectToVisibleRect(frame);
}

// Steps by one cell and its gap; header heights are not counted. scrollRectToVisibleRect() stops
// at the edge: from a top of 50, a step of 110 ends at 0, not at -60.
void KTBrowserView::scrollLineUp() {
    const QRectF visible = visibleRect();
    if (m_horizontal)
        scrollRectToVisibleRect(visible.translated(-(itemCellWidth() + m_horizontalSpacing), 0));
    else
        scrollRectToVisibleRect(visible.translated(0, -(itemCellHeight() + m_verticalSpacing)));
}

// Near the end the step shortens: with content 1000 high and 560 to 960 visible, a step of 110
// stops at a top of 600.
void KTBrowserView::scrollLineDown() {
    const QRectF visible = visibleRect();
    if (m_horizontal)
        scrollRectToVisibleRect(visible.translated(itemCellWidth() + m_horizontalSpacing, 0));
    else
        scrollRectToVisibleRect(visible.translated(0, itemCellHeight() + m_verticalSpacing));
}

// Moves by the whole visible extent, so no line of the old page stays in view except where the
// start of the content cuts the step short.
void KTBrowserView::scrollPageUp() {
    const QRectF visible = visibleRect();
    scrollRectToVisibleRect(m_horizontal ? visible.translated(-visible.width(), 0)
                                         : visible.translated(0, -visible.height()));
}

void KTBrowserView::scrollPageDown() {
    const QRectF visible = visibleRect();
    scrollRectToVisibleRect(m_horizontal ? visible.translated(visible.width(), 0)
                                         : visible.translated(0, visible.height()));
}

// Moves along the scrolling axis alone; the other axis keeps its position.
void KTBrowserView::scrollToBeginningOfDocument() {
    QRectF visible = visibleRect();
    if (m_horizontal)
        visible.moveLeft(0);
    else
        visible.moveTop(0);
    scrollRectToVisibleRect(visible);
}

// Content shorter than the viewport gives a negative start, for example 300 - 400 = -100, which
// scrollRectToVisibleRect() brings back to 0.
void KTBrowserView::scrollToEndOfDocument() {
    QRectF visible = visibleRect();
    if (m_horizontal)
        visible.moveLeft(m_contentSize.width() - visible.width());
    else
        visible.moveTop(m_contentSize.height() - visible.height());
    scrollRectToVisibleRect(visible);
}
