#include "views/ktitemcontextmenu.h"

#include <QAction>
#include <QMenu>

#include "controls/ktmenutag.h"

namespace ktitemlist {

void prepareItemContextMenu(QMenu &menu, qsizetype selectedCount, KTMediaSource firstSource) {
    const bool one = selectedCount == 1;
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

}  // namespace ktitemlist
