#pragma once

#include <QMargins>
#include <QRect>
#include <QString>

class KTUserDefaults;
class QWidget;

// Where a top-level window was, kept in the settings between runs: the place and size of its
// client area when it is not maximized, whether it is maximized, and the frame the window
// manager drew around it. Stored as a map of plain numbers, so the settings file stays readable.
//
// GUI thread only.
namespace ktapp {

// `geometry` (a client area with `margins` of frame around it) moved, and shrunk where it must
// be, so that the window with its frame lies inside `area`. Of a window larger than the area,
// the top-left corner and the title bar stay inside.
QRect windowGeometryFittedInside(const QRect &geometry, const QMargins &margins, const QRect &area);

// Stores `window`'s geometry under `key`.
void storeWindowGeometry(const QWidget &window, KTUserDefaults &defaults, const QString &key);

// Gives `window` (top-level, not yet shown) the geometry stored under `key`, fitted into the
// available area of the screen that holds the middle of the stored place (the primary screen
// when none does), and maximizes it when it was. False, and the window left as it is, when
// nothing usable is stored.
bool restoreWindowGeometry(QWidget &window, const KTUserDefaults &defaults, const QString &key);

}  // namespace ktapp
