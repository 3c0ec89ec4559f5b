// The browser's two selections, and how the mouse and the keys change them.
#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegion>
#include <QWheelEvent>

#include "browser/ktbrowseritem.h"
#include "browser/ktbrowserview.h"
#include "browser/ktbrowserviewdelegate.h"

namespace {

// The periodic events of a mouse selection: a first one after a pause, then a steady beat.
constexpr int kAutoscrollDelay = 250;
constexpr int kAutoscrollInterval = 50;

}  // namespace

// --- Changing a selection

bool KTBrowserView::setIndexes(Which which, const KTIndexRangeSet &newIndexes, bool extend,
                               bool notify) {
    // Returns true just when the stored set really changed, and that result decides the notice and
    // redraw here and the scrolling in selectRangeIn(). Adding {4} to a selection of {3, 4}, or
    // setting the same set again, returns false and nobody is told.
    KTIndexRangeSet &current = indexes(which);
    bool changed = false;
    if (!extend && m_allowsEmptySelection) {
        changed = newIndexes != current;
        if (changed) current.removeAllIndexes();
    } else {
        // Reached when extending or when the view must keep a selection. An empty set adds nothing
        // in the first case and would break the rule in the second, so both leave the selection as
        // it is.
        if (newIndexes.isEmpty()) return false;
        if (extend) {
            changed = !current.containsIndexes(newIndexes);
        } else {
            changed = newIndexes != current;
            if (changed) current.removeAllIndexes();
        }
    }
    if (!changed) return false;
    // When replacing, the old set has been emptied by now, so one call serves both replacing and
    // extending.
    current.addIndexes(newIndexes);
    // The mouse code passes false here while a band is being dragged, and stopSelection() sends
    // one notice at the end.
    if (notify) notifySelectionDidChange();
    markAllForRedisplay();
    return true;
}

bool KTBrowserView::setSelectionIndexes(const KTIndexRangeSet &indexes, bool extend, bool notify) {
    return setIndexes(Which::Primary, indexes, extend, notify);
}

bool KTBrowserView::setAlternateSelectionIndexes(const KTIndexRangeSet &indexes, bool extend,
                                                 bool notify) {
    return setIndexes(Which::Alternate, indexes, extend, notify);
}

void KTBrowserView::selectRangeIn(Which which, KTIndexRange range, bool extend,
                                  qint64 autoscrollIndex, bool notify) {
    // Scrolling depends on a change: selecting an item that is already the whole selection does
    // not bring it back into view.
    if (setIndexes(which, KTIndexRangeSet(range), extend, notify) && autoscrollIndex != KTNotFound)
        scrollToIndex(autoscrollIndex);
}

void KTBrowserView::selectIndex(qint64 index, bool extend, bool autoscroll, bool notify) {
    selectRangeIn(Which::Primary, {index, 1}, extend, autoscroll ? index : KTNotFound, notify);
}

void KTBrowserView::alternateSelectIndex(qint64 index, bool extend, bool autoscroll, bool notify) {
    selectRangeIn(Which::Alternate, {index, 1}, extend, autoscroll ? index : KTNotFound, notify);
}

void KTBrowserView::selectRange(KTIndexRange range, bool extend, qint64 autoscrollIndex,
                                bool notify) {
    selectRangeIn(Which::Primary, range, extend, autoscrollIndex, notify);
}

void KTBrowserView::alternateSelectRange(KTIndexRange range, bool extend, qint64 autoscrollIndex,
                                         bool notify) {
    selectRangeIn(Which::Alternate, range, extend, autoscrollIndex, notify);
}

void KTBrowserView::selectItemIn(Which which, qint64 index, qint64 groupIndex, bool extend,
                                 bool autoscroll, bool notify) {
    // The index counts within the group, while the selections hold indexes over all items, hence
    // the offset: item 2 of a group that starts at 10 is item 12. The test for KTNotFound has to
    // come first, as it keeps a group that was not found from being used as a subscript.
    const qint64 first = firstIndexOfGroup(groupIndex);
    if (first == KTNotFound || index < 0 || index >= m_groups[size_t(groupIndex)].numberOfItems())
        return;
    selectRangeIn(which, {first + index, 1}, extend, autoscroll ? first + index : KTNotFound,
                  notify);
}

void KTBrowserView::selectItemAtIndex(qint64 index, qint64 groupIndex, bool extend, bool autoscroll,
                                      bool notify) {
    selectItemIn(Which::Primary, index, groupIndex, extend, autoscroll, notify);
}

