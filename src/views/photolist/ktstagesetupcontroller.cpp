/*
 * Fills and refreshes the photo list by running import, library parsing and update operations on
 * one queue. Dropped or chosen URLs are judged first, and those accepted become an operation with
 * a Loading record that holds its notification observers. Their reports pass new and changed items
 * to the library manager and move the progress bar. m_loadingOperationCount has to match the
 * operations still awaited, because its fall to zero triggers loadingDidEnd, which settles the
 * saved list, asks about missing photos and sorts. Cancelling drops the records, so late reports
 * find no observer.
 */
#include "views/photolist/ktstagesetupcontroller.h"

#include <cmath>
#include <limits>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <sys/stat.h>

#include "browser/ktbrowserview.h"
#include "controls/ktalert.h"
#include "controls/ktdarkprogressindicator.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "engine/ktautolockmanager.h"
#include "engine/ktresourcemanager.h"
#include "engine/ktsharedcache.h"
#include "foundation/ktdirectorylisting.h"
#include "foundation/ktfilelocation.h"
#include "items/ktfolder.h"
#include "items/ktlibraryinterface.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktimportoperation.h"
#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryitem.h"
#include "libraries/ktparselibrariesoperation.h"
#include "libraries/ktupdateoperation.h"
#include "platform/ktdispatch.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktuserdefaults.h"
#include "views/dialogs/ktcompareprogresswindowcontroller.h"
#include "views/dialogs/ktfoundlibrariesdialog.h"
#include "views/ktitemlistsupport.h"
#include "views/ktmaincontroller.h"
#include "views/ktsliderscales.h"
#include "views/photolist/ktadditemspanel.h"
#include "views/photolist/ktrefusedpaths.h"

namespace {

// Shows `alert` as a sheet on `window`, or application-modal when a sheet is up there already.
void showAlert(KTAlert *alert, QWidget *window, std::function<void(int)> completion) {
    // The modal way runs the completion before this function returns, the sheet way after it.
    // Callers must not rely on either order.
    if (window && ktcontrols::hasAttachedSheet(window)) {
        const int code = alert->runModal();
        if (completion) completion(code);
        // The alert goes after the completion, which may still read it, as the one for skipped
        // photos does with its suppression box.
        alert->deleteLater();
        return;
    }
    alert->beginSheetModalForWindow(window, [alert, completion = std::move(completion)](int code) {
        if (completion) completion(code);
        alert->deleteLater();
    });
}

using ktviews::shownPath;

}  // namespace

KTStageSetupController::KTStageSetupController(KTMainController *mainController,
                                               KTLibraryManager &libraryManager, QObject *parent)
    : KTBrowserStageController(mainController, kKTSetupIsInfoVisibleKey, kKTSetupSortKindKey,
                               kKTSetupSortDirectionKey, parent),
      m_libraryManager(libraryManager),
      m_loadingOperationQueue(QStringLiteral("Photo List loading")) {
    // Commands are found by these names, so a name changed here must be changed wherever it is
    // sent.
    commands().add("updateFiles:", [this](QObject *) { updateFiles(); });
    commands().add("addFolderButtonClicked:",
                   [this](QObject *) { showOpenPanelToImportForDirectoryPath(QString()); });
    commands().add("cancelLoading:", [this](QObject *) { cancelLoading(); });
    commands().add("startComparing:", [this](QObject *) { startComparing(); });
    addBrowserCommands();
    followSettings();
}

// Comparing is cancelled first, which also revokes a start that waits for the loading. The queue
// is waited for last, since a cancelled operation may need time to stop and works with the library
// manager it was given.
KTStageSetupController::~KTStageSetupController() {
    cancelComparingOperation();
    cancelLoading();
    m_loadingOperationQueue.waitUntilEmpty();
}

QString KTStageSetupController::displayName() const { return tr("Photo List"); }

// Ways in.

KTStageSetupController::OpenedURL::Verdict KTStageSetupController::verdictOf(const QUrl &url) {
    using Verdict = OpenedURL::Verdict;
    // Asked once and used twice: a library may lie inside a package without being refused, and it
    // is accepted before the file test, so a library that is a single file is not taken for a
    // plain file.
    const bool isLibrary = KTLibrary::isLibraryAtURL(url);
    if (ktfoundation::isInPackageItemAtURL(url) && !isLibrary) return Verdict::Package;
    const QString path = url.toLocalFile();
    // A name that is not UTF-8 comes as a path with U+FFFD in place of its stray bytes, which
    // names nothing. When the bytes the URL kept name something, it is told as what it is (a
    // name to rename), not as a plain file; when they name nothing either, it is not there.
    if (path.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(path)) {
        // A QString path has already lost the stray bytes, so the lookup goes to the system with
        // the raw ones. For example, a lone byte 0xE9 in a name is found here though the decoded
        // path names nothing.
        struct stat status {};
        const QByteArray bytes = ktfoundation::localPathBytes(url);
        return ::stat(bytes.constData(), &status) == 0 ? Verdict::NonUTF8Name : Verdict::Missing;
    }
    if (isLibrary) return Verdict::Adds;
    const QFileInfo info(path);
    if (!info.exists()) return Verdict::Missing;
    return info.isDir() ? Verdict::Adds : Verdict::File;
}

