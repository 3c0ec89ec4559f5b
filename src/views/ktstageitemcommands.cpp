// The item commands of the stage base and the validation of their menu items.
#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "browser/ktpreviewpanel.h"
#include "controls/ktalert.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktmenutag.h"
#include "controls/ktopenwithmenu.h"
#include "controls/ktsettingskeys.h"
#include "engine/ktautolockmanager.h"
#include "engine/ktcompareresults.h"
#include "engine/ktkeptcopyguard.h"
#include "fileops/ktbatchrenamer.h"
#include "fileops/ktcopyoperation.h"
#include "fileops/ktfilemanager.h"
#include "fileops/ktmoveoperation.h"
#include "fileops/kttrashoperation.h"
#include "foundation/ktfilesize.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktuserdefaults.h"
#include "views/dialogs/ktbatchrenamedialogcontroller.h"
#include "views/dialogs/ktdialogcontroller.h"
#include "views/dialogs/ktfileoperationprogresswindowcontroller.h"
#include "views/ktfolderpanels.h"
#include "views/ktmaincontroller.h"
#include "views/ktstagecontrollerbase.h"

namespace {

// The entries of the context menus that the code finds by tag.
constexpr int kOpenWithMenuTag = 202;
// Both tags are matched in menuWillOpen() against the parent entry of the submenu about to open:
// 202 fills it for the selected photos, 299 for the path control. The entries must carry exactly
// these values, and the two must stay different, or a submenu opens unfilled or with the wrong
// list.
constexpr int kPathControlOpenWithMenuTag = 299;

// One entry per photo in the same order, null pointers included, so the result is as long as the
// input.
KTOperationItemList operationItems(const KTImageList &items) {
    KTOperationItemList list;
    list.reserve(items.size());
    for (const auto &item : items) list.push_back(item);
    return list;
}

// The marked items that Trash, Move and Copy Marked act on: never a locked photo, also one locked
// since it was marked by a merge of two records of it.
KTImageList markedItemsToActOn(KTItemContainer &container) {
    // Pruning comes before reading, so the list handed out already lacks the photos whose mark no
    // longer counts. It can therefore be empty although something was marked earlier, and callers
    // have to allow for that.
    container.dropItemsNoLongerMarked();
    return container.markedItems();
}

// The way back from operationItems(). Entries that are null or not a KTImage fail the cast and are
// left out, so the result can be shorter than the input.
KTImageList imagesOf(const KTOperationItemList &items) {
    KTImageList images;
    for (const auto &item : items) {
        if (auto image = std::dynamic_pointer_cast<KTImage>(item)) images.append(image);
    }
    return images;
}

// The commands enabled only with a selection.
const QList<QByteArray> &selectionCommands() {
    // Built on the first call and kept for the life of the program, so returning a reference is
    // sound. The names must equal those given to m_commands.add() to the letter, colon included; a
    // misspelt one would fall through validateItemCommand() and come out as not handled.
    static const QList<QByteArray> commands{
        "revealInFinder:",
        "openWithFinder:",
        "openWithDummyAction:",
        "moveToTrash:",
        "moveToFolderSelectedItems:",
        "copyToFolderSelectedItems:",
        "moveToFolderSelectedItemsAndRename:",
        "copyToFolderSelectedItemsAndRename:",
        "removePhotosFromList:",
        "exportSelectedItemsToXML:",
    };
    return commands;
}

// The commands enabled only with a marked item.
const QList<QByteArray> &markedCommands() {
    // "unmarkAllItems:" belongs here because it needs a mark to remove, while "markAllItems:" is
    // validated separately by the number of items.
    static const QList<QByteArray> commands{
        "unmarkAllItems:",
        "moveToTrashMarkedItems:",
        "moveToFolderMarkedItems:",
        "copyToFolderMarkedItems:",
        "moveToFolderMarkedItemsAndRename:",
        "copyToFolderMarkedItemsAndRename:",
    };
    return commands;
}

}  // namespace

