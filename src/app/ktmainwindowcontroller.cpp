#include "app/ktmainwindowcontroller.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QShortcut>
#include <QTimer>

#include "app/ktmainwindow.h"
#include "app/ktstatisticsmanager.h"
#include "app/ktwindowgeometry.h"
#include "browser/ktpreviewpanel.h"
#include "controls/ktalert.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "fileops/ktfilemanager.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktdesktopnotifications.h"
#include "platform/ktdispatch.h"
#include "platform/ktdroppableread.h"
#include "platform/ktlogging.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktuserdefaults.h"
#include "views/dialogs/ktverysimpleprogresswindowcontroller.h"
#include "views/ktnavigationcontroller.h"
#include "views/ktstagecontrollerbase.h"
#include "views/marked/ktstagemarkedcontroller.h"
#include "views/mediapalette/ktmediapalettecontroller.h"
#include "views/photolist/ktstagesetupcontroller.h"
#include "views/results/ktstageresultscontroller.h"

KTMainWindowController::KTMainWindowController(KTLibraryManager &libraryManager,
                                               KTFileManager *fileManager,
                                               KTUserDefaults &userDefaults, QObject *parent)
    : QObject(parent),
      m_libraryManager(libraryManager),
      m_fileManager(fileManager),
      m_userDefaults(userDefaults) {
    m_commands.add("showSetupMode:", [this](QObject *) { showSetupMode(); });
    m_commands.add("showResultsMode:", [this](QObject *) { showResultsMode(); });
    m_commands.add("showMarkedMode:", [this](QObject *) { showMarkedMode(); });
    m_commands.add("showPreviousMode:", [this](QObject *) { showPreviousMode(); });
    m_commands.add("showMarkedPhotos:", [this](QObject *) { showMarkedPhotos(); });
    m_commands.add("clearPhotosList:", [this](QObject *) { clearPhotosList(); });
    m_commands.add("autoLockAllItems:", [this](QObject *) { autoLockAllItems(); });
    m_commands.add("showMediaPalette:", [this](QObject *) { showMediaPalette(); });
    m_commands.add("hideMediaPalette:", [this](QObject *) { hideMediaPalette(); });
    m_commands.add("toggleMediaPalette:", [this](QObject *) { toggleMediaPalette(); });
}

KTMainWindowController::~KTMainWindowController() {
    m_observers.clear();
    // The palette floats above the window and hands its items to the stages.
    m_mediaPalette.reset();
    // The stages go before the container and the window they refer to.
    delete m_markedViewController;
    delete m_resultsViewController;
    delete m_setupViewController;
    delete m_navigationController;
    delete m_window;
}

QWidget *KTMainWindowController::window() const { return m_window; }

