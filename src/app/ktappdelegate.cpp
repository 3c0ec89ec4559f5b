#include "app/ktappdelegate.h"

#include <functional>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QVariant>

#include "app/ktappdefaults.h"
#include "app/ktcacheemptyinglater.h"
#include "app/ktcatalogwarning.h"
#include "app/ktcommandline.h"
#include "app/ktmainmenu.h"
#include "app/ktmainwindow.h"
#include "app/ktmainwindowcontroller.h"
#include "app/ktproductmanager.h"
#include "app/ktstatisticsmanager.h"
#include "controls/ktalert.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "engine/ktresourcemanager.h"
#include "fileops/ktfilemanager.h"
#include "foundation/ktfilelocation.h"
#include "foundation/ktpathmanager.h"
#include "foundation/ktuttype.h"
#include "imaging/ktthumbnailcache.h"
#include "imaging/ktthumbnailcacheremoval.h"
#include "items/ktimage.h"
#include "items/ktlibraryinterface.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktlibrary.h"
#include "platform/ktdesktopnotifications.h"
#include "platform/ktdispatch.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktuserdefaults.h"
#include "preferences/ktcacheemptyingalert.h"
#include "preferences/ktpreferenceswindowcontroller.h"
#include "preferences/ktvaluetransformers.h"
#include "views/ktstagecontrollerbase.h"
#include "views/tipspalette/kttipspalettecontroller.h"

namespace {

// How long the session's end waits, all writes together, for a catalog that another program
// holds: a reader that lets go at once still lets the list be saved, and the end stays within
// what a logout waits for.
constexpr int kSessionEndCatalogWaitMilliseconds = 1000;

// Runs the steps in order, each on a turn of the event loop of its own, while `context` lives.
void runTurnByTurn(QObject *context, QList<std::function<void()>> steps) {
    if (steps.isEmpty()) return;
    QTimer::singleShot(0, context, [context, steps = std::move(steps)]() mutable {
        const std::function<void()> step = steps.takeFirst();
        step();
        runTurnByTurn(context, std::move(steps));
    });
}

// The libraries below `root`: a deep walk that skips hidden entries, never enters a package or
// a library, and never follows a symbolic link (a link can make the walk endless).
QList<QUrl> librariesBelow(const QString &root) {
    QList<QUrl> found;
    QStringList folders{root};
    while (!folders.isEmpty()) {
        const QString folder = folders.takeLast();
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &entry : entries) {
            if (entry.isSymLink()) continue;
            const QUrl url = QUrl::fromLocalFile(entry.filePath());
            if (KTLibrary::isLibraryAtURL(url)) {
                found.append(url);
            } else if (entry.isDir() && !ktfoundation::isPackageAtPath(entry.filePath())) {
                folders.append(entry.filePath());
            }
        }
    }
    return found;
}

}  // namespace

KTAppDelegate::KTAppDelegate(KTLibraryManager &libraryManager, KTFileManager *fileManager,
                             KTUserDefaults &userDefaults, QObject *parent)
    : QObject(parent),
      m_libraryManager(libraryManager),
      m_fileManager(fileManager),
      m_userDefaults(userDefaults) {
    m_commands.add("emptyCache:", [this](QObject *) { emptyCache(); });
    m_commands.add("terminate:", [this](QObject *) { requestQuit(); });
    m_commands.add("showWebsite:",
                   [](QObject *) { KTProductManager::defaultManager().showWebPage(); });
    m_commands.add("contactSupport:",
                   [](QObject *) { KTProductManager::defaultManager().contactSupport(); });
    m_commands.add("showManual:",
                   [](QObject *) { KTProductManager::defaultManager().showManual(); });
    m_commands.add("showPreferences:", [this](QObject *) { showPreferences(); });
    m_commands.add("showPreferencesWithAutomarkRules:",
                   [this](QObject *) { showPreferencesWithAutomarkRules(); });
    m_commands.add("showPreferencesWithFiltering:",
                   [this](QObject *) { showPreferencesWithFiltering(); });
    m_commands.add("showHideTipsPalette:", [this](QObject *) { showHideTipsPalette(); });
    m_commands.add("autoLockAllItems:", [this](QObject *) {
        if (m_mainWindowController) m_mainWindowController->autoLockAllItems();
    });
}

