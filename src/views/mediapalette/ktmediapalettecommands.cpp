// The media palette's commands: adding, removing and reading libraries, and what the user does
// with the selected items (hand them to the Photo List, trash, move, copy, reveal, open), with
// the context menus and their validation.
#include <algorithm>
#include <utility>
#include <vector>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>

#include "browser/ktbrowseritem.h"
#include "browser/ktbrowsermimedata.h"
#include "browser/ktbrowserview.h"
#include "controls/ktalert.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktmenutag.h"
#include "controls/ktopenwithmenu.h"
#include "fileops/ktbatchrenamer.h"
#include "fileops/ktcopyoperation.h"
#include "fileops/ktfilemanager.h"
#include "fileops/ktmoveoperation.h"
#include "fileops/kttrashoperation.h"
#include "foundation/ktplaceidentity.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryitem.h"
#include "platform/ktdispatch.h"
#include "platform/kterror.h"
#include "views/dialogs/ktbatchrenamedialogcontroller.h"
#include "views/dialogs/ktfileoperationprogresswindowcontroller.h"
#include "views/ktfolderpanels.h"
#include "views/ktitemcontextmenu.h"
#include "views/ktmaincontroller.h"
#include "views/ktprogresswindow.h"
#include "views/mediapalette/ktaddlibrarypanel.h"
#include "views/mediapalette/ktlibraryoutlinemodel.h"
#include "views/mediapalette/ktmediapalettecontroller.h"
#include "views/mediapalette/ktmediapalettedelegate.h"

namespace {

// The applications whose running makes a library unreadable, in the order they are asked.
const QStringList &photoApplicationIdentifiers() {
    // The list is built on the first call and lives until the program ends, so the returned
    // reference stays valid for the caller.
    static const QStringList identifiers{
        QStringLiteral("com.apple.iPhoto"),     QStringLiteral("com.apple.Aperture"),
        QStringLiteral("com.adobe.Lightroom2"), QStringLiteral("com.adobe.Lightroom3"),
        QStringLiteral("com.adobe.Lightroom4"), QStringLiteral("com.adobe.Lightroom5"),
        QStringLiteral("com.adobe.Lightroom6"), QStringLiteral("com.adobe.Lightroom7"),
    };
    return identifiers;
}

// Narrows the manager's list to concrete KTLibrary objects. An entry that is null or of another
// type fails the cast and is dropped; the rest keep their order.
std::vector<std::shared_ptr<KTLibrary>> librariesInList(const KTLibraryList &list) {
    std::vector<std::shared_ptr<KTLibrary>> libraries;
    for (const auto &library : list) {
        if (auto concrete = std::dynamic_pointer_cast<KTLibrary>(library))
            libraries.push_back(std::move(concrete));
    }
    return libraries;
}

// The commands enabled only while the browser has a selection.
const QList<QByteArray> &selectionCommands() {
    // validateCommand looks names up here by exact bytes, so they must match, colon included, the
    // ones given to KTCommandRouter::setCommand. A command that is not in the list, such as
    // quickLook:, stays enabled without a selection.
    static const QList<QByteArray> commands{
        "revealInFinder:",
        "openWithFinder:",
        "openWithDummyAction:",
        "moveToTrash:",
        "moveToFolderSelectedItems:",
        "moveToFolderSelectedItemsAndRename:",
        "copyToFolderSelectedItems:",
        "copyToFolderSelectedItemsAndRename:",
    };
    return commands;
}

// Unwraps browser items into library items, in order. A null wrapper, or one that stands for
// something other than a library item, is left out, so the result may be shorter than the input.
std::vector<std::shared_ptr<KTLibraryItem>> libraryItemsOf(
    const QList<std::shared_ptr<KTBrowserItem>> &wrappers) {
    std::vector<std::shared_ptr<KTLibraryItem>> items;
    for (const auto &wrapper : wrappers) {
        if (!wrapper) continue;
        if (auto item = std::dynamic_pointer_cast<KTLibraryItem>(wrapper->representedObject()))
            items.push_back(std::move(item));
    }
    return items;
}

// Starts the sheet of a file operation on the palette; nothing for an operation without items.
void showFileOperation(QWidget *window, const std::shared_ptr<KTFileOperation> &operation,
                       const QString &label, const QString &stopToolTip) {
    if (!operation) return;
    auto *sheet = new KTFileOperationProgressWindowController(window);
    sheet->beginSheetForHostWindow(window, operation);
    // The sheet has to be begun before its label and button are set, and they are touched only if
    // it is really up.
    if (!sheet->isUp()) return;
    sheet->stageLabel()->setText(label);
    sheet->stopButton()->setToolTip(stopToolTip);
}

}  // namespace