// Ties each command name to its method. Handlers ignore the sender except for the two Open With
// commands that have to know which entry was chosen. A new command that depends on a selection or
// on marks also needs its name in selectionCommands() or markedCommands(), otherwise its entry is
// not disabled here.
void KTStageControllerBase::addItemCommands() {
    m_commands.add("markSelectedItems:", [this](QObject *) { markSelectedItems(); });
    m_commands.add("unmarkSelectedItems:", [this](QObject *) { unmarkSelectedItems(); });
    m_commands.add("markAllItems:", [this](QObject *) { markAllItems(); });
    m_commands.add("unmarkAllItems:", [this](QObject *) { unmarkAllItems(); });
    m_commands.add("lockSelectedItems:", [this](QObject *) { lockSelectedItems(); });
    m_commands.add("unlockSelectedItems:", [this](QObject *) { unlockSelectedItems(); });
    m_commands.add("unlockAllItems:", [this](QObject *) { unlockAllItems(); });
    m_commands.add("autoLockAllItems:", [this](QObject *) { autoLockAllItems(); });
    m_commands.add("removePhotosFromList:", [this](QObject *) { removePhotosFromList(); });
    m_commands.add("moveToTrash:", [this](QObject *) { moveToTrash(); });
    m_commands.add("moveToTrashMarkedItems:", [this](QObject *) { moveToTrashMarkedItems(); });
    m_commands.add("moveToFolderSelectedItems:",
                   [this](QObject *) { moveToFolderSelectedItems(); });
    m_commands.add("copyToFolderSelectedItems:",
                   [this](QObject *) { copyToFolderSelectedItems(); });
    m_commands.add("moveToFolderMarkedItems:", [this](QObject *) { moveToFolderMarkedItems(); });
    m_commands.add("copyToFolderMarkedItems:", [this](QObject *) { copyToFolderMarkedItems(); });
    // The two flags are (move, marked): (true, false) moves the selection, (false, true) copies
    // the marked photos. The four rename commands below differ only in them.
    m_commands.add("moveToFolderSelectedItemsAndRename:",
                   [this](QObject *) { moveOrCopyToFolderAndRename(true, false); });
    m_commands.add("copyToFolderSelectedItemsAndRename:",
                   [this](QObject *) { moveOrCopyToFolderAndRename(false, false); });
    m_commands.add("moveToFolderMarkedItemsAndRename:",
                   [this](QObject *) { moveOrCopyToFolderAndRename(true, true); });
    m_commands.add("copyToFolderMarkedItemsAndRename:",
                   [this](QObject *) { moveOrCopyToFolderAndRename(false, true); });
    m_commands.add("exportSelectedItemsToXML:", [this](QObject *) { exportSelectedItemsToXML(); });
    m_commands.add("exportAllItemsToXML:", [this](QObject *) { exportAllItemsToXML(); });
    // The sender is the chosen menu action, and its data names the application to open with, so it
    // has to be passed on.
    m_commands.add("openWith:", [this](QObject *sender) { openWith(sender); });
    m_commands.add("openWithFinder:", [this](QObject *) { openWithFinder(); });
    // The action of the Open With submenu's parent entry, so that validation can enable it.
    m_commands.add("openWithDummyAction:", [](QObject *) {});
    m_commands.add("pathControlOpenWith:",
                   [this](QObject *sender) { pathControlOpenWith(sender); });
    m_commands.add("pathControlOpenWithDummyAction:",
                   [this](QObject *) { pathControlOpenWithDummyAction(); });
    m_commands.add("revealInFinder:", [this](QObject *) { revealInFinder(); });
    m_commands.add("revealInIPhoto:", [this](QObject *) { revealInIPhoto(); });
    m_commands.add("revealInAperture:", [this](QObject *) { revealInAperture(); });
    m_commands.add("quickLook:", [this](QObject *) { quickLook(); });
    m_commands.add("quickLookInFullScreen:", [this](QObject *) { quickLookInFullScreen(); });
}

// Photos that are null or have no path are skipped, so the list can be shorter than the selection,
// even empty while something is selected. That is why the opening and revealing commands test this
// list and not hasSelectedItems().
QStringList KTStageControllerBase::selectedPaths() const {
    QStringList paths;
    for (const auto &item : selectedItems()) {
        if (item && !item->filePath().isEmpty()) paths.append(item->filePath());
    }
    return paths;
}

QList<QUrl> KTStageControllerBase::selectedURLs() const {
    QList<QUrl> urls;
    // fromLocalFile() takes the path literally. Parsed as URL text, a name such as "a#1.jpg" would
    // lose everything from the "#" on to the fragment.
    for (const QString &path : selectedPaths()) urls.append(QUrl::fromLocalFile(path));
    return urls;
}

// Marking and locking.

void KTStageControllerBase::markSelectedItems() {
    // The container is asked for at each call and may be null, in which case the command does
    // nothing. The other marking and locking commands follow the same rule.
    if (KTItemContainer *container = itemsContainer()) container->markItems(selectedItems());
}

void KTStageControllerBase::unmarkSelectedItems() {
    if (KTItemContainer *container = itemsContainer()) container->unmarkItems(selectedItems());
}

void KTStageControllerBase::markAllItems() {
    if (KTItemContainer *container = itemsContainer()) container->markAllItems();
}

void KTStageControllerBase::unmarkAllItems() {
    if (KTItemContainer *container = itemsContainer()) container->unmarkAllItems();
}

void KTStageControllerBase::lockSelectedItems() {
    if (KTItemContainer *container = itemsContainer()) container->lockItems(selectedItems());
}

void KTStageControllerBase::unlockSelectedItems() {
    if (KTItemContainer *container = itemsContainer()) container->unlockItems(selectedItems());
}

void KTStageControllerBase::unlockAllItems() {
    if (KTItemContainer *container = itemsContainer()) container->unlockAllItems();
}

// Brings the lock of every photo into line with the auto lock manager, in both directions: a photo
// it would lock gets locked, and a locked one it would not lock gets unlocked, however it came to
// be locked.
void KTStageControllerBase::autoLockAllItems() {
    KTItemContainer *container = itemsContainer();
    if (!container || !m_mainController) return;
    KTAutoLockManager &manager = m_mainController->autoLockManager();
    KTImageList toLock;
    KTImageList toUnlock;
    // Only photos whose state has to change are collected. Of three photos, one unlocked that
    // should be locked, one locked that should not be and one already right, the first goes to
    // toLock, the second to toUnlock and the third to neither.
    for (const auto &item : container->items()) {
        if (!item) continue;
        const bool shouldLock = manager.shouldItemBeLocked(*item);
        if (shouldLock && !item->isLocked())
            toLock.append(item);
        else if (!shouldLock && item->isLocked())
            toUnlock.append(item);
    }
    // One change notification for both lists.
    container->beginEditing();
    // The order of these two calls does not matter, since a photo goes into one list at most. Both
    // have to stay between beginEditing() and endEditing(), and those must remain paired.
    container->unlockItems(toUnlock);
    container->lockItems(toLock);
    container->endEditing();
}

// Removing from the Photo List.