KTAppDelegate::~KTAppDelegate() = default;

void KTAppDelegate::registerDefaults() { ktapp::registerDefaults(m_userDefaults); }

void KTAppDelegate::applicationDidFinishLaunching() {
    registerDefaults();
    KTStatisticsManager::sharedInstance().startSession();
    ktpreferences::registerValueTransformers();

    const QVariantList undesirable = m_userDefaults.arrayForKey(kKTUndesirableFileTypesKey);
    QSet<QString> excluded;
    for (const QVariant &type : undesirable) excluded.insert(type.toString());
    for (KTUTType *type : KTResourceManager::supportedFileTypes())
        type->setAvailable(!excluded.contains(type->typeIdentifier()));

    m_mainWindowController =
        std::make_unique<KTMainWindowController>(m_libraryManager, m_fileManager, m_userDefaults);
    if (m_sheetDelayForTesting >= 0)
        m_mainWindowController->setSheetDelayForTesting(m_sheetDelayForTesting);
    m_mainWindowController->setDesktopNotificationsProvider(
        [this] { return &desktopNotifications(); });
    connect(m_mainWindowController.get(), &KTMainWindowController::terminateReply, this,
            &KTAppDelegate::terminateReply);
    connect(m_mainWindowController.get(), &KTMainWindowController::terminateRequest, this,
            &KTAppDelegate::requestQuit);
    m_mainWindowController->showWindow();
    m_catalogWarning = new KTCatalogWarning(m_libraryManager, m_userDefaults,
                                            m_mainWindowController->window(), this);

    // The responder chain: the stage in front, the main window, the application.
    QPointer<KTMainWindowController> controller = m_mainWindowController.get();
    m_router = new KTCommandRouter(
        [this, controller]() -> QList<KTCommandResponder *> {
            QList<KTCommandResponder *> chain;
            if (controller) {
                if (KTStageControllerBase *stage = controller->topStage()) chain.append(stage);
                chain.append(controller.data());
            }
            chain.append(this);
            return chain;
        },
        this);
    connect(m_mainWindowController.get(), &KTMainWindowController::commandStateChanged, m_router,
            &KTCommandRouter::validateAll);
    m_mainWindowController->setCommandRouter(m_router);
    ktapp::installMainMenu(*m_mainWindowController->mainWindow(), *m_router);

    KTNotificationCenter &center = KTNotificationCenter::defaultCenter();
    QPointer<KTAppDelegate> self(this);
    m_grantAccessObserver = KTObserverRegistration(
        center, center.addObserver(kKTLibraryManagerWillShowGrantAccess, &m_libraryManager,
                                   [self](const KTNotification &) {
                                       // Posted from the thread that asks for access.
                                       ktplatform::dispatchMain([self] {
                                           if (self) self->libraryManagerWillShowGrantAccess();
                                       });
                                   }));

    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) applicationDidBecomeActive();
            });

    removeCacheDirectoryIfNeeded();
    // What the end of an earlier run left to be emptied, so as not to wait for it.
    ktapp::emptyThumbnailCachesLeftForLaunch(m_userDefaults);
    QTimer::singleShot(0, this, &KTAppDelegate::restoreOrImportPhotos);
}

KTDesktopNotifications &KTAppDelegate::desktopNotifications() {
    if (!m_notifications) m_notifications = std::make_unique<KTDesktopNotifications>();
    return *m_notifications;
}

void KTAppDelegate::applicationDidBecomeActive() {
    // What the notifications said is in the window now.
    if (m_notifications) m_notifications->removeAllDeliveredNotifications();
}

