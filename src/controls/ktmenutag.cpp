#include "controls/ktmenutag.h"

#include <QAction>
#include <QMenu>

namespace {

// A dynamic property, because data() already carries what an entry stands for.
constexpr char kTagProperty[] = "ktTag";

}  // namespace

namespace ktcontrols {

void setTag(QAction &action, int tag) { action.setProperty(kTagProperty, tag); }

int tag(const QAction &action) { return action.property(kTagProperty).toInt(); }

bool removeItemWithTag(QMenu &menu, int tag) {
    const QList<QAction *> actions = menu.actions();
    for (QAction *action : actions) {
        if (ktcontrols::tag(*action) != tag) continue;
        menu.removeAction(action);
        // Entries the menu made are its own; others belong to whoever made them.
        if (action->parent() == &menu) delete action;
        return true;
    }
    return false;
}

}  // namespace ktcontrols
