#pragma once

class QAbstractButton;
class QWidget;

// Keys that windows answer as the desktop's own windows do.
//
// Threads: GUI thread only.
namespace ktcontrols {

// Escape closes the top-level `window` (through close(), so its close handling runs), as it
// closes the desktop's dialogs and panels. Only an Escape that nothing inside the window took
// reaches it: an edit in a table, an open pop-up or a field that answers Escape itself keeps it.
void closeOnEscape(QWidget &window);
// Return or Enter clicks `button` of the top-level `window` while it is enabled, as a dialog's
// default button answers them. Only a key that nothing inside the window took reaches it: a
// push button that has the focus and answers Return itself keeps it.
void clickOnReturn(QWidget &window, QAbstractButton &button);

}  // namespace ktcontrols
