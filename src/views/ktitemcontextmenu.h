#pragma once

#include <QByteArray>
#include <QString>

#include "items/ktimage.h"

class KTStageControllerBase;
class QAction;
class QMenu;

// The context menus of the item browsers (the Photo List, the groups table's strip, all groups,
// Marked Photos) carry a few entries that depend on what is selected; they are found by tag.
namespace ktitemlist {

enum ItemContextMenuTag : int {
    // Carries the Open With submenu of the selected items.
    ItemMenuOpenWithTag = 202,
    // Shown, like the two below, only for a single photo-library item.
    ItemMenuLibrarySeparatorTag = 301,
    ItemMenuRevealInIPhotoTag = 302,
    ItemMenuRevealInApertureTag = 303,
    // Shown only for a single item.
    ItemMenuOneItemSeparatorTag = 304,
    ItemMenuOneItemTag = 305
};

// Shows or hides the tagged entries of `menu` for `selectedCount` selected items whose first is
// of `firstSource`: with exactly one item 304 and 305 show, 302 only for iPhoto, 303 only for
// Aperture, 301 for either; otherwise 301 to 305 are hidden. Other entries stay as they are.
void prepareItemContextMenu(QMenu &menu, qsizetype selectedCount, KTMediaSource firstSource);

// Enables each entry of `menu` that carries a command as `stage` validates it (which may also
// retitle it); entries without a command stay as they are.
void validateItemContextMenu(QMenu &menu, KTStageControllerBase &stage);

}  // namespace ktitemlist

// Fills an item context menu whose entries send their commands to a stage.
//
// Ownership: `menu` and `stage` are not owned and outlive the builder; the entries belong to
// the menu. Threads: GUI thread only.
class KTItemContextMenuBuilder {
public:
    KTItemContextMenuBuilder(QMenu &menu, KTStageControllerBase &stage);

    // An entry that performs `command` on the stage when chosen; tagged when `tag` is not 0.
    QAction *add(const QString &title, const QByteArray &command, int tag = 0);
    void addSeparator(int tag = 0);
    // The "Open With" submenu (tagged 202), filled by the stage each time it opens.
    void addOpenWith();
    // Validates the entries through the stage each time the menu opens.
    void validateOnShow();

private:
    QMenu &m_menu;
    KTStageControllerBase &m_stage;
};