// True means that an import was queued, not that it will find anything. The first URL alone
// decides between a refusal with an alert and an import; given a folder, a photo inside a package
// and another folder, the two folders go in and the photo is only logged.
bool KTStageSetupController::importItemsAtURLs(const QList<QUrl> &urls) {
    if (urls.isEmpty()) return false;
    const QUrl &first = urls.first();
    OpenedURL judged;
    judged.url = first;
    judged.verdict = verdictOf(first);
    if (judged.verdict != OpenedURL::Verdict::Adds) {
        showRefusal(judged);
        return false;
    }
    // The first URL decided the alerts; a later one inside a package would have the import
    // change the package's contents behind its application's back.
    QList<QUrl> accepted{first};
    for (qsizetype i = 1; i < urls.size(); ++i) {
        const QUrl &url = urls.at(i);
        // Later URLs are tested for packages only. A missing path or a plain file among them goes
        // on to the import.
        if (ktfoundation::isInPackageItemAtURL(url) && !KTLibrary::isLibraryAtURL(url)) {
            qWarning("Not importing %s: it lies inside a package", qPrintable(url.toLocalFile()));
            continue;
        }
        accepted.append(url);
    }
    return startImportOperationWithURLs(accepted);
}

// Turns a verdict into its alert. verdictOf yields neither HoldsNothing nor MayAdd, so these two
// reach this switch only from other callers.
void KTStageSetupController::showRefusal(const OpenedURL &opened) {
    switch (opened.verdict) {
        case OpenedURL::Verdict::Package:
            showPackageAlert();
            break;
        case OpenedURL::Verdict::NonUTF8Name:
            // Named by its bytes, as the import and the file check name such entries.
            showNonUTF8NamesMessage(1,
                                    {QDir::cleanPath(ktfoundation::escapedLocalPath(opened.url))});
            break;
        case OpenedURL::Verdict::Missing:
            showMissingAlert(opened.url);
            break;
        case OpenedURL::Verdict::File:
            showFilesAlert(opened.url);
            break;
        case OpenedURL::Verdict::HoldsNothing:
            // What it would have held is told as the import tells it.
            if (opened.nonUTF8NameCount > 0)
                showNonUTF8NamesMessage(opened.nonUTF8NameCount, opened.nonUTF8Names);
            else
                showHoldsNothingAlert(opened.url);
            break;
        case OpenedURL::Verdict::Adds:
        case OpenedURL::Verdict::MayAdd:
            break;
    }
}

bool KTStageSetupController::addLibraryItems(
    const std::vector<std::shared_ptr<KTLibraryItem>> &items) {
    return importLibraryItems(items);
}

// For alerts that need no answer: one button and an empty completion, which showAlert checks
// before calling.
void KTStageSetupController::showRefusalAlert(const QString &message, const QString &informative) {
    auto *alert = new KTAlert(this);
    alert->setAlertStyle(KTAlertStyle::Critical);
    alert->setMessageText(message);
    alert->setInformativeText(informative);
    alert->addButtonWithTitle(tr("OK"));
    showAlert(alert, window(), {});
}

void KTStageSetupController::showPackageAlert() {
    showRefusalAlert(tr("You tried to add photos from packages. Changing package content "
                        "may corrupt its structure."),
                     tr("To add photos from iPhoto, Aperture or Adobe Lightroom, use the "
                        "\u201CMedia Browser\u201D window."));
}

void KTStageSetupController::showFilesAlert(const QUrl &file) {
    auto *alert = new KTAlert(this);
    alert->setAlertStyle(KTAlertStyle::Critical);
    alert->setMessageText(tr("You tried to add files. Please add a folder with your photos."));
    alert->setInformativeText(
        tr("Drag and drop one or several folders to the browser to find all photos inside."));
    alert->addButtonWithTitle(tr("Add Folder"));
    alert->addButtonWithTitle(tr("Cancel"));
    // The folder that holds the file is offered as the starting point: for /photos/a.jpg the panel
    // opens at /photos.
    const QString folder = QFileInfo(file.toLocalFile()).absolutePath();
    showAlert(alert, window(), [this, folder](int code) {
        if (code == KTAlert::kDefaultReturn) showOpenPanelToImportForDirectoryPath(folder);
    });
}

void KTStageSetupController::showMissingAlert(const QUrl &url) {
    showRefusalAlert(tr("\u201c%1\u201d can't be found.").arg(shownPath(url)),
                     tr("It may have been moved, renamed or removed, or it is on a disk that is "
                        "not connected. Please add a folder with your photos."));
}

void KTStageSetupController::showHoldsNothingAlert(const QUrl &folder) {
    // The settings are named only when they leave something out: otherwise they point the user
    // at nothing.
    showRefusalAlert(
        tr("\u201c%1\u201d holds no photos or videos to add.").arg(shownPath(folder)),
        isFilteringSet()
            ? tr("Nothing in it or in its folders is a photo or video that the Filtering "
                 "settings in the Preferences let in. Please add a folder with your photos.")
            : tr("Nothing in it or in its folders is a photo or video. Please add a folder with "
                 "your photos."));
}

