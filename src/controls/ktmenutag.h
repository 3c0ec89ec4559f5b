#pragma once

class QAction;
class QMenu;

// Menu entries found by a number of their own, so that the commands that rebuild or drop an
// entry (the Open With submenu's parent, the path bar's entries) need not hold on to it.
namespace ktcontrols {

// Gives `action` the tag `tag`; an entry without one has tag 0.
void setTag(QAction &action, int tag);
int tag(const QAction &action);

// Removes and deletes the first entry of `menu` that has the tag; false when there is none.
bool removeItemWithTag(QMenu &menu, int tag);

}  // namespace ktcontrols