// --- Libraries

void KTMediaPaletteController::addLibrary() {
    // window() builds the palette if it does not exist yet, so the panel has a host even when the
    // command comes before the palette was ever shown.
    QWidget *palette = window();
    auto *panel = new KTAddLibraryPanel(palette);
    // The palette controller may be destroyed while the panel is open. The QPointer then turns
    // null and the callback stops after freeing the panel.
    QPointer<KTMediaPaletteController> self(this);
    panel->beginSheetForHostWindow(palette, QVariant(), [self, panel](int code, const QVariant &) {
        // The deletion waits for the event loop, so chosenURLs() can still be read below. It
        // stands before the early return so that a cancelled panel is freed too.
        panel->deleteLater();
        if (!self || code != KTDialogController::kDefaultReturn) return;
        QList<QUrl> libraries;
        for (const QUrl &url : panel->chosenURLs()) {
            // Chosen URLs that are not libraries are passed over silently; if none is left,
            // nothing is added.
            if (KTLibrary::isLibraryAtURL(url)) libraries.append(url);
        }
        if (!libraries.isEmpty()) self->addLibrariesWithURLs(libraries);
    });
}

// Returns true as soon as the take-back is queued, so true does not mean that a library was added.
// Only the direct path through addNewLibraries can answer false.
bool KTMediaPaletteController::addLibrariesWithURLs(const QList<QUrl> &urls) {
    KTLibraryManager &manager = m_services->libraryManager();
    // With no place held, there is nothing to take back, and nothing to read before the adding.
    // A held library whose photos are all listed (they stand in a listed folder), or that has
    // none, holds no photos, and is held all the same: its path is to take it back.
    if (!manager.holdsPlaces()) return addNewLibraries(urls);
    // A library the catalog holds but did not find at launch is its own again, never a second.
    // Taking it back reads it, which may take minutes: it is read as every library read is, off
    // the GUI thread, after the reads before it, with the palette usable meanwhile. Then the
    // libraries it did not hold are added.
    QStringList places;
    for (const QUrl &url : urls) {
        // The paths are normalised before they are handed on: "/photos/a/../b" becomes
        // "/photos/b".
        if (url.isLocalFile()) places.append(QDir::cleanPath(url.toLocalFile()));
    }
    QPointer<KTMediaPaletteController> self(this);
    showAttachedProgressWindow();
    // The queue entry has places but no libraries. readLibraryAt takes the places back first and
    // then runs the completion, which adds the URLs through addNewLibraries.
    m_pendingReads.push_back({{},
                              [self, urls] {
                                  if (!self) return;
                                  // Before the adding, whose reads show their own.
                                  self->hideAttachedProgressWindow();
                                  self->addNewLibraries(urls);
                              },
                              places});
    // While a read is running, the new entry just waits: the end of that read calls startNextRead,
    // which comes to it in turn.
    if (!m_reading) startNextRead();
    return true;
}

// Creates a library for each local URL that is not listed yet and hands the new ones to the
// manager in a single call. Returns false when nothing was created. It runs either directly or as
// the completion of a take-back, after the held libraries are back in the list.
bool KTMediaPaletteController::addNewLibraries(const QList<QUrl> &urls) {
    KTLibraryManager &manager = m_services->libraryManager();
    KTLibraryList created;
    std::vector<KTPlaceIdentity> places;
    for (const QUrl &url : urls) {
        // toLocalFile() gives an empty string for a URL that is not a local file, and such a URL
        // is skipped.
        const QString path = url.toLocalFile();
        if (path.isEmpty()) continue;
        // The same library twice in one drop, however spelled, is added once, as first spelled.
        KTPlaceIdentity place(path);
        // The spelling is compared first and the identity of the place second, so two different
        // spellings of one place also count as the same library.
        const bool addedBefore = std::ranges::any_of(places, [&](const KTPlaceIdentity &known) {
            return known.path() == path || place.isSameAs(known);
        });
        if (addedBefore || manager.containsLibraryWithPath(path)) continue;
        // The place is remembered only when the library was created. If creation fails for one
        // spelling, a later spelling of the same place in this drop is still tried.
        if (auto library = manager.createLibraryWithURL(url)) {
            created.append(library);
            places.push_back(std::move(place));
        }
    }
    if (created.isEmpty()) return false;
    manager.addLibraries(created, false);
    return true;
}

