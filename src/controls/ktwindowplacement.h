#pragma once

#include <Qt>

class QRect;
class QWidget;

// Where palettes and panels open: inside the screen's available area, and never over the menu
// bar of the window they belong to, whose menus (and the Help menu the tips point to) must stay
// in reach. Frames are the windows' outer frames, title bar included, in screen coordinates.
//
// Threads: GUI thread only.
namespace ktcontrols {

// `frame` moved, and shrunk where it is larger, so that it lies inside `area`. An empty area
// leaves the frame as it is.
QRect frameInsideArea(const QRect &frame, const QRect &area);

// The part of the available area of the screen of `anchor`'s window (the primary screen for a
// null anchor) that lies below the bottom of that window's menu bar; the whole available area
// when the window shows no menu bar.
QRect areaBelowMenuBar(const QWidget *anchor);

// Places the top-level `window`, shown or not, for its first showing: inside
// areaBelowMenuBar(anchor), at the left edge of `anchor`'s window just below its menu bar for
// Qt::AlignLeft, or centred on the part of that window below its menu bar for
// Qt::AlignHCenter. Without an anchor it is centred in the available area. A window larger than
// the area is made smaller.
void placeBelowMenuBar(QWidget &window, const QWidget *anchor, Qt::Alignment alignment);

// Places the top-level `window`, shown or not, for its first showing where it hides nothing of
// `anchor`'s window: beside it, right of it when the area below its menu bar leaves room there,
// else left of it, top edges level. When neither side has room (a maximized window), it goes to
// the right edge of that area, over the right end of the window, whose contents run from the
// left, level with the window's content below its menu bar. A window larger than the area is
// made smaller. Without an anchor it is centred in the available area.
void placeBesideWindow(QWidget &window, const QWidget *anchor);

// Moves the top-level `window`, shown or not, back inside `area` when part of its frame lies
// outside it, made smaller where it is larger; a window not shown yet is taken to get a frame
// like that of `anchor`'s window, when there is one. The window keeps its place along an edge its
// frame did not cross, and a window placed once stays where it is when placed again, even where
// its frame turns out other than the one it was taken to get.
void keepInsideArea(QWidget &window, const QRect &area, const QWidget *anchor = nullptr);

// Moves the top-level `window` back inside the available area of its screen when part of its
// frame lies outside it (a screen that went or got smaller since it was placed, or a place kept
// from an earlier run). A window not shown yet is taken to get a frame like that of `anchor`'s
// window, when there is one.
void keepInsideAvailableArea(QWidget &window, const QWidget *anchor = nullptr);

}  // namespace ktcontrols