void KTStageControllerBase::removePhotosFromList() {
    if (!m_mainController) return;
    KTUserDefaults &defaults = m_mainController->userDefaults();
    // The setting means "ask first": when it is false the photos leave the list at once, without a
    // question. The handler below stores the opposite of the suppression box, so ticking the box
    // turns the question off.
    if (!defaults.boolForKey(kKTShowMessageOnRemovingPhotosFromListKey)) {
        m_mainController->libraryManager().removeFiles(selectedItems());
        return;
    }
    auto *alert = new KTAlert(this);
    alert->setAlertStyle(KTAlertStyle::Critical);
    alert->setMessageText(tr("Would you like to remove the selected photos from Photo List?"));
    alert->setInformativeText(
        tr("The photos will be removed from Photo List, but they will stay on your hard drive."));
    // The handler takes kDefaultReturn as the answer of this first button, so "Remove" has to stay
    // ahead of "Cancel".
    alert->addButtonWithTitle(tr("Remove"));
    alert->addButtonWithTitle(tr("Cancel"));
    alert->setShowsSuppressionButton(true);
    alert->beginSheetModalForWindow(window(), [this, alert](int returnCode) {
        // deleteLater() only schedules the deletion for the event loop, so the alert can still be
        // asked for isSuppressed() at the end of this handler.
        alert->deleteLater();
        // The selection of the moment the user answers.
        if (returnCode == KTAlert::kDefaultReturn)
            m_mainController->libraryManager().removeFiles(selectedItems());
        // Also after Cancel: "Don't show again" silences the question either way.
        m_mainController->userDefaults().setBool(kKTShowMessageOnRemovingPhotosFromListKey,
                                                 !alert->isSuppressed());
    });
}

// Moving to the Trash.

void KTStageControllerBase::moveToTrash() { askToTrash(selectedItems(), false); }

// The only difference from trashing a selection up to here is the list: it is pruned first, and
// when nothing is left the user gets a hint on marking instead of a question about zero photos.
void KTStageControllerBase::moveToTrashMarkedItems() {
    KTItemContainer *container = itemsContainer();
    if (!container) return;
    const KTImageList marked = markedItemsToActOn(*container);
    if (marked.isEmpty()) {
        auto *alert = new KTAlert(this);
        alert->setMessageText(tr("No marked photos."));
        alert->setInformativeText(
            tr("Press Enter key to mark or unmark selected photos. Press the “Auto Mark” button "
               "on the toolbar to mark photos automatically: in each group all photos except one "
               "will be marked."));
        alert->beginSheetModalForWindow(window(), [alert](int) { alert->deleteLater(); });
        return;
    }
    askToTrash(marked, true);
}

// The list is captured by value, so the photos that go are the ones counted in the question, even
// if the selection changes while the alert is up. `marked` chooses the wording and, after the
// answer, the route: selected photos go unguarded, marked ones only after two more checks.
void KTStageControllerBase::askToTrash(const KTImageList &items, bool marked) {
    const qsizetype count = items.size();
    auto *alert = new KTAlert(this);
    if (count == 1) {
        alert->setMessageText(marked ? tr("Are you sure you want to delete the marked photo?")
                                     : tr("Are you sure you want to delete the selected photo?"));
        alert->setInformativeText(marked ? tr("The marked photo will be moved to Trash.")
                                         : tr("The selected photo will be moved to Trash."));
    } else {
        // The outer parentheses make arg() apply to whichever text was chosen. Without them it
        // would bind to the second one alone, and the marked wording would show a bare "%1".
        alert->setMessageText((marked
                                   ? tr("Are you sure you want to delete the %1 marked photos?")
                                   : tr("Are you sure you want to delete the %1 selected photos?"))
                                  .arg(count));
        alert->setInformativeText(marked ? tr("All the marked photos will be moved to Trash.")
                                         : tr("All the selected photos will be moved to Trash."));
    }
    alert->addButtonWithTitle(tr("Trash"));
    alert->addButtonWithTitle(tr("Cancel"));
    alert->beginSheetModalForWindow(window(), [this, alert, items, marked](int returnCode) {
        alert->deleteLater();
        if (returnCode != KTAlert::kDefaultReturn) return;
        // Photos the user selected by hand go as they are: neither their mark nor the kept copies
        // of their group are looked at.
        if (!marked) {
            moveToTrashItems(items);
            return;
        }
        // A photo locked while the question was up (by a merge of two records of it, which
        // takes its mark) stays.
        KTImageList stillMarked = items;
        // The list can only shrink here. If five photos were asked about and one has lost its mark
        // meanwhile, four go; a photo marked while the question was up is not added, as the user
        // was not asked about it.
        stillMarked.removeIf([](const auto &item) { return !item->isMarked(); });
        // Marks rest on the copies left unmarked beside them: a marked photo goes only while
        // its group still keeps one on disk, checked by the operation right before each photo.
        // The groups it stood in when it was marked count too: a later comparison that no
        // longer groups it has not shown its kept copy to be anywhere.
        QList<KTKeptCopyGuard::Group> groups;
        // Without comparison results the list starts empty, and the groups remembered from the
        // time of marking are then the only ones the guard knows.
        if (const std::shared_ptr<KTCompareResults> results = compareResults())
            groups = KTKeptCopyGuard::groupsOf(results->sortedGroups(), results->comparedFiles());
        // Added to the current groups, not used in their place, so a photo can be covered by both
        // its present group and the one it was marked in.
        if (m_mainController) groups += m_mainController->markedGroups().groupsOf(stillMarked);
        // The guard is shared because it is used twice: the operation asks it before each photo,
        // and at the end trashItems() reads from it which photos were held back.
        trashItems(stillMarked, std::make_shared<KTKeptCopyGuard>(groups, stillMarked), {});
    });
}