// Does the slow part of the take-back on a worker, then returns to the GUI thread to list the
// result and finish the queue entry at the front.
void KTMediaPaletteController::takeBackHeldLibraries(const QStringList &places) {
    // The manager is fetched here, on the GUI thread, so that the worker does not go through the
    // controller, which may be destroyed meanwhile. The QPointer is tested only after the return
    // to the GUI thread.
    KTLibraryManager *manager = &m_services->libraryManager();
    QPointer<KTMediaPaletteController> self(this);
    ktplatform::dispatchGlobal(KTQueuePriority::Default, [self, manager, places] {
        auto taken = std::make_shared<const KTTakeBackListing>(manager->takeBackHeldPlaces(places));
        ktplatform::dispatchMain([self, manager, taken] {
            // Without the palette the program is ending: what was taken back is in the manager's
            // list, which the quit saves.
            if (!self || self->m_pendingReads.empty()) return;
            manager->listPlacesTakenBack(*taken);
            // Passing the number of libraries sends readLibraryAt straight to its finishing
            // branch. An entry queued with places has no libraries, so the index is 0 and its
            // completion runs next.
            self->readLibraryAt(self->m_pendingReads.front().libraries.size());
        });
    });
}

void KTMediaPaletteController::removeLibrary() {
    // With an album selected, or nothing, the cast gives null and the command does nothing.
    const auto library = std::dynamic_pointer_cast<KTLibrary>(selectedLibraryNode());
    if (!library) return;
    auto *alert = new KTAlert(this);
    alert->setMessageText(
        tr("Are you sure you want to remove \u201C%1\u201D?").arg(library->title()));
    alert->setInformativeText(tr("The library will be removed from your library list."));
    alert->addButtonWithTitle(tr("Remove"));
    alert->addButtonWithTitle(tr("Cancel"));
    // The library is captured with the alert, so the one named in the question is the one removed,
    // even if the outline's selection changes before the answer.
    QPointer<KTMediaPaletteController> self(this);
    alert->beginSheetModalForWindow(window(), [self, alert, library](int code) {
        alert->deleteLater();
        if (self && code == KTAlert::kDefaultReturn)
            self->m_services->libraryManager().removeLibraries({library});
    });
}

// Returns the library that the outline's context menu was opened on, as
// prepareLibraryOutlineContextMenu stored it. This may differ from the selected node; null when
// there is no such library.
std::shared_ptr<KTLibrary> KTMediaPaletteController::clickedLibrary() const {
    if (!m_outlineModel) return nullptr;
    return std::dynamic_pointer_cast<KTLibrary>(m_outlineModel->sharedNodeAtIndex(m_clickedIndex));
}

// Reads one library again: the one under the context menu if there is one, else that of the
// selected node. Unlike reloadAllLibraries it does not refuse while another read runs, but takes
// its place in the queue.
void KTMediaPaletteController::reloadLibrary() {
    std::shared_ptr<KTLibraryNode> node =
        m_outlineModel ? m_outlineModel->sharedNodeAtIndex(m_clickedIndex) : nullptr;
    if (!node) node = selectedLibraryNode();
    // An album is read as part of its library.
    std::shared_ptr<KTLibrary> library = std::dynamic_pointer_cast<KTLibrary>(node);
    if (!library && node) library = node->library();
    if (!library) return;
    showAttachedProgressWindow();
    QPointer<KTMediaPaletteController> self(this);
    // The completion runs when the read has ended, failed or not, so the progress overlay is taken
    // down either way. The outline is refreshed first because reloadBrowserData works from its
    // selection, and buttons and labels last because they count what the browser then holds.
    reloadLibraries({library}, [self] {
        if (!self) return;
        self->reloadOutline();
        self->resetFilter();
        self->resetPasteboard();
        self->reloadBrowserData();
        self->updateButtons();
        self->updateLabels();
        self->hideAttachedProgressWindow();
    });
}