void KTStageSetupController::showRefusedURLsAlert(const OpenedURLs &refused) {
    auto *alert = new KTAlert(this);
    alert->setAlertStyle(KTAlertStyle::Critical);
    // QString::arg fills only places such as %1, so the %ld of the translated text is replaced by
    // hand. The other counted messages here do the same.
    alert->setMessageText(tr("%ld items were not added to the Photo List.")
                              .replace(QStringLiteral("%ld"), QString::number(refused.size())));
    // As many named as a screen shows; the count tells of the rest.
    alert->setInformativeText(ktviews::refusedURLsInformativeText(refused, 10));
    alert->addButtonWithTitle(tr("OK"));
    showAlert(alert, window(), {});
}

// An empty path, as the add-folder command passes it, gives the panel no particular folder to
// start in.
void KTStageSetupController::showOpenPanelToImportForDirectoryPath(const QString &directoryPath) {
    auto *panel = new KTAddItemsPanel(window());
    panel->setDirectoryPath(directoryPath);
    panel->setMessage(
        tr("Select a folder with your photos and press the \u201CAdd\u201D button "
           "to find all photos inside."));
    panel->beginSheetForHostWindow(window(), QVariant(), [this, panel](int code, const QVariant &) {
        panel->deleteLater();
        // What was chosen goes through the same verdicts as dropped URLs, so a package picked in
        // the panel is refused as well.
        if (code == KTDialogController::kDefaultReturn) importItemsAtURLs(panel->chosenURLs());
    });
}

void KTStageSetupController::updateFiles() {
    // Ignored while anything is loading, so repeated commands do not pile up updates of the same
    // list.
    if (m_loadingOperationCount == 0 && itemsContainer())
        startUpdateOperationWithFiles(itemsContainer()->items());
}

void KTStageSetupController::libraryManagerDidShowGrantAccess(const KTNotification &notification) {
    // Checks the whole list again, not just what lies under the URL in the notification. Unlike
    // updateFiles, it also queues behind a loading that is already running.
    if (notification.userInfo().contains(kKTLibraryManagerURLKey) && itemsContainer())
        startUpdateOperationWithFiles(itemsContainer()->items());
}

// Filtering settings.

quint64 KTStageSetupController::minFileSize() const {
    // Zero stands for no limit, here and when isFilteringSet asks; without a main controller there
    // are no settings to read.
    if (!mainController()) return 0;
    const KTUserDefaults &defaults = mainController()->userDefaults();
    const double value = defaults.doubleForKey(kKTMinFileSizeKey);
    // A negative, undefined or absurd setting asks for no minimum rather than for an undefined
    // conversion.
    if (!std::isfinite(value) || value <= 0 || value > 1e9) return 0;
    const qint64 unit = defaults.integerForKey(kKTMinFileSizeUnitKey);
    // Unit 0 counts plain bytes, and each further unit is 1000 times the one before, up to 4. An
    // unknown unit gives no minimum.
    if (unit == 0) return quint64(std::round(value));
    if (unit < 1 || unit > 4) return 0;
    // Up to 10^9 TB asks for more bytes than a 64-bit count holds: no file is that large, so
    // the largest count stands for it rather than a wrapped, small one.
    long double bytes = std::round(value * 1000);
    for (qint64 step = 1; step < unit; ++step) bytes *= 1000;
    constexpr quint64 kLargest = std::numeric_limits<quint64>::max();
    // Where long double cannot hold the largest count exactly, it becomes 2^64, which is still the
    // first value that does not fit. Whatever is below the bound can thus be converted.
    return bytes >= static_cast<long double>(kLargest) ? kLargest : quint64(bytes);
}

// Tells whether the settings could have left something out: a size limit above zero, or a list of
// allowed types that differs from the supported one.
bool KTStageSetupController::isFilteringSet() const {
    return minFileSize() > 0 || maxFileSize() > 0 || minImageSize() > 0 || maxImageSize() > 0 ||
           KTResourceManager::availableTypeIdentifiers() !=
               KTResourceManager::supportedTypeIdentifiers();
}

quint64 KTStageSetupController::minImageSize() const {
    if (!mainController()) return 0;
    return ktviews::minimumImageSideForSliderValue(
        mainController()->userDefaults().doubleForKey(kKTMinImageSizeKey));
}

// Operations.

bool KTStageSetupController::startImportOperationWithURLs(const QList<QUrl> &urls) {
    if (urls.isEmpty()) return false;
    queueImportOperation(makeURLImportOperation(urls));
    return true;
}

// Builds the operation without queueing it. The filter is set here so that the operation is
// complete by itself; queueImportOperation sets it once more.
std::shared_ptr<KTImportOperation> KTStageSetupController::makeURLImportOperation(
    const QList<QUrl> &urls) {
    auto operation = std::make_shared<KTImportOperation>(m_libraryManager);
    operation->setImportURLs(urls);
    operation->setAllTypes(KTResourceManager::supportedTypeIdentifiers());
    applyFilteringSettings(*operation);
    return operation;
}

// Copies the settings into the operation as they are now, so a later change in the Preferences
// does not reach an import already queued.
void KTStageSetupController::applyFilteringSettings(KTImportOperation &operation) const {
    operation.setAllowedTypes(KTResourceManager::availableTypeIdentifiers());
    operation.setFileSizeMin(minFileSize());
    operation.setFileSizeMax(maxFileSize());
    operation.setImageSizeMin(minImageSize());
    operation.setImageSizeMax(maxImageSize());
}

