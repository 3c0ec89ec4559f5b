/*
 * Builds item context menus whose entries carry a command and sometimes a tag, and keeps them
 * fitting the selection. The builder stores the command on each action, and the action hands it to
 * the stage when triggered. Before a menu is shown, prepareItemContextMenu decides by tag what is
 * visible and validateItemContextMenu asks the stage what is enabled; validateOnShow hooks up the
 * second step alone, so the first needs its own call.
 */
#include "views/ktitemcontextmenu.h"

#include <QAction>
#include <QMenu>

#include "controls/ktcommandrouter.h"
#include "controls/ktmenutag.h"
#include "views/ktstagecontrollerbase.h"

namespace ktitemlist {

void prepareItemContextMenu(QMenu &menu, qsizetype selectedCount, KTMediaSource firstSource) {
    const bool one = selectedCount == 1;
    // The source counts only for a single item; with two iPhoto items selected both flags are
    // false and the reveal entries hide.
    const bool iPhoto = one && firstSource == KTMediaSource::IPhoto;
    const bool aperture = one && firstSource == KTMediaSource::Aperture;
    for (QAction *action : menu.actions()) {
        switch (ktcontrols::tag(*action)) {
            case ItemMenuOneItemSeparatorTag:
            case ItemMenuOneItemTag:
                action->setVisible(one);
                break;
            case ItemMenuRevealInIPhotoTag:
                action->setVisible(iPhoto);
                break;
            case ItemMenuRevealInApertureTag:
                action->setVisible(aperture);
                break;
            case ItemMenuLibrarySeparatorTag:
                action->setVisible(iPhoto || aperture);
                break;
            default:
                break;
        }
    }
}

void validateItemContextMenu(QMenu &menu, KTStageControllerBase &stage) {
    for (QAction *action : menu.actions()) {
        const QByteArray command = KTCommandRouter::command(action);
        if (!command.isEmpty()) action->setEnabled(stage.validateCommand(command, action));
    }
}

}  // namespace ktitemlist

KTItemContextMenuBuilder::KTItemContextMenuBuilder(QMenu &menu, KTStageControllerBase &stage)
    : m_menu(menu), m_stage(stage) {}

QAction *KTItemContextMenuBuilder::add(const QString &title, const QByteArray &command, int tag) {
    QAction *action = m_menu.addAction(title);
    KTCommandRouter::setCommand(action, command);
    if (tag != 0) ktcontrols::setTag(*action, tag);
    // The lambda takes the stage pointer rather than the builder, which may be gone when the entry
    // is chosen. With the stage as context object, the connection ends when the stage is
    // destroyed.
    KTStageControllerBase *stage = &m_stage;
    QObject::connect(action, &QAction::triggered, stage, [stage, action] {
        // The command is read when the entry fires, so one set on the action later is the one
        // performed.
        stage->performCommand(KTCommandRouter::command(action), action);
    });
    return action;
}

void KTItemContextMenuBuilder::addSeparator(int tag) {
    QAction *action = m_menu.addSeparator();
    if (tag != 0) ktcontrols::setTag(*action, tag);
}

void KTItemContextMenuBuilder::addOpenWith() {
    auto *openWith = new QMenu(QObject::tr("Open With"), &m_menu);
    QAction *entry = m_menu.addMenu(openWith);
    KTCommandRouter::setCommand(entry, "openWithDummyAction:");
    ktcontrols::setTag(*entry, ktitemlist::ItemMenuOpenWithTag);
    KTStageControllerBase *stage = &m_stage;
    QObject::connect(openWith, &QMenu::aboutToShow, stage,
                     [stage, openWith] { stage->menuWillOpen(openWith); });
}

void KTItemContextMenuBuilder::validateOnShow() {
    QMenu *menu = &m_menu;
    KTStageControllerBase *stage = &m_stage;
    // Runs at each opening, so entries added after this call are validated too.
    QObject::connect(menu, &QMenu::aboutToShow, stage,
                     [menu, stage] { ktitemlist::validateItemContextMenu(*menu, *stage); });
}