void KTMediaPaletteController::reloadAllLibraries() {
    // Repeated clicks are ignored while the overlay is up or a read is running, so a full read of
    // all the libraries is not queued again and again.
    if (m_attachedProgressWindow || m_reading) return;
    const auto libraries = librariesInList(m_services->libraryManager().allLibraries());
    if (libraries.empty()) return;
    showAttachedProgressWindow();
    QPointer<KTMediaPaletteController> self(this);
    // All libraries go in as one queue entry, so this refresh runs once, after the last of them,
    // and not after each.
    reloadLibraries(libraries, [self] {
        if (!self) return;
        self->reloadOutline();
        self->resetFilter();
        self->resetPasteboard();
        self->reloadBrowserData();
        self->updateButtons();
        self->updateLabels();
        self->hideAttachedProgressWindow();
    });
}

// Queues one read of the given libraries. Entries run strictly one after another in the order they
// were queued, and the completion is called after the last library of the entry, even if some of
// them could not be read.
void KTMediaPaletteController::reloadLibraries(
    const std::vector<std::shared_ptr<KTLibrary>> &libraries, std::function<void()> completion) {
    m_pendingReads.push_back({libraries, std::move(completion), {}});
    if (!m_reading) startNextRead();
}

// Starts the entry at the front of the queue. m_reading stays true from the first entry until the
// queue is found empty here; callers that add an entry test it to know whether they must start the
// queue themselves.
void KTMediaPaletteController::startNextRead() {
    if (m_pendingReads.empty()) {
        m_reading = false;
        return;
    }
    m_reading = true;
    readLibraryAt(0);
}

// One step of the read at the front of the queue. Held places come first, then the library at the
// index, whose completion handler calls this again with the next index. With three libraries it
// reads 0, 1 and 2, and the call with 3 ends the entry and starts the next one.
void KTMediaPaletteController::readLibraryAt(size_t index) {
    PendingRead &read = m_pendingReads.front();
    if (!read.heldPlaces.isEmpty()) {
        // std::exchange leaves the entry's list empty, so that when takeBackHeldLibraries calls
        // back here, this branch is not taken a second time.
        takeBackHeldLibraries(std::exchange(read.heldPlaces, {}));
        return;
    }
    if (index >= read.libraries.size()) {
        // The completion is moved out before pop_front destroys the entry that read refers to. It
        // may itself queue new reads; m_reading is still true then, so they only wait, and
        // startNextRead below finds them.
        std::function<void()> completion = std::move(read.completion);
        m_pendingReads.pop_front();
        if (completion) completion();
        Q_EMIT librariesDidRead();
        startNextRead();
        return;
    }
    // The handler holds its own shared pointer, so the library outlives its read even if it is
    // removed from the list meanwhile.
    std::shared_ptr<KTLibrary> library = read.libraries[index];
    QPointer<KTMediaPaletteController> self(this);
    library->reloadLibraryWithCompletionHandler(
        [self, library, index](bool success, const KTError &error) {
            if (!self) return;
            // The outline is refreshed after every library, so finished ones show their content
            // while the rest are still being read.
            self->reloadOutline();
            if (!success) self->reportReadFailure(*library, error);
            // A failure does not stop the chain: the next library is read once reportReadFailure
            // has returned.
            self->readLibraryAt(index + 1);
        });
}