void KTMainWindowController::showWindow() {
    if (!m_window) windowDidLoad();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void KTMainWindowController::windowDidLoad() {
    m_window = new KTMainWindow;
    m_window->setShouldCloseHandler([this] { return windowShouldClose(); });
    KTNotificationCenter &center = KTNotificationCenter::defaultCenter();
    auto observe = [&](const QString &name, const void *sender,
                       std::function<void(const KTNotification &)> handler) {
        m_observers.emplace_back(center, center.addObserver(name, sender, std::move(handler)));
    };

    if (m_fileManager) {
        auto removed = [this](const KTNotification &notification) {
            noteFileManagerDidRemoveOperationItems(
                notification.value(kKTFileManagerItemsKey).value<KTOperationItemList>());
        };
        observe(kKTFileManagerDidMoveItemsNotification, m_fileManager, removed);
        observe(kKTFileManagerDidMoveItemsToTrashNotification, m_fileManager, removed);
    }

    m_itemsContainer = std::make_unique<KTItemContainer>();
    followMarksOf(*m_itemsContainer);
    const KTItemContainer *container = m_itemsContainer.get();
    observe(kKTContainerDidChangeItemsNotification, container, [this](const KTNotification &n) {
        forwardToTopStage(&KTStageControllerBase::containerDidChangeItems, n);
    });
    observe(kKTContainerDidAppendItemsNotification, container, [this](const KTNotification &n) {
        forwardToTopStage(&KTStageControllerBase::containerDidAppendItems, n);
    });
    observe(kKTContainerDidRemoveItemsNotification, container, [this](const KTNotification &n) {
        forwardToTopStage(&KTStageControllerBase::containerDidRemoveItems, n);
    });
    observe(kKTContainerDidChangeOrderNotification, container, [this](const KTNotification &n) {
        forwardToTopStage(&KTStageControllerBase::containerDidChangeOrder, n);
    });

    const KTLibraryManager *manager = &m_libraryManager;
    observe(kKTLibraryManagerDidAddFiles, manager, [this](const KTNotification &n) {
        forwardToTopStage(&KTStageControllerBase::libraryManagerDidAddFiles, n);
    });
    observe(kKTLibraryManagerDidRemoveFiles, manager, [this](const KTNotification &n) {
        forwardToTopStage(&KTStageControllerBase::libraryManagerDidRemoveFiles, n);
    });
    observe(kKTLibraryManagerDidShowGrantAccess, manager, [this](const KTNotification &n) {
        forwardToTopStage(&KTStageControllerBase::libraryManagerDidShowGrantAccess, n);
    });

    m_navigationController = new KTNavigationController;
    m_window->setCentralWidget(m_navigationController->view());
    connect(m_navigationController, &QObject::destroyed, this,
            [this] { m_navigationController = nullptr; });

    m_setupViewController = new KTStageSetupController(this, m_libraryManager);
    m_navigationController->pushViewController(m_setupViewController, false);

    if (m_userDefaults.boolForKey(kKTFirstTimeLaunchKey)) {
        m_userDefaults.setBool(kKTFirstTimeLaunchKey, false);
        // The first launch opens the window at its largest size.
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
    } else {
        restoreWindowGeometry();
    }
}

void KTMainWindowController::restoreWindowGeometry() {
    if (!ktapp::restoreWindowGeometry(*m_window, m_userDefaults, kKTMainWindowGeometryKey) &&
        m_userDefaults.hasStoredValueForKey(kKTMainWindowGeometryKey))
        qCInfo(lcUi) << "The main window's stored geometry is unusable; the default is used";
}

void KTMainWindowController::saveWindowGeometry() {
    if (m_window) ktapp::storeWindowGeometry(*m_window, m_userDefaults, kKTMainWindowGeometryKey);
}

KTStageControllerBase *KTMainWindowController::topStage() const {
    if (!m_navigationController) return nullptr;
    return qobject_cast<KTStageControllerBase *>(m_navigationController->topViewController());
}

void KTMainWindowController::forwardToTopStage(
    void (KTStageControllerBase::*entry)(const KTNotification &),
    const KTNotification &notification) {
    // The changes these notifications report are all made on the GUI thread; one that is not
    // is brought there rather than touching widgets from a worker.
    if (!ktplatform::isMainThread()) {
        QPointer<KTMainWindowController> self(this);
        ktplatform::dispatchMain([self, entry, notification] {
            if (self) self->forwardToTopStage(entry, notification);
        });
        return;
    }
    if (KTStageControllerBase *stage = topStage()) (stage->*entry)(notification);
    Q_EMIT commandStateChanged();
}

KTMediaPaletteController &KTMainWindowController::mediaPalette() {
    if (!m_mediaPalette) {
        m_mediaPalette = std::make_unique<KTMediaPaletteController>(this);
        m_mediaPalette->setDelegate(this);
    }
    return *m_mediaPalette;
}

void KTMainWindowController::showMediaPalette() {
    mediaPalette().showPalette();
    Q_EMIT commandStateChanged();
}

void KTMainWindowController::hideMediaPalette() {
    // A question on the palette (its trash question) keeps it open until answered.
    if (m_mediaPalette && ktcontrols::hasAttachedSheet(m_mediaPalette->window())) {
        QApplication::beep();
        return;
    }
    if (m_mediaPalette) m_mediaPalette->hidePalette();
    Q_EMIT commandStateChanged();
}

void KTMainWindowController::toggleMediaPalette() {
    if (m_mediaPalette && m_mediaPalette->isVisible())
        hideMediaPalette();
    else
        showMediaPalette();
}

bool KTMainWindowController::mediaPaletteAddLibraryItems(
    KTMediaPaletteController &, const std::vector<std::shared_ptr<KTLibraryItem>> &items) {
    return addLibraryItems(items);
}

bool KTMainWindowController::importItemsAtURLs(const QList<QUrl> &urls) {
    KTStageControllerBase *stage = topStage();
    return stage && stage->importItemsAtURLs(urls);
}

void KTMainWindowController::importOpenedURLs(const QList<QUrl> &urls) {
    KTStageControllerBase *stage = topStage();
    if (stage && stage == m_setupViewController) {
        m_setupViewController->importOpenedItemsAtURLs(urls);
    } else if (stage) {
        // Another stage refuses them as it refuses a drop.
        stage->importItemsAtURLs(urls);
    }
}

bool KTMainWindowController::addLibraryItems(
    const std::vector<std::shared_ptr<KTLibraryItem>> &items) {
    KTStageControllerBase *stage = topStage();
    return stage && stage->addLibraryItems(items);
}

void KTMainWindowController::showSetupMode() {
    if (!m_navigationController || !m_setupViewController) return;
    if (m_navigationController->topViewController() != m_setupViewController)
        m_navigationController->showViewController(m_setupViewController, true);
    Q_EMIT commandStateChanged();
}

void KTMainWindowController::showResultsMode() {
    if (!m_navigationController) return;
    if (!m_resultsViewController) m_resultsViewController = new KTStageResultsController(this);
    if (m_navigationController->topViewController() != m_resultsViewController)
        m_navigationController->showViewController(m_resultsViewController, true);
    Q_EMIT commandStateChanged();
}

void KTMainWindowController::showMarkedMode() {
    if (!m_navigationController) return;
    if (!m_markedViewController) m_markedViewController = new KTStageMarkedController(this);
    if (m_navigationController->topViewController() != m_markedViewController)
        m_navigationController->showViewController(m_markedViewController, true);
    Q_EMIT commandStateChanged();
}

void KTMainWindowController::showPreviousMode() {
    if (m_navigationController) m_navigationController->popViewControllerAnimated(true);
    Q_EMIT commandStateChanged();
}

void KTMainWindowController::showResultsModeAfterComparison() {
    if (!m_resultsViewController) m_resultsViewController = new KTStageResultsController(this);
    m_resultsViewController->setNeedsUpdateAfterComparison(true);
    showResultsMode();
}

void KTMainWindowController::deliverUserNotification(const QString &title,
                                                     const QString &informativeText) {
    KTDesktopNotifications *notifications =
        m_desktopNotificationsProvider ? m_desktopNotificationsProvider() : nullptr;
    if (notifications) notifications->deliverNotification(title, informativeText);
}

void KTMainWindowController::autoLockAllItems() {
    if (KTStageControllerBase *stage = topStage()) {
        if (stage->respondsToCommand("autoLockAllItems:"))
            stage->performCommand("autoLockAllItems:", this);
    }
}

void KTMainWindowController::clearPhotosList() {
    auto *alert = new KTAlert(this);
    alert->setAlertStyle(KTAlertStyle::Critical);
    alert->setMessageText(tr("Are you sure you want to clear Photo List?"));
    alert->addButtonWithTitle(tr("Clear"));
    alert->addButtonWithTitle(tr("Cancel"));
    alert->setInformativeText(
        tr("Click Clear button if you want to clear Photo List and start from scratch."));
    alert->beginSheetModalForWindow(m_window, [this, alert](int returnCode) {
        alert->deleteLater();
        if (returnCode != KTAlert::kDefaultReturn) return;
        // Whatever stage is on top: an import still running would add to the list again.
        if (m_setupViewController) m_setupViewController->cancelLoading();
        m_libraryManager.removeAllFiles();
        showSetupMode();
    });
}

void KTMainWindowController::noteFileManagerDidRemoveOperationItems(
    const KTOperationItemList &items) {
    KTImageList files;
    QStringList libraryItemUUIDs;
    for (const auto &item : items) {
        if (!item) continue;
        const std::optional<qint64> fileID = item->operationFileID();
        if (fileID && *fileID != 0) {
            if (auto file = std::dynamic_pointer_cast<KTImage>(item)) files.append(file);
        } else {
            libraryItemUUIDs.append(item->operationLibraryItemUUID());
        }
    }
    if (!libraryItemUUIDs.isEmpty()) {
        QHash<QString, std::shared_ptr<KTImage>> byIdentity;
        for (const auto &file : m_libraryManager.allFiles()) {
            if (file && !file->libraryItemUUID().isEmpty())
                byIdentity.insert(file->libraryItemUUID(), file);
        }
        for (const QString &uuid : libraryItemUUIDs) {
            if (uuid.isEmpty()) continue;
            if (const auto file = byIdentity.value(uuid)) files.append(file);
        }
    }
    if (!files.isEmpty()) m_libraryManager.removeFiles(files);
}

KTFileManager &KTMainWindowController::fileManager() const {
    return m_fileManager ? *m_fileManager : KTFileManager::defaultManager();
}

KTTrashOutcome KTMainWindowController::noteItemsWereTrashed(const KTImageList &items,
                                                            const KTImageList &deleted) {
    KTStatisticsManager &statistics = KTStatisticsManager::sharedInstance();
    statistics.noteItemsWereRemoved(items, deleted);
    KTTrashOutcome outcome;
    outcome.freedSize = statistics.lastFreedSize();
    outcome.freedCount = statistics.lastFreedCount();
    outcome.deletedFileCount = statistics.lastDeletedFileCount();
    outcome.fileCount = statistics.lastFreedFileCount() - outcome.deletedFileCount;
    outcome.iPhotoCount = statistics.lastFreedIPhotoCount();
    outcome.apertureCount = statistics.lastFreedApertureCount();
    outcome.lightroomCount = statistics.lastFreedLightroomCount();
    return outcome;
}

void KTMainWindowController::togglePreviewPanel(bool fullScreen) {
    if (KTPreviewPanel::sharedPreviewPanelExists() &&
        KTPreviewPanel::sharedPreviewPanel().isVisible())
        KTPreviewPanel::sharedPreviewPanel().closePanel();
    else
        KTPreviewPanel::sharedPreviewPanel().showPanel(fullScreen);
}

KTVerySimpleProgressWindowController *KTMainWindowController::beginProgressSheet(
    const QString &label) {
    auto *sheet = new KTVerySimpleProgressWindowController(m_window);
    sheet->beginSheetForHostWindow(m_window);
    sheet->progressLabel()->setText(label);
    // No range: the bar runs without a known end.
    sheet->progressIndicator()->setRange(0, 0);
    return sheet;
}

KTVerySimpleProgressWindowController *KTMainWindowController::beginRestoreSheet(
    const QString &label) {
    KTVerySimpleProgressWindowController *sheet = beginProgressSheet(label);
    m_restoreSheet = sheet;
    // The sheet is modal, so the menu's Quit key does not reach past it; it takes the key itself.
    auto *quit = new QShortcut(QKeySequence::Quit, sheet);
    connect(quit, &QShortcut::activated, this, &KTMainWindowController::terminateRequest);
    return sheet;
}

void KTMainWindowController::endProgressSheet(KTVerySimpleProgressWindowController *sheet) {
    if (!sheet) return;
    sheet->progressIndicator()->setRange(0, 1);
    sheet->defaultButtonClick();
    sheet->deleteLater();
}

void KTMainWindowController::runInBackground(int priority, std::function<void()> work,
                                             std::function<void()> done) {
    QPointer<KTMainWindowController> self(this);
    const int delay = m_sheetDelay;
    // The quit's work runs at low priority: the end of the session waits for it.
    std::shared_ptr<std::atomic<bool>> ended;
    if (priority < 0) ended = m_quitWorkEnded = std::make_shared<std::atomic<bool>>(false);
    ktplatform::dispatchGlobal(
        priority < 0 ? KTQueuePriority::Low : KTQueuePriority::Default,
        [self, delay, ended, work = std::move(work), done = std::move(done)]() mutable {
            work();
            if (ended) ended->store(true);
            ktplatform::dispatchAfter(delay, [self, done = std::move(done)] {
                if (self) done();
            });
        });
}

void KTMainWindowController::restoreItemsFromDatabaseWithCompletionHandler(
    std::function<void()> completion) {
    QPointer<KTVerySimpleProgressWindowController> sheet =
        beginRestoreSheet(tr("Restoring Photo List\u2026"));
    auto files = std::make_shared<KTImageList>();
    KTLibraryManager *manager = &m_libraryManager;
    std::function<KTImageList(const KTImageList &)> sortLikePhotoList;
    if (m_setupViewController) sortLikePhotoList = m_setupViewController->restoredItemsSorter();
    runRestoreWork(
        [manager, files,
         sortLikePhotoList = std::move(sortLikePhotoList)](const std::function<bool()> &) {
            manager->prepareToUse();
            *files = readSavedPhotoList(*manager, sortLikePhotoList);
        },
        [this, sheet, files, completion = std::move(completion)]() mutable {
            handOverRestoredFiles(sheet, files, 0, std::move(completion));
        });
}

KTImageList KTMainWindowController::readSavedPhotoList(
    KTLibraryManager &manager, const std::function<KTImageList(const KTImageList &)> &sorter) {
    manager.readDataFromDatabase();
    KTImageList files = manager.allFiles();
    // Whether each file is there, and still the one its saved mark was made on.
    manager.checkSavedFilesOnDisk(files);
    // The worker sorts the files the way the Photo List will show them, so that the GUI thread
    // does not spend a long stall on sorting them once they arrive.
    return sorter ? sorter(files) : files;
}

void KTMainWindowController::handOverRestoredFiles(
    QPointer<KTVerySimpleProgressWindowController> sheet, std::shared_ptr<const KTImageList> files,
    qsizetype start, std::function<void()> completion) {
    // A slice per turn, so that the window keeps painting while 100,000 files come in. The
    // sheet stays up until the last one is in: opened files are refused and a quit drops the
    // restore until the list is whole, so a save at quit never finds half of it.
    if (m_restoreDropped) return;
    if (start < files->size()) {
        const qsizetype end = std::min(files->size(), start + m_restoreSliceSize);
        m_itemsContainer->addItems(files->mid(start, end - start));
        // The end of the restore below also gets a turn of its own.
        QTimer::singleShot(0, this,
                           [this, sheet, files, end, completion = std::move(completion)]() mutable {
                               handOverRestoredFiles(sheet, files, end, std::move(completion));
                           });
        return;
    }
    endProgressSheet(sheet);
    if (m_setupViewController) m_setupViewController->controllerDidRestoreItems(*files);
    Q_EMIT commandStateChanged();
    if (completion) completion();
}

void KTMainWindowController::restoreDatabaseAndImportURLs(const QList<QUrl> &urls,
                                                          std::function<void()> completion) {
    if (!m_setupViewController) {
        restoreItemsFromDatabaseWithCompletionHandler(std::move(completion));
        return;
    }
    // The saved list makes way only for photos: a path that is not there, a plain file, a name
    // that is not UTF-8 or a folder without a photo would leave the user with neither. Which
    // paths bring photos takes a look into the folders, made behind the sheet before the
    // catalog opens; when none brings anything for sure, the saved list comes back as after a
    // launch without paths, and the Photo List names each path that adds nothing with its
    // reason. Either way the saved list stays in the catalog until the import brings its first
    // photos: a quit before then, or a folder that brings nothing after all, keeps it.
    QPointer<KTVerySimpleProgressWindowController> sheet =
        beginRestoreSheet(tr("Preparing to launch\u2026"));
    const QString restoring = tr("Restoring Photo List\u2026");
    KTStageSetupController::OpenedURLsJudge judge =
        m_setupViewController->openedURLsJudgement(urls);
    std::function<KTImageList(const KTImageList &)> sortLikePhotoList =
        m_setupViewController->restoredItemsSorter();
    auto judged = std::make_shared<KTStageSetupController::OpenedURLs>();
    auto files = std::make_shared<KTImageList>();
    KTLibraryManager *manager = &m_libraryManager;
    runRestoreWork(
        [manager, judge = std::move(judge), sortLikePhotoList = std::move(sortLikePhotoList),
         judged, files, sheet, restoring](const std::function<bool()> &dropped) {
            *judged = judge(dropped);
            // A quit during the look: the catalog is not even opened.
            if (dropped()) return;
            manager->prepareToUse();
            if (KTStageSetupController::addsAnything(*judged)) {
                // Not shown: the photos of the opened paths take its place. It is listed still
                // when they bring nothing after all, so it is looked at as the restore looks.
                manager->readDataFromDatabase();
                *files = manager->allFiles();
                manager->checkSavedFilesOnDisk(*files);
                return;
            }
            ktplatform::dispatchMain([sheet, restoring] {
                if (sheet) sheet->progressLabel()->setText(restoring);
            });
            *files = readSavedPhotoList(*manager, sortLikePhotoList);
        },
        [this, sheet, judged, files, completion = std::move(completion)]() mutable {
            if (!KTStageSetupController::addsAnything(*judged)) {
                handOverRestoredFiles(
                    sheet, files, 0, [this, judged, files, completion = std::move(completion)] {
                        if (m_setupViewController)
                            m_setupViewController->importOpenedURLsInPlaceOf(*judged, *files, true);
                        if (completion) completion();
                    });
                return;
            }
            endProgressSheet(sheet);
            if (m_setupViewController) {
                m_setupViewController->importOpenedURLsInPlaceOf(*judged, *files, false);
                m_setupViewController->controllerDidRestoreItems(std::nullopt);
            }
            Q_EMIT commandStateChanged();
            if (completion) completion();
        });
}

void KTMainWindowController::runRestoreWork(
    std::function<void(const std::function<bool()> &dropped)> work, std::function<void()> done) {
    auto progress = std::make_shared<RestoreWork>();
    m_restoreWork = progress;
    runInBackground(
        0,
        [progress, work = std::move(work)] {
            {
                std::scoped_lock lock(progress->mutex);
                progress->thread = std::this_thread::get_id();
                progress->started = true;
            }
            work([progress] { return progress->dropped.load(); });
            std::scoped_lock lock(progress->mutex);
            progress->ended = true;
        },
        [this, done = std::move(done)] {
            if (!m_restoreDropped) done();
        });
}

bool KTMainWindowController::isRestoringPhotoList() const {
    return m_restoreSheet && m_window && ktcontrols::attachedSheet(m_window) == m_restoreSheet;
}

void KTMainWindowController::dropRestore() {
    m_restoreDropped = true;
    if (m_restoreWork) m_restoreWork->dropped = true;
    // The catalog's read ends at its next row, however long the rest would take.
    m_libraryManager.dropCatalogRead();
    stopLoadingBeforeQuit();
    const std::shared_ptr<RestoreWork> work = m_restoreWork;
    if (!work) return;
    // The work may be opening the catalog, which is waited for; the catalog's read and its mend
    // (the damaged catalog written anew) end at their next row, leaving the catalog as it was;
    // inside a library read it is held and never touches the catalog again. It may also wait for a
    // call on this thread, so the event loop turns (without user input) while it is waited for.
    auto settled = [work] {
        std::scoped_lock lock(work->mutex);
        return work->ended || (work->started && ktplatform::isInDroppedRead(work->thread));
    };
    if (settled()) return;
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (settled()) loop.quit();
    });
    poll.start(10);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void KTMainWindowController::terminateDuringRestore() {
    dropRestore();
    const QPointer<KTVerySimpleProgressWindowController> sheet = m_restoreSheet;
    // Closed as it is: what it held when the launch began is what the next launch restores.
    runInBackground(
        -1, [this] { m_libraryManager.prepareToTerminate(); },
        [this, sheet] {
            endProgressSheet(sheet);
            Q_EMIT terminateReply(true);
        });
}

bool KTMainWindowController::windowShouldClose() {
    if (m_window && ktcontrols::hasAttachedSheet(m_window)) {
        QApplication::beep();
        m_window->raise();
        m_window->activateWindow();
        return false;
    }
    Q_EMIT terminateRequest();
    return false;
}
