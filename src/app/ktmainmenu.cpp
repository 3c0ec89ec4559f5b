/*
 * Builds the menu bar of the main window and ties its entries to commands named by byte strings
 * such as "copy:". An entry holds no handler of its own: it carries a command name, and the
 * finished top-level menus are handed to the router at the end. Open With is the exception, as its
 * list is rebuilt on each opening by the stage that the router finds for "openWith:". The handlers
 * for that list hold the router by reference, so it must live as long as the File menu can still
 * open.
 */
#include "app/ktmainmenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "controls/ktcommandrouter.h"
#include "controls/ktmenutag.h"
#include "views/ktstagecontrollerbase.h"

namespace ktapp {

namespace {

// The English text is itself the lookup key, under the context "KTMainMenu", and is what shows
// when no translation is found. Rewording a title, even its ellipsis or its '&', therefore loses
// the existing translation until the catalog has the new text.
QString trMainMenu(const char *text) { return QCoreApplication::translate("KTMainMenu", text); }

// The entry whose submenu lists the applications that open the selection.
constexpr int kOpenWithMenuTag = 202;

// The action is returned so that a caller can adjust it further, as Preferences and Quit do to
// widen the context of their shortcut. A later setShortcuts() replaces the key set here instead of
// adding to it, which is why Zoom In names its standard key a second time.
QAction *addCommand(QMenu *menu, const QString &title, const QByteArray &command,
                    const QKeySequence &shortcut = {}) {
    // The menu owns the action, so callers needn't keep or delete the pointer.
    QAction *action = menu->addAction(title);
    // The name is plain bytes that the compiler can't check: a misspelt one still builds.
    KTCommandRouter::setCommand(action, command);
    // Empty when no shortcut was passed, and also when a standard key has no binding on this
    // platform. QKeySequence::Open, for one, usually becomes Ctrl+O here.
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    return action;
}

}  // namespace

// Call it once for a window: menuBar() gives the same bar each time, so a second call would append
// all the menus again.
void installMainMenu(QMainWindow &window, KTCommandRouter &router) {
    QMenuBar *bar = window.menuBar();

    // The '&' marks the letter that opens the menu with Alt, here Alt+F.
    QMenu *file = bar->addMenu(trMainMenu("&File"));
    addCommand(file, trMainMenu("Add Photos\u2026"), "addFolderButtonClicked:", QKeySequence::Open);
    file->addSeparator();
    addCommand(file, trMainMenu("Move to Trash"), "moveToTrash:");
    addCommand(file, trMainMenu("Move Marked Photos to Trash\u2026"), "moveToTrashMarkedItems:");
    addCommand(file, trMainMenu("Move to Folder\u2026"), "moveToFolderSelectedItems:");
    addCommand(file, trMainMenu("Copy to Folder\u2026"), "copyToFolderSelectedItems:");
    addCommand(file, trMainMenu("Move to Folder and Rename\u2026"),
               "moveToFolderSelectedItemsAndRename:");
    addCommand(file, trMainMenu("Copy to Folder and Rename\u2026"),
               "copyToFolderSelectedItemsAndRename:");
    file->addSeparator();
    addCommand(file, trMainMenu("Show in File Manager"), "revealInFinder:");
    // The applications that open the selection, listed as the submenu opens by the screen in
    // front; the entry itself is enabled with a selection.
    QMenu *openWith = file->addMenu(trMainMenu("Open With"));
    ktcontrols::setTag(*openWith->menuAction(), kOpenWithMenuTag);
    // The entry is validated under this name, while the stage that fills the submenu is looked up
    // under "openWith:".
    KTCommandRouter::setCommand(openWith->menuAction(), "openWithDummyAction:");
    // Done as File opens, not as Open With does: a disabled entry can't open its submenu, so a
    // check made there would never enable it again.
    QObject::connect(file, &QMenu::aboutToShow, openWith,
                     [&router, openWith] { router.validateAction(openWith->menuAction()); });
    QObject::connect(openWith, &QMenu::aboutToShow, openWith, [&router, openWith] {
        // Without this, each opening would add the applications to those of the last one.
        openWith->clear();
        // Null when no target is found or when the target is not a stage; the submenu then stays
        // empty.
        auto *stage = dynamic_cast<KTStageControllerBase *>(router.targetForCommand("openWith:"));
        if (stage) stage->buildOpenWithMenu(openWith);
        // Covers both a missing stage and one that added nothing, so the submenu always has a line
        // to show.
        if (openWith->isEmpty())
            openWith->addAction(trMainMenu("No Applications"))->setEnabled(false);
    });
    addCommand(file, trMainMenu("Quick Look"), "quickLook:", QKeySequence(Qt::CTRL | Qt::Key_Y));
    file->addSeparator();
    addCommand(file, trMainMenu("Export Selected Photos\u2026"), "exportSelectedItemsToXML:");
    addCommand(file, trMainMenu("Export Photo List\u2026"), "exportAllItemsToXML:");
    file->addSeparator();
    addCommand(file, trMainMenu("Empty Cache\u2026"), "emptyCache:");
    file->addSeparator();
    // Ctrl+, as on other desktops; the platform's own key for preferences is often none.
    // Preferences and Quit answer from every window of the program, the palettes included (a
    // first launch puts the focus on the tips palette), not only from the main window.
    addCommand(file, trMainMenu("Preferences\u2026"),
               "showPreferences:", QKeySequence(Qt::CTRL | Qt::Key_Comma))
        ->setShortcutContext(Qt::ApplicationShortcut);
    addCommand(file, trMainMenu("&Quit"), "terminate:", QKeySequence::Quit)
        ->setShortcutContext(Qt::ApplicationShortcut);

    // Sent to the browser that has the focus.
    QMenu *edit = bar->addMenu(trMainMenu("&Edit"));
    addCommand(edit, trMainMenu("Copy"), "copy:", QKeySequence::Copy);
    addCommand(edit, trMainMenu("Paste"), "paste:", QKeySequence::Paste);
    edit->addSeparator();
    addCommand(edit, trMainMenu("Select All"), "selectAll:", QKeySequence::SelectAll);

    QMenu *view = bar->addMenu(trMainMenu("&View"));
    addCommand(view, trMainMenu("Photo List"),
               "showSetupMode:", QKeySequence(Qt::CTRL | Qt::Key_1));
    addCommand(view, trMainMenu("Results"), "showResultsMode:", QKeySequence(Qt::CTRL | Qt::Key_2));
    addCommand(view, trMainMenu("Marked Photos"),
               "showMarkedMode:", QKeySequence(Qt::CTRL | Qt::Key_3));
    addCommand(view, trMainMenu("Back"),
               "showPreviousMode:", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    view->addSeparator();
    // The Results stage's view modes; checked for the current one.
    addCommand(view, trMainMenu("One Photo"),
               "showOneImageMode:", QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_1));
    // Alt keeps these keys apart from Ctrl+1 to Ctrl+3 above. Qt treats a sequence shared by two
    // enabled actions in one context as ambiguous and triggers neither.
    addCommand(view, trMainMenu("Two Photos"),
               "showTwoImageMode:", QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_2));
    addCommand(view, trMainMenu("All Groups"),
               "showAllImageMode:", QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_3));
    view->addSeparator();
    addCommand(view, trMainMenu("Show Path Bar"), "togglePathBar:");
    addCommand(view, trMainMenu("Show Info"),
               "toggleImageInfo:", QKeySequence(Qt::CTRL | Qt::Key_I));
    view->addSeparator();
    // Ctrl+= too: plus is a shifted key on most keyboards.
    addCommand(view, trMainMenu("Zoom In"), "zoomIn:", QKeySequence::ZoomIn)
        ->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    addCommand(view, trMainMenu("Zoom Out"), "zoomOut:", QKeySequence::ZoomOut);
    view->addSeparator();
    addCommand(view, trMainMenu("Show Media Browser"),
               "toggleMediaPalette:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M));

    QMenu *photos = bar->addMenu(trMainMenu("&Photos"));
    addCommand(photos, trMainMenu("Mark"), "markSelectedItems:");
    addCommand(photos, trMainMenu("Mark All"), "markAllItems:");
    addCommand(photos, trMainMenu("Auto Mark"), "automarkItems:");
    addCommand(photos, trMainMenu("Unmark All"), "unmarkAllItems:");
    addCommand(photos, trMainMenu("Lock"),
               "lockSelectedItems:", QKeySequence(Qt::CTRL | Qt::Key_L));
    addCommand(photos, trMainMenu("Unlock All"), "unlockAllItems:");
    photos->addSeparator();
    addCommand(photos, trMainMenu("Show Marked Photos"), "showMarkedPhotos:");
    addCommand(photos, trMainMenu("Select Marked Photos"), "selectMarkedPhotos:");
    addCommand(photos, trMainMenu("Select Photos within Folder"), "selectPhotosAtTheSameLocation:");
    addCommand(photos, trMainMenu("Filter\u2026"), "showFilterPanel:", QKeySequence::Find);
    addCommand(photos, trMainMenu("Lock Automatically"), "autoLockAllItems:");
    photos->addSeparator();
    addCommand(photos, trMainMenu("Remove from Photo List"), "removePhotosFromList:");
    addCommand(photos, trMainMenu("Clear Photo List\u2026"), "clearPhotosList:");
    // Reads the files of the list again (sizes, dates, missing files).
    addCommand(photos, trMainMenu("Refresh Photo List"), "updateFiles:", QKeySequence(Qt::Key_F5));
    photos->addSeparator();
    addCommand(photos, trMainMenu("Compare\u2026"), "startComparing:");

    QMenu *help = bar->addMenu(trMainMenu("&Help"));
    addCommand(help, trMainMenu("Dupehound Manual"), "showManual:");
    addCommand(help, trMainMenu("Dupehound Website"), "showWebsite:");
    addCommand(help, trMainMenu("Contact Support"), "contactSupport:");
    help->addSeparator();
    addCommand(help, trMainMenu("Tips"), "showHideTipsPalette:");

    // A new top-level menu must be added to this list too, or the router is not given it. Open
    // With is left out because it hangs inside File. The loop comes last, when the menus already
    // hold their fixed entries.
    for (QMenu *menu : {file, edit, view, photos, help}) router.addMenu(menu);
}

}  // namespace ktapp