void KTBrowserView::alternateSelectItemAtIndex(qint64 index, qint64 groupIndex, bool extend,
                                               bool autoscroll, bool notify) {
    selectItemIn(Which::Alternate, index, groupIndex, extend, autoscroll, notify);
}

void KTBrowserView::selectGroupIn(Which which, qint64 groupIndex, bool extend, bool notify) {
    const qint64 first = firstIndexOfGroup(groupIndex);
    if (first == KTNotFound) return;
    const qint64 count = m_groups[size_t(groupIndex)].numberOfItems();
    if (count <= 0) return;
    setIndexes(which, KTIndexRangeSet(KTIndexRange{first, count}), extend, notify);
    // Unlike selectRangeIn(), this scrolls even if the group was already selected. The target is
    // the group's last item: a group of 5 starting at 10 scrolls to 14.
    scrollToIndex(first + count - 1);
}

void KTBrowserView::selectGroupAtIndex(qint64 groupIndex, bool extend, bool notify) {
    selectGroupIn(Which::Primary, groupIndex, extend, notify);
}

void KTBrowserView::alternateSelectGroupAtIndex(qint64 groupIndex, bool extend, bool notify) {
    selectGroupIn(Which::Alternate, groupIndex, extend, notify);
}

void KTBrowserView::swapAlternateSelection() {
    // The two sets trade places, so no item changes its membership without the whole set going
    // with it. startSelection() relies on this running before it copies the old selection: the
    // copy then holds the swapped state, and stopSelection() does not report the swap a second
    // time.
    std::swap(m_selectionIndexes, m_alternateSelectionIndexes);
    m_selectionSwapped = !m_selectionSwapped;
    notifySelectionDidChange();
    markAllForRedisplay();
}

void KTBrowserView::selectAll() {
    if (!m_allowsMultipleSelection) return;
    // Extends instead of replacing, so when everything is already selected setIndexes() sees no
    // change and sends no notice.
    setIndexes(Which::Primary, KTIndexRangeSet(KTIndexRange{0, numberOfItems()}), true, true);
}

void KTBrowserView::notifySelectionDidChange() {
    // The delegate hears first, then the signal's receivers, then the preview panel. Callers must
    // have the selection in its final state by now, since any of these may read it back.
    if (m_delegate) m_delegate->browserViewSelectionDidChange(this);
    Q_EMIT selectionDidChange();
    reloadPreviewPanelIfControlled();
}

// --- Key commands

bool KTBrowserView::performKeyCommand(KTBrowserKeyMap::Command command,
                                      Qt::KeyboardModifiers modifiers) {
    using Command = KTBrowserKeyMap::Command;
    // The result says whether the key was used, and keyPressEvent() accepts or ignores the event
    // by it. A move that finds nowhere to go still counts as used; Cancel alone can return false,
    // when there was nothing to clear.
    switch (command) {
        case Command::Cancel:
            return cancelSelection();
        case Command::TogglePreview:
            togglePreviewPanel(modifiers & Qt::AltModifier);
            return true;
        case Command::MoveRight:
            moveRight();
            break;
        case Command::MoveLeft:
            moveLeft();
            break;
        case Command::MoveUp:
            moveUp();
            break;
        case Command::MoveDown:
            moveDown();
            break;
        case Command::MoveWordRight:
            moveWordRight();
            break;
        case Command::MoveWordLeft:
            moveWordLeft();
            break;
        case Command::MoveToBeginningOfDocument:
            moveToBeginningOfDocument();
            break;
        case Command::MoveToEndOfDocument:
            moveToEndOfDocument();
            break;
        case Command::MoveRightAndModifySelection:
            moveRightAndModifySelection();
            break;
        case Command::MoveLeftAndModifySelection:
            moveLeftAndModifySelection();
            break;
        case Command::MoveUpAndModifySelection:
            moveUpAndModifySelection();
            break;
        case Command::MoveDownAndModifySelection:
            moveDownAndModifySelection();
            break;
        case Command::MoveWordRightAndModifySelection:
            moveWordRightAndModifySelection();
            break;
        case Command::MoveWordLeftAndModifySelection:
            moveWordLeftAndModifySelection();
            break;
        case Command::MoveToBeginningOfDocumentAndModifySelection:
            moveToBeginningOfDocumentAndModifySelection();
            break;
        case Command::MoveToEndOfDocumentAndModifySelection:
            moveToEndOfDocumentAndModifySelection();
            break;
        case Command::ScrollPageUp:
            scrollPageUp();
            break;
        case Command::ScrollPageDown:
            scrollPageDown();
            break;
        case Command::ScrollToBeginningOfDocument:
            scrollToBeginningOfDocument();
            break;
        case Command::ScrollToEndOfDocument:
            scrollToEndOfDocument();
            break;
    }
    return true;
}

