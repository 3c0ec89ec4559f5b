#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include "controls/ktcommandresponder.h"
#include "engine/ktkeptcopyguard.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "items/ktoperationitem.h"
#include "views/ktfolderpanels.h"
#include "views/ktviewcontroller.h"

class KTBrowserView;
class KTCompareResults;
class KTDialogController;
class KTFileOperation;
struct KTTrashOutcome;
class KTLibraryItem;
class KTMainController;
class KTNotification;
class QMenu;
class QPushButton;

// The base of the main window's stages (Photo List, Results, Marked Photos) and of the result
// presentations: the link to the main window's controller, the presentation state that menus
// and toolbars query (selection, zoom, info panel, path bar) and the hooks through which changes
// of the Photo List and of the catalog reach the screen in front.
//
// The main window's controller passes the item container's and the library manager's
// notifications to the stage on top only (the container… and libraryManager… entries); a stage
// that is not on top brings itself up to date when it appears again.
//
// Selection queries answer "nothing selected" in the base; each concrete stage answers from its
// own browser or table.
//
// The item commands live here once for every screen: marking and locking, automatic locking,
// removing from the Photo List, moving to the Trash, moving or copying to a folder (optionally
// under new names), exporting to a property list, opening with another application, revealing,
// and the preview panel, with their questions, progress sheets and summaries, and the
// validation of their menu items. Every question, summary, panel and progress sheet is a sheet
// on the stage's window.
//
// Ownership: the main window's controller owns the stages; a stage does not own its link.
// Threads: GUI thread only; an export builds and writes its file on a low-priority worker.
class KTStageControllerBase : public KTViewController, public KTCommandResponder {
    Q_OBJECT
public:
    explicit KTStageControllerBase(KTMainController *mainController, QObject *parent = nullptr);
    ~KTStageControllerBase() override;

    KTMainController *mainController() const { return m_mainController; }
    QWidget *window() const;
    KTItemContainer *itemsContainer() const;
    std::shared_ptr<KTCompareResults> compareResults() const;

    // Presentation state.
    // One setting for every screen that has a path bar ("DHShowsPathBar").
    virtual bool isPathBarVisible() const;
    // Stores the setting; subclasses call the base, then show or hide their bar.
    virtual void setPathBarVisible(bool visible);
    void togglePathBar();
    virtual bool isInfoPanelVisible() const { return false; }
    virtual void setInfoPanelVisible(bool visible) { (void)visible; }
    void toggleImageInfo();
    virtual bool isZoomEnabled() const { return false; }
    virtual double zoomMin() const { return 0.5; }
    virtual double zoomMax() const { return 1.0; }
    virtual double zoomValue() const { return 0.7; }
    virtual void setZoomValue(double value) { (void)value; }
    void zoomSliderMin() { setZoomValue(zoomMin()); }
    void zoomSliderMax() { setZoomValue(zoomMax()); }
    // One step of the zoom keys: a tenth of the range, stopping at its ends.
    void zoomIn();
    void zoomOut();

    // Selection.
    virtual bool hasSelectedItems() const { return false; }
    virtual quint64 numberOfSelectedItems() const { return 0; }
    virtual std::shared_ptr<KTImage> firstSelectedItem() const { return nullptr; }
    virtual std::shared_ptr<KTImage> lastSelectedItem() const { return nullptr; }
    virtual KTImageList selectedItems() const { return {}; }
    virtual void selectItemAtIndex(quint64 index, quint64 groupIndex) {
        (void)index;
        (void)groupIndex;
    }
    // The file paths, resp. file URLs, of the selected items; items without one are skipped.
    virtual QStringList selectedPaths() const;
    virtual QList<QUrl> selectedURLs() const;
    // Derived from the first selected item: a mixed selection follows it.
    bool canLockSelectedItems() const { return hasSelectedItems(); }
    bool canMarkSelectedItems() const;
    bool shouldUnlockSelectedItems() const;
    bool shouldUnmarkSelectedItems() const;

    // Entries of the main window's controller, one per notification it passes on.
    void containerDidAppendItems(const KTNotification &notification);
    void containerDidChangeItems(const KTNotification &notification);
    // Deletes the removed items' cached thumbnails in the background when the cache is emptied
    // automatically, and unlinks them from the results, before the hook runs.
    void containerDidRemoveItems(const KTNotification &notification);
    virtual void containerDidChangeOrder(const KTNotification &notification);
    // Adds the announced files to the Photo List; without a files entry, nothing.
    void libraryManagerDidAddFiles(const KTNotification &notification);
    // Removes the announced files from the Photo List; without a files entry, all of them.
    void libraryManagerDidRemoveFiles(const KTNotification &notification);
    virtual void libraryManagerDidShowGrantAccess(const KTNotification &notification);

    // Hooks, empty in the base. The append and change notifications carry no items.
    virtual void controllerDidAppendItems(const std::optional<KTImageList> &items) { (void)items; }
    virtual void controllerDidChangeItems(const std::optional<KTImageList> &items) { (void)items; }
    virtual void controllerDidRemoveItems(const KTImageList &items) { (void)items; }
    virtual void controllerDidChangeOrder() {}
    // After the Photo List was restored at launch (null: files were opened instead).
    virtual void controllerDidRestoreItems(const std::optional<KTImageList> &items) { (void)items; }
    virtual void controllerDidChangeSelection() {}

