/*
 * Keeps one widget lying over another by filtering the events of the covered widget and of its
 * parents below the window. attachToWindow() installs the filters and records them in m_watched,
 * eventFilter() turns moves and resizes into parentViewDidChangeFrame(), and stopFollowing() takes
 * the filters off again. An overlay with a content view works the other way round: it adopts the
 * view, and resizeEvent() keeps the view filling it.
 */
#include "views/ktoverlaywindow.h"

#include <QEvent>
#include <QResizeEvent>

KTOverlayWindow *KTOverlayWindow::overlayWindowPositionedAboveView(QWidget *view) {
    return makePositionedAboveView<KTOverlayWindow>(view);
}

KTOverlayWindow *KTOverlayWindow::overlayWindowWithContentView(QWidget *view) {
    if (!view) return nullptr;
    auto *overlay = new KTOverlayWindow(view->parentWidget());
    overlay->hide();
    // Must come before the view changes parent: from then on its geometry is relative to the
    // overlay.
    overlay->setGeometry(view->geometry());
    overlay->m_contentView = view;
    view->setParent(overlay);
    view->setGeometry(overlay->rect());
    // setParent() hides a widget, so the view needs its own show(); it appears once the overlay is
    // shown.
    view->show();
    return overlay;
}

KTOverlayWindow::KTOverlayWindow(QWidget *parent) : QWidget(parent) {}

KTOverlayWindow::~KTOverlayWindow() { stopFollowing(); }

QRect KTOverlayWindow::rectOfViewInWindow(const QWidget &view, const QWidget &window) {
    // mapTo() wants a parent of the view, so a view that is itself the window gets the origin
    // directly.
    const QPoint origin = &view == &window ? QPoint() : view.mapTo(&window, QPoint());
    return QRect(origin, view.size());
}

void KTOverlayWindow::attachToWindow(QWidget *window, QWidget *view) {
    Q_ASSERT(window && view && (window == view || window->isAncestorOf(view)));
    if (!window || !view) return;
    // Drops the filters of an earlier attachment, whose widgets would otherwise go on moving the
    // overlay.
    stopFollowing();
    if (parentWidget() != window) setParent(window);
    m_view = view;
    for (QWidget *widget = view; widget && widget != window; widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        m_watched.append(widget);
    }
    parentViewDidChangeFrame();
    raise();
    show();
}

void KTOverlayWindow::parentViewDidChangeFrame() {
    QWidget *window = parentWidget();
    if (!m_view || !window) return;
    setGeometry(rectOfViewInWindow(*m_view, *window));
    update();
}

void KTOverlayWindow::detach() {
    stopFollowing();
    hide();
    deleteLater();
}

void KTOverlayWindow::stopFollowing() {
    for (const QPointer<QWidget> &widget : std::as_const(m_watched)) {
        if (widget) widget->removeEventFilter(this);
    }
    m_watched.clear();
    m_view = nullptr;
}

bool KTOverlayWindow::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        parentViewDidChangeFrame();
    return QWidget::eventFilter(watched, event);
}

void KTOverlayWindow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (m_contentView) m_contentView->setGeometry(rect());
}