// Tells the user why a library could not be read. If one of the known photo applications is
// running, it gets the blame and the error itself is not shown; otherwise the error is shown,
// reworded if it does not name the library.
void KTMediaPaletteController::reportReadFailure(const KTLibrary &library, const KTError &error) {
    QString application;
    if (m_services->fileManager().isLaunchedApplicationWithOneOfIdentifiers(
            photoApplicationIdentifiers(), &application)) {
        KTAlert alert;
        alert.setAlertStyle(KTAlertStyle::Critical);
        // Translations know this message by a key written with a Cyrillic "с" in "сould"; the
        // key stays as it is, but untranslated the English text is shown spelled right.
        static const char kRunningKey[] =
            "\u201C%1\u201D \u0441ould not be read because %2 is running.";
        // tr() gives back its source text when no translation exists, so equality with the key is
        // the sign of an untranslated message.
        QString format = tr(kRunningKey);
        if (format == QString::fromUtf8(kRunningKey))
            format = QStringLiteral("\u201C%1\u201D could not be read because %2 is running.");
        // Both values are filled in by a single arg() call. Chained calls would also replace a
        // "%2" that happens to stand in the library's title.
        alert.setMessageText(format.arg(library.title(), application));
        alert.setInformativeText(tr("Please close %1 and try again.").arg(application));
        alert.addButtonWithTitle(tr("OK"));
        alert.runModal();
        return;
    }
    // Domain and code are kept when the message is replaced, with a fallback for an empty domain,
    // and the original description is passed along as the last argument.
    KTError shown = error;
    // A read that failed without saying why still names the library.
    if (shown.localizedDescription().isEmpty() ||
        !shown.localizedDescription().contains(library.title()))
        shown = KTError::withDescription(
            error.domain().isEmpty() ? QStringLiteral("DHErrorDomain") : error.domain(),
            error.code(), tr("\u201C%1\u201D could not be read.").arg(library.title()),
            error.localizedDescription());
    KTAlert::alertWithError(shown)->runModal();
}

// --- Items

void KTMediaPaletteController::addItemsToBrowser() {
    // With nothing selected, all the items in the browser are handed over. That means the ones the
    // filter lets through, not the whole library.
    if (!m_delegate || !m_imageBrowser) return;
    std::vector<std::shared_ptr<KTLibraryItem>> items = selectedItems();
    if (items.empty()) items = libraryItemsOf(m_imageBrowser->allItems());
    m_delegate->mediaPaletteAddLibraryItems(*this, items);
}

// The operation starts only after the question is confirmed. When the file manager reports the
// items as trashed, fileManagerDidRemoveItems takes them out of the libraries and the browser.
void KTMediaPaletteController::moveToTrash() {
    auto *alert = new KTAlert(this);
    alert->setMessageText(tr("Are you sure you want to delete the selected photos?"));
    alert->setInformativeText(tr("All the selected photos will be moved to Trash."));
    alert->addButtonWithTitle(tr("Trash"));
    alert->addButtonWithTitle(tr("Cancel"));
    QPointer<KTMediaPaletteController> self(this);
    alert->beginSheetModalForWindow(window(), [self, alert](int code) {
        alert->deleteLater();
        if (!self || code != KTAlert::kDefaultReturn) return;
        // The selection of the moment the user answers.
        const auto operation = self->m_services->fileManager().asyncMoveItemsToTrash(
            self->selectedItemsForFileOperations());
        showFileOperation(self->window(), operation, tr("Removing photos\u2026"),
                          tr("Stop removing"));
    });
}

void KTMediaPaletteController::chooseFolder(bool move,
                                            std::function<void(const QUrl &folderURL)> done) {
    ktviews::chooseDestinationFolder(this, window(), move, m_services->userDefaults(),
                                     std::move(done));
}

// The common end of the four folder commands. The plain ones pass no names, which picks the
// overloads without a name list; the renaming ones pass the names together with the items they
// were made for.
void KTMediaPaletteController::moveOrCopy(bool move, const KTOperationItemList &items,
                                          const QUrl &folderURL, const QStringList &names) {
    KTFileManager &manager = m_services->fileManager();
    std::shared_ptr<KTFileOperation> operation;
    if (move)
        operation = names.isEmpty() ? manager.asyncMoveItems(items, folderURL)
                                    : manager.asyncMoveItems(items, folderURL, names);
    else
        operation = names.isEmpty() ? manager.asyncCopyItems(items, folderURL)
                                    : manager.asyncCopyItems(items, folderURL, names);
    showFileOperation(window(), operation,
                      move ? tr("Moving photos\u2026") : tr("Copying photos\u2026"),
                      move ? tr("Stop moving") : tr("Stop copying"));
}