bool KTStageSetupController::importLibraryItems(
    const std::vector<std::shared_ptr<KTLibraryItem>> &items) {
    if (items.empty()) return false;
    auto operation = std::make_shared<KTImportOperation>(m_libraryManager);
    operation->setImportItems(items);
    queueImportOperation(operation);
    return true;
}

void KTStageSetupController::queueImportOperation(
    const std::shared_ptr<KTImportOperation> &operation) {
    // Done for every import, which also covers operations made from library items, as those arrive
    // without any filter.
    applyFilteringSettings(*operation);
    if (m_savedListInPlace) operation->setRecordsGivingWay(m_savedListInPlace->givingWay);

    // The address only identifies the operation: it selects whose notifications are heard and
    // finds the Loading record at the end. It does not keep the operation alive.
    const KTOperation *key = operation.get();
    Loading loading = loadingOf(key, kKTImportOperationDidStartNotification);
    loading.observe(kKTImportOperationDidTakeBackPlacesNotification,
                    [this](const KTNotification &n) { importOperationDidTakeBackPlaces(n); });
    loading.observe(kKTImportOperationDidUpdateFilesNotification, [this](const KTNotification &n) {
        const auto files = n.value(kKTImportOperationUpdatedFilesKey).value<KTImageList>();
        if (!files.isEmpty()) m_libraryManager.updateFiles(files);
    });
    loading.observe(
        kKTImportOperationDidUpdateFoldersNotification, [this](const KTNotification &n) {
            const auto folders = n.value(kKTImportOperationUpdatedFoldersKey).value<KTFolderList>();
            if (!folders.isEmpty()) m_libraryManager.updateFolders(folders);
        });
    // The false at the end turns holding back off: created folders reach the library manager at
    // once, even while the other reports are being held.
    loading.observe(
        kKTImportOperationDidCreateFoldersNotification,
        [this](const KTNotification &n) {
            const auto folders = n.value(kKTImportOperationCreatedFoldersKey).value<KTFolderList>();
            if (!folders.isEmpty()) m_libraryManager.addFolders(folders);
        },
        false);
    loading.observe(kKTImportOperationDidCreateFilesNotification,
                    [this](const KTNotification &n) { importOperationDidCreateFiles(n); });
    // The key is captured because the finish has to name the operation whose record is to be
    // removed.
    loading.observe(kKTImportOperationDidFinishNotification,
                    [this, key](const KTNotification &n) { importOperationDidFinish(key, n); });
    queueOperation(operation, std::move(loading));
}

// First of two steps: the parse only reads the libraries, and parseLibrariesOperationDidFinish
// then queues an import of the items found in them.
bool KTStageSetupController::importAllItemsInLibraries(const KTLibraryList &libraries) {
    if (libraries.isEmpty()) return false;
    auto operation = std::make_shared<KTParseLibrariesOperation>();
    operation->setImportLibraries(libraries);
    const KTOperation *key = operation.get();
    Loading loading = loadingOf(key, kKTParseLibrariesOperationDidStartNotification);
    loading.observe(
        kKTParseLibrariesOperationDidFinishNotification,
        [this, key](const KTNotification &n) { parseLibrariesOperationDidFinish(key, n); });
    queueOperation(operation, std::move(loading));
    return true;
}

// An empty list queues nothing; otherwise the count would rise and the end of loading run for no
// work at all.
void KTStageSetupController::startUpdateOperationWithFiles(const KTImageList &files) {
    if (files.isEmpty()) return;
    auto operation = std::make_shared<KTUpdateOperation>(m_libraryManager);
    operation->setFiles(files);
    const KTOperation *key = operation.get();
    Loading loading = loadingOf(key, kKTUpdateOperationDidStartNotification);
    loading.observe(kKTUpdateOperationDidProgressNotification, [this](const KTNotification &n) {
        const auto updated = n.value(kKTUpdateOperationUpdatedFilesKey).value<KTImageList>();
        if (!updated.isEmpty()) m_libraryManager.updateFiles(updated);
        // A report may carry files without a progress value; the bar is then left where it is.
        if (n.userInfo().contains(kKTUpdateOperationProgressKey)) {
            showLoadingProgress(false);
            updateProgressWithValue(n.value(kKTUpdateOperationProgressKey).toDouble());
        }
    });
    loading.observe(kKTUpdateOperationDidFinishNotification, [this, key](const KTNotification &) {
        // The caches go whenever an update finishes, even if other operations are still running,
        // and before the list is sorted.
        KTSharedCache::resetAllCaches();
        // An update ends without the question about missing photos, since its reports do not
        // collect any.
        if (operationDidFinish(key)) loadingDidEnd(false);
    });
    queueOperation(operation, std::move(loading));
}

// Registers a handler for the notifications of this record's operation. A held-back handler is
// wrapped so that it passes through whenReportsAreLet, which runs it now or stores it.
void KTStageSetupController::Loading::observe(const QString &name, Handler handler, bool heldBack) {
    KTNotificationCenter &center = KTNotificationCenter::defaultCenter();
    if (heldBack) {
        handler = [stage = stage, handler = std::move(handler)](const KTNotification &n) {
            // The notification is captured by value, because a stored report runs long after the
            // center's call has returned.
            stage->whenReportsAreLet([handler, n] { handler(n); });
        };
    }
    // The registration belongs to the record, so erasing the record from m_loading also ends the
    // listening.
    observers.emplace_back(center, center.addObserver(name, key, std::move(handler)));
}

