// The main window's controller at quit: whether the Photo List is saved, cleaned or asked about,
// and the save or clean that runs behind its sheet, or, at the end of the session, at once.

#include "app/ktmainwindowcontroller.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

#include "app/ktcacheemptyinglater.h"
#include "app/ktcatalogwarning.h"
#include "controls/ktalert.h"
#include "controls/ktsettingskeys.h"
#include "imaging/ktthumbnailcacheremoval.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktdispatch.h"
#include "platform/ktdroppableread.h"
#include "platform/ktuserdefaults.h"
#include "views/dialogs/ktverysimpleprogresswindowcontroller.h"
#include "views/mediapalette/ktmediapalettecontroller.h"
#include "views/photolist/ktstagesetupcontroller.h"

bool KTMainWindowController::prepareToTerminate() {
    if (m_setupViewController && m_setupViewController->holdsUnshownSavedList()) {
        terminateKeepingCatalog();
        return false;
    }
    if (!m_itemsContainer || m_itemsContainer->numberOfItems() == 0) {
        cleanPhotoListAndTerminate();
        return false;
    }
    const qint64 keep = m_userDefaults.integerForKey(kKTKeepPhotosBetweenSessionKey);
    if (keep == 1) {
        savePhotoListAndTerminate();
        return false;
    }
    if (keep != 0) {
        cleanPhotoListAndTerminate();
        return false;
    }
    // The answer acts on the list the question is asked over: nothing the loading brings is
    // applied while it is up.
    if (m_setupViewController) m_setupViewController->holdLoadingReports();
    auto *alert = new KTAlert(this);
    alert->setMessageText(tr("Would you like to save Photo List?"));
    alert->addButtonWithTitle(tr("Save"));
    alert->addButtonWithTitle(tr("Cancel"));
    alert->addButtonWithTitle(tr("Don't Save"));
    alert->setInformativeText(
        tr("Click Save button if you want to save Photo List until the next launch."));
    alert->setShowsSuppressionButton(true);
    alert->beginSheetModalForWindow(m_window, [this, alert](int returnCode) {
        alert->deleteLater();
        const bool remember = alert->isSuppressed();
        if (returnCode == KTAlert::kDefaultReturn) {
            if (remember) m_userDefaults.setInteger(kKTKeepPhotosBetweenSessionKey, 1);
            savePhotoListAndTerminate();
        } else if (returnCode == KTAlert::kOtherReturn) {
            if (remember) m_userDefaults.setInteger(kKTKeepPhotosBetweenSessionKey, 2);
            cleanPhotoListAndTerminate();
        } else {
            if (m_setupViewController) m_setupViewController->releaseLoadingReports();
            Q_EMIT terminateReply(false);
        }
    });
    return false;
}

void KTMainWindowController::terminateKeepingCatalog() {
    // Nothing the launch's import brought is in the list yet, and the saved list it replaces
    // was never shown: the catalog is closed holding it, neither saved over nor cleaned.
    m_setupViewController->forgetSavedList();
    stopLoadingBeforeQuit();
    QPointer<KTVerySimpleProgressWindowController> sheet =
        beginProgressSheet(tr("Saving Photo List\u2026"));
    runInBackground(
        -1,
        [this] {
            if (m_setupViewController) m_setupViewController->waitUntilLoadingFinished();
            m_libraryManager.prepareToTerminate();
        },
        [this, sheet] {
            endProgressSheet(sheet);
            Q_EMIT terminateReply(true);
        });
}

void KTMainWindowController::stopLoadingBeforeQuit() {
    // What a library read would make goes nowhere now; the quit does not wait for one.
    ktplatform::dropReads();
    // The user waits in front of the quit's sheet: a catalog that another program holds is
    // waited for once, and then the quit tells and goes on.
    m_libraryManager.endCatalogWaitsAfterOneWait();
    // Nothing may add to the catalog while it is written and closed, and no comparison may go
    // on changing the photos' records while they are saved.
    if (m_setupViewController) {
        m_setupViewController->cancelLoading();
        m_setupViewController->cancelComparingOperation();
    }
    if (m_mediaPalette) m_mediaPalette->prepareToTerminate();
}

std::optional<KTError> KTMainWindowController::saveWork(FailedSave failed) {
    if (m_setupViewController) m_setupViewController->waitUntilLoadingFinished();
    m_catalogOpenAfterFailedSave->store(false);
    const qint64 failedBefore = m_libraryManager.numberOfFailedWrites();
    m_libraryManager.updateFiles(m_libraryManager.allFiles());
    m_libraryManager.updateFolders(m_libraryManager.allFolders());
    m_libraryManager.updateLibraries(m_libraryManager.allLibraries(), false);
    if (failed == FailedSave::KeepOpenWhenItMayPass) {
        // A catalog that another program holds, or a full disk, may let the list be written in a
        // moment: the user decides whether to wait for it, and the catalog keeps what it could
        // not write until then. The close would drop it.
        m_libraryManager.waitForCatalogWrites();
        if (m_libraryManager.numberOfFailedWrites() != failedBefore) {
            const KTError failure = m_libraryManager.lastWriteFailure();
            if (KTCatalogWarning::mayPassLater(failure)) {
                m_catalogOpenAfterFailedSave->store(true);
                return failure;
            }
        }
    }
    m_libraryManager.prepareToTerminate();
    if (m_libraryManager.numberOfFailedWrites() == failedBefore) return std::nullopt;
    return m_libraryManager.lastWriteFailure();
}