    // Adding items: only the Photo List accepts them; the base beeps and refuses.
    virtual bool importItemsAtURLs(const QList<QUrl> &urls);
    virtual bool addLibraryItems(const std::vector<std::shared_ptr<KTLibraryItem>> &items);

    // The Enter key: what the Mark button does for the selection, Unmark when its first item is
    // marked, else Mark (which leaves locked items unmarked). False when nothing is selected.
    bool toggleMarkOfSelectedItems();
    // The browser in this stage's view that has the keyboard focus; null when none has. The
    // Edit menu's Copy, Paste and Select All go to it.
    KTBrowserView *focusedBrowser() const;

    // Item commands. Marking and locking send one message to the item container, whose rules
    // apply (marking skips locked items; locking unmarks).
    void markSelectedItems();
    void unmarkSelectedItems();
    void markAllItems();
    void unmarkAllItems();
    void lockSelectedItems();
    void unlockSelectedItems();
    void unlockAllItems();
    // Locks what the locking rules lock and unlocks what they no longer lock, with one change
    // notification of the container.
    void autoLockAllItems();

    // Asks (unless silenced), then removes the selected items from the catalog; nothing leaves
    // the disk.
    void removePhotosFromList();
    // Ask, then move the selected resp. the marked items to the Trash. A marked photo goes only
    // while each of its groups that keeps photos still has one on disk as compared
    // (KTKeptCopyGuard): its groups in the results, and those it stood in when it was marked
    // (KTMainController::markedGroups()); the ones held back stay and the user is told which and
    // why.
    void moveToTrash();
    void moveToTrashMarkedItems();
    // Ask for a folder, then move or copy the selected resp. the marked items into it.
    void moveToFolderSelectedItems();
    void copyToFolderSelectedItems();
    void moveToFolderMarkedItems();
    void copyToFolderMarkedItems();
    // The same through the batch rename sheet first: the items go under the names it makes.
    void moveToFolderSelectedItemsAndRename();
    void copyToFolderSelectedItemsAndRename();
    void moveToFolderMarkedItemsAndRename();
    void copyToFolderMarkedItemsAndRename();

    // The processed items of a file operation, in the order they were done.
    using ItemsCompletion = std::function<void(const KTOperationItemList &processedItems)>;
    // Start a file operation with its progress sheet and its summary, then call `completion`
    // (may be empty) with the processed items, without waiting for the summary. An operation
    // with nothing to do shows nothing.
    void moveToTrashItems(const KTImageList &items, ItemsCompletion completion = {});
    void copyItems(const KTImageList &items, const QUrl &folderURL,
                   ItemsCompletion completion = {});
    void moveItems(const KTImageList &items, const QUrl &folderURL,
                   ItemsCompletion completion = {});
    // The same under new file names, one per item.
    void copyItems(const KTImageList &items, const QUrl &folderURL, const QStringList &names,
                   ItemsCompletion completion = {});
    void moveItems(const KTImageList &items, const QUrl &folderURL, const QStringList &names,
                   ItemsCompletion completion = {});
    // Shows a progress sheet of its own for `operation` on the stage's window, with the label
    // and the Stop button's tool tip; the sheet follows the operation, closes itself when it
    // finishes, and Stop cancels it. Returns the sheet; null when it shows none (an operation
    // without items). `totalCount` is the number of items handed over.
    KTDialogController *showFileOperation(const std::shared_ptr<KTFileOperation> &operation,
                                          const QString &label, quint64 totalCount,
                                          const QString &stopButtonToolTip);

    // Asks for a file, then exports the selected items to it ("Selected.plist").
    void exportSelectedItemsToXML();
    // The whole list of a stage; nothing in the base.
    virtual void exportAllItemsToXML() {}
    // Whether the last export of the selection, resp. of the whole list, was cancelled.
    bool isExportSelectedCancelled() const {
        return m_exportSelectedCancelled && m_exportSelectedCancelled->load();
    }
    bool isExportAllItemsCancelled() const {
        return m_exportAllItemsCancelled && m_exportAllItemsCancelled->load();
    }
    // The root of an export file: "Files", one dictionary per item in order. An invalid value
    // when `cancelled` was set before the list was complete. Any thread.
    static QVariant exportRootForItems(const KTImageList &items,
                                       const std::atomic<bool> &cancelled);
    // The steps every export shares: a progress sheet on the stage's window whose Cancel sets
    // `cancelled`; `build` and the writing on a low-priority worker; then, at the later of the
    // end of the writing and the sheet delay, the sheet closes and the file is revealed, or the
    // error of the writing is shown. `build` returns an invalid value to write nothing. The
    // caller gathers the items before, on this thread.
    void beginExport(const QUrl &url, std::shared_ptr<std::atomic<bool>> cancelled,
                     std::function<QVariant(const std::atomic<bool> &cancelled)> build);
    // Asks for the export file in a save panel suggesting `fileName`, in the folder of the last
    // export, else in `directory` (see ktviews::chooseExportFile()); when the user confirms,
    // takes the items from `collectItems` and exports them with a fresh `cancelled` flag.
    void exportItemsToXML(
        const QString &fileName, const QString &directory,
        std::function<KTImageList()> collectItems, std::shared_ptr<std::atomic<bool>> &cancelled,
        ktviews::ExportPanelStart start = ktviews::ExportPanelStart::LastExportFolder);
    // The same for a stage's whole list, suggesting `fileName` on the Desktop for a first export
    // (Pictures or the home folder where there is none), or on the Desktop every time with
    // ExportPanelStart::GivenFolder, with the flag of isExportAllItemsCancelled().
    void exportListToXML(
        const QString &fileName, std::function<KTImageList()> collectItems,
        ktviews::ExportPanelStart start = ktviews::ExportPanelStart::LastExportFolder);
    // Test hook: the least time an export's sheet stays up (500 ms).
    void setExportSheetDelayForTesting(int milliseconds) { m_exportSheetDelay = milliseconds; }