void KTAppDelegate::removeCacheDirectoryIfNeeded() {
    const QString old = KTPathManager::defaultManager().thumbnailsURL().toLocalFile();
    if (old.isEmpty()) return;
    // A cache folder chosen in the preferences may be the very folder an older version used.
    if (QDir::cleanPath(old) == QDir::cleanPath(KTImage::cachedThumbnailsDirectoryPath())) return;
    const QFileInfo info(old);
    if (!info.exists() && !info.isSymLink()) return;
    ktplatform::dispatchGlobal(KTQueuePriority::Low, [old] {
        const QFileInfo info(old);
        const bool removed =
            info.isDir() && !info.isSymLink() ? QDir(old).removeRecursively() : QFile::remove(old);
        if (removed) qInfo("Removed the old caches.");
    });
}

void KTAppDelegate::restoreOrImportPhotos() {
    // A run that is ending never opens the catalog.
    if (!m_mainWindowController || m_terminating) return;
    m_restoreBegun = true;
    QPointer<KTAppDelegate> self(this);
    auto completion = [self] {
        if (self) self->launchCompletion();
    };
    if (!m_urlsToAdd.isEmpty()) {
        const QList<QUrl> urls = m_urlsToAdd;
        m_urlsToAdd.clear();
        m_mainWindowController->restoreDatabaseAndImportURLs(urls, completion);
    } else {
        m_mainWindowController->restoreItemsFromDatabaseWithCompletionHandler(completion);
    }
}

void KTAppDelegate::launchCompletion() {
    m_launchFinished = true;
    if (m_catalogWarning) m_catalogWarning->catalogWasOpened();
    const bool loadLibraries = m_userDefaults.boolForKey(kKTLoadDefaultLibrariesOnLaunchKey);
    // The palette shows the libraries of the Pictures folder as they are read.
    const bool showPalette =
        m_userDefaults.boolForKey(kKTShowMediaBrowserOnLaunchKey) || loadLibraries;
    // Making the media palette (it reads every file of the catalog), opening its window and
    // opening the tips each hold the GUI thread for up to tens of milliseconds: each runs on a
    // turn of its own, after the restored list had its turn to be painted.
    runTurnByTurn(this, {[this, showPalette] {
                             if (showPalette && m_mainWindowController)
                                 m_mainWindowController->mediaPalette();
                         },
                         [this, showPalette, loadLibraries] {
                             if (showPalette && m_mainWindowController)
                                 m_mainWindowController->showMediaPalette();
                             if (loadLibraries) {
                                 loadLibrariesInPicturesFolder();
                                 // Once, on the first launch: the registered default is on.
                                 m_userDefaults.setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
                             }
                         },
                         [this] {
                             if (m_userDefaults.boolForKey(kKTShowTipsOnLaunchKey))
                                 tipsPalette().showPalette();
                             if (m_router) m_router->validateAll();
                             Q_EMIT launchFinished();
                         }});
}

void KTAppDelegate::loadLibrariesInPicturesFolder() {
    QString pictures = m_picturesFolder;
    if (pictures.isEmpty())
        pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) return;
    const QString root = QFileInfo(pictures).canonicalFilePath();
    if (root.isEmpty()) return;
    QPointer<KTAppDelegate> self(this);
    KTLibraryManager *manager = &m_libraryManager;
    ktplatform::dispatchGlobal(KTQueuePriority::Low, [self, manager, root] {
        const QList<QUrl> urls = librariesBelow(root);
        ktplatform::dispatchMain([self, manager, urls] {
            if (!self) return;
            KTLibraryList libraries;
            for (const QUrl &url : urls) {
                if (manager->containsLibraryWithPath(url.toLocalFile())) continue;
                if (auto library = manager->createLibraryWithURL(url)) libraries.append(library);
            }
            if (!libraries.isEmpty()) manager->addLibraries(libraries, false);
        });
    });
}

bool KTAppDelegate::isShowingSheetOrModal() const {
    const QWidget *window = m_mainWindowController ? m_mainWindowController->window() : nullptr;
    return (window && ktcontrols::hasAttachedSheet(window)) || QApplication::activeModalWidget();
}

