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

}  // namespace ktcontrols
