#pragma once

class QWidget;

// Which sheet is up on a window. A sheet is a window-modal dialog on a top-level window; a
// question that arrives while one is up is shown application-modal instead, so each window
// carries at most one sheet and its callers can ask whether one is there (a refused action
// beeps).
//
// Threads: GUI thread only.
namespace ktcontrols {

// The sheet up on the top-level window of `window`, or null (also for a null window).
QWidget *attachedSheet(const QWidget *window);
bool hasAttachedSheet(const QWidget *window);

// Records `sheet` as the one up on the top-level window of `window`. The record lasts until
// clearAttachedSheet() or until the sheet is destroyed.
// REQUIRES: no other sheet is recorded on that window.
void setAttachedSheet(QWidget *window, QWidget *sheet);
// Forgets `sheet`; a record of another sheet stays as it is.
void clearAttachedSheet(const QWidget *window, const QWidget *sheet);

// A sheet blocks its window and the palettes above it, so the keys typed there would go nowhere:
// the sheet is the window that takes them. Once a sheet has been recorded, a window that a
// sheet blocks and that is activated all the same (by the window manager, a click, or its own
// code) hands the activation on to the sheet.

// Gives `sheet`, just shown, the activation and the keyboard, so that Return presses its
// default button. Only while the application is active: a sheet that comes up while the user
// works in another program is not pushed in front of it, and takes the keys once the user
// comes back to its window.
void activateSheet(QWidget *sheet);
// Centres the sheet up on the top-level window of `window` over that window's client area,
// inside the screen. Done by itself whenever the window moves, is resized, is maximized or is
// shown, once a sheet has been recorded.
void centreSheetOverWindow(const QWidget *window);
// After a window above `window` was shown (a palette): the sheet up on the top-level window of
// `window`, if any, is raised over it and keeps the activation.
void bringSheetToFront(const QWidget *window);

}  // namespace ktcontrols
