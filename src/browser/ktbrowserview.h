#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTimer>

#include "browser/ktbrowsergroup.h"
#include "browser/ktbrowserkeymap.h"
#include "browser/ktindexrangeset.h"
#include "browser/ktlayoutmatrix.h"
#include "browser/ktpreviewpanelcontroller.h"

class KTBrowserHeaderCell;
class KTBrowserItem;
class KTBrowserItemCell;
class KTBrowserThumbnailLoader;
class KTBrowserViewDataSource;
class KTBrowserViewDelegate;
class KTResourceManager;
class QMimeData;
class QPainter;
class QRegion;

// The grouped, zoomable thumbnail browser in which every list of items is shown. Items come
// from a data source, group after group, and are laid out on a grid of equal cells, each group
// starting on a new line, optionally under a 28-point header band. One reusable item cell and
// one header cell draw whatever is visible; the browser owns no widget per item.
//
// Orientation: normally items run left to right in rows and the content grows downward (a
// line of the layout matrix is a row). With horizontal() the browser is a one-group strip that
// grows to the right, and a line is a column. In both, cell c lies in row c ÷ numberOfColumns()
// and column c mod numberOfColumns().
//
// Coordinates: "content" coordinates, top-down, in points, over the whole virtual content
// (contentSize()); the viewport shows visibleRect() of it. The scroll bar of the scrolling
// direction is always shown, so the number of columns never changes with it.
//
// Numbers: items are numbered by one flat index across all groups, which the selections, hit
// tests and delegate calls use. Group numbers handed to and taken from the owner are the data
// source's own; the layout matrix numbers only groups that have items.
//
// Beyond the grid: thumbnails come through a KTBrowserThumbnailLoader; the selection is dragged
// out and copied as file URLs (browser/ktbrowserpasteboard.h), files and photo-library items are
// dropped in and pasted, and Space previews the selection in the shared KTPreviewPanel, for which
// the browser is a controller.
//
// The data source and the delegate are not owned; their owner clears them or outlives the
// browser. GUI thread only.
class KTBrowserView : public QAbstractScrollArea, public KTPreviewPanelController {
    Q_OBJECT

public:
    // The modifier state of a mouse selection, fixed at the press.
    enum SelectionModeBit : qint32 {
        kSelectionModeSingle = 1,     // multiple selection off: the band replaces the selection
        kSelectionModeAdd = 2,        // Shift: the band adds to the selection of the press
        kSelectionModeToggle = 4,     // Ctrl: the band flips items of the selection of the press
        kSelectionModeAlternate = 8,  // Alt on an item outside the primary selection
    };

    // `resourceManager` answers thumbnail requests and is not owned; null means the
    // application's default manager.
    explicit KTBrowserView(QWidget *parent = nullptr, KTResourceManager *resourceManager = nullptr);
    ~KTBrowserView() override;

    // --- Configuration
    qreal scale() const { return m_scale; }
    // Stores a new scale (unclamped), tells the delegate, then lays out again keeping the
    // visible part in view. The current scale does nothing.
    void setScale(qreal scale);
    qreal minScale() const { return m_minScale; }
    void setMinScale(qreal scale) { m_minScale = scale; }
    qreal maxScale() const { return m_maxScale; }
    void setMaxScale(qreal scale) { m_maxScale = scale; }
    // A pinch by `magnification`: towards maxScale() or minScale(), landing on the bound when it
    // would reach or pass it.
    void magnify(qreal magnification);
    // One step of the zoom keys (Ctrl+plus, Ctrl+minus) and of Ctrl+wheel: a tenth of the
    // range between minScale() and maxScale(), stopping at the bound.
    qreal zoomStep() const { return (m_maxScale - m_minScale) / 10.0; }
    void zoomIn() { magnify(zoomStep()); }
    void zoomOut() { magnify(-zoomStep()); }
    bool isHorizontal() const { return m_horizontal; }
    void setHorizontal(bool horizontal);
    bool showGroupHeaders() const { return m_showGroupHeaders; }
    void setShowGroupHeaders(bool show);
    // An acceptable drag is over the browser.
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    bool allowsAlternateSelection() const { return m_allowsAlternateSelection; }
    void setAllowsAlternateSelection(bool allows) { m_allowsAlternateSelection = allows; }
    bool allowsEmptySelection() const { return m_allowsEmptySelection; }
    void setAllowsEmptySelection(bool allows) { m_allowsEmptySelection = allows; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultipleSelection = allows; }
    bool allowsDrop() const { return m_allowsDrop; }
    void setAllowsDrop(bool allows) { m_allowsDrop = allows; }
    bool allowsPreviewPanel() const { return m_allowsPreviewPanel; }
    void setAllowsPreviewPanel(bool allows) { m_allowsPreviewPanel = allows; }

