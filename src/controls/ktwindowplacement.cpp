#include "controls/ktwindowplacement.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMargins>
#include <QMenuBar>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace {

// The menu bar drawn inside `window`; null when it has none, or when the desktop shows the
// menus elsewhere.
const QWidget *menuBarOf(const QWidget *window) {
    if (!window) return nullptr;
    const QWidget *bar = nullptr;
    if (const auto *main = qobject_cast<const QMainWindow *>(window))
        bar = main->menuWidget();
    else
        bar = window->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar || !bar->isVisibleTo(window)) return nullptr;
    if (const auto *menuBar = qobject_cast<const QMenuBar *>(bar);
        menuBar && menuBar->isNativeMenuBar())
        return nullptr;
    return bar;
}

QMargins marginsOf(const QWidget &window) {
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                    frame.right() - inner.right(), frame.bottom() - inner.bottom());
}

// The window manager frames a window only once it is shown; until then the frame of the window
// it opens beside is the best guess of its title bar and borders.
QMargins frameMarginsFor(const QWidget &window, const QWidget *anchor) {
    if (window.isVisible() || !anchor) return marginsOf(window);
    return marginsOf(*anchor);
}

QScreen *screenAround(const QRect &frame) {
    if (QScreen *screen = QGuiApplication::screenAt(frame.center())) return screen;
    return QGuiApplication::primaryScreen();
}

void setFrame(QWidget &window, const QRect &frame, const QMargins &margins) {
    const QSize size = frame.size().shrunkBy(margins);
    if (size != window.size()) window.resize(size);
    // A top-level window's position is that of its frame.
    window.move(frame.topLeft());
}

}  // namespace

namespace ktcontrols {

QRect frameInsideArea(const QRect &frame, const QRect &area) {
    if (area.isEmpty()) return frame;
    QRect inside(frame.topLeft(), frame.size().boundedTo(area.size()));
    if (inside.right() > area.right()) inside.moveRight(area.right());
    if (inside.bottom() > area.bottom()) inside.moveBottom(area.bottom());
    if (inside.left() < area.left()) inside.moveLeft(area.left());
    if (inside.top() < area.top()) inside.moveTop(area.top());
    return inside;
}

QRect areaBelowMenuBar(const QWidget *anchor) {
    const QWidget *top = anchor ? anchor->window() : nullptr;
    QScreen *screen = top ? top->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    QRect area = screen ? screen->availableGeometry() : QRect();
    if (const QWidget *bar = menuBarOf(top)) {
        const int below = bar->mapToGlobal(QPoint(0, bar->height())).y();
        // A menu bar off the screen's top or bottom leaves nothing to keep clear.
        if (below > area.top() && below < area.bottom()) area.setTop(below);
    }
    return area;
}

void placeBelowMenuBar(QWidget &window, const QWidget *anchor, Qt::Alignment alignment) {
    const QWidget *top = anchor ? anchor->window() : nullptr;
    if (top == &window) top = nullptr;
    const QRect area = areaBelowMenuBar(top);
    const QMargins margins = frameMarginsFor(window, top);
    QRect frame(QPoint(), window.size().grownBy(margins));
    // The part of the anchor's window that the new window may lie over.
    const QRect beside = top ? top->frameGeometry().intersected(area) : QRect();
    if (beside.isEmpty()) {
        frame.moveCenter(area.center());
    } else if (alignment & Qt::AlignHCenter) {
        frame.moveCenter(beside.center());
    } else {
        frame.moveTopLeft(beside.topLeft());
    }
    setFrame(window, frameInsideArea(frame, area), margins);
}

void placeBesideWindow(QWidget &window, const QWidget *anchor) {
    const QWidget *top = anchor ? anchor->window() : nullptr;
    if (top == &window) top = nullptr;
    const QRect area = areaBelowMenuBar(top);
    const QMargins margins = frameMarginsFor(window, top);
    QRect frame(QPoint(), window.size().grownBy(margins).boundedTo(area.size()));
    const QRect beside = top ? top->frameGeometry().intersected(area) : QRect();
    if (beside.isEmpty()) {
        frame.moveCenter(area.center());
    } else {
        frame.moveTop(beside.top());
        if (area.right() - beside.right() >= frame.width())
            frame.moveLeft(beside.right() + 1);
        else if (beside.left() - area.left() >= frame.width())
            frame.moveRight(beside.left() - 1);
        else
            frame.moveRight(area.right());
    }
    setFrame(window, frameInsideArea(frame, area), margins);
}

void keepInsideArea(QWidget &window, const QRect &area, const QWidget *anchor) {
    const QWidget *top = anchor ? anchor->window() : nullptr;
    if (top == &window) top = nullptr;
    // A window not shown yet has no frame: the one of the window it opens beside stands in.
    const QMargins margins = frameMarginsFor(window, top);
    const QRect frame = window.geometry().marginsAdded(margins);
    const QRect inside = frameInsideArea(frame, area);
    if (inside == frame) return;
    // The window is set by its own area, not by its frame's corner: the window manager puts the
    // corner where it is told and the window below its own title bar, so where the stand-in's
    // margins are not the window's, the window would move by the difference, down as well as in,
    // at every launch that brings back a place kept past the screen's edge.
    window.setGeometry(inside.marginsRemoved(margins));
}

void keepInsideAvailableArea(QWidget &window, const QWidget *anchor) {
    const QScreen *screen = screenAround(window.geometry());
    if (!screen) return;
    keepInsideArea(window, screen->availableGeometry(), anchor);
}

}  // namespace ktcontrols