// Moving and copying to a folder.

void KTStageControllerBase::moveToFolderSelectedItems() { moveOrCopyToFolder(true, false); }
void KTStageControllerBase::copyToFolderSelectedItems() { moveOrCopyToFolder(false, false); }
void KTStageControllerBase::moveToFolderMarkedItems() { moveOrCopyToFolder(true, true); }
void KTStageControllerBase::copyToFolderMarkedItems() { moveOrCopyToFolder(false, true); }

// The folder is asked for first and the photos are gathered only when it is known. The variant
// with renaming works the other way round, because its sheet needs the photos to work out their
// names.
void KTStageControllerBase::moveOrCopyToFolder(bool move, bool marked) {
    chooseFolder(move, [this, move, marked](const QUrl &folderURL) {
        // The items of the moment the folder is chosen.
        KTImageList items;
        if (marked) {
            if (KTItemContainer *container = itemsContainer())
                items = markedItemsToActOn(*container);
        } else {
            items = selectedItems();
        }
        if (move)
            moveItems(items, folderURL);
        else
            copyItems(items, folderURL);
    });
}

void KTStageControllerBase::moveToFolderSelectedItemsAndRename() {
    moveOrCopyToFolderAndRename(true, false);
}
void KTStageControllerBase::copyToFolderSelectedItemsAndRename() {
    moveOrCopyToFolderAndRename(false, false);
}
void KTStageControllerBase::moveToFolderMarkedItemsAndRename() {
    moveOrCopyToFolderAndRename(true, true);
}
void KTStageControllerBase::copyToFolderMarkedItemsAndRename() {
    moveOrCopyToFolderAndRename(false, true);
}

// Runs in three steps, each started by the end of the one before: the rename sheet, the folder
// panel, the file operation. The photos are fixed when the sheet opens, so later changes of the
// selection or the marks have no effect on them.
void KTStageControllerBase::moveOrCopyToFolderAndRename(bool move, bool marked) {
    if (!m_mainController) return;
    KTImageList items;
    if (marked) {
        if (KTItemContainer *container = itemsContainer()) items = markedItemsToActOn(*container);
    } else {
        items = selectedItems();
    }
    // The renamer starts from the settings the sheet saved last time.
    auto *dialog = new KTBatchRenameDialogController(
        std::make_unique<KTBatchRenamer>(m_mainController->userDefaults()), operationItems(items),
        window());
    dialog->beginSheetForHostWindow(
        window(), QVariant(), [this, dialog, move](int returnCode, const QVariant &) {
            // Taken now: the dialog is gone by the time the folder is chosen.
            const KTImageList renamed = imagesOf(dialog->items());
            const QStringList names = dialog->convertedNames();
            // Scheduled before the return code is looked at, so the dialog is freed after Cancel
            // as well.
            dialog->deleteLater();
            if (returnCode != KTDialogController::kDefaultReturn) return;
            chooseFolder(move, [this, move, renamed, names](const QUrl &folderURL) {
                if (move)
                    moveItems(renamed, folderURL, names);
                else
                    copyItems(renamed, folderURL, names);
            });
        });
}

// `done` receives the chosen folder and starts the actual work. Without a main controller it is
// never called, so callers must not rely on it for cleaning up.
void KTStageControllerBase::chooseFolder(bool move,
                                         std::function<void(const QUrl &folderURL)> done) {
    if (!m_mainController) return;
    ktviews::chooseDestinationFolder(this, window(), move, m_mainController->userDefaults(),
                                     std::move(done));
}

// File operations.

void KTStageControllerBase::moveToTrashItems(const KTImageList &items, ItemsCompletion completion) {
    // No guard is passed, so every photo given is offered to the operation without a check on its
    // kept copies.
    trashItems(items, nullptr, std::move(completion));
}

// Common end of both trash routes. The request goes to the file manager, the progress sheet is put
// up for the operation it returns, and when the operation ends, trashDidEnd() gets what was
// processed, what was deleted for good and what the guard held back. `guard` may be null, which
// means no photo is checked.
void KTStageControllerBase::trashItems(const KTImageList &items,
                                       const std::shared_ptr<KTKeptCopyGuard> &guard,
                                       ItemsCompletion completion) {
    if (!m_mainController) return;
    // The sheet and the operation are made after the request, so the completion finds them
    // through these holders.
    auto sheet = std::make_shared<QPointer<KTDialogController>>();
    // A weak pointer, since this holder is captured by the operation's own completion: a strong
    // one there could make the operation keep itself alive.
    auto made = std::make_shared<std::weak_ptr<KTFileOperation>>();
    QPointer<KTStageControllerBase> self(this);
    KTFileOperation::ItemCheck check;
    // Without a guard `check` stays an empty function. The lambda holds the guard by shared
    // pointer, so the guard lives as long as the operation can still ask it.
    if (guard) check = [guard](const KTOperationItem &item) { return guard->allows(item); };
    const auto operation = m_mainController->fileManager().asyncMoveItemsToTrash(
        operationItems(items),
        [self, sheet, made, guard, completion](const KTOperationItemList &processed) {
            // lock() gives null once the operation is gone; the list of permanently deleted photos
            // is then passed on as empty.
            const std::shared_ptr<KTFileOperation> ended = made->lock();
            // If the stage has been destroyed meanwhile, its bookkeeping and alerts are skipped,
            // but the caller's completion below still runs.
            if (self)
                self->trashDidEnd(processed, ended ? ended->deletedItems() : KTOperationItemList(),
                                  guard ? guard->held() : QList<KTKeptCopyGuard::Held>(), sheet);
            if (completion) completion(processed);
        },
        std::move(check));
    // With no operation there is nothing to show, and both holders stay empty.
    if (!operation) return;
    *made = operation;
    *sheet =
        showFileOperation(operation, tr("Removing photos…"), items.size(), tr("Stop removing"));
}