    // The cells that measure and draw every item and every header. Setting one only stores it
    // (sizes follow at the next layout): an owner installs its cell before it sets the scale or
    // loads items. A null cell is ignored.
    KTBrowserItemCell &itemCell() const { return *m_itemCell; }
    void setItemCell(std::unique_ptr<KTBrowserItemCell> cell);
    KTBrowserHeaderCell &headerCell() const { return *m_headerCell; }
    void setHeaderCell(std::unique_ptr<KTBrowserHeaderCell> cell);

    QColor selectionFillColor() const { return m_selectionFillColor; }
    void setSelectionFillColor(const QColor &color) { m_selectionFillColor = color; }
    QColor selectionStrokeColor() const { return m_selectionStrokeColor; }
    void setSelectionStrokeColor(const QColor &color) { m_selectionStrokeColor = color; }
    QColor alternateSelectionFillColor() const { return m_alternateSelectionFillColor; }
    void setAlternateSelectionFillColor(const QColor &color) {
        m_alternateSelectionFillColor = color;
    }
    QColor alternateSelectionStrokeColor() const { return m_alternateSelectionStrokeColor; }
    void setAlternateSelectionStrokeColor(const QColor &color) {
        m_alternateSelectionStrokeColor = color;
    }

    KTBrowserViewDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(KTBrowserViewDataSource *dataSource) { m_dataSource = dataSource; }
    KTBrowserViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(KTBrowserViewDelegate *delegate) { m_delegate = delegate; }

    // --- Loading items
    // Drops every item, group record, thumbnail request and both selections (without telling
    // the delegate) and loads everything again from the data source.
    void reloadData();
    // For a data source that only appended (groups at the end, items at the end of groups):
    // asks only for the new items, moves the selected indexes that follow them, keeps the rest.
    // A data source that reports fewer groups, or fewer items in a group, than the browser
    // holds gets a full reload instead.
    void noteItemsAppended();

    const std::vector<std::shared_ptr<KTBrowserItem>> &items() const { return m_items; }
    QList<std::shared_ptr<KTBrowserItem>> allItems() const;
    qint64 numberOfItems() const { return qint64(m_items.size()); }
    // Null outside the list.
    std::shared_ptr<KTBrowserItem> itemAtIndex(qint64 index) const;
    QList<std::shared_ptr<KTBrowserItem>> itemsAtIndexes(const KTIndexRangeSet &indexes) const;
    // Null for an empty cell or one outside the grid.
    std::shared_ptr<KTBrowserItem> itemAtCellIndex(qint64 cellIndex) const;
    std::shared_ptr<KTBrowserItem> itemAtRow(qint64 row, qint64 column) const;
    // One record per data-source group, empty groups included.
    const std::vector<KTBrowserGroup> &groups() const { return m_groups; }
    const KTLayoutMatrix &layoutMatrix() const { return m_layoutMatrix; }
    // The data source's number of the group that holds the item; KTNotFound outside the list.
    qint64 groupIndexOfItemAtIndex(qint64 index) const;

    // --- Sizes, in points. All are worked out in double and clamped before any conversion, so
    // odd cells or bounds give 1 column rather than 0, a negative number or an overflow.
    qreal minVerticalSpacing() const { return m_horizontal ? 4 : 12; }
    qreal minHorizontalSpacing() const { return m_horizontal ? 4 : 12; }
    qint64 numberOfColumnsForBoundsWidth(qreal width) const;
    qint64 numberOfRowsForBoundsHeight(qreal height) const;
    qreal horizontalSpacingForBoundsWidth(qreal width) const;
    qreal verticalSpacingForBoundsHeight(qreal height) const;
    // The strip's content width and the grid's content height.
    qreal rowWidthForBoundsHeight(qreal height) const;
    qreal columnHeightForBoundsWidth(qreal width) const;
    // Makes the content fill the viewport across the scrolling direction and as long as the
    // grid along it; with `keep`, the part in view before stays in view.
    void sizeToFit(bool keep);