// Starts a record with what all operations share: the start notification brings up the progress
// bar. Callers add their own handlers before queueing it.
KTStageSetupController::Loading KTStageSetupController::loadingOf(const KTOperation *key,
                                                                  const QString &didStartName) {
    Loading loading;
    loading.stage = this;
    loading.key = key;
    loading.observe(didStartName, [this](const KTNotification &) { showLoadingProgress(true); });
    return loading;
}

void KTStageSetupController::queueOperation(const std::shared_ptr<KTOperation> &operation,
                                            Loading loading) {
    loading.operation = operation;
    // The record and the count are in place before the operation reaches the queue, as it may
    // start on a worker at once. Added later, its first reports could go unheard.
    m_loading.push_back(std::move(loading));
    ++m_loadingOperationCount;
    m_loadingOperationQueue.addOperation(operation);
}

// While m_heldReports has a value, reports are stored in the order they come; otherwise each runs
// right away.
void KTStageSetupController::whenReportsAreLet(std::function<void()> report) {
    if (m_heldReports)
        m_heldReports->push_back(std::move(report));
    else
        report();
}

void KTStageSetupController::holdLoadingReports() {
    // A second call keeps what is already stored, so holding does not nest: one release lets
    // everything go.
    if (!m_heldReports) m_heldReports.emplace();
}

void KTStageSetupController::releaseLoadingReports() {
    if (!m_heldReports) return;
    // The reports are moved out and the holding ended before any of them runs. One that leads to
    // another report then has it run directly, instead of growing the vector this loop walks
    // through.
    const std::vector<std::function<void()>> held = std::move(*m_heldReports);
    m_heldReports.reset();
    for (const auto &report : held) report();
}

// Removes the record of a finished operation, and any whose operation no longer exists, then
// lowers the count. Returns true when nothing else is awaited, which is the caller's cue for
// loadingDidEnd.
bool KTStageSetupController::operationDidFinish(const KTOperation *operation) {
    // Dropping the registrations here is safe: the center allows an observer to remove itself.
    std::erase_if(m_loading, [operation](const Loading &loading) {
        const auto running = loading.operation.lock();
        return !running || running.get() == operation;
    });
    // The count must not drop below zero, or later loadings would never bring it to exactly zero
    // again.
    if (m_loadingOperationCount > 0) --m_loadingOperationCount;
    return m_loadingOperationCount == 0;
}

void KTStageSetupController::loadingDidEnd(bool askAboutMissingItems) {
    // While the dialog about found libraries is still to be answered, the saved list's fate stays
    // open; the dialog's callback settles it.
    if (!m_savedListInPlace || !m_savedListInPlace->awaitsLibraryChoice) keepSavedList(true);
    if (askAboutMissingItems) showMissingItemsWarningIfNeed();
    hideLoadingProgress();
    // Loaded items were appended as they came: the list takes the order the pop-up names.
    sortItems();
    updateStatusBar();
}

// Takes one batch of new photos. A batch may also bring only progress, in which case the list is
// left alone.
void KTStageSetupController::importOperationDidCreateFiles(const KTNotification &notification) {
    if (notification.userInfo().contains(kKTImportOperationProgressKey)) {
        showLoadingProgress(false);
        updateProgressWithValue(notification.value(kKTImportOperationProgressKey).toDouble());
    }
    const auto files = notification.value(kKTImportOperationCreatedFilesKey).value<KTImageList>();
    KTAutoLockManager &autoLock = KTAutoLockManager::defaultManager();
    for (const auto &file : files) {
        if (!file) continue;
        // The lock is decided before addFiles, so the photos arrive in the list already carrying
        // it.
        file->setLocked(autoLock.shouldItemBeLocked(*file));
        if (file->isMissing()) noteMissingItem(file);
    }
    if (!files.isEmpty()) {
        // Only a batch that really holds photos displaces the saved list, and it does so before
        // the new ones are added.
        replaceSavedList();
        m_libraryManager.addFiles(files);
    }
}

void KTStageSetupController::importOperationDidTakeBackPlaces(const KTNotification &notification) {
    KTTakeBackListing taken;
    taken.files = notification.value(kKTImportOperationTakenBackFilesKey).value<KTImageList>();
    taken.libraries =
        notification.value(kKTImportOperationTakenBackLibrariesKey).value<KTLibraryList>();
    // Listed as the restore lists saved photos: their saved lock kept, the missing asked about.
    for (const auto &file : std::as_const(taken.files)) {
        if (file && file->isMissing()) noteMissingItem(file);
    }
    // Photos of the paths, as new ones are: a launch's saved list makes way for them.
    if (!taken.files.isEmpty()) replaceSavedList();
    // Passed on even without files, since libraries alone may have been taken back.
    m_libraryManager.listPlacesTakenBack(taken);
}

