#pragma once

#include "items/ktimage.h"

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

}  // namespace ktitemlist