void KTAppDelegate::requestQuit() {
    if (!m_mainWindowController) {
        applicationWillTerminate();
        return;
    }
    QWidget *window = m_mainWindowController->window();
    // The restore at launch only reads: a quit drops it and leaves the catalog as it was. Its
    // sheet is the modal window then, unless a question is up over it.
    const QWidget *modal = QApplication::activeModalWidget();
    if (!m_terminating && m_mainWindowController->isRestoringPhotoList() &&
        (!modal || modal == ktcontrols::attachedSheet(window))) {
        m_terminating = true;
        if (m_catalogWarning) m_catalogWarning->setQuitting(true);
        m_mainWindowController->terminateDuringRestore();
        return;
    }
    // A quit while another sheet is up would clean the catalog while it is written, or put a
    // second sheet on the window.
    if (m_terminating || isShowingSheetOrModal()) {
        QApplication::beep();
        if (window) {
            window->raise();
            window->activateWindow();
        }
        return;
    }
    m_terminating = true;
    if (m_catalogWarning) m_catalogWarning->setQuitting(true);
    m_mainWindowController->prepareToTerminate();
}

void KTAppDelegate::terminateReply(bool terminate) {
    // The session's end may have ended the run while the quit's work finished.
    if (m_willTerminateSent) return;
    if (!terminate) {
        m_terminating = false;
        m_quitSaveFailureAnswered = false;
        if (m_catalogWarning) m_catalogWarning->setQuitting(false);
        return;
    }
    if (m_mainWindowController && m_mainWindowController->isCatalogOpenAfterFailedSave()) {
        askAfterFailedSave();
        return;
    }
    // The user learns what the quit could not write, and where its save moved a damaged catalog,
    // before the window goes; a failed save the user chose to quit without is not told again.
    if (m_catalogWarning && m_mainWindowController) {
        QPointer<KTAppDelegate> self(this);
        m_catalogWarning->warnAtQuit(
            m_quitSaveFailureAnswered ? std::nullopt : m_mainWindowController->saveFailure(),
            m_mainWindowController->cleanFailure(), [self] {
                if (self) self->applicationWillTerminate();
            });
        return;
    }
    applicationWillTerminate();
}

void KTAppDelegate::askAfterFailedSave() {
    const std::optional<KTError> failure = m_mainWindowController->saveFailure();
    if (!m_catalogWarning || !failure) {
        m_mainWindowController->terminateAfterFailedSave();
        return;
    }
    // Nothing of the run is lost yet: the user chooses whether it may be.
    QPointer<KTAppDelegate> self(this);
    m_catalogWarning->askAfterFailedSave(
        *failure, [self](KTCatalogWarning::FailedSaveChoice choice) {
            // Once the session's end began it has saved and ended the run by itself.
            if (!self || self->m_sessionEnding || !self->m_mainWindowController) return;
            switch (choice) {
                case KTCatalogWarning::FailedSaveChoice::TryAgain:
                    self->m_mainWindowController->saveAgainAndTerminate();
                    break;
                case KTCatalogWarning::FailedSaveChoice::DontQuit:
                    self->m_mainWindowController->stayAfterFailedSave();
                    break;
                case KTCatalogWarning::FailedSaveChoice::QuitAnyway:
                    self->m_quitSaveFailureAnswered = true;
                    self->m_mainWindowController->terminateAfterFailedSave();
                    break;
            }
        });
}