void KTMediaPaletteController::moveToFolderSelectedItems() {
    // The selection is read when the folder has been chosen, not when the command was given.
    chooseFolder(true, [this](const QUrl &folderURL) {
        moveOrCopy(true, selectedItemsForFileOperations(), folderURL, {});
    });
}

void KTMediaPaletteController::copyToFolderSelectedItems() {
    chooseFolder(false, [this](const QUrl &folderURL) {
        moveOrCopy(false, selectedItemsForFileOperations(), folderURL, {});
    });
}

void KTMediaPaletteController::moveToFolderSelectedItemsAndRename() { moveOrCopyAndRename(true); }

void KTMediaPaletteController::copyToFolderSelectedItemsAndRename() { moveOrCopyAndRename(false); }

// Here the items are fixed when the dialog opens, unlike in the plain commands, because the new
// names are worked out for exactly these items.
void KTMediaPaletteController::moveOrCopyAndRename(bool move) {
    auto *dialog = new KTBatchRenameDialogController(
        std::make_unique<KTBatchRenamer>(m_services->userDefaults()),
        selectedItemsForFileOperations(), window());
    dialog->beginSheetForHostWindow(
        window(), QVariant(), [this, dialog, move](int code, const QVariant &) {
            // Taken now: the dialog is gone by the time the folder is chosen.
            const KTOperationItemList items = dialog->items();
            const QStringList names = dialog->convertedNames();
            dialog->deleteLater();
            if (code != KTDialogController::kDefaultReturn) return;
            // Items and names are captured by value and travel together. Reading the selection
            // again here could pair the names with other photos.
            chooseFolder(move, [this, move, items, names](const QUrl &folderURL) {
                moveOrCopy(move, items, folderURL, names);
            });
        });
}

void KTMediaPaletteController::revealInFinder() {
    const QStringList paths = selectedPaths();
    if (!paths.isEmpty()) m_services->revealPaths(paths);
}

void KTMediaPaletteController::revealInIPhoto() {
    const auto items = selectedItems();
    // Only the first selected item is revealed, however many are selected.
    if (!items.empty()) m_services->libraryManager().revealLibraryItemInIPhoto(*items.front());
}

void KTMediaPaletteController::revealInAperture() {
    const auto items = selectedItems();
    if (!items.empty()) m_services->libraryManager().revealLibraryItemInAperture(*items.front());
}

// The application's identifier travels in the data of the menu action that was triggered. A sender
// that is no action, or has no identifier, does nothing; an empty identifier must not get through,
// since openWithFinder uses it to ask for the default application.
void KTMediaPaletteController::openWith(QObject *sender) {
    const auto *action = qobject_cast<QAction *>(sender);
    const QString identifier = action ? action->data().toString() : QString();
    const QList<QUrl> urls = selectedURLs();
    // Launched with the files as arguments (see KTMainController::openURLs): no shell line.
    if (!identifier.isEmpty() && !urls.isEmpty()) m_services->openURLs(urls, identifier);
}

void KTMediaPaletteController::openWithFinder() {
    const QList<QUrl> urls = selectedURLs();
    if (!urls.isEmpty()) m_services->openURLs(urls, QString());
}

void KTMediaPaletteController::quickLook(bool fullScreen) {
    if (m_imageBrowser) m_imageBrowser->togglePreviewPanel(fullScreen);
}

// Works on the library the context menu was opened on, while openWith works on the items selected
// in the browser.
void KTMediaPaletteController::openLibraryWith(QObject *sender) {
    const auto library = clickedLibrary();
    const auto *action = qobject_cast<QAction *>(sender);
    if (!library || !action || action->data().toString().isEmpty()) return;
    m_services->openURLs({QUrl::fromLocalFile(library->libraryPath())}, action->data().toString());
}

void KTMediaPaletteController::openLibraryWithFinder() {
    if (const auto library = clickedLibrary())
        m_services->openURLs({QUrl::fromLocalFile(library->libraryPath())}, QString());
}

void KTMediaPaletteController::revealLibraryInFinder() {
    if (const auto library = clickedLibrary()) m_services->revealPaths({library->libraryPath()});
}