    qint64 numberOfRows() const { return m_numberOfRows; }
    qint64 numberOfColumns() const { return m_numberOfColumns; }
    qreal itemCellWidth() const { return m_itemCellSize.width(); }
    qreal itemCellHeight() const { return m_itemCellSize.height(); }
    qreal headerCellWidth() const { return m_headerCellSize.width(); }
    qreal headerCellHeight() const { return m_headerCellSize.height(); }
    qreal verticalSpacing() const { return m_verticalSpacing; }
    qreal horizontalSpacing() const { return m_horizontalSpacing; }
    QSizeF contentSize() const { return m_contentSize; }

    // --- Rectangles and hit testing (content coordinates; KTNotFound gives the zero rectangle)
    QRectF cellFrameAtRow(qint64 row, qint64 column) const;
    QRectF rectForRow(qint64 row) const;
    // `groupIndex` is the layout's number of the group.
    QRectF rectForGroupHeader(qint64 groupIndex) const;
    QRectF cellFrameAtIndex(qint64 index) const;
    // The row whose top is the last one above the point (a point in the gap below a row
    // belongs to that row); past the last row for a point below it.
    qint64 rowForPoint(const QPointF &point) const;
    // Can be past the last column.
    qint64 columnForPoint(const QPointF &point) const;
    // The item whose selection rectangle holds the point; KTNotFound for none.
    qint64 itemIndexAtPoint(const QPointF &point) const;
    bool hitTestItem(const KTBrowserItem *item, const QRectF &cellFrame, const QRectF &rect);
    bool hitTestItemAtIndex(qint64 index, const QRectF &rect);
    bool hitTestItemAtRow(qint64 row, qint64 column, const QRectF &rect);
    // The items of the whole cells the rectangle touches, without hit tests.
    KTIndexRangeSet itemIndexesInRect(const QRectF &rect) const;

    // --- Scrolling
    QRectF visibleRect() const;
    // Scrolls the least that brings `rect` into view (its far edge first when it is larger
    // than the view). Answers true.
    bool scrollRectToVisibleRect(const QRectF &rect);
    void scrollToIndex(qint64 index);
    void scrollLineUp();
    void scrollLineDown();
    void scrollPageUp();
    void scrollPageDown();
    void scrollToBeginningOfDocument();
    void scrollToEndOfDocument();

    // --- Selection. Each query and change has an alternate twin working on the alternate
    // selection. Group numbers are the data source's.
    bool hasSelection() const { return !m_selectionIndexes.isEmpty(); }
    bool hasAlternateSelection() const { return !m_alternateSelectionIndexes.isEmpty(); }
    qint64 selectionCount() const { return m_selectionIndexes.count(); }
    qint64 alternateSelectionCount() const { return m_alternateSelectionIndexes.count(); }
    qint64 firstSelectionIndex() const { return m_selectionIndexes.firstIndex(); }
    qint64 lastSelectionIndex() const { return m_selectionIndexes.lastIndex(); }
    qint64 alternateFirstSelectionIndex() const { return m_alternateSelectionIndexes.firstIndex(); }
    qint64 alternateLastSelectionIndex() const { return m_alternateSelectionIndexes.lastIndex(); }
    // The first or last index counted within its group.
    qint64 firstSelectedItemIndex() const { return itemIndexInGroup(firstSelectionIndex()); }
    qint64 lastSelectedItemIndex() const { return itemIndexInGroup(lastSelectionIndex()); }
    qint64 alternateFirstSelectedItemIndex() const {
        return itemIndexInGroup(alternateFirstSelectionIndex());
    }
    qint64 alternateLastSelectedItemIndex() const {
        return itemIndexInGroup(alternateLastSelectionIndex());
    }
    qint64 firstSelectedGroupIndex() const {
        return groupIndexOfItemAtIndex(firstSelectionIndex());
    }
    qint64 lastSelectedGroupIndex() const { return groupIndexOfItemAtIndex(lastSelectionIndex()); }
    qint64 alternateFirstSelectedGroupIndex() const {
        return groupIndexOfItemAtIndex(alternateFirstSelectionIndex());
    }
    qint64 alternateLastSelectedGroupIndex() const {
        return groupIndexOfItemAtIndex(alternateLastSelectionIndex());
    }
    KTIndexSet selectedGroupsIndexes() const { return groupsIndexes(m_selectionIndexes); }
    KTIndexSet alternateSelectedGroupsIndexes() const {
        return groupsIndexes(m_alternateSelectionIndexes);
    }
    const KTIndexRangeSet &selectionIndexes() const { return m_selectionIndexes; }
    const KTIndexRangeSet &alternateSelectionIndexes() const { return m_alternateSelectionIndexes; }
    std::shared_ptr<KTBrowserItem> firstSelectedItem() const {
        return itemAtIndex(firstSelectionIndex());
    }
    std::shared_ptr<KTBrowserItem> lastSelectedItem() const {
        return itemAtIndex(lastSelectionIndex());
    }
    std::shared_ptr<KTBrowserItem> alternateFirstSelectedItem() const {
        return itemAtIndex(alternateFirstSelectionIndex());
    }
    std::shared_ptr<KTBrowserItem> alternateLastSelectedItem() const {
        return itemAtIndex(alternateLastSelectionIndex());
    }
    QList<std::shared_ptr<KTBrowserItem>> selectedItems() const {
        return itemsAtIndexes(m_selectionIndexes);
    }
    QList<std::shared_ptr<KTBrowserItem>> alternateSelectedItems() const {
        return itemsAtIndexes(m_alternateSelectionIndexes);
    }
    bool isSelectionSwapped() const { return m_selectionSwapped; }

