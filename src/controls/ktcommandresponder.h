#pragma once

#include <functional>

#include <QByteArray>
#include <QHash>

class QAction;
class QObject;

// One link of the command chain: an object that performs menu and toolbar commands by name
// ("showSetupMode:", "emptyCache:") and says whether a command's menu item is enabled. The
// router (KTCommandRouter) asks the links in order and sends a command to the first that
// responds to it, as a menu item sends its action to the first responder that has it.
//
// Threads: GUI thread only.
class KTCommandResponder {
public:
    virtual ~KTCommandResponder() = default;

    virtual bool respondsToCommand(const QByteArray &command) const = 0;
    virtual void performCommand(const QByteArray &command, QObject *sender) = 0;
    // Whether the item is enabled; may also set its title or check mark. Called only for a
    // command this responder responds to.
    virtual bool validateCommand(const QByteArray &command, QAction *item) {
        (void)command;
        (void)item;
        return true;
    }
};

// A responder's table of commands: each name with the function that performs it.
class KTCommandTable {
public:
    using Handler = std::function<void(QObject *sender)>;

    void add(const QByteArray &command, Handler handler) { m_handlers.insert(command, handler); }
    bool contains(const QByteArray &command) const { return m_handlers.contains(command); }
    // False when the command is not in the table.
    bool perform(const QByteArray &command, QObject *sender) const {
        const auto it = m_handlers.constFind(command);
        if (it == m_handlers.cend()) return false;
        it.value()(sender);
        return true;
    }

private:
    QHash<QByteArray, Handler> m_handlers;
};
