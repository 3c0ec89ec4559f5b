#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include "browser/ktbrowserview.h"
#include "engine/ktcomparemanagerdelegate.h"
#include "items/ktdatabasedelegate.h"
#include "libraries/ktimportoperation.h"
#include "platform/ktobserverregistration.h"
#include "platform/ktoperationqueue.h"
#include "platform/ktpredicate.h"
#include "views/ktbrowserstagecontroller.h"
#include "views/photolist/ktsearchpanelcontroller.h"

class KTZoomSliderBar;
class KTCompareManager;
class KTCompareProgressWindowController;
class KTCompareRequest;
class KTCompareSettings;
class KTDialogController;
class KTLibraryManager;
class KTOperation;
class QLabel;
class QProgressBar;
class QPushButton;

// The Photo List stage: the first screen of the main window, the list of everything the user
// added. Items come in through imports, library parses and updates that run one after another
// on the stage's own loading queue; the stage hands what they report to the library manager,
// whose announcements come back through the main window's controller and fill the Photo List.
// At the end of loading it asks once about the files found missing and says how many files the
// filtering settings skipped, and how many files and folders were left out because their names
// are not valid UTF-8.
//
// The stage shows the Photo List in one browser, of which it is the data source and the
// delegate: one group with every shown item, none when nothing is shown. What is shown is the
// item container's list, narrowed by the filter while one is active; it is cached and dropped
// at every change that may alter it. The browser sits left of the info panel's slot (a split
// whose right pane is 304 to 400 points wide or collapsed) with the find bar's slot above it
// and the path bar's slot below both. The stage keeps the Photo List sorted by the sort
// settings, from wherever they change.
//
// Ownership: owned by the main window's controller. The library manager outlives it.
// Threads: GUI thread; the operations run on the loading queue and report on the GUI thread.
class KTStageSetupController : public KTBrowserStageController,
                               public KTCompareManagerDelegate,
                               public KTSearchPanelDelegate {
    Q_OBJECT
public:
    // Tags of the sort pop-up's entries: the kinds 0-4 and the two directions.
    static constexpr int kSortAscendingTag = 100;
    static constexpr int kSortDescendingTag = 101;

    KTStageSetupController(KTMainController *mainController, KTLibraryManager &libraryManager,
                           QObject *parent = nullptr);
    ~KTStageSetupController() override;

    QString displayName() const override;

    // Ways in. The first URL decides: inside a package that is no photo library, the package
    // alert; a name that is not UTF-8 whose bytes name something, the names message; nothing
    // there (whatever its name), the missing alert; a plain file, the files alert; otherwise
    // everything is imported, except later URLs inside a package that is no library. False when
    // nothing was queued.
    bool importItemsAtURLs(const QList<QUrl> &urls) override;
    // Paths from outside (the command line, a later launch, the file manager) are each judged
    // on their own, as importItemsAtURLs judges its first URL; a folder may also be looked into
    // for what an import would find there.
    struct OpenedURL {
        enum class Verdict {
            // A folder or library that an import takes; looked into: it holds a photo, a video
            // or a library the filters let in.
            Adds,
            // Looked into as far as the look may go without finding anything yet.
            MayAdd,
            // Looked into: nothing in it would be added.
            HoldsNothing,
            // Refused as importItemsAtURLs refuses a first URL.
            Package,
            NonUTF8Name,
            Missing,
            File,
        };
        QUrl url;
        Verdict verdict = Verdict::Adds;
        // Of a folder that holds nothing: the entries left out for their names (see
        // KTImportOperation::Prospect).
        quint64 nonUTF8NameCount = 0;
        QStringList nonUTF8Names;
    };
    using OpenedURLs = QList<OpenedURL>;
    // The judgement of `urls` with a look into each folder among them, as the filtering
    // settings of now would import it: a function to be called once, on a worker (it reads
    // the disk, at most openedFolderLookLimit() entries a folder). Once `shouldStop` answers
    // true it looks no further: the folders not looked through are MayAdd.
    using OpenedURLsJudge = std::function<OpenedURLs(const std::function<bool()> &shouldStop)>;
    OpenedURLsJudge openedURLsJudgement(const QList<QUrl> &urls);
    static bool addsAnything(const OpenedURLs &judged);
    // Imports the URLs that add or may add something in one import, and names each of the
    // others with its reason in one alert (the refusal's own alert when there is only one).
    // False when nothing was queued.
    bool importOpenedURLs(const OpenedURLs &judged);
    // Of a launch: importOpenedURLs, in place of the saved Photo List `saved` (which the
    // container holds when `shown`). The saved list stays in the catalog until the import
    // brings its first photos: then its files and child folders go, as an emptied catalog
    // would have lost them, and the Photo List holds what the import brings. The imports
    // queued meanwhile make their own records for the saved photos they meet, so that the
    // photos of the paths are the list whether the catalog held them or not. When the loading
    // ends without a photo, the saved list stays (and joins the container when it was not
    // shown), and each folder that was not looked through is told as one that holds nothing,
    // unless the loading was cancelled or found libraries. A path that can't be found and lies
    // in a place whose saved photos the catalog holds is not told here: the launch's notice of
    // those photos names the place.
    bool importOpenedURLsInPlaceOf(const OpenedURLs &judged, const KTImageList &saved, bool shown);
    // True while a saved list that the launch's import is to replace is in the catalog but not
    // in the container: a quit then leaves the catalog as it is.
    bool holdsUnshownSavedList() const { return m_savedListInPlace && !m_savedListInPlace->shown; }
    // Forgets the saved list waiting to be replaced, which then stays in the catalog untouched.
    void forgetSavedList() { m_savedListInPlace.reset(); }
    // `urls` judged with the look on a worker, then importOpenedURLs on the GUI thread, unless
    // the loading was cancelled meanwhile (which also ends the look).
    void importOpenedItemsAtURLs(const QList<QUrl> &urls);
    // How many entries the look into one opened folder reads before it gives up.
    qsizetype openedFolderLookLimit() const { return m_openedFolderLookLimit; }
    void setOpenedFolderLookLimitForTesting(qsizetype limit) { m_openedFolderLookLimit = limit; }
    // Called on the look's worker before (`looked` false) and after each look into a folder,
    // with the look's stop.
    using LookHook = std::function<void(bool looked, const std::function<bool()> &shouldStop)>;
    void setLookHookForTesting(LookHook hook) { m_lookHook = std::move(hook); }
    bool addLibraryItems(const std::vector<std::shared_ptr<KTLibraryItem>> &items) override;
    // The add button: the chooser, then importItemsAtURLs.
    void showOpenPanelToImportForDirectoryPath(const QString &directoryPath);
    // Refreshes every file of the Photo List unless something is loading.
    void updateFiles();
    void libraryManagerDidShowGrantAccess(const KTNotification &notification) override;
    // The order of the Photo List for the items the launch restore reads: a function that sorts
    // a list by the sort settings of now, to be called once on a worker before the items are
    // handed over. When the container then holds exactly what it sorted, and the settings are
    // the same, controllerDidRestoreItems has nothing left to sort.
    std::function<KTImageList(const KTImageList &)> restoredItemsSorter();
    // After the launch restore: asks about the missing items among them, then sorts the list
    // unless it arrived in the order of restoredItemsSorter().
    void controllerDidRestoreItems(const std::optional<KTImageList> &items) override;
    void controllerDidAppendItems(const std::optional<KTImageList> &items) override;
    void controllerDidChangeItems(const std::optional<KTImageList> &items) override;
    void controllerDidRemoveItems(const KTImageList &items) override;
    void controllerDidChangeOrder() override;
    void controllerDidChangeSelection() override;

    void ktViewWillAppear(bool animated) override;
    void ktViewDidAppear(bool animated) override;

    // The info panel's pane, right of the browser.
    QWidget *rightPanelContainerView() const { return infoPanelContainerView(); }
    QLabel *numberOfPhotosLabel() const { return m_numberOfPhotosLabel; }
    QPushButton *filterButton() const { return m_filterButton; }
    QPushButton *clearListButton() const { return m_clearListButton; }
    QPushButton *compareButton() const { return m_compareButton; }
    KTZoomSliderBar *zoomSliderBar() const { return m_zoomSliderBar; }

    // The find bar above the browser: a search panel installs its view here.
    void setFindBarView(QWidget *view);
    QWidget *findBarView() const { return m_findBarView; }
    void setFindBarVisible(bool visible);
    bool isFindBarVisible() const;

    // The shown list: the container's items, narrowed by the filter while it is active. The
    // filtered list is cached until the next change that may alter it; without a filter the
    // container's own list is shown, so that no copy of it is held that would make the
    // container's next append copy the whole list. The browser lists it.
    KTImageList filteredItems();
    qsizetype numberOfListedItems() override;
    std::shared_ptr<KTImage> listedItemAtIndex(qsizetype index) override;
    // The filter is active while the find bar shows a search panel.
    bool isFilterActive() const;
    const std::optional<KTPredicate> &filterPredicate() const { return m_filterPredicate; }
    void setFilterPredicate(const std::optional<KTPredicate> &predicate);
    // What a search panel's rules changing, resp. its last row going, comes to: the filter
    // follows, resp. ends and the panel goes, and everything shown follows.
    void searchPanelDidChangePredicate(const std::optional<KTPredicate> &predicate);
    void searchPanelShouldBeClosed();
    void searchControllerDidChangePredicate(KTSearchPanelController *controller) override;
    void searchControllerShouldBeClosed(KTSearchPanelController *controller) override;
    // The filter bar; null until the filter was first shown and after its last row went.
    KTSearchPanelController *searchController() const { return m_searchController; }

    // Refreshing.
    void updateBrowser();
    void updateStatusBar();
    void updateToolBar();

    // Sorting by "DHSetupSortKind" and "DHSetupSortDirection"; runs whenever either changes.
    void sortItems() override;

    // Toggles the filter. The first time it shows a search panel with one row; hiding keeps the
    // panel, and its rules, for the next time.
    void showFilterPanel();

    // Selects by location only for a single selected photo.
    void selectPhotosAtTheSameLocation() override;

    // Asks for a file (on the Desktop, "PhotoList.plist") and exports the shown list to it.
    void exportAllItemsToXML() override;

    // KTBrowserViewDataSource.
    QString messageStringForEmptyBrowserView(KTBrowserView *view, QImage *image,
                                             KTTextAttributes *attributes) override;
    bool acceptsItemsWithURLs() const override { return true; }
    bool browserViewAddItemsWithURLs(KTBrowserView *view, const QList<QUrl> &urls) override;
    bool acceptsLibraryItems() const override { return true; }
    bool browserViewAddLibraryItems(KTBrowserView *view,
                                    const QList<std::shared_ptr<KTLibraryItem>> &items) override;

    // KTBrowserViewDelegate: a double click marks or unmarks the item.
    void browserViewCellWasDoubleClickedAtIndex(KTBrowserView *view, qint64 index) override;

    // Each queues one operation and answers whether it did (an empty list queues nothing).
    bool startImportOperationWithURLs(const QList<QUrl> &urls);
    bool importLibraryItems(const std::vector<std::shared_ptr<KTLibraryItem>> &items);
    bool importAllItemsInLibraries(const KTLibraryList &libraries);
    void startUpdateOperationWithFiles(const KTImageList &files);

    // While the quit asks whether to save the Photo List, the list stays the one the question
    // is about: what the loading reports meanwhile waits, and is then dropped by cancelLoading
    // or, once released, handled in the order it came. The folders an import makes still reach
    // the catalog at once: records the import already changed point to them.
    void holdLoadingReports();
    void releaseLoadingReports();
    // Stops loading: no more operations run and none of their finishes is acted on (a
    // cancelled parse queues no import), and no look into opened paths under way imports. What was
    // already reported stays in the catalog and the list; the missing items found so far are still
    // asked about.
    void cancelLoading();
    // Returns when the loading queue has nothing left running, or when what runs is a library
    // read dropped at quit (KTDroppableRead), which adds nothing more. Any thread but the GUI
    // thread blocks; the GUI thread keeps its event loop turning.
    void waitUntilLoadingFinished();
    bool isLoading() const { return m_loadingOperationCount > 0; }
    quint64 loadingOperationCount() const { return m_loadingOperationCount; }
    KTImageList foundMissingItems() const { return m_foundMissingItems; }
    // Remembers a file found missing while loading, for the one question at the end.
    void noteMissingItem(const std::shared_ptr<KTImage> &item);

    // Filtering settings, from the user defaults.
    // "DHMinFileSize" in the unit "DHMinFileSizeUnit" (0 bytes … 4 TB, decimal); 0: no minimum.
    quint64 minFileSize() const;
    quint64 maxFileSize() const { return 0; }
    // The smallest side the "DHMinImageSize" slider asks for; 0: no minimum.
    quint64 minImageSize() const;
    quint64 maxImageSize() const { return 0; }
    // Whether the Filtering settings leave anything out: a size limit or an excluded file type.
    bool isFilteringSet() const;

    // Loading indicator.
    void showLoadingProgress(bool indeterminate);
    void hideLoadingProgress();
    void updateProgressWithValue(double value);

    // Comparing the shown items. The settings sheet comes first; on its OK the progress sheet
    // goes up (except for series of shots with nothing loading, which are quick), the stage
    // waits until the loading queue is empty and then builds the request from the list as it is
    // at that moment. At most one request at a time.
    void startComparing();
    void startComparingOperationWithCompareSettings(
        const std::shared_ptr<KTCompareSettings> &settings);
    // Drops the running request, if any: it is cancelled and reports nothing more. A start that
    // still waits for the loading to end does not happen.
    void cancelComparingOperation();
    // The progress sheet ended: 1 after a success, anything else after Stop or a failure.
    Q_INVOKABLE void compareDidFinish(KTDialogController *dialog, int returnCode, void *context);
    const std::shared_ptr<KTCompareRequest> &request() const { return m_request; }
    KTCompareProgressWindowController *progressController() const;
    // Where requests are run; null means the application's manager.
    void setCompareManager(KTCompareManager *manager) { m_compareManager = manager; }

    // KTCompareManagerDelegate.
    void compareManagerWillPrepareImages(KTCompareManager *manager) override;
    void compareManagerDidPrepareImages(KTCompareManager *manager) override;
    void compareManagerWillPreloadImages(KTCompareManager *manager) override;
    void compareManagerDidPreloadImage(KTCompareManager *manager,
                                       const std::shared_ptr<KTImage> &image,
                                       const QImage &thumbnail, double progress) override;
    void compareManagerDidPreloadImages(KTCompareManager *manager) override;
    void compareManagerWillCompareImages(KTCompareManager *manager) override;
    void compareManagerDidCompareImage(KTCompareManager *manager,
                                       const std::shared_ptr<KTImage> &image,
                                       const std::shared_ptr<KTImage> &otherImage,
                                       double progress) override;
    void compareManagerDidCompareImages(KTCompareManager *manager) override;
    void compareManagerWillRegroupImages(KTCompareManager *manager) override;
    void compareManagerDidRegroupImages(KTCompareManager *manager) override;
    void compareManagerDidFinishWithResult(
        KTCompareManager *manager, const std::shared_ptr<KTCompareResults> &results) override;
    void compareManagerDidFailWithError(KTCompareManager *manager, const KTError &error) override;

    // Commands: "updateFiles:", "addFolderButtonClicked:", "cancelLoading:", "startComparing:",
    // the sort, filter, selection and export commands above.
    bool validateCommand(const QByteArray &command, QAction *item) override;

protected:
    QWidget *loadView() override;
    void ktViewDidLoad() override;

private:
    // What the stage listens to while one operation loads; the registrations end with it.
    struct Loading {
        using Handler = std::function<void(const KTNotification &)>;
        // Listens to the operation's notification `name`, which waits while the reports are
        // held unless `heldBack` is false.
        void observe(const QString &name, Handler handler, bool heldBack = true);

        KTStageSetupController *stage = nullptr;
        const KTOperation *key = nullptr;
        std::weak_ptr<KTOperation> operation;
        std::vector<KTObserverRegistration> observers;
    };

    // The loading of the operation `key`, which shows the loading progress once it posts
    // `didStartName`.
    Loading loadingOf(const KTOperation *key, const QString &didStartName);

    void queueOperation(const std::shared_ptr<KTOperation> &operation, Loading loading);
    // Runs `report` now, or once the reports are released (never when the loading is
    // cancelled first).
    void whenReportsAreLet(std::function<void()> report);
    // Applies the filtering settings, listens to the import and queues it.
    void queueImportOperation(const std::shared_ptr<KTImportOperation> &operation);
    // Forgets the operation's observers and counts it done; true when loading has ended.
    bool operationDidFinish(const KTOperation *operation);
    void loadingDidEnd(bool askAboutMissingItems);
    void importOperationDidTakeBackPlaces(const KTNotification &notification);
    void importOperationDidCreateFiles(const KTNotification &notification);
    void importOperationDidFinish(const KTOperation *operation, const KTNotification &notification);
    void parseLibrariesOperationDidFinish(const KTOperation *operation,
                                          const KTNotification &notification);
    void showMissingItemsWarningIfNeed();
    // A filter shown or changed lists other items: the list shows from its top, with the kept
    // selection scrolled to only as far as its cell needs.
    void showFilteredListFromItsTop();
    void showSkippedItemsMessage(quint64 count);
    // Tells of the files and folders an import left out for their names, naming `names` of them.
    void showNonUTF8NamesMessage(quint64 count, const QStringList &names);
    // Library items whose original is a folder: not a filter's doing, so told on their own.
    void showFolderItemsMessage(quint64 count);
    // Why importItemsAtURLs refuses URLs that start with `url`, without a look into it: Adds
    // when it takes them.
    static OpenedURL::Verdict verdictOf(const QUrl &url);
    // The import's filtering settings of now, and the file types it looks for.
    std::shared_ptr<KTImportOperation> makeURLImportOperation(const QList<QUrl> &urls);
    void applyFilteringSettings(KTImportOperation &operation) const;
    // The saved list waiting for the launch's import gives way to its first photos; resp. stays,
    // told of the folders that brought nothing when `tell`.
    void replaceSavedList();
    void keepSavedList(bool tell);
    // A critical alert with one button, "OK".
    void showRefusalAlert(const QString &message, const QString &informative);
    void showPackageAlert();
    // Nothing is at the URL's path; the path is named.
    void showMissingAlert(const QUrl &url);
    void showFilesAlert(const QUrl &file);
    // The folder holds nothing that an import would add.
    void showHoldsNothingAlert(const QUrl &folder);
    // The alert of one refused or empty path.
    void showRefusal(const OpenedURL &opened);
    // One alert that names each of `refused` with its reason.
    void showRefusedURLsAlert(const OpenedURLs &refused);
    // Asks which of the libraries an import found to add, and whether to import their photos.
    void runFoundLibrariesDialog(const KTLibraryList &created, const KTLibraryList &updated);
    void addBrowserCommands();
    // The browser under the find bar, in the browser pane.
    QWidget *makeBrowserArea(QWidget *parent);
    QWidget *makeToolBar(QWidget *parent);
    void makeContextMenu();
    // Everything shown follows a new list.
    void refreshAll();
    // Everything shown follows a new filter; the selected photos it still shows stay selected.
    void refreshAfterFilterChange();
    // Reloads the browser and selects those of `picked` it shows; when it shows none of them, the
    // first selected position holds, as in any reload.
    void reloadBrowserKeepingShownItems(const KTImageList &picked);
    // Builds the request once the loading queue is empty, unless start `token` was stopped.
    void startComparingWhenLoadingEnds(const std::shared_ptr<KTCompareSettings> &settings,
                                       quint64 token);
    static constexpr int kLoadingPollMilliseconds = 50;

    KTLibraryManager &m_libraryManager;
    KTOperationQueue m_loadingOperationQueue;
    quint64 m_loadingOperationCount = 0;
    std::vector<Loading> m_loading;
    KTImageList m_foundMissingItems;
    QSet<const KTImage *> m_foundMissingSet;
    // The sort settings that the last restoredItemsSorter() sorts by, and what it sorted (set
    // on the worker before the restore hands its items over), until the restore ends.
    std::optional<SortSetting> m_restoreSort;
    std::shared_ptr<KTImageList> m_restoreSorted;
    QProgressBar *m_loadingProgress = nullptr;
    QPushButton *m_loadingCancelButton = nullptr;

    QWidget *m_findBarContainer = nullptr;
    QWidget *m_findBarView = nullptr;
    QPointer<KTSearchPanelController> m_searchController;
    QLabel *m_numberOfPhotosLabel = nullptr;
    KTZoomSliderBar *m_zoomSliderBar = nullptr;
    QPushButton *m_filterButton = nullptr;
    QPushButton *m_clearListButton = nullptr;
    QPushButton *m_compareButton = nullptr;

    std::optional<KTImageList> m_filteredItems;
    std::optional<KTPredicate> m_filterPredicate;

    std::shared_ptr<KTCompareRequest> m_request;
    QPointer<KTCompareProgressWindowController> m_progressController;
    KTCompareManager *m_compareManager = nullptr;
    // The start that waits for the loading queue: it builds the request only while this still
    // holds its number. A stop of the progress sheet sets it to 0, so a start that was stopped
    // while photos were still being added never runs.
    quint64 m_pendingStartToken = 0;
    quint64 m_lastStartToken = 0;
    // Enough for a folder of folders of photos; a tree that holds no photo among its first
    // entries is taken as one that may hold some deeper.
    qsizetype m_openedFolderLookLimit = 20000;
    // The saved list of a launch that waits for its import's first photos.
    struct SavedListInPlace {
        KTImageList files;
        bool shown = false;
        // The topmost child folders of its root folders, which go with its files, and the
        // records the imports meanwhile leave to one side.
        KTFolderList childFolders;
        std::shared_ptr<const KTImportOperation::GivingWay> givingWay;
        // The folders imported without a look through them, and whether the import found
        // libraries.
        OpenedURLs notLookedThrough;
        bool broughtLibraries = false;
        // While the found-libraries question is up: the library's photos, if the user takes
        // them, are what takes the saved list's place.
        bool awaitsLibraryChoice = false;
    };
    std::optional<SavedListInPlace> m_savedListInPlace;
    LookHook m_lookHook;
    // While engaged, the loading's reports wait here in order (holdLoadingReports).
    std::optional<std::vector<std::function<void()>>> m_heldReports;
    // Set when the loading is cancelled: the look into opened paths under way stops.
    std::shared_ptr<std::atomic<bool>> m_openedLookStop;
    // A look into opened paths imports only while this still holds the number it began with.
    quint64 m_openedLookToken = 0;
};
