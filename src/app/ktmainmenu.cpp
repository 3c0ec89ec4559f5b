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

QString tr(const char *text) { return QCoreApplication::translate("KTMainMenu", text); }

// The entry whose submenu lists the applications that open the selection.
constexpr int kOpenWithMenuTag = 202;

QAction *addCommand(QMenu *menu, const QString &title, const QByteArray &command,
                    const QKeySequence &shortcut = {}) {
    QAction *action = menu->addAction(title);
    KTCommandRouter::setCommand(action, command);
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    return action;
}

}  // namespace

void installMainMenu(QMainWindow &window, KTCommandRouter &router) {
    QMenuBar *bar = window.menuBar();

    QMenu *file = bar->addMenu(tr("&File"));
    addCommand(file, tr("Add Photos\u2026"), "addFolderButtonClicked:", QKeySequence::Open);
    file->addSeparator();
    addCommand(file, tr("Move to Trash"), "moveToTrash:");
    addCommand(file, tr("Move Marked Photos to Trash\u2026"), "moveToTrashMarkedItems:");
    addCommand(file, tr("Move to Folder\u2026"), "moveToFolderSelectedItems:");
    addCommand(file, tr("Copy to Folder\u2026"), "copyToFolderSelectedItems:");
    addCommand(file, tr("Move to Folder and Rename\u2026"), "moveToFolderSelectedItemsAndRename:");
    addCommand(file, tr("Copy to Folder and Rename\u2026"), "copyToFolderSelectedItemsAndRename:");
    file->addSeparator();
    addCommand(file, tr("Show in File Manager"), "revealInFinder:");
    // The applications that open the selection, listed as the submenu opens by the screen in
    // front; the entry itself is enabled with a selection.
    QMenu *openWith = file->addMenu(tr("Open With"));
    ktcontrols::setTag(*openWith->menuAction(), kOpenWithMenuTag);
    KTCommandRouter::setCommand(openWith->menuAction(), "openWithDummyAction:");
    QObject::connect(file, &QMenu::aboutToShow, openWith,
                     [&router, openWith] { router.validateAction(openWith->menuAction()); });
    QObject::connect(openWith, &QMenu::aboutToShow, openWith, [&router, openWith] {
        openWith->clear();
        auto *stage = dynamic_cast<KTStageControllerBase *>(router.targetForCommand("openWith:"));
        if (stage) stage->buildOpenWithMenu(openWith);
        if (openWith->isEmpty()) openWith->addAction(tr("No Applications"))->setEnabled(false);
    });
    addCommand(file, tr("Quick Look"), "quickLook:", QKeySequence(Qt::CTRL | Qt::Key_Y));
    file->addSeparator();
    addCommand(file, tr("Export Selected Photos\u2026"), "exportSelectedItemsToXML:");
    addCommand(file, tr("Export Photo List\u2026"), "exportAllItemsToXML:");
    file->addSeparator();
    addCommand(file, tr("Empty Cache\u2026"), "emptyCache:");
    file->addSeparator();
    // Ctrl+, as on other desktops; the platform's own key for preferences is often none.
    // Preferences and Quit answer from every window of the program, the palettes included (a
    // first launch puts the focus on the tips palette), not only from the main window.
    addCommand(file, tr("Preferences\u2026"),
               "showPreferences:", QKeySequence(Qt::CTRL | Qt::Key_Comma))
        ->setShortcutContext(Qt::ApplicationShortcut);
    addCommand(file, tr("&Quit"), "terminate:", QKeySequence::Quit)
        ->setShortcutContext(Qt::ApplicationShortcut);

    // Sent to the browser that has the focus.
    QMenu *edit = bar->addMenu(tr("&Edit"));
    addCommand(edit, tr("Copy"), "copy:", QKeySequence::Copy);
    addCommand(edit, tr("Paste"), "paste:", QKeySequence::Paste);
    edit->addSeparator();
    addCommand(edit, tr("Select All"), "selectAll:", QKeySequence::SelectAll);

    QMenu *view = bar->addMenu(tr("&View"));
    addCommand(view, tr("Photo List"), "showSetupMode:", QKeySequence(Qt::CTRL | Qt::Key_1));
    addCommand(view, tr("Results"), "showResultsMode:", QKeySequence(Qt::CTRL | Qt::Key_2));
    addCommand(view, tr("Marked Photos"), "showMarkedMode:", QKeySequence(Qt::CTRL | Qt::Key_3));
    addCommand(view, tr("Back"), "showPreviousMode:", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    view->addSeparator();
    // The Results stage's view modes; checked for the current one.
    addCommand(view, tr("One Photo"),
               "showOneImageMode:", QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_1));
    addCommand(view, tr("Two Photos"),
               "showTwoImageMode:", QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_2));
    addCommand(view, tr("All Groups"),
               "showAllImageMode:", QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_3));
    view->addSeparator();
    addCommand(view, tr("Show Path Bar"), "togglePathBar:");
    addCommand(view, tr("Show Info"), "toggleImageInfo:", QKeySequence(Qt::CTRL | Qt::Key_I));
    view->addSeparator();
    // Ctrl+= too: plus is a shifted key on most keyboards.
    addCommand(view, tr("Zoom In"), "zoomIn:", QKeySequence::ZoomIn)
        ->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    addCommand(view, tr("Zoom Out"), "zoomOut:", QKeySequence::ZoomOut);
    view->addSeparator();
    addCommand(view, tr("Show Media Browser"),
               "toggleMediaPalette:", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M));

    QMenu *photos = bar->addMenu(tr("&Photos"));
    addCommand(photos, tr("Mark"), "markSelectedItems:");
    addCommand(photos, tr("Mark All"), "markAllItems:");
    addCommand(photos, tr("Auto Mark"), "automarkItems:");
    addCommand(photos, tr("Unmark All"), "unmarkAllItems:");
    addCommand(photos, tr("Lock"), "lockSelectedItems:", QKeySequence(Qt::CTRL | Qt::Key_L));
    addCommand(photos, tr("Unlock All"), "unlockAllItems:");
    photos->addSeparator();
    addCommand(photos, tr("Show Marked Photos"), "showMarkedPhotos:");
    addCommand(photos, tr("Select Marked Photos"), "selectMarkedPhotos:");
    addCommand(photos, tr("Select Photos within Folder"), "selectPhotosAtTheSameLocation:");
    addCommand(photos, tr("Filter\u2026"), "showFilterPanel:", QKeySequence::Find);
    addCommand(photos, tr("Lock Automatically"), "autoLockAllItems:");
    photos->addSeparator();
    addCommand(photos, tr("Remove from Photo List"), "removePhotosFromList:");
    addCommand(photos, tr("Clear Photo List\u2026"), "clearPhotosList:");
    // Reads the files of the list again (sizes, dates, missing files).
    addCommand(photos, tr("Refresh Photo List"), "updateFiles:", QKeySequence(Qt::Key_F5));
    photos->addSeparator();
    addCommand(photos, tr("Compare\u2026"), "startComparing:");

    QMenu *help = bar->addMenu(tr("&Help"));
    addCommand(help, tr("Dupehound Manual"), "showManual:");
    addCommand(help, tr("Dupehound Website"), "showWebsite:");
    addCommand(help, tr("Contact Support"), "contactSupport:");
    help->addSeparator();
    addCommand(help, tr("Tips"), "showHideTipsPalette:");

    for (QMenu *menu : {file, edit, view, photos, help}) router.addMenu(menu);
}

}  // namespace ktapp