    // Replaces the selection with `indexes` or, with `extend`, adds them. An empty set clears
    // the selection when empty selection is allowed, else changes nothing. Answers whether the
    // selection changed; tells the delegate then when `notify`.
    bool setSelectionIndexes(const KTIndexRangeSet &indexes, bool extend, bool notify = true);
    bool setAlternateSelectionIndexes(const KTIndexRangeSet &indexes, bool extend,
                                      bool notify = true);
    // When the selection changed and `autoscroll` is set, the item is scrolled into view.
    void selectIndex(qint64 index, bool extend, bool autoscroll, bool notify = true);
    void alternateSelectIndex(qint64 index, bool extend, bool autoscroll, bool notify = true);
    // `autoscrollIndex` KTNotFound scrolls nowhere.
    void selectRange(KTIndexRange range, bool extend, qint64 autoscrollIndex, bool notify = true);
    void alternateSelectRange(KTIndexRange range, bool extend, qint64 autoscrollIndex,
                              bool notify = true);
    // Item `index` of data-source group `groupIndex`; nothing when there is no such item.
    void selectItemAtIndex(qint64 index, qint64 groupIndex, bool extend, bool autoscroll,
                           bool notify = true);
    void alternateSelectItemAtIndex(qint64 index, qint64 groupIndex, bool extend, bool autoscroll,
                                    bool notify = true);
    // Every item of data-source group `groupIndex`, scrolling to its last item; nothing for a
    // missing or empty group.
    void selectGroupAtIndex(qint64 groupIndex, bool extend, bool notify = true);
    void alternateSelectGroupAtIndex(qint64 groupIndex, bool extend, bool notify = true);
    // Exchanges the two selections and tells the delegate.
    void swapAlternateSelection();
    // Adds every item, when multiple selection is allowed.
    void selectAll();

    // --- Key commands (the keys that send them are in KTBrowserKeyMap). Each selecting
    // command scrolls the chosen item into view and tells the delegate.
    void moveRight();
    void moveLeft();
    void moveDown();
    void moveUp();
    void moveToBeginningOfDocument();
    void moveToEndOfDocument();
    void moveWordRight();
    void moveWordLeft();
    void moveRightAndModifySelection();
    void moveLeftAndModifySelection();
    void moveDownAndModifySelection();
    void moveUpAndModifySelection();
    void moveWordRightAndModifySelection();
    void moveWordLeftAndModifySelection();
    void moveToBeginningOfDocumentAndModifySelection();
    void moveToEndOfDocumentAndModifySelection();
    // Clears both selections with one notice; false (the key is not taken) when there was
    // nothing to clear or empty selection is not allowed.
    bool cancelSelection();
    // Performs a key command; false when the browser did not take it.
    bool performKeyCommand(KTBrowserKeyMap::Command command, Qt::KeyboardModifiers modifiers = {});

    // The rubber band of the mouse selection in progress; empty when there is none.
    QRectF selectionRect() const { return m_selectionRect; }
    qint32 selectionMode() const { return m_selectionMode; }

    // --- Thumbnails
    // Hands the visible items to the thumbnail loader, which asks for what is missing and
    // cancels what scrolled away on the next pass of the event loop; run after every layout and
    // scroll.
    void validateVisibleItems();
    // The cached thumbnail or placeholder of the item; null when none is cached yet.
    QImage imageForItem(const KTBrowserItem *item) const;
    // Has the loader scale ahead the pictures of the pages a Page Up or Page Down would show
    // (columns in the strip), and lays out their items' and group headers' texts; run once the
    // view is idle after it drew a new visible rectangle.
    void prefetchNearbyPictures();
    KTBrowserThumbnailLoader &thumbnailLoader() const { return *m_thumbnailLoader; }