std::optional<KTError> KTMainWindowController::cleanWork(
    const std::function<void()> &willEmptyCache, CacheEmptying cacheEmptying) {
    if (m_setupViewController) m_setupViewController->waitUntilLoadingFinished();
    const qint64 failedBefore = m_libraryManager.numberOfFailedWrites();
    m_libraryManager.cleanDatabase();
    m_libraryManager.prepareToTerminate();
    std::optional<KTError> failure;
    if (m_libraryManager.numberOfFailedWrites() != failedBefore)
        failure = m_libraryManager.lastWriteFailure();
    if (m_userDefaults.boolForKey(kKTShouldEmptyCacheAutomaticallyKey)) {
        const QString cache = KTImage::cachedThumbnailsDirectoryPath();
        if (cacheEmptying == CacheEmptying::Later) {
            ktapp::emptyThumbnailCacheLater(cache, m_userDefaults);
        } else if (QFileInfo::exists(cache)) {
            if (willEmptyCache) willEmptyCache();
            // A failure leaves the rest of the cache for the next time. The session's end stops
            // the emptying (a cache of hundreds of thousands of files would outlast a logout)
            // and leaves the rest to the next launch.
            const auto left = m_cacheEmptyingLeft;
            if (!ktimaging::emptyThumbnailCacheDirectory(cache, [left] { return left->load(); }) &&
                left->load())
                ktapp::emptyThumbnailCacheLater(cache, m_userDefaults);
        }
    }
    return failure;
}

void KTMainWindowController::savePhotoListAndTerminate() {
    stopLoadingBeforeQuit();
    QPointer<KTVerySimpleProgressWindowController> sheet =
        beginProgressSheet(tr("Saving Photo List\u2026"));
    auto failure = std::make_shared<std::optional<KTError>>();
    runInBackground(
        -1, [this, failure] { *failure = saveWork(FailedSave::KeepOpenWhenItMayPass); },
        [this, sheet, failure] {
            endProgressSheet(sheet);
            m_saveFailure = *failure;
            Q_EMIT terminateReply(true);
        });
}

void KTMainWindowController::saveAgainAndTerminate() {
    m_libraryManager.waitForCatalogOnceMore();
    savePhotoListAndTerminate();
}

void KTMainWindowController::stayAfterFailedSave() {
    m_catalogOpenAfterFailedSave->store(false);
    m_saveFailure.reset();
    m_cleanFailure.reset();
    // What the quit stopped so as to write a still list runs again: a library read held since
    // would hold its thread, and every read after it, for the rest of the run.
    ktplatform::resumeDroppedReads();
    m_libraryManager.resumeCatalogWaits();
    if (m_setupViewController) m_setupViewController->releaseLoadingReports();
    if (m_mediaPalette) m_mediaPalette->resumeObserving();
    Q_EMIT terminateReply(false);
}

void KTMainWindowController::terminateAfterFailedSave() {
    QPointer<KTVerySimpleProgressWindowController> sheet =
        beginProgressSheet(tr("Saving Photo List\u2026"));
    runInBackground(
        -1,
        [this] {
            // The waits for the catalog have ended: a catalog still held fails the last try at
            // once, one let go of meanwhile takes what is pending.
            m_libraryManager.prepareToTerminate();
            m_catalogOpenAfterFailedSave->store(false);
        },
        [this, sheet] {
            endProgressSheet(sheet);
            Q_EMIT terminateReply(true);
        });
}

void KTMainWindowController::cleanPhotoListAndTerminate() {
    stopLoadingBeforeQuit();
    QPointer<KTVerySimpleProgressWindowController> sheet =
        beginProgressSheet(tr("Cleaning Photo List\u2026"));
    auto failure = std::make_shared<std::optional<KTError>>();
    runInBackground(
        -1,
        [this, sheet, failure] {
            *failure = cleanWork([sheet] {
                ktplatform::dispatchMain([sheet] {
                    if (sheet) sheet->progressLabel()->setText(tr("Emptying the Cache\u2026"));
                });
            });
        },
        [this, sheet, failure] {
            endProgressSheet(sheet);
            m_cleanFailure = *failure;
            Q_EMIT terminateReply(true);
        });
}

void KTMainWindowController::terminateWithoutInteraction() {
    if (isRestoringPhotoList()) {
        // The list is not whole yet: saving it would lose the rest, cleaning it all of it.
        dropRestore();
        m_libraryManager.prepareToTerminate();
        return;
    }
    if (m_setupViewController && m_setupViewController->holdsUnshownSavedList()) {
        // The launch's import brought nothing yet: the saved list stays as it is.
        m_setupViewController->forgetSavedList();
        stopLoadingBeforeQuit();
        m_setupViewController->waitUntilLoadingFinished();
        m_libraryManager.prepareToTerminate();
        return;
    }
    stopLoadingBeforeQuit();
    const bool hasItems = m_itemsContainer && m_itemsContainer->numberOfItems() > 0;
    const qint64 keep = m_userDefaults.integerForKey(kKTKeepPhotosBetweenSessionKey);
    // Nobody can be asked: a list that would be asked about is kept rather than lost.
    if (hasItems && (keep == 0 || keep == 1))
        saveWork();
    else
        cleanWork({}, CacheEmptying::Later);
}

bool KTMainWindowController::waitForQuitWork() {
    const std::shared_ptr<std::atomic<bool>> ended = m_quitWorkEnded;
    if (!ended) return false;
    if (ended->load()) return true;
    // The work may wait for a call on this thread (the loading it stops), so the event loop turns
    // meanwhile, without user input.
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ended->load()) loop.quit();
    });
    poll.start(10);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return true;
}
