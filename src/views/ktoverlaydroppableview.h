#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QDropEvent;
class QMimeData;
class KTOverlayDroppableView;

// What a drop view asks of its owner. Every method has a default, which an owner that has
// nothing to say keeps: no types (the view then refuses every drag), no operation, no drop.
class KTOverlayDroppableViewDelegate {
public:
    virtual ~KTOverlayDroppableViewDelegate() = default;

    // The MIME types of the drags the view takes.
    virtual QStringList draggedTypesForOverlayView(KTOverlayDroppableView &view);
    // The operation a drag that carries one of the types would do here; Qt::IgnoreAction
    // refuses it.
    virtual Qt::DropAction overlayViewDraggingEntered(KTOverlayDroppableView &view,
                                                      const QDropEvent &drag);
    virtual Qt::DropAction overlayViewDraggingUpdated(KTOverlayDroppableView &view,
                                                      const QDropEvent &drag);
    // Whether the drop was taken.
    virtual bool overlayViewPerformDragOperation(KTOverlayDroppableView &view,
                                                 const QDropEvent &drop);
};

// Takes drops of its delegate's types for a whole area, and is either solid or transparent.
//
// Solid, it is shown, paints the control colour, takes the clicks on it and receives the drops
// on it. Transparent, it is hidden, so every click reaches the widgets below; its container
// (the parent widget) then takes the drops instead: the view watches the container's drag
// events and answers those that carry one of the types. A drop that a child of the container
// accepts itself never reaches the container. The view shows and hides itself by its solidity;
// its owner sets only the geometry.
//
// Qt delivers nothing more of a drag whose entering was refused, so the delegate's answer on
// entering holds until the drag leaves and comes back. A drag event reaches the delegate as it
// arrived, its position in the coordinates of the widget
// that received it (the view when solid, the container when transparent).
//
// Ownership: the delegate is not owned and must outlive the view or unset itself.
// Threads: GUI thread only.
class KTOverlayDroppableView : public QWidget {
    Q_OBJECT
public:
    // A transparent view without a delegate.
    explicit KTOverlayDroppableView(QWidget *parent = nullptr);
    ~KTOverlayDroppableView() override;

    bool isSolid() const { return m_solid; }
    void setSolid(bool solid);

    KTOverlayDroppableViewDelegate *delegate() const { return m_delegate; }
    // Takes the new delegate's types; the same delegate again changes nothing.
    void setDelegate(KTOverlayDroppableViewDelegate *delegate);

    // A flag for the owner; the view does not draw it.
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }

    // The types the current delegate gave.
    QStringList registeredDraggedTypes() const { return m_draggedTypes; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool carriesRegisteredType(const QMimeData *data) const;
    // Answers one drag event for the view or its container; false when it carries none of the
    // types and is left to the receiver.
    bool answerDragEvent(QDropEvent &event);
    void takeContainer();
    void releaseContainer();
    // Who receives the drops: the view while solid, the container while transparent.
    void updateDropTarget();

    bool m_solid = false;
    bool m_highlighted = false;
    KTOverlayDroppableViewDelegate *m_delegate = nullptr;
    QStringList m_draggedTypes;
    // The operation of the last answer to an entering or moving drag, which a drop performs.
    Qt::DropAction m_operation = Qt::IgnoreAction;
    QPointer<QWidget> m_container;
    // Whether the container took drops of its own before the view made it take them.
    bool m_containerAcceptedDrops = false;
    bool m_containerTakesDrops = false;
};