void KTStageSetupController::importOperationDidFinish(const KTOperation *operation,
                                                      const KTNotification &notification) {
    const auto created =
        notification.value(kKTImportOperationCreatedLibrariesKey).value<KTLibraryList>();
    const auto updated =
        notification.value(kKTImportOperationUpdatedLibrariesKey).value<KTLibraryList>();
    // Libraries found are asked about below: the folder was not empty.
    if (m_savedListInPlace && (!created.isEmpty() || !updated.isEmpty())) {
        m_savedListInPlace->broughtLibraries = true;
        m_savedListInPlace->awaitsLibraryChoice = true;
    }
    // The common end comes before the messages, so a question about missing photos is put first.
    // Alerts that follow while its sheet is up are shown modally by showAlert.
    if (operationDidFinish(operation)) loadingDidEnd(true);
    if (!created.isEmpty() || !updated.isEmpty()) runFoundLibrariesDialog(created, updated);
    const quint64 skipped = notification.value(kKTImportOperationSkippedCountKey).toULongLong();
    // This message alone can be silenced: its suppression box turns off the setting that is read
    // here.
    if (skipped != 0 && mainController() &&
        mainController()->userDefaults().boolForKey(kKTShowMessageForSkippedPhotosKey))
        showSkippedItemsMessage(skipped);
    // Told every time, with no way to silence it: nothing else shows that these files exist.
    if (const quint64 count =
            notification.value(kKTImportOperationNonUTF8NameCountKey).toULongLong())
        showNonUTF8NamesMessage(
            count, notification.value(kKTImportOperationNonUTF8NamesKey).toStringList());
    const quint64 folderItems =
        notification.value(kKTImportOperationFolderItemCountKey).toULongLong();
    if (folderItems != 0) showFolderItemsMessage(folderItems);
}

// Asks what to do with libraries an import came across: load their photos into the list, or only
// add the libraries themselves. The last accepted choice preselects the answer.
void KTStageSetupController::runFoundLibrariesDialog(const KTLibraryList &created,
                                                     const KTLibraryList &updated) {
    auto *dialog = new KTFoundLibrariesDialog(created, updated, window());
    if (mainController())
        dialog->setShouldImportItems(
            mainController()->userDefaults().boolForKey(kKTFoundLibrariesShouldImportItemsKey));
    dialog->beginSheetForHostWindow(
        window(), QVariant(), [this, dialog, created, updated](int code, const QVariant &) {
            // The dialog is still read below for the chosen libraries and the import option;
            // deleteLater leaves it alive until the event loop runs again.
            dialog->deleteLater();
            const KTLibraryList chosen = dialog->librariesToImport();
            // Photos of the libraries chosen take the saved list's place as they come in; taking
            // none keeps the list.
            if (m_savedListInPlace) {
                m_savedListInPlace->awaitsLibraryChoice = false;
                // Cancelling, choosing no library, or taking the libraries without their photos
                // all bring nothing into the list, so the saved one stays.
                if (code != KTDialogController::kDefaultReturn || !dialog->shouldImportItems() ||
                    chosen.isEmpty())
                    keepSavedList(false);
            }
            if (code != KTDialogController::kDefaultReturn) return;
            if (dialog->shouldImportItems()) {
                importAllItemsInLibraries(chosen);
            } else {
                KTLibraryList chosenCreated, chosenUpdated;
                // The dialog returns one list, but new libraries have to be added and known ones
                // updated, so it is split again by where each came from.
                for (const auto &library : chosen) {
                    if (created.contains(library)) chosenCreated.append(library);
                    if (updated.contains(library)) chosenUpdated.append(library);
                }
                if (mainController()) mainController()->sendCommand("showMediaPalette:", this);
                if (!chosenCreated.isEmpty()) m_libraryManager.addLibraries(chosenCreated, false);
                if (!chosenUpdated.isEmpty())
                    m_libraryManager.updateLibraries(chosenUpdated, false);
            }
            // Reached only after the default button, so a cancelled dialog does not change the
            // remembered option.
            if (mainController())
                mainController()->userDefaults().setBool(kKTFoundLibrariesShouldImportItemsKey,
                                                         dialog->shouldImportItems());
        });
}

// Registers the parsed libraries, then queues one import for all their items. The count is lowered
// only after that: with nothing else running it goes from 1 to 2 and back to 1, and the import
// ends the loading. Without items it goes from 1 to 0 and the loading ends here.
void KTStageSetupController::parseLibrariesOperationDidFinish(const KTOperation *operation,
                                                              const KTNotification &notification) {
    // Stop listening first: the import queued below must not end the loading in between.
    std::erase_if(m_loading, [operation](const Loading &loading) {
        const auto running = loading.operation.lock();
        return !running || running.get() == operation;
    });
    const auto parsed =
        notification.value(kKTParseLibrariesOperationParsedLibrariesKey).value<KTLibraryList>();
    if (!parsed.isEmpty()) {
        // Split by path against the manager's present contents, so that a library already listed
        // is updated instead of being added twice.
        KTLibraryList known, fresh;
        for (const auto &library : parsed) {
            if (!library) continue;
            (m_libraryManager.containsLibraryWithPath(library->libraryPath()) ? known : fresh)
                .append(library);
        }
        if (!fresh.isEmpty()) m_libraryManager.addLibraries(fresh, true);
        if (!known.isEmpty()) m_libraryManager.updateLibraries(known, true);
        if (mainController()) mainController()->sendCommand("showMediaPalette:", this);
    }
    std::vector<std::shared_ptr<KTLibraryItem>> items;
    // An item reachable through more than one library is imported once. Its address is enough to
    // tell, because the items vector keeps each recorded item alive.
    QSet<const KTLibraryItem *> seen;
    for (const auto &library : parsed) {
        // Entries of another type, and null ones, have no nested items to offer and are passed
        // over.
        const auto node = std::dynamic_pointer_cast<KTLibrary>(library);
        if (!node) continue;
        for (const auto &item : node->allNestedItems()) {
            if (item && !seen.contains(item.get())) {
                seen.insert(item.get());
                items.push_back(item);
            }
        }
    }
    if (!items.empty()) importLibraryItems(items);
    if (m_loadingOperationCount > 0) --m_loadingOperationCount;
    if (m_loadingOperationCount == 0) loadingDidEnd(true);
}