void KTStageControllerBase::copyItems(const KTImageList &items, const QUrl &folderURL,
                                      ItemsCompletion completion) {
    // An empty list of names stands for "keep the present names"; copyOrMoveItems() tells the two
    // cases apart by it.
    copyItems(items, folderURL, QStringList(), std::move(completion));
}

void KTStageControllerBase::moveItems(const KTImageList &items, const QUrl &folderURL,
                                      ItemsCompletion completion) {
    moveItems(items, folderURL, QStringList(), std::move(completion));
}

void KTStageControllerBase::copyItems(const KTImageList &items, const QUrl &folderURL,
                                      const QStringList &names, ItemsCompletion completion) {
    copyOrMoveItems(false, items, folderURL, names, std::move(completion));
}

void KTStageControllerBase::moveItems(const KTImageList &items, const QUrl &folderURL,
                                      const QStringList &names, ItemsCompletion completion) {
    copyOrMoveItems(true, items, folderURL, names, std::move(completion));
}

// All copy and move variants meet here. It works like trashItems(), but needs no holder for the
// operation, because its end is told from the processed photos alone.
void KTStageControllerBase::copyOrMoveItems(bool move, const KTImageList &items,
                                            const QUrl &folderURL, const QStringList &names,
                                            ItemsCompletion completion) {
    if (!m_mainController) return;
    // Holds a null pointer until showFileOperation() has returned, and again once the sheet is
    // deleted, so copyOrMoveDidEnd() can test it before use.
    auto sheet = std::make_shared<QPointer<KTDialogController>>();
    QPointer<KTStageControllerBase> self(this);
    // One completion serves all four calls below. It captures the stage weakly, so a stage closed
    // during a long copy is not touched, while the caller's completion is run regardless.
    auto end = [self, sheet, move, folderURL, completion](const KTOperationItemList &processed) {
        if (self) self->copyOrMoveDidEnd(move, folderURL, processed, sheet);
        if (completion) completion(processed);
    };
    KTFileManager &manager = m_mainController->fileManager();
    const KTOperationItemList operated = operationItems(items);
    std::shared_ptr<KTFileOperation> operation;
    if (move)
        operation = names.isEmpty() ? manager.asyncMoveItems(operated, folderURL, end)
                                    : manager.asyncMoveItems(operated, folderURL, names, end);
    else
        operation = names.isEmpty() ? manager.asyncCopyItems(operated, folderURL, end)
                                    : manager.asyncCopyItems(operated, folderURL, names, end);
    if (!operation) return;
    *sheet =
        move
            ? showFileOperation(operation, tr("Moving photos…"), items.size(), tr("Stop moving"))
            : showFileOperation(operation, tr("Copying photos…"), items.size(), tr("Stop copying"));
}

void KTStageControllerBase::copyOrMoveDidEnd(
    bool move, const QUrl &folderURL, const KTOperationItemList &processed,
    const std::shared_ptr<QPointer<KTDialogController>> &sheet) {
    // The sheet also ends itself when the operation finishes; whichever comes second does
    // nothing.
    if (*sheet) (*sheet)->defaultButtonClick();
    // Tested after the sheet was closed, so that turning the message off does not leave the
    // progress sheet up.
    if (!m_mainController->userDefaults().boolForKey(kKTShowMessageAfterCopyOrMoveKey)) return;

    // The number of photos processed, not of those asked for: if ten were requested and seven are
    // in the list, the message says 7.
    const qsizetype count = qsizetype(processed.size());
    // The last part of the path only: "/media/Photos" is shown as "Photos".
    const QString folderName = QFileInfo(folderURL.toLocalFile()).fileName();
    auto *alert = new KTAlert(this);
    alert->setAlertStyle(KTAlertStyle::Informational);
    if (count == 0) {
        alert->setMessageText(move ? tr("No photos were moved.") : tr("No photos were copied."));
    } else if (count == 1) {
        alert->setMessageText((move ? tr("1 photo was moved to the “%1” folder.")
                                    : tr("1 photo was copied to the “%1” folder."))
                                  .arg(folderName));
    } else {
        // The count goes in first and the folder name last. Each arg() replaces the lowest marker
        // left, so a folder name that itself contains "%1" is not altered by a later replacement.
        alert->setMessageText((move ? tr("%1 photos were moved to the “%2” folder.")
                                    : tr("%1 photos were copied to the “%2” folder."))
                                  .arg(count)
                                  .arg(folderName));
    }
    alert->addButtonWithTitle(tr("OK"));
    // Stays null when nothing was processed, as the button is then not offered. The handler has to
    // test it for null before comparing: clickedButton() can be null too, and two nulls would
    // count as a press of the button.
    QPointer<QPushButton> showButton;
    if (count > 0) {
        alert->setInformativeText(
            tr("Press the “Show in File Manager” button to select this "
               "folder in the file manager."));
        showButton = alert->addButtonWithTitle(tr("Show in File Manager"));
    }
    alert->setShowsSuppressionButton(true);
    // The folder chosen, not the copies in it.
    const QString folderPath = folderURL.toLocalFile();
    alert->beginSheetModalForWindow(window(), [this, alert, showButton, folderPath](int) {
        alert->deleteLater();
        // By the button itself: Escape also ends the alert with the second button's code.
        if (showButton && alert->messageBox()->clickedButton() == showButton)
            m_mainController->revealPaths({folderPath});
        // Stored whichever way the alert ends, and as the opposite of the box: ticking it writes
        // false, which the test at the top of this method reads as "show nothing".
        m_mainController->userDefaults().setBool(kKTShowMessageAfterCopyOrMoveKey,
                                                 !alert->isSuppressed());
    });
}

