/*
 * Builds the item menu in its fixed order and lets the kind add the marking entries that only one
 * presentation has. Each entry pairs a translated title with a command name, and the builder ties
 * it to the stage.
 */
#include "views/results/ktresultsitemmenu.h"

#include <QCoreApplication>
#include <QMenu>

#include "views/ktitemcontextmenu.h"
#include "views/ktitemlistsupport.h"

namespace ktviews {

QMenu *newResultsItemMenu(QWidget *browser, KTStageControllerBase &stage,
                          KTResultsItemMenuKind kind) {
    // A free function has no tr() of its own, so the translation context is named here; changing
    // it would orphan the existing translations of these titles.
    const auto tr = [](const char *text) {
        return QCoreApplication::translate("KTResultsItemMenu", text);
    };
    auto *menu = new QMenu(browser);
    KTItemContextMenuBuilder builder(*menu, stage);
    builder.add(tr("Mark"), "markSelectedItems:");
    builder.add(tr("Lock"), "lockSelectedItems:");
    // Only this kind has a second, alternate item in its selection for these two commands to act
    // on.
    if (kind == KTResultsItemMenuKind::GroupsTableStrip) {
        builder.add(tr("Mark Alternate"), "markAlternateSelectedItems:");
        builder.add(tr("Lock Alternate"), "lockAlternateSelectedItems:");
    }
    builder.add(tr("Mark Group"), "markSelectedGroups:");
    builder.add(tr("Mark Group Except Selected"), "markSelectedGroupsExceptSelectedItems:");
    if (kind == KTResultsItemMenuKind::AllGroups)
        builder.add(tr("Swap Marked and Unmarked"), "swapMarkedAndUnmarked:");
    builder.addSeparator();
    builder.addOpenWith();
    builder.add(tr("Quick Look"), "quickLook:");
    // The tags on this separator and the entries below let code that prepares the menu find them
    // without relying on position or title.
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
    return menu;
}

}  // namespace ktviews
