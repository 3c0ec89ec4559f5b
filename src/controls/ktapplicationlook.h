#pragma once

class QApplication;

namespace ktcontrols {

// Gives `application` its look: Fusion under our KTStyle, and the dark palette of the named
// colours; and its feel: the wheel guard (KTWheelGuard), so that scrolling never changes a
// setting. Call it once, before the first window is made, so that every widget starts out with
// the style and inherits the palette.
void installApplicationLook(QApplication &application);

}  // namespace ktcontrols
