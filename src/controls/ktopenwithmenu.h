#pragma once

#include <functional>

#include <QList>
#include <QStringList>
#include <QUrl>

class QAction;
class QMenu;
class QObject;

// The "Open With" submenu of the item commands: the applications that can open every one of
// the selected files. Built anew each time the submenu is about to show.
namespace ktcontrols {

// What an entry does when chosen: it is called with the entry, whose data() holds the
// application's bundle identifier (its desktop-file id); launching is the caller's.
using KTOpenWithAction = std::function<void(QAction *sender)>;

// Empties `menu` and fills it with: the default application the files share, then a separator
// when there are other applications that open all of them, then those others sorted by their
// names (a plain, case-sensitive comparison). Each entry has the application's name as its
// title and its icon at 16 × 16 points, no shortcut, and calls `action` in the context of
// `target` (the menu when null). When no application qualifies, the menu holds one disabled
// entry "<NONE>" that does nothing. GUI thread.
void buildOpenWithMenuForPaths(QMenu &menu, const QStringList &paths, QObject *target,
                               const KTOpenWithAction &action);
void buildOpenWithMenuForURLs(QMenu &menu, const QList<QUrl> &urls, QObject *target,
                              const KTOpenWithAction &action);

}  // namespace ktcontrols
