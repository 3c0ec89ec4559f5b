#include "views/results/ktresultsitemmenu.h"

#include <QCoreApplication>

#include "views/ktitemcontextmenu.h"
#include "views/ktitemlistsupport.h"

namespace ktviews {

void addResultsItemMenuEntries(KTItemContextMenuBuilder &builder) {
    const auto tr = [](const char *text) {
        return QCoreApplication::translate("KTResultsItemMenu", text);
    };
    builder.addSeparator();
    builder.addOpenWith();
    builder.add(tr("Quick Look"), "quickLook:");
    builder.addSeparator(ktitemlist::ItemMenuLibrarySeparatorTag);
    builder.add(tr("Show in iPhoto"), "revealInIPhoto:", ktitemlist::ItemMenuRevealInIPhotoTag);
    builder.add(tr("Show in Aperture"),
                "revealInAperture:", ktitemlist::ItemMenuRevealInApertureTag);
    builder.addSeparator(ktitemlist::ItemMenuOneItemSeparatorTag);
    builder.add(tr("Show in File Manager"), "revealInFinder:", ktitemlist::ItemMenuOneItemTag);
    builder.addSeparator();
    builder.add(tr("Remove from Photo List"), "removePhotosFromList:");
    builder.add(tr("Move to Trash"), "moveToTrash:");
    builder.add(tr("Move to Folder\u2026"), "moveToFolderSelectedItems:");
    builder.add(tr("Copy to Folder\u2026"), "copyToFolderSelectedItems:");
    builder.add(tr("Export Selected Photos\u2026"), "exportSelectedItemsToXML:");
}

}  // namespace ktviews
