#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "controls/ktcommandresponder.h"
#include "controls/ktcommandrouter.h"
#include "items/ktitemcontainer.h"
#include "items/ktoperationitem.h"
#include "platform/kterror.h"
#include "platform/ktobserverregistration.h"
#include "views/ktmaincontroller.h"
#include "views/mediapalette/ktmediapalettedelegate.h"

class KTCommandRouter;
class KTFileManager;
class KTLibraryItem;
class KTLibraryManager;
class KTMainWindow;
class KTMediaPaletteController;
class KTNavigationController;
class KTDesktopNotifications;
class KTNotification;
class KTStageControllerBase;
class KTStageMarkedController;
class KTStageResultsController;
class KTStageSetupController;
class KTVerySimpleProgressWindowController;

// The controller of the one main window. It owns the Photo List (one item container), the
// results of the last comparison, the three stages and the navigation controller that shows one
// of them at a time. It is the single listener for the item container's, the library manager's
// and the file manager's notifications and passes them to the stage on top. It restores the
// Photo List at launch and saves or cleans it at quit, each behind a progress sheet.
//
// Quitting: prepareToTerminate() always answers false; the answer comes later through
// terminateReply (true: the application may end; saveFailure() and cleanFailure() then tell
// whether the Photo List could not be saved or emptied). A save that failed for a reason that
// may pass leaves the catalog open (isCatalogOpenAfterFailedSave()) until the owner, at the
// user's word, saves again, stays or quits without it. Closing the window asks
// terminateRequest.
//
// Ownership: owns its window and the stages. The library manager, the file manager and the
// settings outlive it. Threads: GUI thread only; the restore, save and clean work runs on the
// worker pool and comes back to the GUI thread.
class KTMainWindowController : public QObject,
                               public KTMainController,
                               public KTCommandResponder,
                               public KTMediaPaletteDelegate {
    Q_OBJECT
public:
    // `fileManager` may be null (no file operations are listened to).
    KTMainWindowController(KTLibraryManager &libraryManager, KTFileManager *fileManager,
                           KTUserDefaults &userDefaults, QObject *parent = nullptr);
    ~KTMainWindowController() override;

    // Makes the window and sets it up (once), then shows it.
    void showWindow();

    // KTMainController.
    QWidget *window() const override;
    KTItemContainer *itemsContainer() const override { return m_itemsContainer.get(); }
    std::shared_ptr<KTCompareResults> compareResults() const override { return m_compareResults; }
    void setCompareResults(const std::shared_ptr<KTCompareResults> &results) override {
        m_compareResults = results;
    }
    // Through the notifications the provider answers; none while there is no provider or it
    // answers null.
    void deliverUserNotification(const QString &title, const QString &informativeText) override;
    void setDesktopNotificationsProvider(std::function<KTDesktopNotifications *()> provider) {
        m_desktopNotificationsProvider = std::move(provider);
    }
    KTUserDefaults &userDefaults() const override { return m_userDefaults; }
    bool sendCommand(const QByteArray &command, QObject *sender) override;
    KTLibraryManager &libraryManager() const override { return m_libraryManager; }
    KTFileManager &fileManager() const override;
    // Records the trashed items in the usage statistics and answers what they freed.
    KTTrashOutcome noteItemsWereTrashed(const KTImageList &items,
                                        const KTImageList &deleted) override;
    void togglePreviewPanel(bool fullScreen) override;
    // The application's responder chain, which sendCommand uses; not owned.
    void setCommandRouter(KTCommandRouter *router) { m_router = router; }

    KTMainWindow *mainWindow() const { return m_window; }
    KTNavigationController *navigationController() const { return m_navigationController; }
    KTStageSetupController *setupViewController() const { return m_setupViewController; }
    KTStageResultsController *resultsViewController() const { return m_resultsViewController; }
    KTStageMarkedController *markedViewController() const { return m_markedViewController; }
    // The stage on top; null when the top is not a stage.
    KTStageControllerBase *topStage() const;

    // The Media Browser palette, made on first use; it floats above the main window.
    KTMediaPaletteController &mediaPalette();
    KTMediaPaletteController *mediaPaletteIfExists() const { return m_mediaPalette.get(); }
    void showMediaPalette();
    void hideMediaPalette();
    void toggleMediaPalette();
    // KTMediaPaletteDelegate: the items go to the stage on top.
    bool mediaPaletteAddLibraryItems(
        KTMediaPaletteController &palette,
        const std::vector<std::shared_ptr<KTLibraryItem>> &items) override;

    // Items from outside go to the stage on top (only the Photo List accepts them).
    bool importItemsAtURLs(const QList<QUrl> &urls);
    // Paths opened from outside after the launch (a later launch, the file manager): the Photo
    // List judges each on its own, looking into folders on a worker, adds those that bring
    // something in and names the others in one alert.
    void importOpenedURLs(const QList<QUrl> &urls);
    bool addLibraryItems(const std::vector<std::shared_ptr<KTLibraryItem>> &items);

    // Stage switching: a stage already in the stack is popped back to, any other is pushed.
    void showSetupMode();
    void showResultsMode();
    void showMarkedMode();
    void showPreviousMode();
    void showMarkedPhotos() { showMarkedMode(); }
    void showResultsModeAfterComparison() override;
    // Asks, then empties the Photo List.
    void clearPhotosList();
    void autoLockAllItems();

    // After a move or a trash: removes the processed items from the catalog.
    void noteFileManagerDidRemoveOperationItems(const KTOperationItemList &items);

    // Launch and quit.
    void restoreItemsFromDatabaseWithCompletionHandler(std::function<void()> completion);
    // Drops the saved Photo List for the opened `urls` when one of them brings photos in (a
    // look into each folder, on a worker, decides), and imports those that do or may; otherwise
    // restores it as a launch without paths does, imports those that may bring some, and keeps
    // it. Either way the Photo List names each URL that adds nothing with its reason, in one
    // alert.
    void restoreDatabaseAndImportURLs(const QList<QUrl> &urls, std::function<void()> completion);
    // True while the sheet of the launch's restore is up on the window ("Restoring Photo List…",
    // "Preparing to launch…").
    bool isRestoringPhotoList() const;
    // A quit while the launch's restore is under way: the restore only reads, so its reads are
    // dropped and the catalog is closed as it is, neither saved nor cleaned (the list it holds
    // comes back at the next launch). Waits for the restore's writes (opening or mending the
    // catalog), never for a library read; answers through terminateReply(true).
    void terminateDuringRestore();
    // Always false: the answer comes through terminateReply.
    bool prepareToTerminate();
    void savePhotoListAndTerminate();
    void cleanPhotoListAndTerminate();
    // True once the quit's save has failed for a reason that may pass (another program holds the
    // catalog, the disk is full: KTCatalogWarning::mayPassLater()) and left the catalog open,
    // with what it could not write pending, for one of the three below. Any thread.
    bool isCatalogOpenAfterFailedSave() const { return m_catalogOpenAfterFailedSave->load(); }
    // After such a save: saves again as savePhotoListAndTerminate() does, after one more wait
    // for the catalog.
    void saveAgainAndTerminate();
    // After such a save: the quit is called off with nothing lost. What the quit stopped runs
    // again (the library reads, the catalog's waits as through the session, the Media Browser's
    // updates); loading and a comparison it cancelled stay cancelled. Answers through
    // terminateReply(false); the next quit saves what is still pending.
    void stayAfterFailedSave();
    // After such a save: closes the catalog, whose last try at what is pending gives up at once
    // should the catalog still be held, and answers through terminateReply(true).
    void terminateAfterFailedSave();
    // Saves or cleans as the settings say, without asking and without a sheet, and returns when
    // it is done (the session ends).
    void terminateWithoutInteraction();
    // Returns when the save, clean or close that a quit started on a worker has ended (the event
    // loop turning meanwhile, without user input); false at once when no quit started any.
    bool waitForQuitWork();
    // For the session's end, which must not wait while a large cache is emptied: the quit's
    // emptying of the thumbnail cache, under way or to come, stops at its next file and leaves
    // the rest to the next launch, as the session's own end does. Any thread.
    void leaveCacheEmptyingToTheNextLaunch() { m_cacheEmptyingLeft->store(true); }
    // Why the save of the quit under way left changes out of the catalog; none when it wrote
    // them all, and when the list was cleaned rather than saved.
    std::optional<KTError> saveFailure() const { return m_saveFailure; }
    // Why the quit under way could not empty the catalog; none when it did, and when the list
    // was saved.
    std::optional<KTError> cleanFailure() const { return m_cleanFailure; }
    // Always false: the window never closes by itself.
    bool windowShouldClose();
    // Keeps the window's place, size and maximized state in the settings, for the next launch
    // to open the window as the user left it.
    void saveWindowGeometry();

    // KTCommandResponder.
    bool respondsToCommand(const QByteArray &command) const override;
    void performCommand(const QByteArray &command, QObject *sender) override;
    bool validateCommand(const QByteArray &command, QAction *item) override;

    // Test hooks: the pause between the end of the background work and the closing of its sheet.
    void setSheetDelayForTesting(int milliseconds) { m_sheetDelay = milliseconds; }
    // How many restored files go to the container on one turn of the event loop.
    void setRestoreSliceSizeForTesting(qsizetype size) {
        m_restoreSliceSize = std::max<qsizetype>(1, size);
    }

Q_SIGNALS:
    // The answer to a quit: true lets the application end.
    void terminateReply(bool terminate);
    // The close button, or the Quit key on the restore's sheet, asks the application to quit.
    void terminateRequest();
    // Something the menus depend on changed (the stage on top, the Photo List).
    void commandStateChanged();

private:
    void windowDidLoad();
    void restoreWindowGeometry();
    void forwardToTopStage(void (KTStageControllerBase::*entry)(const KTNotification &),
                           const KTNotification &notification);
    KTVerySimpleProgressWindowController *beginProgressSheet(const QString &label);
    // The sheet of the launch's restore, which takes the Quit key.
    KTVerySimpleProgressWindowController *beginRestoreSheet(const QString &label);
    void endProgressSheet(KTVerySimpleProgressWindowController *sheet);
    // Runs `work` on the worker pool, then `done` on the GUI thread after the sheet delay. Work
    // at low priority (`priority` < 0) is the quit's, which waitForQuitWork() waits for.
    void runInBackground(int priority, std::function<void()> work, std::function<void()> done);
    // The end of the launch restore: adds the files from `start` on to the container a slice
    // per turn of the event loop, then closes the sheet, tells the Photo List and completes.
    void handOverRestoredFiles(QPointer<KTVerySimpleProgressWindowController> sheet,
                               std::shared_ptr<const KTImageList> files, qsizetype start,
                               std::function<void()> completion);
    // Runs the launch's restore work on the worker pool, then `done` on the GUI thread unless a
    // quit dropped the restore meanwhile.
    // `work` is told whether a quit dropped the restore, to stop early.
    void runRestoreWork(std::function<void(const std::function<bool()> &dropped)> work,
                        std::function<void()> done);
    // Drops the launch's restore and returns when its work has ended or is held in a dropped
    // read; the GUI thread's event loop keeps turning meanwhile.
    void dropRestore();
    void stopLoadingBeforeQuit();
    // The quit while the launch's import has not brought a photo yet in place of a saved list
    // that was never shown: closes the catalog as it is.
    void terminateKeepingCatalog();
    // Writes the Photo List back and closes the catalog; the failure of a write it made. With
    // KeepOpenWhenItMayPass, a failure that may pass leaves the catalog open instead
    // (isCatalogOpenAfterFailedSave()).
    enum class FailedSave { Close, KeepOpenWhenItMayPass };
    std::optional<KTError> saveWork(FailedSave failed = FailedSave::Close);
    // Empties the Photo List and closes the catalog; the failure of a write it made. The
    // thumbnail cache, when the settings say so, is emptied now, or, at the end of the session,
    // which must not wait for it, taken out of use and left to the next launch.
    enum class CacheEmptying { Now, Later };
    std::optional<KTError> cleanWork(const std::function<void()> &willEmptyCache,
                                     CacheEmptying cacheEmptying = CacheEmptying::Now);

    KTLibraryManager &m_libraryManager;
    KTFileManager *m_fileManager;
    KTUserDefaults &m_userDefaults;
    KTMainWindow *m_window = nullptr;
    std::optional<KTError> m_saveFailure;
    std::optional<KTError> m_cleanFailure;
    KTNavigationController *m_navigationController = nullptr;
    KTStageSetupController *m_setupViewController = nullptr;
    KTStageResultsController *m_resultsViewController = nullptr;
    KTStageMarkedController *m_markedViewController = nullptr;
    std::unique_ptr<KTItemContainer> m_itemsContainer;
    std::unique_ptr<KTMediaPaletteController> m_mediaPalette;
    std::shared_ptr<KTCompareResults> m_compareResults;
    std::vector<KTObserverRegistration> m_observers;
    KTCommandTable m_commands;
    QPointer<KTCommandRouter> m_router;
    int m_sheetDelay = 500;
    // Each slice costs the GUI thread a few milliseconds (the container's bookkeeping and the
    // browser's items).
    qsizetype m_restoreSliceSize = 10000;
    std::function<KTDesktopNotifications *()> m_desktopNotificationsProvider;
    // The launch's restore: its sheet, where its work is, and whether a quit dropped it.
    // On a worker: the catalog's files after readDataFromDatabase, each asked whether it is
    // missing, in the order `sorter` gives them (none: the catalog's).
    static KTImageList readSavedPhotoList(
        KTLibraryManager &manager, const std::function<KTImageList(const KTImageList &)> &sorter);
    struct RestoreWork {
        std::mutex mutex;
        // Guarded by mutex.
        std::thread::id thread;
        bool started = false;
        bool ended = false;
        // Set by a quit; the work stops at its next step.
        std::atomic<bool> dropped = false;
    };
    QPointer<KTVerySimpleProgressWindowController> m_restoreSheet;
    std::shared_ptr<RestoreWork> m_restoreWork;
    bool m_restoreDropped = false;
    // Set when the work of the last quit started has ended on its worker.
    std::shared_ptr<std::atomic<bool>> m_quitWorkEnded;
    // Set by the quit's worker when its save left the catalog open; read by any thread.
    const std::shared_ptr<std::atomic<bool>> m_catalogOpenAfterFailedSave =
        std::make_shared<std::atomic<bool>>(false);
    // Raised by leaveCacheEmptyingToTheNextLaunch(); read by the quit's worker.
    const std::shared_ptr<std::atomic<bool>> m_cacheEmptyingLeft =
        std::make_shared<std::atomic<bool>>(false);
};