    // --- Dragging, dropping, copying and pasting
    // The data source writes the selection: it takes writing and there is a selection.
    bool canWriteSelectedItemsToPasteboard() const;
    // The data source writes the selected wrappers onto `data`; answers how many it wrote.
    qsizetype writeSelectedItemsToPasteboard(QMimeData &data);
    // A drop or paste of `data` would reach the data source.
    bool canReadItemsFromPasteboard(const QMimeData *data) const;
    // Hands the file URLs of `data`, or else its library items, to the data source and answers
    // what it answered; false when there was nothing it takes.
    bool readItemsFromPasteboard(const QMimeData *data);
    // The clipboard commands: copy the selection as file URLs, paste what the data source takes.
    void copy();
    void paste();
    bool canCopy() const { return canWriteSelectedItemsToPasteboard(); }
    bool canPaste() const;
    // The picture a drag of `count` items shows when it starts at item `index`: the item's cell
    // as drawn but unselected, with `count` on its number badge. `offset` receives where the
    // picture's top-left lies from the cell frame's top-left.
    QImage dragImageAtIndex(qint64 index, qint64 count, QPointF *offset);

    // --- Preview panel
    // Opens the shared preview panel on the selection, or closes it when it is open.
    void togglePreviewPanel(bool fullScreen);
    bool acceptsPreviewPanelControl(const KTPreviewPanel &panel) const override;
    qsizetype numberOfPreviewItems() const override;
    std::shared_ptr<const KTBrowserItemInterface> previewItemAtIndex(
        qsizetype index) const override;
    bool previewPanelHandleKeyEvent(KTPreviewPanel &panel, QKeyEvent &event) override;

    // Paints the content rectangle `rect` (content coordinates) with `painter`, whose origin is
    // the content's; what paintEvent does for the exposed part of the viewport.
    void drawRect(QPainter &painter, const QRectF &rect, const QRegion &region);

Q_SIGNALS:
    // Sent with every change notice, after the delegate heard it; the preview follows the
    // selection through it.
    void selectionDidChange();
    // Space over the browser, just before the browser opens or closes the preview panel;
    // `fullScreen` when Alt was held.
    void previewToggleRequested(bool fullScreen);
    // A press on a selected item turned into a drag, from `pressPosition` (content
    // coordinates), just before the browser starts dragging the selection out.
    void dragRequested(const QPointF &pressPosition);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Ctrl+wheel zooms a grid, a step per notch; the plain wheel scrolls.
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    enum class Which { Primary, Alternate };
    enum class MouseState { Idle, DecidingDrag, DragPending, Dragging, Selecting };

    KTIndexRangeSet &indexes(Which which) {
        return which == Which::Primary ? m_selectionIndexes : m_alternateSelectionIndexes;
    }
    const KTIndexRangeSet &indexes(Which which) const {
        return which == Which::Primary ? m_selectionIndexes : m_alternateSelectionIndexes;
    }
    qint64 itemIndexInGroup(qint64 index) const;
    KTIndexSet groupsIndexes(const KTIndexRangeSet &indexes) const;
    // The first flat index of data-source group `groupIndex`; KTNotFound when there is none.
    qint64 firstIndexOfGroup(qint64 groupIndex) const;

    void appendItems();
    void layOutForContentSize(const QSizeF &size);
    void updateScrollBars();
    void setVisibleOrigin(const QPointF &origin);
    QPointF contentPointForViewportPoint(const QPointF &point) const;
    // The top of row `row`, also past the last row (continuing the last group).
    qreal rowTop(qint64 row) const;
    qint64 lastRowIndex() const { return m_numberOfRows - 1; }
    qint64 lastColumnIndex() const { return m_numberOfColumns - 1; }

    void prepareItemCell(const KTBrowserItem &item, qint64 index, bool selected);
    // The first and last layout group whose header band may reach into `rect`; a last before
    // the first when there are none.
    std::pair<qint64, qint64> groupHeadersNearRect(const QRectF &rect) const;
    // Loads the header cell with layout group `group`'s texts, as its owner updates them.
    void prepareHeaderCell(qint64 group);
    void drawGroupHeaders(QPainter &painter, const QRectF &rect, const QRegion &region);
    void drawItems(QPainter &painter, const QRectF &rect, const QRegion &region);
    void drawEmptyMessage(QPainter &painter);
    void drawSelectionRect(QPainter &painter, const QRegion &region);

