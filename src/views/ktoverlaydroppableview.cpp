/*
 * Answers drags for an area through one function, answerDragEvent(), whether they reach the view
 * itself or its parent, which an event filter watches. updateDropTarget() decides which of the two
 * accepts drops, and runs again whenever the solidity, the delegate or the parent changes. The
 * delegate's answer to the last enter or move is kept in m_operation until the drop uses it. The
 * parent's own accept-drops setting is saved and put back when the view stops using it.
 */
#include "views/ktoverlaydroppableview.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>

QStringList KTOverlayDroppableViewDelegate::draggedTypesForOverlayView(KTOverlayDroppableView &) {
    return {};
}

// Naming types is not enough to take a drag: an owner that keeps this default still refuses it on
// entering.
Qt::DropAction KTOverlayDroppableViewDelegate::overlayViewDraggingEntered(KTOverlayDroppableView &,
                                                                          const QDropEvent &) {
    return Qt::IgnoreAction;
}

Qt::DropAction KTOverlayDroppableViewDelegate::overlayViewDraggingUpdated(KTOverlayDroppableView &,
                                                                          const QDropEvent &) {
    return Qt::IgnoreAction;
}

bool KTOverlayDroppableViewDelegate::overlayViewPerformDragOperation(KTOverlayDroppableView &,
                                                                     const QDropEvent &) {
    return false;
}

KTOverlayDroppableView::KTOverlayDroppableView(QWidget *parent) : QWidget(parent) {
    // A transparent view lets every click through by not being there at all.
    setVisible(false);
    // The parent passed to the constructor was set before this class's event() could hear of it,
    // so it is taken up here.
    takeContainer();
}

KTOverlayDroppableView::~KTOverlayDroppableView() { releaseContainer(); }

void KTOverlayDroppableView::setSolid(bool solid) {
    if (solid == m_solid) return;
    m_solid = solid;
    setVisible(m_solid);
    updateDropTarget();
    update();
}

// The types are asked for once, here; a delegate whose types change later is not asked again.
// Passing null empties the list, which turns off drops on the view and gives the container its own
// setting back.
void KTOverlayDroppableView::setDelegate(KTOverlayDroppableViewDelegate *delegate) {
    if (delegate == m_delegate) return;
    m_draggedTypes.clear();
    m_delegate = delegate;
    if (m_delegate) m_draggedTypes = m_delegate->draggedTypesForOverlayView(*this);
    updateDropTarget();
}

// One match is enough: a drag with text/plain and text/uri-list passes when only text/uri-list is
// registered.
bool KTOverlayDroppableView::carriesRegisteredType(const QMimeData *data) const {
    if (!data) return false;
    for (const QString &type : m_draggedTypes) {
        if (data->hasFormat(type)) return true;
    }
    return false;
}

// True means the event has been answered, even if the answer was a refusal.
bool KTOverlayDroppableView::answerDragEvent(QDropEvent &event) {
    if (!carriesRegisteredType(event.mimeData())) return false;
    if (event.type() == QEvent::Drop) {
        const bool taken = m_delegate && m_delegate->overlayViewPerformDragOperation(*this, event);
        // If the last move was answered with a copy, the source is told copy even when it proposed
        // a move. accept() keeps that action, while acceptProposedAction() would put the proposal
        // back.
        if (taken) {
            // The source learns the operation the last answer promised.
            if (m_operation != Qt::IgnoreAction) event.setDropAction(m_operation);
            event.accept();
        } else {
            event.setDropAction(Qt::IgnoreAction);
            event.ignore();
        }
        // The promise ends with its drop, so it cannot leak into the next drag.
        m_operation = Qt::IgnoreAction;
        return true;
    }
    Qt::DropAction operation = Qt::IgnoreAction;
    if (m_delegate) {
        operation = event.type() == QEvent::DragEnter
                        ? m_delegate->overlayViewDraggingEntered(*this, event)
                        : m_delegate->overlayViewDraggingUpdated(*this, event);
    }
    // Refusals are stored too, so a drop never performs an operation from an earlier answer that
    // has since been withdrawn.
    m_operation = operation;
    if (operation == Qt::IgnoreAction) {
        event.ignore();
    } else {
        event.setDropAction(operation);
        event.accept();
    }
    return true;
}

void KTOverlayDroppableView::dragEnterEvent(QDragEnterEvent *event) {
    if (!answerDragEvent(*event)) event->ignore();
}

void KTOverlayDroppableView::dragMoveEvent(QDragMoveEvent *event) {
    if (!answerDragEvent(*event)) event->ignore();
}

void KTOverlayDroppableView::dropEvent(QDropEvent *event) {
    if (!answerDragEvent(*event)) event->ignore();
}

bool KTOverlayDroppableView::eventFilter(QObject *watched, QEvent *event) {
    // While the view is solid the flag is false, and the container's drags go to the container
    // untouched. The same happens to drags without a registered type: only an answered event is
    // kept from it.
    if (watched == m_container && m_containerTakesDrops) {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
                if (answerDragEvent(*static_cast<QDropEvent *>(event))) return true;
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool KTOverlayDroppableView::event(QEvent *event) {
    // The old container must get its setting back and lose the filter before the new parent is
    // taken up after the change.
    if (event->type() == QEvent::ParentAboutToChange) releaseContainer();
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange) {
        takeContainer();
        // A new parent hides its child; the view stays shown while solid.
        setVisible(m_solid);
    }
    return handled;
}

void KTOverlayDroppableView::takeContainer() {
    m_container = parentWidget();
    if (!m_container) return;
    m_container->installEventFilter(this);
    // Saved before updateDropTarget(), which may overwrite the setting.
    m_containerAcceptedDrops = m_container->acceptDrops();
    updateDropTarget();
}

void KTOverlayDroppableView::releaseContainer() {
    if (m_container) {
        m_container->removeEventFilter(this);
        // Restored only if the view had switched it on; otherwise the current value is the
        // container's own.
        if (m_containerTakesDrops) m_container->setAcceptDrops(m_containerAcceptedDrops);
    }
    m_containerTakesDrops = false;
    m_container = nullptr;
}

// With types registered, either the view or its container takes drops; without types, neither does
// so for this view.
void KTOverlayDroppableView::updateDropTarget() {
    const bool hasTypes = !m_draggedTypes.isEmpty();
    setAcceptDrops(m_solid && hasTypes);
    const bool containerTakesDrops = m_container && !m_solid && hasTypes;
    if (m_container && containerTakesDrops != m_containerTakesDrops) {
        // Read afresh at each switch to transparent, since the container's setting may have
        // changed while the view was solid. A container that refused drops goes to true now and
        // back to false later; one that accepted them stays true throughout.
        if (containerTakesDrops) m_containerAcceptedDrops = m_container->acceptDrops();
        m_container->setAcceptDrops(containerTakesDrops || m_containerAcceptedDrops);
    }
    m_containerTakesDrops = containerTakesDrops;
}

void KTOverlayDroppableView::paintEvent(QPaintEvent *event) {
    // render() or grab() can paint even a hidden view; a transparent one then draws nothing.
    if (!m_solid) return;
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Button));
}
