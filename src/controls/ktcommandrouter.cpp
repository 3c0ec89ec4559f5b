#include "controls/ktcommandrouter.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "controls/ktcommandresponder.h"

namespace {

constexpr char kCommandProperty[] = "ktCommand";

}  // namespace

KTCommandRouter::KTCommandRouter(Chain chain, QObject *parent)
    : QObject(parent), m_chain(std::move(chain)) {}

void KTCommandRouter::setCommand(QAction *action, const QByteArray &command) {
    action->setProperty(kCommandProperty, command);
}

QByteArray KTCommandRouter::command(const QAction *action) {
    return action ? action->property(kCommandProperty).toByteArray() : QByteArray();
}

KTCommandResponder *KTCommandRouter::targetForCommand(const QByteArray &command) const {
    if (command.isEmpty() || !m_chain) return nullptr;
    for (KTCommandResponder *responder : m_chain()) {
        if (responder && responder->respondsToCommand(command)) return responder;
    }
    return nullptr;
}

bool KTCommandRouter::sendCommand(const QByteArray &command, QObject *sender) {
    KTCommandResponder *target = targetForCommand(command);
    if (!target) {
        QApplication::beep();
        return false;
    }
    target->performCommand(command, sender);
    return true;
}

void KTCommandRouter::addAction(QAction *action) {
    if (!action || m_actions.contains(action)) return;
    m_actions.append(action);
    connect(action, &QObject::destroyed, this, [this, action] { m_actions.removeAll(action); });
    connect(action, &QAction::triggered, this, [this, action] {
        // A shortcut fires without the menu opening: the state may be stale, so ask again.
        validateAction(action);
        if (action->isEnabled()) sendCommand(command(action), action);
    });
    validateAction(action);
}

void KTCommandRouter::addMenu(QMenu *menu) {
    if (!menu || m_menus.contains(menu)) return;
    m_menus.append(menu);
    connect(menu, &QObject::destroyed, this, [this, menu] { m_menus.removeAll(menu); });
    // Items may be added after the menu was registered (a submenu filled on demand): take them
    // in as the menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction *action : menu->actions()) {
            if (QMenu *submenu = action->menu()) {
                addMenu(submenu);
            } else if (!command(action).isEmpty()) {
                addAction(action);
                validateAction(action);
            }
        }
    });
    for (QAction *action : menu->actions()) {
        if (QMenu *submenu = action->menu())
            addMenu(submenu);
        else if (!command(action).isEmpty())
            addAction(action);
    }
}

void KTCommandRouter::validateAction(QAction *action) const {
    const QByteArray name = command(action);
    if (name.isEmpty()) return;
    KTCommandResponder *target = targetForCommand(name);
    action->setEnabled(target && target->validateCommand(name, action));
}

void KTCommandRouter::validateAll() const {
    for (QAction *action : m_actions) validateAction(action);
}