void KTBrowserView::keyPressEvent(QKeyEvent *event) {
    // The platform's standard shortcuts are tested before the view's own key map, so they win over
    // it. One that cannot be carried out now is ignored, which lets Qt offer it to the parent
    // widget.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Paste)) {
        const bool isCopy = event->matches(QKeySequence::Copy);
        if (isCopy ? canCopy() : canPaste()) {
            isCopy ? copy() : paste();
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        if (m_allowsMultipleSelection && numberOfItems() > 0) {
            selectAll();
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    // Zooming is the grid's; a strip keeps its size.
    const Qt::KeyboardModifiers zoomModifiers =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    // Shift and the keypad flag were masked out because a plus may need Shift or come from the
    // keypad. The comparison is exact, so Ctrl+Alt with the same key does not zoom.
    if (!m_horizontal && zoomModifiers == Qt::ControlModifier) {
        const int key = event->key();
        // Equal counts as plus because the two share a key on many layouts, and Ctrl is often
        // pressed with it without Shift.
        if (key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus) {
            if (key == Qt::Key_Minus)
                zoomOut();
            else
                zoomIn();
            event->accept();
            return;
        }
    }
    const auto command =
        KTBrowserKeyMap::commandForKey(event->key(), event->modifiers(), m_horizontal);
    if (command && performKeyCommand(*command, event->modifiers()))
        event->accept();
    else
        event->ignore();
}

void KTBrowserView::wheelEvent(QWheelEvent *event) {
    if (m_horizontal || !(event->modifiers() & Qt::ControlModifier)) {
        // Dropping the remainder here keeps a half-finished notch from one zoom from being added
        // to a later one.
        m_zoomWheelRemainder = 0;
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // A notch is 120; what is left over waits for the rest of the turn.
    m_zoomWheelRemainder += event->angleDelta().y();
    // Integer division rounds toward zero, so both directions behave alike: a total of 150 gives
    // one step and leaves 30, and -150 gives minus one step and leaves -30. The event is accepted
    // even when no step came out, so a slow turn with Ctrl held does not scroll the view.
    const int steps = m_zoomWheelRemainder / 120;
    m_zoomWheelRemainder -= steps * 120;
    if (steps != 0) magnify(steps * zoomStep());
    event->accept();
}

bool KTBrowserView::cancelSelection() {
    // False tells performKeyCommand() that the key did nothing here, so the event can travel on.
    // Both sets are emptied directly instead of through setIndexes(), which gives a single notice
    // for the two.
    if (!m_allowsEmptySelection) return false;
    if (m_selectionIndexes.isEmpty() && m_alternateSelectionIndexes.isEmpty()) return false;
    m_selectionIndexes.removeAllIndexes();
    m_alternateSelectionIndexes.removeAllIndexes();
    notifySelectionDidChange();
    markAllForRedisplay();
    return true;
}

void KTBrowserView::moveHorizontally(Which which, bool forward, bool extend) {
    // The move starts from the end of the selection that faces the direction of travel: with {2,
    // 5} selected, forward tries 6 and backward tries 1. With nothing selected it starts at the
    // first or the last item. If that end already touches the edge, nothing happens.
    const qint64 count = numberOfItems();
    if (count == 0) return;
    // The other selection's items are stepped over; when only they follow, the view just
    // scrolls one step.
    const KTIndexRangeSet &skipped =
        which == Which::Primary ? m_alternateSelectionIndexes : m_selectionIndexes;
    const KTIndexRangeSet &current = indexes(which);
    qint64 next;
    if (forward) {
        const qint64 last = current.lastIndex();
        if (last == count - 1) return;
        next = last == KTNotFound ? 0 : last + 1;
        qint64 target = next;
        // Jumps over a whole range at a time. With 4 selected here and 5 and 6 in the other
        // selection, next is 5, the range ends at 7, and 7 becomes the target. If there are just 7
        // items, 7 is out of range, so the view scrolls to 5 and the selection stays.
        while (target < count && skipped.contains(target))
            target = skipped.rangeContainingIndex(target).end();
        if (target >= count) {
            scrollToIndex(next);
            return;
        }
        selectRangeIn(which, {target, 1}, extend, target, true);
    } else {
        const qint64 first = current.firstIndex();
        if (first == 0) return;
        next = first == KTNotFound ? count - 1 : first - 1;
        qint64 target = next;
        // The same walk backward: the item before a skipped range is its location less one, and a
        // range that starts at 0 gives -1, which ends the loop.
        while (target >= 0 && skipped.contains(target))
            target = skipped.rangeContainingIndex(target).location - 1;
        if (target < 0) {
            scrollToIndex(next);
            return;
        }
        selectRangeIn(which, {target, 1}, extend, target, true);
    }
}

qint64 KTBrowserView::targetOfVerticalMove(qint64 fromIndex, bool down) const {
    // Cells are numbered row by row, and this count divides the cell index below, so it must not
    // be zero. The layout matrix has to translate between items and cells, because a group's short
    // last row leaves cells without items.
    if (m_numberOfColumns <= 0) return KTNotFound;
    const qint64 cell = m_layoutMatrix.cellIndexFromItemIndex(fromIndex);
    if (cell == KTNotFound) return KTNotFound;
    const qint64 row = cell / m_numberOfColumns + (down ? 1 : -1);
    const qint64 column = cell % m_numberOfColumns;
    if (row < 0 || row >= m_numberOfRows) return KTNotFound;
    const qint64 target = m_layoutMatrix.itemIndexFromCellIndex(row * m_numberOfColumns + column);
    if (target != KTNotFound) return target;
    // An empty cell: the short last row of a group; its last item is the nearest.
    const KTIndexRange items =
        m_layoutMatrix.itemsRangeOfGroupAtIndex(m_layoutMatrix.groupIndexFromLineIndex(row));
    // With 4 columns and a single group of 6 items, moving down from item 3 aims at row 1, column
    // 3, which is cell 7 and empty. The group's range ends at 6, so the move lands on item 5.
    return items.location == KTNotFound ? KTNotFound : items.end() - 1;
}

void KTBrowserView::moveVertically(bool down, bool extend) {
    const qint64 count = numberOfItems();
    if (count == 0) return;
    const qint64 from = down ? lastSelectionIndex() : firstSelectionIndex();
    // With no selection to start from, a plain move down picks the first item and a move up the
    // last. An extending move has nothing to extend and does nothing.
    if (from == KTNotFound) {
        if (!extend) selectIndex(down ? 0 : count - 1, false, true);
        return;
    }
    const qint64 target = targetOfVerticalMove(from, down);
    if (target == KTNotFound) return;
    if (!extend) {
        selectIndex(target, false, true);
        return;
    }
    // Extending takes in everything between the old end and the target, not just the target: from
    // 5 down to 9 adds {6, 4}, items 6 to 9. The comparison with from keeps the length of the
    // range positive. Where multiple selection is off, the target replaces the selection instead.
    if (down && target > from) {
        if (m_allowsMultipleSelection)
            selectRange({from + 1, target - from}, true, target);
        else
            selectIndex(target, false, true);
    } else if (!down && target < from) {
        // The upward range stops short of from, which is already selected: from 9 up to 5 adds {5,
        // 4}, items 5 to 8.
        if (m_allowsMultipleSelection)
            selectRange({target, from - target}, true, target);
        else
            selectIndex(target, false, true);
    }
}

void KTBrowserView::moveRight() { moveHorizontally(Which::Primary, true, false); }
void KTBrowserView::moveLeft() { moveHorizontally(Which::Primary, false, false); }
void KTBrowserView::moveDown() { moveVertically(true, false); }
void KTBrowserView::moveUp() { moveVertically(false, false); }

void KTBrowserView::moveWordRight() {
    // The word moves drive the alternate selection. Without one they do nothing, though
    // performKeyCommand() still reports the key as used.
    if (m_allowsAlternateSelection) moveHorizontally(Which::Alternate, true, false);
}

void KTBrowserView::moveWordLeft() {
    if (m_allowsAlternateSelection) moveHorizontally(Which::Alternate, false, false);
}

void KTBrowserView::moveToBeginningOfDocument() {
    if (numberOfItems() > 0) selectIndex(0, false, true);
}

void KTBrowserView::moveToEndOfDocument() {
    if (numberOfItems() > 0) selectIndex(numberOfItems() - 1, false, true);
}

void KTBrowserView::moveRightAndModifySelection() {
    // Passing the flag as extend turns this into a plain move when only one item may be selected.
    moveHorizontally(Which::Primary, true, m_allowsMultipleSelection);
}

void KTBrowserView::moveLeftAndModifySelection() {
    moveHorizontally(Which::Primary, false, m_allowsMultipleSelection);
}

void KTBrowserView::moveDownAndModifySelection() { moveVertically(true, true); }
void KTBrowserView::moveUpAndModifySelection() { moveVertically(false, true); }

void KTBrowserView::moveWordRightAndModifySelection() {
    if (m_allowsAlternateSelection)
        moveHorizontally(Which::Alternate, true, m_allowsMultipleSelection);
}

void KTBrowserView::moveWordLeftAndModifySelection() {
    if (m_allowsAlternateSelection)
        moveHorizontally(Which::Alternate, false, m_allowsMultipleSelection);
}

void KTBrowserView::moveToBeginningOfDocumentAndModifySelection() {
    // The added range runs from 0 up to and including the first selected item: for 3 it is {0, 4}.
    // Without a selection there is no end to extend from, so nothing happens.
    const qint64 first = firstSelectionIndex();
    if (first == KTNotFound || first == 0) return;
    if (m_allowsMultipleSelection)
        selectRange({0, first + 1}, true, 0);
    else
        selectIndex(0, false, true);
}

void KTBrowserView::moveToEndOfDocumentAndModifySelection() {
    const qint64 last = lastSelectionIndex();
    const qint64 count = numberOfItems();
    if (last == KTNotFound || last >= count - 1) return;
    // The range includes the last selected item and runs to the end: with 10 items and 7 the last
    // selected it is {7, 3}, items 7 to 9.
    if (m_allowsMultipleSelection)
        selectRange({last, count - last}, true, count - 1);
    else
        selectIndex(count - 1, false, true);
}

// --- Mouse

void KTBrowserView::mousePressEvent(QMouseEvent *event) {
    // Kept in viewport coordinates because autoscrollStep() needs the pointer's place while no
    // mouse events arrive, and the content moves beneath it.
    m_lastViewportPoint = event->position();
    const QPointF point = contentPointForViewportPoint(event->position());
    if (event->button() == Qt::RightButton) {
        rightClick(event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The press is remembered in content coordinates. It anchors the band in applyBandToPoint(),
    // and together with the modifiers it lets mouseReleaseEvent() make a selection that was put
    // off.
    m_pressPoint = point;
    m_pressModifiers = event->modifiers();
    // A press on a selected item must not touch the selection yet: a plain press would reduce
    // several selected items to one before they could be dragged.
    if (canBeginDragging(point)) {
        // Whether this is a click or a drag shows in what comes first: a release, a move, or
        // a pause.
        m_mouseState = MouseState::DecidingDrag;
        m_dragDecisionTimer.start();
        return;
    }
    startSelection(point, event->modifiers());
    // With single selection there is no band to draw, so the press is finished at once and the
    // following release finds the state idle.
    if (!m_allowsMultipleSelection) {
        stopSelection();
        m_mouseState = MouseState::Idle;
        return;
    }
    m_mouseState = MouseState::Selecting;
    // Stops a first move that reports the same point from recomputing the band. The timer starts
    // with the long delay, and autoscrollStep() switches it to the short interval.
    m_lastBandPoint = point;
    m_autoscrollTimer.start(kAutoscrollDelay);
}

void KTBrowserView::mouseMoveEvent(QMouseEvent *event) {
    m_lastViewportPoint = event->position();
    switch (m_mouseState) {
        case MouseState::DecidingDrag:
        case MouseState::DragPending:
            m_dragDecisionTimer.stop();
            // The state changes before the drag begins, so a move that arrives during it falls
            // under Dragging and cannot start another.
            m_mouseState = MouseState::Dragging;
            beginDragging();
            break;
        case MouseState::Selecting:
            applyBandToPoint(contentPointForViewportPoint(event->position()));
            break;
        case MouseState::Idle:
        case MouseState::Dragging:
            break;
    }
}

void KTBrowserView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    switch (m_mouseState) {
        case MouseState::DecidingDrag:
            // Released in time without moving: a plain click on the selected item.
            m_dragDecisionTimer.stop();
            // Makes up for the selection mousePressEvent() held back, with the point and modifiers
            // of the press, not of the release. A plain click on one of several selected items
            // therefore leaves that one selected, while with Ctrl it is taken out.
            startSelection(m_pressPoint, m_pressModifiers);
            stopSelection();
            break;
        case MouseState::Selecting:
            m_autoscrollTimer.stop();
            stopSelection();
            break;
        case MouseState::Idle:
        case MouseState::DragPending:
        case MouseState::Dragging:
            break;
    }
    m_mouseState = MouseState::Idle;
}

void KTBrowserView::mouseDoubleClickEvent(QMouseEvent *event) {
    m_lastViewportPoint = event->position();
    if (event->button() == Qt::RightButton) {
        rightClick(event);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    // The first press already selected; the second only opens.
    m_mouseState = MouseState::Idle;
    // Qt sends another release after a double click. The idle state set above makes
    // mouseReleaseEvent() pass over it.
    doubleClick(contentPointForViewportPoint(event->position()));
}

void KTBrowserView::rightClick(QMouseEvent *event) {
    const qint64 index = itemIndexAtPoint(contentPointForViewportPoint(event->position()));
    if (index == KTNotFound) {
        if (m_delegate) m_delegate->browserViewBackgroundWasRightClickedWithEvent(this, event);
        return;
    }
    // A right click inside the selection keeps it, so that the delegate can act on all its items.
    // Any other item is selected first, without scrolling, and before the delegate is called, so
    // the delegate finds the clicked item in the selection.
    if (!m_selectionIndexes.contains(index)) selectIndex(index, false, false, true);
    if (m_delegate) m_delegate->browserViewCellWasRightClickedAtIndex(this, index, event);
}

void KTBrowserView::doubleClick(const QPointF &point) {
    if (!m_delegate) return;
    const qint64 index = itemIndexAtPoint(point);
    if (index != KTNotFound) m_delegate->browserViewCellWasDoubleClickedAtIndex(this, index);
}

bool KTBrowserView::canBeginDragging(const QPointF &point) const {
    const qint64 index = itemIndexAtPoint(point);
    return index != KTNotFound && m_selectionIndexes.contains(index);
}

void KTBrowserView::autoscrollStep() {
    // The first tick came after the long pause; from here on the short beat applies. The test
    // leaves the running timer alone on later ticks.
    if (m_autoscrollTimer.interval() != kAutoscrollInterval)
        m_autoscrollTimer.setInterval(kAutoscrollInterval);
    // Scrolls by as much as the pointer lies outside the view; the band follows through
    // scrollContentsBy().
    const QRectF inside(QPointF(0, 0), QSizeF(viewport()->size()));
    const QPointF pointer = m_lastViewportPoint;
    QPointF delta;
    // The farther out the pointer, the larger each step: in a view 400 high, a pointer at y = 430
    // scrolls down 30 per tick, and one at -12 scrolls up 12. Both axes may move at once. A
    // pointer inside gives no movement, but the timer keeps running in case it leaves again.
    if (pointer.x() < inside.left()) delta.setX(pointer.x() - inside.left());
    if (pointer.x() > inside.right()) delta.setX(pointer.x() - inside.right());
    if (pointer.y() < inside.top()) delta.setY(pointer.y() - inside.top());
    if (pointer.y() > inside.bottom()) delta.setY(pointer.y() - inside.bottom());
    if (delta.isNull()) return;
    setVisibleOrigin(visibleRect().topLeft() + delta);
}

// --- Mouse selection

void KTBrowserView::startSelection(const QPointF &point, Qt::KeyboardModifiers modifiers) {
    qint32 mode = 0;
    // A plain press on an item of the alternate selection swaps the two sets first, because
    // makeSelectionInRect() would otherwise skip that item. With primary {2} and alternate {5},
    // pressing 5 gives primary {5} and alternate {2}, and the press then selects 5 in the primary.
    // Alt on a primary item swaps as well and leaves the mode on the primary; Alt anywhere else
    // works on the alternate selection.
    if (m_allowsAlternateSelection) {
        const qint64 index = itemIndexAtPoint(point);
        if (modifiers & Qt::AltModifier) {
            if (index != KTNotFound && m_selectionIndexes.contains(index))
                swapAlternateSelection();
            else
                mode = kSelectionModeAlternate;
        } else if (index != KTNotFound && m_alternateSelectionIndexes.contains(index)) {
            swapAlternateSelection();
        }
    }
    if (m_allowsMultipleSelection) {
        // Ctrl is tested first, so Ctrl and Shift together toggle.
        if (modifiers & Qt::ControlModifier)
            mode |= kSelectionModeToggle;
        else if (modifiers & Qt::ShiftModifier)
            mode |= kSelectionModeAdd;
    } else {
        mode |= kSelectionModeSingle;
    }
    m_selectionMode = mode;
    // The copy is the state at the press. makeSelectionInRect() builds each step of the band from
    // it, and stopSelection() compares with it. It is taken after a possible swap, and just for
    // the selection that the mode changes.
    if (mode & kSelectionModeAlternate)
        m_alternateSelectionIndexesOld = m_alternateSelectionIndexes;
    else
        m_selectionIndexesOld = m_selectionIndexes;
    // A click is a band one unit wide around the point, so clicks and drags share the same hit
    // testing.
    makeSelectionInRect(QRectF(point.x() - 0.5, point.y() - 0.5, 1, 1));
}

void KTBrowserView::applyBandToPoint(const QPointF &point) {
    // The point is in content coordinates, so scrolling under a resting pointer still gives a new
    // point and extends the band.
    if (point == m_lastBandPoint) return;
    m_lastBandPoint = point;
    const QPointF &start = m_pressPoint;
    // The band may be drawn in any direction, so its corner is the smaller of each coordinate.
    // From (100, 50) to (80, 90) it is 21 by 41 at (79.5, 49.5). The extra unit keeps a perfectly
    // straight drag from giving an empty rectangle.
    makeSelectionInRect(
        QRectF(std::min(start.x(), point.x()) - 0.5, std::min(start.y(), point.y()) - 0.5,
               std::abs(point.x() - start.x()) + 1, std::abs(point.y() - start.y()) + 1));
}

void KTBrowserView::makeSelectionInRect(const QRectF &rect) {
    const bool alternate = m_selectionMode & kSelectionModeAlternate;
    const bool toggle = m_selectionMode & kSelectionModeToggle;
    const bool keepsOld = m_selectionMode & (kSelectionModeAdd | kSelectionModeToggle);
    // Each step starts from the set at the press, not from the current one. That is how a
    // shrinking band gives items back, and why toggled items do not flip again with every move.
    const KTIndexRangeSet &old = alternate ? m_alternateSelectionIndexesOld : m_selectionIndexesOld;
    // Items of the other selection never join this one.
    const bool skipsOther = alternate || m_allowsAlternateSelection;
    const KTIndexRangeSet &other = alternate ? m_selectionIndexes : m_alternateSelectionIndexes;

    // Every item the band does not cover keeps its state from the press (none in the plain and
    // single modes), so only the band's own block of cells needs visiting.
    KTIndexRangeSet result = keepsOld ? old : KTIndexRangeSet();
    if (skipsOther) result.removeIndexes(other);
    auto cover = [&](qint64 index) {
        if (skipsOther && other.contains(index)) return;
        // With 3 and 4 selected at the press, a toggling band over 4 and 5 gives {3, 5}.
        if (toggle && old.contains(index))
            result.removeIndex(index);
        else
            result.addIndex(index);
    };

    if (m_numberOfRows > 0 && m_numberOfColumns > 0) {
        // The row and column are limited to the last ones, so a band pulled past the end of the
        // items still covers the final row.
        const qint64 firstRow = std::min(rowForPoint(rect.topLeft()), lastRowIndex());
        const qint64 lastRow = std::min(rowForPoint(rect.bottomRight()), lastRowIndex());
        const qint64 firstColumn = std::min(columnForPoint(rect.topLeft()), lastColumnIndex());
        const qint64 lastColumn = std::min(columnForPoint(rect.bottomRight()), lastColumnIndex());
        for (qint64 row = firstRow; row <= lastRow; ++row) {
            const bool edgeRow = row == firstRow || row == lastRow;
            const qint64 rowStart = row * m_numberOfColumns;
            // The shortcut needs at least one column strictly between the edges. Toggling is left
            // out because each item must then be looked up in the old set.
            if (!edgeRow && !toggle && !m_horizontal && lastColumn - firstColumn > 1) {
                // A row inside the band is covered between its edge columns without a test;
                // its items there are consecutive up to the end of their group.
                const qint64 first =
                    m_layoutMatrix.itemIndexFromCellIndex(rowStart + firstColumn + 1);
                if (first != KTNotFound) {
                    const KTIndexRange group = m_layoutMatrix.itemsRangeOfGroupAtIndex(
                        m_layoutMatrix.groupIndexFromItemIndex(first));
                    // With edge columns 1 and 5 in a row that starts at cell 20, first is the item
                    // in cell 22 and the width is 5 - 1 - 1 = 3, cells 22 to 24. If the group has
                    // just 2 items left from there, the range is cut to 2, so it cannot run into
                    // the next group.
                    const KTIndexRange middle{
                        first, std::min(lastColumn - firstColumn - 1, group.end() - first)};
                    result.addRange(middle);
                    if (skipsOther) {
                        // The range was added without asking about the other selection, so its
                        // items are taken out again here. The early break relies on the ranges
                        // being in ascending order. Removing the whole of a taken range is right
                        // even where it reaches past the middle, as none of its items may be in
                        // the result.
                        for (const KTIndexRange &taken : other.ranges()) {
                            if (taken.location >= middle.end()) break;
                            if (taken.end() > middle.location) result.removeRange(taken);
                        }
                    }
                }
            }
            for (qint64 column = firstColumn; column <= lastColumn; ++column) {
                const qint64 index = m_layoutMatrix.itemIndexFromCellIndex(rowStart + column);
                // Items fill a row from the left, so the first empty cell ends it.
                if (index == KTNotFound) break;
                const bool innerColumn = column > firstColumn && column < lastColumn;
                bool covered;
                if (edgeRow) {
                    // The first and last rows may be covered only in part, so each of their items
                    // is tested. In the rows between, the band passes through the full height, and
                    // just the two edge columns need a test, against the cell's frame.
                    covered = hitTestItemAtRow(row, column, rect);
                } else if (innerColumn) {
                    if (!toggle && !m_horizontal) continue;  // added as a range above
                    covered = true;
                } else {
                    covered = cellFrameAtRow(row, column).intersects(rect);
                }
                if (covered) cover(index);
            }
        }
    }
    // The selection follows the band live but silently. If the result is empty and the view must
    // keep a selection, setIndexes() refuses it and the items of the previous step stay selected.
    setIndexes(alternate ? Which::Alternate : Which::Primary, result, false, false);
    setSelectionRect(rect);
}

void KTBrowserView::stopSelection() {
    const bool alternate = m_selectionMode & kSelectionModeAlternate;
    KTIndexRangeSet &current = alternate ? m_alternateSelectionIndexes : m_selectionIndexes;
    KTIndexRangeSet &old = alternate ? m_alternateSelectionIndexesOld : m_selectionIndexesOld;
    bool changed = false;
    // The whole gesture is judged by its net effect: a band drawn out and back again to the same
    // items sends no notice. If the selection ended up empty where that is not allowed, the one
    // from the press is put back instead.
    if (m_allowsEmptySelection || !current.isEmpty()) {
        changed = current != old;
    } else {
        current = old;
        markAllForRedisplay();
    }
    // The copy and the outline are cleared before the notice goes out, so receivers find the
    // gesture finished.
    old.removeAllIndexes();
    setSelectionRect(QRectF());
    if (changed) notifySelectionDidChange();
}

void KTBrowserView::setSelectionRect(const QRectF &rect) {
    if (rect == m_selectionRect) return;
    // Only where the outline moved needs drawing again: the two rectangles less what lies
    // inside both, with a pixel of room for the outline drawn on the edge.
    QRegion dirty;
    const QRect oldRect = m_selectionRect.toAlignedRect();
    const QRect newRect = rect.toAlignedRect();
    // This repaints the outline only; changed items are redrawn through setIndexes(). An empty
    // rectangle intersects nothing, so the appearance and removal of the band take the other
    // branch.
    if (m_selectionRect.intersects(rect)) {
        // Growing a band from 100 by 100 to 120 by 100 at the origin marks 122 by 102 less an
        // inner 96 by 96, leaving a frame that holds the old and the new edges.
        const QRect inside = oldRect.intersected(newRect).adjusted(2, 2, -2, -2);
        dirty = QRegion(oldRect.united(newRect).adjusted(-1, -1, 1, 1));
        // For a very small band the shrunken rectangle is not valid, and the whole area is
        // repainted.
        if (inside.isValid()) dirty -= QRegion(inside);
    } else {
        if (!m_selectionRect.isEmpty()) dirty += oldRect.adjusted(-1, -1, 1, 1);
        if (!rect.isEmpty()) dirty += newRect.adjusted(-1, -1, 1, 1);
    }
    m_selectionRect = rect;
    // The band is kept in content coordinates, but the viewport's update() expects its own, so the
    // region is shifted by the scroll position.
    const QPoint origin = visibleRect().topLeft().toPoint();
    viewport()->update(dirty.translated(-origin));
}