void KTStageControllerBase::trashDidEnd(
    const KTOperationItemList &processed, const KTOperationItemList &deleted,
    const QList<KTKeptCopyGuard::Held> &held,
    const std::shared_ptr<QPointer<KTDialogController>> &sheet) {
    // Only what went counts, and what was deleted for good is not in the trash.
    const KTTrashOutcome outcome =
        m_mainController->noteItemsWereTrashed(imagesOf(processed), imagesOf(deleted));
    // The summary setting and the held photos decide together what is shown. Nothing held: the
    // summary if the setting is on, otherwise nothing. Two photos held: always the warning about
    // them, followed by the summary only if the setting is on. The outcome is noted before this in
    // each case.
    const bool summary =
        m_mainController->userDefaults().boolForKey(kKTShowMessageAfterMovingToTrashKey);
    if (!summary && held.isEmpty()) return;
    // Closed by hand so that the progress sheet is gone before an alert goes up on the same
    // window. The early return above can leave it, because the sheet ends with its operation
    // anyway.
    if (*sheet) (*sheet)->defaultButtonClick();
    if (held.isEmpty()) {
        showTrashSummary(outcome);
        return;
    }
    // What stayed is told whatever the summary's setting, and before it.
    QPointer<KTStageControllerBase> self(this);
    // The setting is the one read when the operation ended, and the stage is checked again, since
    // the user may answer much later.
    showHeldFromTrash(held, [self, outcome, summary] {
        if (self && summary) self->showTrashSummary(outcome);
    });
}

// `then` is called without a test once the alert has ended, whichever way it was closed, so it
// must not be an empty function.
void KTStageControllerBase::showHeldFromTrash(const QList<KTKeptCopyGuard::Held> &held,
                                              std::function<void()> then) {
    // "“a.jpg”, “b.jpg” and 2 more", of at most `shown` names.
    const auto named = [this](const KTImageList &items, qsizetype shown) {
        QStringList names;
        // mid() copes with a list shorter than `shown`, so a single photo needs no special case.
        for (const auto &item : items.mid(0, shown)) {
            // A photo may have no file name of its own; the last part of its path is shown in that
            // case.
            QString name = item->fileName();
            if (name.isEmpty()) name = QFileInfo(item->filePath()).fileName();
            names.append(tr("“%1”").arg(name));
        }
        QString listed = names.join(tr(", "));
        // With five copies and `shown` at 2, two names are listed followed by "and 3 more". With
        // two copies the names stand alone.
        if (items.size() > shown)
            listed = tr("%1 and %2 more").arg(listed).arg(items.size() - shown);
        return listed;
    };
    constexpr qsizetype kHeldNamed = 5;
    constexpr qsizetype kKeptNamed = 2;

    auto *alert = new KTAlert(this);
    alert->setAlertStyle(KTAlertStyle::Warning);
    // A single held photo gets a text that names it and its kept copies in full sentences; from
    // two on, the photos are put into one list, each with its kept copies in brackets.
    if (held.size() == 1) {
        const KTImageList &kept = held.first().keptCopies;
        alert->setMessageText(tr("1 marked photo was not moved to the Trash."));
        // The form of arg() with two arguments fills both markers in one pass, so a file name that
        // contains "%2" is not mistaken for the second marker.
        alert->setInformativeText(
            (kept.size() == 1
                 ? tr("Its kept copy %1 is gone or changed since the comparison, so %2 may be the "
                      "only copy left. It stays marked and is not moved to the Trash until a new "
                      "comparison finds a copy of it: compare again to check it.")
                 : tr("Its kept copies %1 are gone or changed since the comparison, so %2 may be "
                      "the only copy left. It stays marked and is not moved to the Trash until a "
                      "new comparison finds a copy of it: compare again to check it."))
                .arg(named(kept, kKeptNamed), named({held.first().item}, 1)));
    } else {
        QStringList listed;
        // With seven photos held, five are listed and "and 2 more" follows, which keeps the alert
        // readable. The message text above the list still gives the full number, 7.
        for (const KTKeptCopyGuard::Held &one : held.mid(0, kHeldNamed))
            listed.append(
                tr("%1 (kept: %2)").arg(named({one.item}, 1), named(one.keptCopies, kKeptNamed)));
        QString all = listed.join(tr(", "));
        if (held.size() > kHeldNamed)
            all = tr("%1 and %2 more").arg(all).arg(held.size() - kHeldNamed);
        alert->setMessageText(tr("%1 marked photos were not moved to the Trash.").arg(held.size()));
        alert->setInformativeText(
            tr("Their kept copies are gone or changed since the comparison, so they may be the "
               "only copies left: %1. They stay marked and are not moved to the Trash until a new "
               "comparison finds a copy of each: compare again to check them.")
                .arg(all));
    }
    alert->addButtonWithTitle(tr("OK"));
    // The handler owns `then`, as this method returns long before the alert is answered.
    alert->beginSheetModalForWindow(window(), [alert, then = std::move(then)](int) {
        alert->deleteLater();
        then();
    });
}