// Stops whatever loading there is. The saved list is settled and held reports are dropped even
// when no operation is queued, which is why the early return comes only after these steps.
void KTStageSetupController::cancelLoading() {
    ++m_openedLookToken;
    if (m_openedLookStop) m_openedLookStop->store(true);
    m_openedLookStop.reset();
    // The user stopped it: nothing is to be told of what it did not get to.
    keepSavedList(false);
    // Reports held back belong to the loading that stops.
    if (m_heldReports) m_heldReports->clear();
    if (m_loadingOperationCount == 0 && m_loading.empty()) return;
    for (Loading &loading : m_loading) {
        // The record refers to its operation weakly, so one that has already gone is simply
        // skipped.
        if (const auto operation = loading.operation.lock()) operation->cancel();
    }
    // Without observers no finish of a cancelled operation is acted on.
    m_loading.clear();
    // Set by hand, because the finish handlers that would have counted down were removed with the
    // records.
    m_loadingOperationCount = 0;
    // Goes through the usual end, so photos loaded before the cancel are sorted and the missing
    // ones among them are asked about.
    loadingDidEnd(true);
}

void KTStageSetupController::waitUntilLoadingFinished() {
    m_loadingOperationQueue.waitUntilEmptyOrHeld();
}

// Questions.

void KTStageSetupController::noteMissingItem(const std::shared_ptr<KTImage> &item) {
    // The set answers quickly whether a photo is already noted, while the list keeps the order and
    // holds the photos, so the addresses in the set stay valid. Both have to be filled and cleared
    // together.
    if (!item || m_foundMissingSet.contains(item.get())) return;
    m_foundMissingSet.insert(item.get());
    m_foundMissingItems.append(item);
}

// Prepares sorting for a restore and remembers the setting used and the result, which
// controllerDidRestoreItems compares later. Call it on the GUI thread, since it reads the stored
// setting and writes members; the function it returns may run elsewhere.
std::function<KTImageList(const KTImageList &)> KTStageSetupController::restoredItemsSorter() {
    m_restoreSort = storedSort();
    auto sorted = std::make_shared<KTImageList>();
    m_restoreSorted = sorted;
    // Captures copies and a shared list, not the controller, so it does not depend on the stage
    // still being there. Without a stored setting the items pass through unchanged.
    return [sort = m_restoreSort, sorted](const KTImageList &items) {
        *sorted = sort ? ktitemlist::sortedItems(items, sort->kind, sort->ascending) : items;
        return *sorted;
    };
}

void KTStageSetupController::controllerDidRestoreItems(const std::optional<KTImageList> &items) {
    // The question to come concerns the restored list, so photos noted earlier are dropped first.
    m_foundMissingItems.clear();
    m_foundMissingSet.clear();
    for (const auto &item : items.value_or(KTImageList())) {
        if (item && item->isMissing()) noteMissingItem(item);
    }
    showMissingItemsWarningIfNeed();
    // The browser took the items as they were appended; what depends on the list as a whole
    // follows here.
    m_filteredItems.reset();
    // No value and an empty list are treated alike here: the bars are left as they are.
    if (items && !items->isEmpty()) {
        updateStatusBar();
        updateToolBar();
    }
    // Sorting 100,000 restored items costs the GUI thread far more than a frame, so the restore
    // sorts them on its worker with restoredItemsSorter(). The sort is left out only when the
    // container holds exactly what that sorted, by the settings that are still the ones.
    const std::optional<SortSetting> preparedSort = std::exchange(m_restoreSort, std::nullopt);
    // Taken out of the members so that a prepared order serves one restore only and its list is
    // freed afterwards.
    const std::shared_ptr<KTImageList> prepared = std::exchange(m_restoreSorted, nullptr);
    const std::optional<SortSetting> sort = storedSort();
    // Comparing the lists element by element catches a photo added, removed or moved since the
    // worker sorted. A sort setting changed in the meantime also leads to sorting again.
    const bool sortedAlready = preparedSort && sort && preparedSort->kind == sort->kind &&
                               preparedSort->ascending == sort->ascending && prepared &&
                               itemsContainer() && itemsContainer()->items() == *prepared;
    if (!sortedAlready) sortItems();
}

