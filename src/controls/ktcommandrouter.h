#pragma once

#include <functional>

#include <QByteArray>
#include <QList>
#include <QObject>

class KTCommandResponder;
class QAction;
class QEvent;
class QMenu;

// Sends menu and toolbar commands along the responder chain and keeps their items' states. The
// chain is asked fresh for each command (the presentation on top, the stage on top, the main
// window, the application), so it follows the screen that is in front.
//
// An action carries its command as a property (setCommand). Triggering it performs the command
// on the first responder of the chain that responds to it. Validation sets each action's enabled
// state from that responder's validateCommand (disabled when nobody responds); menus validate
// their actions when they are about to show, and validateAll() updates every registered action
// after a change of state (toolbar buttons have no menu that opens).
//
// A key is checked as it is pressed: before Qt looks for the action that the key fires, the
// router validates the registered actions bound to that key, so a key works exactly when its
// menu item would be enabled if the menu opened now, whatever changed since the menu last
// showed. Qt fires no shortcut of a disabled action, so a check made only when the action fires
// could never enable it.
//
// Ownership: the router does not own the actions, menus or responders; actions that are
// destroyed leave it. Threads: GUI thread only.
class KTCommandRouter : public QObject {
    Q_OBJECT
public:
    using Chain = std::function<QList<KTCommandResponder *>()>;

    explicit KTCommandRouter(Chain chain, QObject *parent = nullptr);

    static void setCommand(QAction *action, const QByteArray &command);
    static QByteArray command(const QAction *action);

    // The first responder of the chain for the command, or null.
    KTCommandResponder *targetForCommand(const QByteArray &command) const;
    // Performs the command; false (and a beep) when nobody responds.
    bool sendCommand(const QByteArray &command, QObject *sender = nullptr);

    // Connects the action's trigger to the chain and keeps its state from now on.
    void addAction(QAction *action);
    // Validates the menu's actions (and those of its submenus as they open) whenever it shows.
    void addMenu(QMenu *menu);

    // Sets the enabled state of one action, or of every registered action.
    void validateAction(QAction *action) const;
    void validateAll() const;

protected:
    // On every shortcut override (Qt's question to the focused widget before it looks the key
    // up among the shortcuts), validates the actions bound to the key; consumes no event.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Validates the registered actions that have a shortcut on `key`, with any modifiers.
    void validateActionsForKey(int key) const;

    Chain m_chain;
    QList<QAction *> m_actions;
    QList<QMenu *> m_menus;
};