// The headline speaks of the photos and the space freed as totals, and the paragraphs below tell
// where the photos went, one for each destination that received something.
void KTStageControllerBase::showTrashSummary(const KTTrashOutcome &outcome) {
    const QString size = ktfoundation::fileSizeString(outcome.freedSize);
    QString message;
    if (outcome.freedCount == 0)
        message = tr("No photos were removed.");
    else if (outcome.freedCount == 1)
        message = tr("1 photo was removed, saving %1 on your disk.").arg(size);
    else
        message =
            tr("%1 photos were removed, saving %2 on your disk.").arg(outcome.freedCount).arg(size);

    QStringList paragraphs;
    // A count of 0 adds no paragraph, 1 adds the singular text as it stands, and 3 adds the plural
    // one with "3" filled in. The paragraphs appear in the order of the calls below.
    auto add = [&paragraphs](quint64 count, const QString &singular, const QString &plural) {
        if (count == 1)
            paragraphs.append(singular);
        else if (count > 1)
            paragraphs.append(plural.arg(count));
    };
    add(outcome.fileCount,
        tr("1 photo was moved to the system trash. Open your file manager and empty the trash "
           "to free space on your disk."),
        tr("%1 photos were moved to the system trash. Open your file manager and empty the "
           "trash to free space on your disk."));
    add(outcome.deletedFileCount, tr("1 photo was deleted permanently, so it is not in the trash."),
        tr("%1 photos were deleted permanently, so they are not in the trash."));
    add(outcome.iPhotoCount,
        tr("1 photo was moved to the iPhoto trash. Open iPhoto and empty the trash to free "
           "space on your disk."),
        tr("%1 photos were moved to the iPhoto trash. Open iPhoto and empty the trash to free "
           "space on your disk."));
    add(outcome.apertureCount,
        tr("1 photo was moved to the Aperture trash. Open Aperture and empty the trash to free "
           "space on your disk."),
        tr("%1 photos were moved to the Aperture trash. Open Aperture and empty the trash to "
           "free space on your disk."));
    add(outcome.lightroomCount,
        tr("1 photo in Lightroom was added to the collection named “Trash (Dupehound)” and "
           "marked as “Rejected”. Open Adobe Lightroom and trash either photos in this "
           "collection or “Rejected” photos."),
        tr("%1 photos in Lightroom were added to the collection named “Trash (Dupehound)” and "
           "marked as “Rejected”. Open Adobe Lightroom and trash either photos in this "
           "collection or “Rejected” photos."));

    auto *alert = new KTAlert(this);
    alert->setAlertStyle(KTAlertStyle::Informational);
    alert->setMessageText(message);
    // A blank line separates the paragraphs; when no destination counted anything, the text is
    // simply empty.
    alert->setInformativeText(paragraphs.join(QStringLiteral("\n\n")));
    alert->addButtonWithTitle(tr("OK"));
    alert->setShowsSuppressionButton(true);
    alert->beginSheetModalForWindow(window(), [this, alert](int) {
        alert->deleteLater();
        // The setting that trashDidEnd() reads next time. Ticking the box silences this summary
        // but not the warning about held photos, which does not depend on it.
        m_mainController->userDefaults().setBool(kKTShowMessageAfterMovingToTrashKey,
                                                 !alert->isSuppressed());
    });
}

// Puts up the progress sheet of one operation and returns it, or null when there was nothing to
// show. Callers keep the result in a QPointer, which turns null when the sheet is deleted, so a
// late completion does not reach a dead sheet.
KTDialogController *KTStageControllerBase::showFileOperation(
    const std::shared_ptr<KTFileOperation> &operation, const QString &label, quint64 totalCount,
    const QString &stopButtonToolTip) {
    (void)totalCount;  // The sheet takes its range from the operation.
    // One sheet per operation: two operations of a stage may be queued at once, and each sheet
    // ends with its own.
    auto *sheet = new KTFileOperationProgressWindowController(window());
    sheet->beginSheetForHostWindow(window(), operation);
    // An operation without items shows nothing, and its controller goes away by itself.
    if (!sheet->isUp()) return nullptr;
    // Set once the sheet is up: loading its window on the first showing empties its labels.
    sheet->stageLabel()->setText(label);
    sheet->stopButton()->setToolTip(stopButtonToolTip);
    return sheet;
}

// Opening and revealing.

void KTStageControllerBase::openWith(QObject *sender) {
    // A sender that is not an action is ignored. An action without data yields an empty
    // identifier, which the next method turns away.
    if (const auto *action = qobject_cast<QAction *>(sender))
        openWithBundleIdentifier(action->data().toString());
}

void KTStageControllerBase::openWithBundleIdentifier(const QString &bundleIdentifier) {
    const QList<QUrl> urls = selectedURLs();
    // An empty identifier has to stop here: openURLs() with an empty one is the request
    // openWithFinder() makes, so an entry without data would otherwise do that command's work.
    if (!urls.isEmpty() && m_mainController && !bundleIdentifier.isEmpty())
        m_mainController->openURLs(urls, bundleIdentifier);
}

void KTStageControllerBase::openWithFinder() {
    const QList<QUrl> urls = selectedURLs();
    if (!urls.isEmpty() && m_mainController) m_mainController->openURLs(urls, QString());
}

void KTStageControllerBase::buildOpenWithMenu(QMenu *menu) {
    if (!menu) return;
    // The entries are built for the files selected at this moment, and a chosen one comes back
    // through openWith(), which reads the application from the action's data.
    ktcontrols::buildOpenWithMenuForPaths(*menu, selectedPaths(), this,
                                          [this](QAction *sender) { openWith(sender); });
}