void KTAppDelegate::sessionWillEnd() {
    // Once: a second request while the first ends (a second signal, the session manager after a
    // signal) would end the event loop while the first still waits in it for the restore.
    if (m_sessionEnding) return;
    m_sessionEnding = true;
    m_libraryManager.endCatalogWaitsWithin(kSessionEndCatalogWaitMilliseconds);
    if (m_catalogWarning) m_catalogWarning->setQuitting(true);
    // A quit the user started has its save or clean waited for, not cut short (only its waits
    // for another program end as the session's own do).
    const bool quitUnderWay = m_terminating;
    m_terminating = true;
    // File operations end at their current item and ask nothing more; what they did stays done,
    // and the items a move or trash took leave the list before it is saved. A question of theirs
    // that is up is answered Stop; this call may run inside it (in its modal loop), which has to
    // return before the operation can end, so the rest follows on the event loop.
    if (m_fileManager && m_fileManager->stopAllOperations()) {
        QPointer<KTAppDelegate> self(this);
        m_fileManager->afterAllOperations([self, quitUnderWay] {
            if (self) self->endSession(quitUnderWay);
        });
        return;
    }
    endSession(quitUnderWay);
}

void KTAppDelegate::endSession(bool quitUnderWay) {
    // Before the restore has begun the catalog is not even open: the saved list is left as it
    // is, where a clean of the still empty Photo List would drop it.
    if (m_mainWindowController && m_restoreBegun) {
        // The quit's save or clean is waited for; its emptying of the cache is not, and is left
        // to the next launch.
        if (quitUnderWay) m_mainWindowController->leaveCacheEmptyingToTheNextLaunch();
        const bool quitWorkDone = quitUnderWay && m_mainWindowController->waitForQuitWork();
        if (m_mainWindowController->isCatalogOpenAfterFailedSave()) {
            // Nobody is there to answer whether to save again: the session's end saves once
            // more, within its own wait, and closes the catalog.
            m_libraryManager.waitForCatalogOnceMore();
            m_mainWindowController->terminateWithoutInteraction();
        } else if (!quitWorkDone) {
            // A quit whose question is up has started nothing yet, and nobody is there to
            // answer it.
            m_mainWindowController->terminateWithoutInteraction();
        }
    }
    // The quit waited for may have ended the run meanwhile.
    if (!m_willTerminateSent) applicationWillTerminate();
}

void KTAppDelegate::applicationWillTerminate() {
    m_willTerminateSent = true;
    // A quit during the restore ends the run before the launch has told what it found in the
    // catalog: the next launch tells it.
    if (!m_launchFinished && m_catalogWarning) m_catalogWarning->launchEndsUntold();
    KTStatisticsManager::sharedInstance().endSession();
    // Every way out passes here: the next launch opens the window where the user left it.
    if (m_mainWindowController) m_mainWindowController->saveWindowGeometry();
    Q_EMIT willTerminate();
    if (m_quit) {
        m_quit();
        return;
    }
    // Not quit(): it first closes every window and gives up when one refuses. The main window
    // turns a close into a request to quit, which is refused while this quit is under way, and
    // the palettes would take the close for the user's and store that they are not to open at
    // the next launch. exit() ends the event loop with the windows as they are.
    QCoreApplication::exit(0);
}

void KTAppDelegate::openFiles(const QStringList &paths) {
    if (paths.isEmpty()) return;
    if (isShowingSheetOrModal()) {
        QApplication::beep();
        return;
    }
    QList<QUrl> urls;
    for (const QString &path : paths) {
        // With the bytes of a name that is not UTF-8, as the command line kept them.
        if (!path.isEmpty()) urls.append(ktapp::fileURLForCommandLinePath(path));
    }
    if (m_launchFinished) {
        if (m_mainWindowController) m_mainWindowController->importOpenedURLs(urls);
        return;
    }
    // Kept for the launch: several arrivals before it add up rather than replace each other.
    for (const QUrl &url : urls) {
        if (!m_urlsToAdd.contains(url)) m_urlsToAdd.append(url);
    }
}

void KTAppDelegate::libraryManagerWillShowGrantAccess() {
    // The library in question is in view while the user decides.
    if (m_launchFinished) {
        if (m_mainWindowController) m_mainWindowController->showMediaPalette();
        return;
    }
    // The palette that shows it opens at the end of the launch.
    m_userDefaults.setBool(kKTShowMediaBrowserOnLaunchKey, true);
}