// Called each time the submenu is about to show, so its entries follow the files selected at that
// moment.
void KTMediaPaletteController::buildOpenWithMenu(QMenu *menu) {
    if (!menu) return;
    ktcontrols::buildOpenWithMenuForPaths(*menu, selectedPaths(), this,
                                          [this](QAction *sender) { openWith(sender); });
}

void KTMediaPaletteController::buildOpenLibraryWithMenu(QMenu *menu) {
    const auto library = clickedLibrary();
    if (!menu) return;
    // Without a clicked library the menu is still built, from an empty list of paths.
    const QStringList paths = library ? QStringList{library->libraryPath()} : QStringList();
    ktcontrols::buildOpenWithMenuForPaths(*menu, paths, this,
                                          [this](QAction *sender) { openLibraryWith(sender); });
}

// --- Pasteboard

qsizetype KTMediaPaletteController::writeLibraryItems(
    const std::vector<std::shared_ptr<KTLibraryItem>> &items, QMimeData &data) {
    // Library items can be carried only by KTBrowserMimeData. For any other QMimeData, or with no
    // items, nothing is written and the count is 0.
    auto *browserData = qobject_cast<KTBrowserMimeData *>(&data);
    if (items.empty() || !browserData) return 0;
    return browserData->setLibraryItems(
        QList<std::shared_ptr<KTLibraryItem>>(items.begin(), items.end()));
}

quint64 KTMediaPaletteController::browserViewWriteItemsToPasteboard(
    KTBrowserView *, const QList<std::shared_ptr<KTBrowserItem>> &items, QMimeData &pasteboard) {
    return quint64(writeLibraryItems(libraryItemsOf(items), pasteboard));
}

// --- Menus

void KTMediaPaletteController::makeContextMenus() {
    // Gives the action its command and, if not 0, its tag. The command is read back from the
    // action when it is triggered and goes through performCommand with the action as sender, which
    // is how openWith can reach the action's data.
    auto add = [this](QMenu *menu, const QString &title, const QByteArray &command, int tag = 0) {
        QAction *action = menu->addAction(title);
        KTCommandRouter::setCommand(action, command);
        if (tag != 0) ktcontrols::setTag(*action, tag);
        connect(action, &QAction::triggered, this,
                [this, action] { performCommand(KTCommandRouter::command(action), action); });
        return action;
    };
    // Enabled states are worked out anew each time the menu opens. An action without a command,
    // such as a separator, keeps the state it has.
    auto validateOnShow = [this](QMenu *menu) {
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            for (QAction *action : menu->actions()) {
                const QByteArray command = KTCommandRouter::command(action);
                if (!command.isEmpty()) action->setEnabled(validateCommand(command, action));
            }
        });
    };

    m_imageBrowserContextMenu = new QMenu(m_imageBrowser);
    QMenu *menu = m_imageBrowserContextMenu;
    add(menu, tr("Add to Photo List"), "addItemsToBrowser:");
    menu->addSeparator();
    auto *openWith = new QMenu(tr("Open With"), menu);
    QAction *openWithEntry = menu->addMenu(openWith);
    // An entry that opens a submenu performs nothing itself. It carries a command all the same, so
    // that validateOnShow can disable it when the browser has no selection.
    KTCommandRouter::setCommand(openWithEntry, "openWithDummyAction:");
    ktcontrols::setTag(*openWithEntry, kOpenWithMenuTag);
    connect(openWith, &QMenu::aboutToShow, this, [this, openWith] { buildOpenWithMenu(openWith); });
    add(menu, tr("Show in File Manager"), "revealInFinder:");
    add(menu, tr("Quick Look"), "quickLook:");
    QAction *separator = menu->addSeparator();
    ktcontrols::setTag(*separator, kRevealSeparatorTag);
    add(menu, tr("Show in iPhoto"), "revealInIPhoto:", kRevealInIPhotoTag);
    add(menu, tr("Show in Aperture"), "revealInAperture:", kRevealInApertureTag);
    menu->addSeparator();
    add(menu, tr("Move to Trash"), "moveToTrash:");
    add(menu, tr("Move to Folder\u2026"), "moveToFolderSelectedItems:");
    add(menu, tr("Copy to Folder\u2026"), "copyToFolderSelectedItems:");
    add(menu, tr("Move to Folder and Rename\u2026"), "moveToFolderSelectedItemsAndRename:");
    add(menu, tr("Copy to Folder and Rename\u2026"), "copyToFolderSelectedItemsAndRename:");
    validateOnShow(menu);

    m_outlineContextMenu = new QMenu(m_libraryOutlineView);
    QMenu *outline = m_outlineContextMenu;
    add(outline, tr("Read Library Again"), "reloadLibrary:");
    add(outline, tr("Remove Library\u2026"), "removeLibrary:");
    outline->addSeparator();
    auto *openLibraryWith = new QMenu(tr("Open With"), outline);
    // This entry gets a tag but no command, so validateOnShow leaves it enabled.
    QAction *openLibraryEntry = outline->addMenu(openLibraryWith);
    ktcontrols::setTag(*openLibraryEntry, kOpenWithMenuTag);
    connect(openLibraryWith, &QMenu::aboutToShow, this,
            [this, openLibraryWith] { buildOpenLibraryWithMenu(openLibraryWith); });
    add(outline, tr("Open with Default Application"), "openLibraryWithFinder:");
    add(outline, tr("Show in File Manager"), "revealLibraryInFinder:");
    validateOnShow(outline);
}