    bool setIndexes(Which which, const KTIndexRangeSet &indexes, bool extend, bool notify);
    void selectRangeIn(Which which, KTIndexRange range, bool extend, qint64 autoscrollIndex,
                       bool notify);
    void selectItemIn(Which which, qint64 index, qint64 groupIndex, bool extend, bool autoscroll,
                      bool notify);
    void selectGroupIn(Which which, qint64 groupIndex, bool extend, bool notify);
    void notifySelectionDidChange();
    void markAllForRedisplay();

    void moveHorizontally(Which which, bool forward, bool extend);
    void moveVertically(bool down, bool extend);
    qint64 targetOfVerticalMove(qint64 fromIndex, bool down) const;

    void rightClick(QMouseEvent *event);
    void doubleClick(const QPointF &point);
    bool canBeginDragging(const QPointF &point) const;
    void startSelection(const QPointF &point, Qt::KeyboardModifiers modifiers);
    void applyBandToPoint(const QPointF &point);
    void makeSelectionInRect(const QRectF &rect);
    void stopSelection();
    void setSelectionRect(const QRectF &rect);
    void autoscrollStep();
    void beginDragging();
    // The shared preview panel follows the selection while this browser controls it.
    void reloadPreviewPanelIfControlled();

    // Configuration.
    qreal m_scale = 0.5;
    qreal m_minScale = 0.25;
    qreal m_maxScale = 1.0;
    bool m_horizontal = false;
    bool m_highlighted = false;
    bool m_showGroupHeaders = false;
    bool m_allowsEmptySelection = true;
    bool m_allowsMultipleSelection = true;
    bool m_allowsDrop = true;
    bool m_allowsPreviewPanel = true;
    bool m_allowsAlternateSelection = false;

    // Geometry, set at each layout.
    QSizeF m_contentSize;
    QSizeF m_itemCellSize;
    QSizeF m_headerCellSize;
    qreal m_verticalSpacing = 0;
    qreal m_horizontalSpacing = 0;
    qint64 m_numberOfRows = 0;
    qint64 m_numberOfColumns = 0;

    // Items.
    std::vector<std::shared_ptr<KTBrowserItem>> m_items;
    std::vector<KTBrowserGroup> m_groups;
    // The first flat index of each data-source group, and for each layout group its
    // data-source number.
    std::vector<qint64> m_groupOffsets;
    std::vector<qint64> m_dataSourceGroupOfLayoutGroup;
    std::unique_ptr<KTBrowserItemCell> m_itemCell;
    std::unique_ptr<KTBrowserHeaderCell> m_headerCell;
    KTLayoutMatrix m_layoutMatrix;
    std::unique_ptr<KTBrowserThumbnailLoader> m_thumbnailLoader;

    // Selection.
    qint32 m_selectionMode = 0;
    QRectF m_selectionRect;
    bool m_selectionSwapped = false;
    KTIndexRangeSet m_selectionIndexes;
    KTIndexRangeSet m_selectionIndexesOld;
    KTIndexRangeSet m_alternateSelectionIndexes;
    KTIndexRangeSet m_alternateSelectionIndexesOld;
    QColor m_selectionFillColor;
    QColor m_selectionStrokeColor;
    QColor m_alternateSelectionFillColor;
    QColor m_alternateSelectionStrokeColor;

    // Mouse tracking, from a press to its release.
    MouseState m_mouseState = MouseState::Idle;
    QPointF m_pressPoint;         // content coordinates
    QPointF m_lastBandPoint;      // content coordinates
    QPointF m_lastViewportPoint;  // viewport coordinates of the pointer
    // Wheel turn towards the next zoom step (a touchpad sends small parts of a notch).
    int m_zoomWheelRemainder = 0;
    Qt::KeyboardModifiers m_pressModifiers;
    QTimer m_dragDecisionTimer;
    QTimer m_autoscrollTimer;
    // Zero interval, single shot: the pictures next to the view are scaled ahead after the
    // paint of a new visible rectangle, not before it, and once per rectangle.
    QTimer m_prefetchTimer;
    QRectF m_prefetchedForRect;

    KTBrowserViewDataSource *m_dataSource = nullptr;
    KTBrowserViewDelegate *m_delegate = nullptr;
};