void KTAppDelegate::activateMainWindow() {
    QWidget *window = m_mainWindowController ? m_mainWindowController->window() : nullptr;
    if (!window) return;
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void KTAppDelegate::emptyCache() {
    QWidget *window = m_mainWindowController ? m_mainWindowController->window() : nullptr;
    auto *alert = new KTAlert(this);
    alert->setMessageText(tr("Are you sure you want to empty the cache?"));
    alert->addButtonWithTitle(tr("Empty"));
    alert->addButtonWithTitle(tr("Cancel"));
    alert->setInformativeText(
        tr("Dupehound caches bitmaps of the photos you compare, so loading photos is much "
           "faster when you compare them again."));
    QPointer<KTAppDelegate> self(this);
    alert->beginSheetModalForWindow(window, [self, alert](int returnCode) {
        alert->deleteLater();
        if (returnCode != KTAlert::kDefaultReturn) return;
        if (!self) return;
        const QString cache = KTImage::cachedThumbnailsDirectoryPath();
        // A failure leaves what could not be removed, and the command stays enabled for it:
        // the user hears what stayed, and of a folder that held nothing of ours to go.
        ktpreferences::emptyThumbnailCacheInBackground(
            cache, self, [self, cache](const ktimaging::KTCacheEmptying &emptying) {
                if (self->m_router) self->m_router->validateAll();
                KTAlert *told = ktpreferences::cacheEmptyingAlert(emptying, cache, self).release();
                if (!told) return;
                QWidget *window =
                    self->m_mainWindowController ? self->m_mainWindowController->window() : nullptr;
                told->beginSheetModalForWindow(window, [told](int) { told->deleteLater(); });
            });
    });
}

KTPreferencesWindowController &KTAppDelegate::preferencesWindowController() {
    if (&m_userDefaults == &KTUserDefaults::standardUserDefaults())
        return KTPreferencesWindowController::sharedInstance();
    if (!m_preferencesWindowController)
        m_preferencesWindowController =
            std::make_unique<KTPreferencesWindowController>(m_userDefaults);
    return *m_preferencesWindowController;
}

void KTAppDelegate::showPreferences() {
    KTPreferencesWindowController &preferences = preferencesWindowController();
    // "Apply Now" of the Auto Lock tab reaches the stage on top through the menus' router.
    if (m_router) preferences.setCommandRouter(m_router);
    preferences.showWindow();
}

void KTAppDelegate::showPreferencesWithAutomarkRules() {
    showPreferences();
    preferencesWindowController().showAutomarkRules();
}

void KTAppDelegate::showPreferencesWithFiltering() {
    showPreferences();
    preferencesWindowController().showFiltering();
}

KTTipsPaletteController &KTAppDelegate::tipsPalette() {
    KTTipsPaletteController *palette = KTTipsPaletteController::sharedInstanceIfExist();
    // A child of the delegate rather than of the application: it goes with the delegate, before
    // the application object that its window needs.
    if (!palette) palette = new KTTipsPaletteController(m_userDefaults, this);
    if (m_router) palette->setCommandRouter(m_router);
    // Above the main window, as its other palette.
    if (m_mainWindowController) palette->setParentWindow(m_mainWindowController->window());
    return *palette;
}

void KTAppDelegate::showHideTipsPalette() {
    KTTipsPaletteController &palette = tipsPalette();
    if (palette.isVisible()) {
        palette.hidePalette();
    } else {
        palette.showPalette();
    }
}

bool KTAppDelegate::respondsToCommand(const QByteArray &command) const {
    return m_commands.contains(command);
}

void KTAppDelegate::performCommand(const QByteArray &command, QObject *sender) {
    m_commands.perform(command, sender);
}

bool KTAppDelegate::validateCommand(const QByteArray &command, QAction *item) {
    (void)item;
    if (command == "emptyCache:")
        return QFileInfo::exists(KTImage::cachedThumbnailsDirectoryPath());
    return true;
}
