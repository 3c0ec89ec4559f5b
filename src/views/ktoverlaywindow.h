#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

// A layer laid over one widget of a window without changing the window's layout. It is a child
// widget of the window, not a window of its own: a separate window cannot be placed under
// Wayland, and a translucent one renders black where no compositor runs. While attached it
// watches the covered widget and the widgets between it and the window, and moves and sizes
// itself over the covered widget whenever one of them moves or is resized.
//
// The base paints nothing; subclasses paint the layer. Mouse events that land on it go to the
// window, never to the covered widget, so the covered widget cannot be clicked while it is
// covered.
//
// Ownership: the window the overlay is a child of owns it. An owner keeps a QPointer while the
// overlay is attached and ends it with detach(), which deletes it.
// Threads: GUI thread only.
class KTOverlayWindow : public QWidget {
    Q_OBJECT
public:
    // A hidden overlay, a child of view's window, lying over the view's rectangle there; null
    // for a null view.
    static KTOverlayWindow *overlayWindowPositionedAboveView(QWidget *view);
    // A hidden overlay in the view's place in the view's parent, holding the view as its content,
    // which fills it; null for a null view.
    static KTOverlayWindow *overlayWindowWithContentView(QWidget *view);

    explicit KTOverlayWindow(QWidget *parent = nullptr);
    ~KTOverlayWindow() override;

    // The widget made to fill the overlay by overlayWindowWithContentView(); null otherwise.
    QWidget *contentView() const { return m_contentView; }

    // Makes the overlay a child of `window` lying over `view`, raised above the window's other
    // children, shows it, and from then on keeps it over the view.
    // REQUIRES: `window` is `view` or one of its ancestors.
    void attachToWindow(QWidget *window, QWidget *view);
    // Moves and sizes the overlay over the covered view again; nothing when none is covered.
    void parentViewDidChangeFrame();
    // Stops following the view, hides the overlay and deletes it once control is back in the
    // event loop, so that an event being handled on it finishes first.
    void detach();

    // The widget the overlay covers; null when not attached.
    QWidget *coveredView() const { return m_view; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // The view's rectangle in the coordinates of `window`, which must be the view or one of its
    // ancestors.
    static QRect rectOfViewInWindow(const QWidget &view, const QWidget &window);

    // Made for overlayWindowPositionedAboveView() of this class and its subclasses.
    template <typename Overlay>
    static Overlay *makePositionedAboveView(QWidget *view) {
        if (!view) return nullptr;
        auto *overlay = new Overlay(view->window());
        overlay->hide();
        overlay->setGeometry(rectOfViewInWindow(*view, *view->window()));
        return overlay;
    }

private:
    void stopFollowing();

    QPointer<QWidget> m_view;
    // The view and the widgets between it and the window: a move or resize of any of them moves
    // the view inside the window.
    QList<QPointer<QWidget>> m_watched;
    QPointer<QWidget> m_contentView;
};
