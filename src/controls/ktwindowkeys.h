#pragma once

class QWidget;

// Keys that windows answer as the desktop's own windows do.
//
// Threads: GUI thread only.
namespace ktcontrols {

// Escape closes the top-level `window` (through close(), so its close handling runs), as it
// closes the desktop's dialogs and panels. Only an Escape that nothing inside the window took
// reaches it: an edit in a table, an open pop-up or a field that answers Escape itself keeps it.
void closeOnEscape(QWidget &window);

}  // namespace ktcontrols