void KTStageSetupController::showMissingItemsWarningIfNeed() {
    if (m_foundMissingItems.isEmpty()) return;
    // The copy outlives the member list, which is cleared next, and goes into the completion, as a
    // sheet's answer comes only after this method returns.
    const KTImageList missing = m_foundMissingItems;
    // Each batch of loading asks once: the set empties as the question is put.
    m_foundMissingItems.clear();
    m_foundMissingSet.clear();
    auto *alert = new KTAlert(this);
    alert->setAlertStyle(KTAlertStyle::Critical);
    alert->setMessageText(
        missing.size() == 1
            ? tr("One photo could not be located. Do you want to remove this photo from Photo "
                 "List?")
            : tr("%ld photos could not be located. Do you want to remove these photos from Photo "
                 "List?")
                  .replace(QStringLiteral("%ld"), QString::number(missing.size())));
    alert->setInformativeText(
        tr("You can find missing photos using the \u201CSearch\u201D with "
           "the \u201CMissing\u201D criterion."));
    alert->addButtonWithTitle(tr("Remove"));
    alert->addButtonWithTitle(tr("Keep and Mark"));
    alert->addButtonWithTitle(tr("Don't Remove"));
    // The third button does nothing: the photos stay in the list, unmarked.
    showAlert(alert, window(), [this, missing](int code) {
        if (code == KTAlert::kDefaultReturn)
            m_libraryManager.removeFiles(missing);
        else if (code == KTAlert::kAlternateReturn && itemsContainer())
            itemsContainer()->markItems(missing);
    });
}

void KTStageSetupController::showSkippedItemsMessage(quint64 count) {
    auto *alert = new KTAlert(this);
    alert->setAlertStyle(KTAlertStyle::Critical);
    alert->setMessageText(
        count == 1 ? tr("1 photo was skipped due to the settings in the Preferences.")
                   : tr("%ld photos were skipped due to the settings in the Preferences.")
                         .replace(QStringLiteral("%ld"), QString::number(count)));
    alert->setInformativeText(tr("Please check the Filtering settings in the Preferences window."));
    alert->addButtonWithTitle(tr("OK"));
    alert->addButtonWithTitle(tr("Show Preferences"));
    alert->setShowsSuppressionButton(true);
    // Our alert numbers its buttons by place, so "Show Preferences" answers as the second one.
    showAlert(alert, window(), [this, alert](int code) {
        if (code == KTAlert::kAlternateReturn && mainController())
            mainController()->sendCommand("showPreferencesWithFiltering:", this);
        // The box counts whichever button closed the alert, so this test stands apart from the one
        // above.
        if (alert->isSuppressed() && mainController())
            mainController()->userDefaults().setBool(kKTShowMessageForSkippedPhotosKey, false);
    });
}

// Takes the full count and a list of names that may be shorter, because the import can report more
// items than it names.
void KTStageSetupController::showNonUTF8NamesMessage(quint64 count, const QStringList &names) {
    auto *alert = new KTAlert(this);
    alert->setAlertStyle(KTAlertStyle::Warning);
    alert->setMessageText(
        count == 1 ? tr("1 item was left out because its name is not valid UTF-8.")
                   : tr("%ld items were left out because their names are not valid UTF-8.")
                         .replace(QStringLiteral("%ld"), QString::number(count)));
    QString informative =
        count == 1 ? tr("Dupehound reads only file and folder names in UTF-8. Rename it, for "
                        "example with convmv, and add it again:")
                   : tr("Dupehound reads only file and folder names in UTF-8. Rename these, for "
                        "example with convmv, and add them again:");
    for (const QString &name : names) informative += QLatin1Char('\n') + name;
    // The difference is told in a last line: a count of 12 with 10 names ends with "and 2 more."
    // The test also keeps the unsigned subtraction from wrapping.
    if (count > quint64(names.size()))
        informative +=
            QLatin1Char('\n') +
            tr("and %ld more.")
                .replace(QStringLiteral("%ld"), QString::number(count - quint64(names.size())));
    alert->setInformativeText(informative);
    alert->addButtonWithTitle(tr("OK"));
    showAlert(alert, window(), {});
}

// Kept apart from the message about skipped photos, which sends the user to the Filtering
// settings; changing those would not help here.
void KTStageSetupController::showFolderItemsMessage(quint64 count) {
    auto *alert = new KTAlert(this);
    alert->setMessageText(
        count == 1 ? tr("1 item was not added because its original is a folder, not a photo or "
                        "video file.")
                   : tr("%ld items were not added because their originals are folders, not photo "
                        "or video files.")
                         .replace(QStringLiteral("%ld"), QString::number(count)));
    alert->setInformativeText(
        tr("The Photo List takes photo and video files; the settings in the Preferences have no "
           "part in this."));
    alert->addButtonWithTitle(tr("OK"));
    showAlert(alert, window(), nullptr);
}

// Loading indicator.

// Shown and hidden with the bar that holds it (ktstagesetupbrowser.cpp).

void KTStageSetupController::updateProgressWithValue(double value) {
    // A value that is not a number would pass through the clamp, and converting it to int is
    // undefined, so it is turned away first.
    if (!m_loadingProgress || !std::isfinite(value)) return;
    // The fraction is scaled to the bar's maximum and cut to a whole step: with a maximum of 100,
    // 0.256 gives 25, and 1.2 is held at 100.
    m_loadingProgress->setValue(int(std::clamp(value, 0.0, 1.0) * m_loadingProgress->maximum()));
    // A progress sheet that is still waiting for the loading shows the loading's progress.
    if (m_progressController && !m_request) {
        // Once m_request exists, the compare manager's reports own this bar with their range from
        // 0 to 1, so the loading must leave it alone.
        KTDarkProgressIndicator *bar = m_progressController->progressIndicator();
        bar->setMinValue(m_loadingProgress->minimum());
        bar->setMaxValue(m_loadingProgress->maximum());
        bar->setDoubleValue(m_loadingProgress->value());
    }
}
