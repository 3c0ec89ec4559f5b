#pragma once

#include <QString>

// A made-up set of installed applications for tests of the Open With lookups, in a temporary
// XDG tree that XDG_DATA_HOME, XDG_DATA_DIRS, XDG_CONFIG_HOME and XDG_CONFIG_DIRS point at, so
// that the machine's own applications never show.
//
// GLib reads those variables once and GIO caches the desktop files it found, so the tree is
// made once per test program, before the first GIO call, and stays for the program's life;
// every test of the program shares it.
//
// Applications (desktop-file id: name, MIME types):
//   dh-viewer.desktop: "Viewer", image/jpeg image/png; default for image/jpeg;
//       its icon a themed name ("dh-viewer", a 32 px PNG under icons/hicolor)
//   dh-editor.desktop: "editor", image/jpeg image/png; its icon a file path (a 32 px PNG)
//   dh-zeta.desktop: "Zeta Paint", image/jpeg image/png
//   dh-alpha.desktop: "Alpha JPEG", image/jpeg
//   dh-pngtool.desktop: "PNG Tool", image/png; default for image/png
//   dh-gifview.desktop: "GIF View", image/gif (the only one)
//   dh-broken.desktop and dh-missing.desktop claim image/jpeg but cannot load (garbage; a
//       program that is not there), and mimeapps.list names dh-missing.desktop for image/tiff.
// The applications' types are also listed in the "mimeinfo.cache" index, which is what GIO
// reads. No application opens text/plain.
namespace testutils {

// Makes the tree and sets the variables on the first call; the root folder of the tree.
QString installDesktopApplications();

}  // namespace testutils