// Adjusts the browser's menu to the selection and says whether it may be shown at all. Callers
// must not pop it up after false, which is also the answer when nothing is selected.
bool KTMediaPaletteController::prepareImageBrowserContextMenu() {
    if (!m_imageBrowserContextMenu) return false;
    const auto items = selectedItems();
    if (items.empty()) return false;
    // An album holding something that is neither a photo nor a video has nothing to offer.
    const auto node = selectedLibraryNode();
    if (node && node->isExpandable()) {
        for (const auto &item : items) {
            // A single such item among the selected ones is enough to withhold the menu.
            if (item->mediaType() == KTMediaType::NotDetermined) return false;
        }
    }
    // The reveal entries carry the item menus' tags, so their rule is the one of every item menu.
    static_assert(kRevealSeparatorTag == ktitemlist::ItemMenuLibrarySeparatorTag &&
                  kRevealInIPhotoTag == ktitemlist::ItemMenuRevealInIPhotoTag &&
                  kRevealInApertureTag == ktitemlist::ItemMenuRevealInApertureTag);
    // The source of the first selected item decides for the whole selection which reveal entries
    // fit.
    ktitemlist::prepareItemContextMenu(*m_imageBrowserContextMenu, qsizetype(items.size()),
                                       items.front()->mediaSource());
    return true;
}

void KTMediaPaletteController::browserViewCellWasRightClickedAtIndex(KTBrowserView *view, qint64,
                                                                     QMouseEvent *event) {
    if (!prepareImageBrowserContextMenu()) return;
    // Without a mouse event to take the position from, the menu opens at the view's top left
    // corner.
    const QPoint at = event ? event->globalPosition().toPoint() : view->mapToGlobal(QPoint());
    m_imageBrowserContextMenu->popup(at);
}

bool KTMediaPaletteController::prepareLibraryOutlineContextMenu(const QModelIndex &index) {
    // The old index is cleared first, so a click on an album or on empty space does not leave the
    // previously clicked library as the target of the commands.
    m_clickedIndex = QPersistentModelIndex();
    if (!m_outlineModel ||
        !std::dynamic_pointer_cast<KTLibrary>(m_outlineModel->sharedNodeAtIndex(index)))
        return false;
    m_clickedIndex = index;
    return true;
}

// --- Commands

bool KTMediaPaletteController::respondsToCommand(const QByteArray &command) const {
    return m_commands.contains(command);
}

void KTMediaPaletteController::performCommand(const QByteArray &command, QObject *sender) {
    m_commands.perform(command, sender);
}

// Commands on the selection need a browser with something selected. The others are always enabled,
// and their methods return early when they find nothing to work on.
bool KTMediaPaletteController::validateCommand(const QByteArray &command, QAction *) {
    if (selectionCommands().contains(command))
        return m_imageBrowser && m_imageBrowser->hasSelection();
    return true;
}
