#include "controls/ktcommandrouter.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

#include "controls/ktcommandresponder.h"

namespace {

constexpr char kCommandProperty[] = "ktCommand";

}  // namespace

KTCommandRouter::KTCommandRouter(Chain chain, QObject *parent)
    : QObject(parent), m_chain(std::move(chain)) {
    // Keys reach the window that has the focus, whichever it is (the palettes and the
    // preferences too): only the application sees them all.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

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

bool KTCommandRouter::eventFilter(QObject *watched, QEvent *event) {
    // Qt asks the focused widget whether it takes the key itself before it looks the key up
    // among the enabled shortcuts: the last moment to bring the actions' states up to date.
    if (event->type() == QEvent::ShortcutOverride)
        validateActionsForKey(static_cast<QKeyEvent *>(event)->key());
    return QObject::eventFilter(watched, event);
}

void KTCommandRouter::validateActionsForKey(int key) const {
    if (key == 0 || key == Qt::Key_unknown) return;
    // The key alone, not the modifiers: Qt also matches a press under other modifiers than the
    // shortcut's (a keypad key, a character typed with Shift), so comparing whole combinations
    // could miss an action it fires. Validating one action too many costs nothing.
    const auto hasKey = [key](const QAction *action) {
        for (const QKeySequence &shortcut : action->shortcuts()) {
            for (int i = 0; i < shortcut.count(); ++i) {
                if (shortcut[i].key() == key) return true;
            }
        }
        return false;
    };
    for (QAction *action : m_actions) {
        if (hasKey(action)) validateAction(action);
    }
}
