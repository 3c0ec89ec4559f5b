// The main window's controller as the menus' responder: its commands, and whether each applies
// to the stage on top and the Photo List of now.

#include "app/ktmainwindowcontroller.h"

#include <QAction>

#include "controls/ktcommandrouter.h"
#include "items/ktitemcontainer.h"
#include "views/ktnavigationcontroller.h"
#include "views/marked/ktstagemarkedcontroller.h"
#include "views/mediapalette/ktmediapalettecontroller.h"
#include "views/photolist/ktstagesetupcontroller.h"
#include "views/results/ktstageresultscontroller.h"

bool KTMainWindowController::sendCommand(const QByteArray &command, QObject *sender) {
    return m_router && m_router->sendCommand(command, sender);
}

// Answers from the table the constructor fills, so a command added there is found here too.
bool KTMainWindowController::respondsToCommand(const QByteArray &command) const {
    return m_commands.contains(command);
}

void KTMainWindowController::performCommand(const QByteArray &command, QObject *sender) {
    m_commands.perform(command, sender);
}

// Returns whether the command applies now. The item may be null: the answer is the same, and no
// check mark or title is set.
bool KTMainWindowController::validateCommand(const QByteArray &command, QAction *item) {
    const KTViewController *top =
        m_navigationController ? m_navigationController->topViewController() : nullptr;
    auto setState = [item](bool on) {
        if (!item) return;
        item->setCheckable(true);
        item->setChecked(on);
    };
    if (command == "showSetupMode:") {
        // Stages are created late, so both pointers can be null; without the test of top, two
        // nulls would compare equal and check the item.
        setState(top && top == m_setupViewController);
        return true;
    }
    if (command == "showResultsMode:") {
        setState(top && top == m_resultsViewController);
        return m_compareResults != nullptr;
    }
    if (command == "showMarkedMode:") {
        const bool shown = top && top == m_markedViewController;
        setState(shown);
        // The marked photos are photos of the list: nothing to show while it is empty.
        return shown || (m_itemsContainer && m_itemsContainer->numberOfItems() > 0);
    }
    if (command == "showPreviousMode:")
        return m_navigationController && m_navigationController->backViewController();
    if (command == "showMarkedPhotos:") {
        // Stricter than showMarkedMode: above. With 5 photos and none marked, that command is
        // enabled and this one is not; it is also off while the marked stage is on top.
        return !(top && top == m_markedViewController) && m_itemsContainer &&
               m_itemsContainer->numberOfMarkedItems() > 0;
    }
    if (command == "toggleMediaPalette:") {
        if (item) {
            // Reads the pointer directly, because mediaPalette() would create the palette just to
            // validate a menu item.
            const bool shown = m_mediaPalette && m_mediaPalette->isVisible();
            item->setText(shown ? tr("Hide Media Browser") : tr("Show Media Browser"));
        }
        return true;
    }
    if (command == "clearPhotosList:")
        return m_itemsContainer && m_itemsContainer->numberOfItems() > 0;
    // Commands without a branch above, such as autoLockAllItems:, are enabled whatever the state,
    // and so is an unknown name.
    return true;
}