    // The sort pop-up's menu: the five kinds, then Ascending and Descending, tagged as the sort
    // settings store them. Each entry performs the stage's "sortDidChange:" and is validated
    // (checked, enabled) whenever the menu opens.
    QMenu *newSortMenu(QWidget *parent);

    // Opening and revealing.
    void openWith(QObject *sender);
    void openWithBundleIdentifier(const QString &bundleIdentifier);
    void openWithFinder();
    void buildOpenWithMenu(QMenu *menu);
    // The stage is the delegate of its context and path-bar menus: the submenu of the entry
    // tagged 202 lists the applications for the selection, that of 299 those for the path
    // bar's clicked component.
    void menuWillOpen(QMenu *menu);
    virtual void buildPathControlOpenWithMenu(QMenu *menu) { (void)menu; }
    virtual void pathControlOpenWith(QObject *sender) { (void)sender; }
    virtual void pathControlOpenWithDummyAction() {}
    void revealInFinder();
    void revealInIPhoto();
    void revealInAperture();
    void quickLook();
    void quickLookInFullScreen();

    // Commands: the stage's own and the shared ones (path bar, info panel, zoom, items).
    bool respondsToCommand(const QByteArray &command) const override;
    void performCommand(const QByteArray &command, QObject *sender) override;
    bool validateCommand(const QByteArray &command, QAction *item) override;

Q_SIGNALS:
    // The zoom changed, for a bound zoom slider.
    void zoomValueChanged(double value);

protected:
    // Subclasses add their commands here.
    KTCommandTable &commands() { return m_commands; }
    // The back button of a stage's bar, a child of `bar`: a plain button (the stage may give it
    // its bar's look) that returns to the stage before ("showPreviousMode:"). The stage titles it
    // as it appears.
    QPushButton *makeBackButton(QWidget *bar);
    // Enter and keypad Enter in `area` (a browser, or the view that holds a presentation)
    // toggle the marks of the selection while the focus is in it and not in a text or number
    // field, a pop-up or a button, which keep their own use of the key.
    void handleMarkKeysIn(QWidget &area);
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The flag of the running or last export of the whole list.
    std::shared_ptr<std::atomic<bool>> m_exportAllItemsCancelled;

private:
    void addItemCommands();
    bool validateItemCommand(const QByteArray &command, QAction *item, bool *handled);
    // The folder panel of the moves and copies (see ktviews::chooseDestinationFolder()); `done`
    // gets the chosen folder.
    void chooseFolder(bool move, std::function<void(const QUrl &folderURL)> done);
    void moveOrCopyToFolder(bool move, bool marked);
    void moveOrCopyToFolderAndRename(bool move, bool marked);
    void askToTrash(const KTImageList &items, bool marked);
    void copyOrMoveItems(bool move, const KTImageList &items, const QUrl &folderURL,
                         const QStringList &names, ItemsCompletion completion);
    void copyOrMoveDidEnd(bool move, const QUrl &folderURL, const KTOperationItemList &processed,
                          const std::shared_ptr<QPointer<KTDialogController>> &sheet);
    // The trash behind moveToTrashItems(); with a guard, each item goes only once the guard
    // allows it, and the ones it held are told.
    void trashItems(const KTImageList &items, const std::shared_ptr<KTKeptCopyGuard> &guard,
                    ItemsCompletion completion);
    // `deleted`: the processed items deleted for good instead of trashed.
    void trashDidEnd(const KTOperationItemList &processed, const KTOperationItemList &deleted,
                     const QList<KTKeptCopyGuard::Held> &held,
                     const std::shared_ptr<QPointer<KTDialogController>> &sheet);
    // The items a trash held back and why, in one alert; `then` runs when it is closed.
    void showHeldFromTrash(const QList<KTKeptCopyGuard::Held> &held, std::function<void()> then);
    void showTrashSummary(const KTTrashOutcome &outcome);

    KTMainController *m_mainController;
    KTCommandTable m_commands;
    std::shared_ptr<std::atomic<bool>> m_exportSelectedCancelled;
    int m_exportSheetDelay = 500;
};