// Open With submenus are filled as they open, so they match the current selection. Which list is
// needed is told by the tag of the parent entry; a menu with any other tag is left as it is.
void KTStageControllerBase::menuWillOpen(QMenu *menu) {
    if (!menu) return;
    // A submenu's parent entry is its menu action, which sits in the supermenu.
    QAction *parentEntry = menu->menuAction();
    // An action that sits in no menu or widget means this menu was opened by itself and is not a
    // submenu, so there is no tag to go by.
    if (!parentEntry || parentEntry->associatedObjects().isEmpty()) return;
    const int tag = ktcontrols::tag(*parentEntry);
    if (tag == kOpenWithMenuTag)
        buildOpenWithMenu(menu);
    else if (tag == kPathControlOpenWithMenuTag)
        buildPathControlOpenWithMenu(menu);
}

void KTStageControllerBase::revealInFinder() {
    const QStringList paths = selectedPaths();
    if (!paths.isEmpty() && m_mainController) m_mainController->revealPaths(paths);
}

void KTStageControllerBase::revealInIPhoto() {
    // Only the first selected photo is revealed, however many are selected. The list is taken
    // once, so the tests and the call concern the same photo.
    const KTImageList items = selectedItems();
    if (!items.isEmpty() && items.first() && m_mainController)
        m_mainController->libraryManager().revealItemInIPhoto(*items.first());
}

void KTStageControllerBase::revealInAperture() {
    const KTImageList items = selectedItems();
    if (!items.isEmpty() && items.first() && m_mainController)
        m_mainController->libraryManager().revealItemInAperture(*items.first());
}

void KTStageControllerBase::quickLook() {
    // The argument asks for full screen. Both commands toggle, which is why validation also allows
    // them with no selection while the panel is open.
    if (m_mainController) m_mainController->togglePreviewPanel(false);
}

void KTStageControllerBase::quickLookInFullScreen() {
    if (m_mainController) m_mainController->togglePreviewPanel(true);
}

// Validation.

bool KTStageControllerBase::validateItemCommand(const QByteArray &command, QAction *item,
                                                bool *handled) {
    *handled = true;
    // `handled` is set to true ahead of all the tests, so each branch can simply return whether
    // its command is enabled; only the end of the method sets it back.
    if (selectionCommands().contains(command)) return hasSelectedItems();
    if (command == "markSelectedItems:" || command == "unmarkSelectedItems:") {
        // One entry serves both: the first selected item decides which it is.
        const bool unmark = shouldUnmarkSelectedItems();
        // `item` may be null when just the answer is wanted; the text and the command are then
        // left alone.
        if (item) {
            item->setText(unmark ? tr("Unmark") : tr("Mark"));
            // The command changes along with the text, so the entry does what it says. The next
            // validation may arrive under either name, and for that reason the branch accepts
            // both.
            KTCommandRouter::setCommand(item,
                                        unmark ? "unmarkSelectedItems:" : "markSelectedItems:");
        }
        return canMarkSelectedItems();
    }
    // Works like the pair for marking: the entry takes on the text and command of the action that
    // applies now, and must be recognised under both names.
    if (command == "lockSelectedItems:" || command == "unlockSelectedItems:") {
        const bool unlock = shouldUnlockSelectedItems();
        if (item) {
            item->setText(unlock ? tr("Unlock") : tr("Lock"));
            KTCommandRouter::setCommand(item,
                                        unlock ? "unlockSelectedItems:" : "lockSelectedItems:");
        }
        return canLockSelectedItems();
    }
    if (command == "markAllItems:") {
        const KTItemContainer *container = itemsContainer();
        return container && container->numberOfItems() > 0;
    }
    // Each by what it would act on: the locked items, the Photo List, the selection (or the
    // open preview, which it closes).
    if (command == "unlockAllItems:") {
        const KTItemContainer *container = itemsContainer();
        if (!container) return false;
        const auto &items = container->items();
        // Stops at the first locked photo, so only a list without any is walked to its end. Null
        // entries count as not locked.
        return std::any_of(items.begin(), items.end(),
                           [](const auto &image) { return image && image->isLocked(); });
    }
    if (command == "autoLockAllItems:") {
        const KTItemContainer *container = itemsContainer();
        // Having photos is enough, without looking at their locks, because the command can both
        // lock and unlock.
        return container && container->numberOfItems() > 0;
    }
    if (command == "quickLook:" || command == "quickLookInFullScreen:") {
        // The existence test comes first, so validating a menu does not ask for a shared panel
        // that has not been made yet.
        return hasSelectedItems() || (KTPreviewPanel::sharedPreviewPanelExists() &&
                                      KTPreviewPanel::sharedPreviewPanel().isVisible());
    }
    if (markedCommands().contains(command)) {
        const KTItemContainer *container = itemsContainer();
        return container && container->numberOfMarkedItems() > 0;
    }
    if (command == "toggleImageInfo:") {
        // The text names what choosing the entry would do next, so a visible panel gives "Hide".
        // The entry stays enabled in both states.
        if (item)
            item->setText(isInfoPanelVisible() ? tr("Hide Image Info") : tr("Show Image Info"));
        return true;
    }
    if (command == "togglePathBar:") {
        if (item) item->setText(isPathBarVisible() ? tr("Hide Path Bar") : tr("Show Path Bar"));
        return true;
    }
    *handled = false;
    // Reached by commands with no rule here, such as "openWith:" or "exportAllItemsToXML:". The
    // caller learns this from `handled`, so the value returned is not a decision on the command.
    return true;
}
