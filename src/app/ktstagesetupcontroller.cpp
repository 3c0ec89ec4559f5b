/*
 * Turns a list of URLs into import operations, runs them on the stage's own queue and passes what
 * they report to the library manager. Each import is followed through observers kept in m_loading
 * beside a weak pointer to the operation. Its finish notification removes that entry, lowers
 * m_loadingOperationCount and refreshes the status label. Created files get their lock state and
 * are checked for missing ones before the library manager receives them. The label shows the size
 * of the items container, not the progress of an import.
 */
#include "app/ktstagesetupcontroller.h"

#include <cmath>

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

#include "controls/ktsettingskeys.h"
#include "engine/ktautolockmanager.h"
#include "engine/ktresourcemanager.h"
#include "items/ktfolder.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktimportoperation.h"
#include "libraries/ktlibrary.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktuserdefaults.h"
#include "preferences/ktvaluetransformers.h"
#include "views/ktmaincontroller.h"

KTStageSetupController::KTStageSetupController(KTMainController *mainController,
                                               KTLibraryManager &libraryManager, QObject *parent)
    : KTStageControllerBase(mainController, parent),
      m_libraryManager(libraryManager),
      m_loadingOperationQueue(QStringLiteral("Photo List loading")) {}

KTStageSetupController::~KTStageSetupController() {
    // Cancelling first removes the observers, whose callbacks hold this object; the wait then lets
    // a running operation end before the queue and the other members are destroyed.
    cancelLoading();
    m_loadingOperationQueue.waitUntilEmpty();
}

QString KTStageSetupController::displayName() const { return tr("Photo List"); }

QWidget *KTStageSetupController::loadView() {
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    m_statusLabel = new QLabel(view);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_statusLabel);
    updateStatus();
    return view;
}

void KTStageSetupController::updateStatus() {
    // Items can be announced before loadView() has made the label. Nothing is lost, as loadView()
    // calls this method itself.
    if (!m_statusLabel) return;
    const qsizetype count = itemsContainer() ? itemsContainer()->numberOfItems() : 0;
    m_statusLabel->setText(count == 0 ? tr("The Photo List is empty")
                                      : tr("%n photo(s)", nullptr, int(count)));
}

void KTStageSetupController::controllerDidAppendItems(const std::optional<KTImageList> &) {
    updateStatus();
}

void KTStageSetupController::controllerDidRemoveItems(const KTImageList &) { updateStatus(); }

void KTStageSetupController::controllerDidRestoreItems(const std::optional<KTImageList> &items) {
    // The set answers quickly whether an item is already noted, while the list keeps the items in
    // order. Both are cleared and filled together, so they name the same items. Here the earlier
    // findings are replaced, whereas an import adds to them.
    m_foundMissingItems.clear();
    m_foundMissingSet.clear();
    for (const auto &item : items.value_or(KTImageList())) {
        if (item && item->isMissing() && !m_foundMissingSet.contains(item.get())) {
            m_foundMissingSet.insert(item.get());
            m_foundMissingItems.append(item);
        }
    }
    updateStatus();
}

bool KTStageSetupController::importItemsAtURLs(const QList<QUrl> &urls) {
    if (urls.isEmpty()) return false;
    const QUrl &first = urls.first();
    // Only the first URL is tested; when it is a folder or a library, the whole list goes to the
    // import unchecked.
    if (!QFileInfo(first.toLocalFile()).isDir() && !KTLibrary::isLibraryAtURL(first)) {
        QApplication::beep();
        return false;
    }
    return startImportOperationWithURLs(urls);
}

quint64 KTStageSetupController::minFileSize() const {
    if (!mainController()) return 0;
    const KTUserDefaults &defaults = mainController()->userDefaults();
    const double value = defaults.doubleForKey(kKTMinFileSizeKey);
    // A negative, undefined or absurd setting asks for no minimum rather than for an undefined
    // conversion.
    if (!std::isfinite(value) || value <= 0 || value > 1e9) return 0;
    const qint64 unit = defaults.integerForKey(kKTMinFileSizeUnitKey);
    // Unit 0 means plain bytes, and units 1 to 4 stand for powers of 1000. Any other unit gives 0,
    // no minimum.
    if (unit == 0) return quint64(std::round(value));
    if (unit < 1 || unit > 4) return 0;
    // Multiplying by 1000 before rounding keeps three decimals of the setting. A value of 1.5 with
    // unit 2 becomes 1500 here, and the single pass of the loop makes it 1,500,000 bytes.
    quint64 bytes = quint64(std::round(value * 1000));
    for (qint64 step = 1; step < unit; ++step) bytes *= 1000;
    return bytes;
}

quint64 KTStageSetupController::minImageSize() const {
    if (!mainController()) return 0;
    return ktpreferences::minimumImageSideForSliderValue(
        mainController()->userDefaults().doubleForKey(kKTMinImageSizeKey));
}

bool KTStageSetupController::startImportOperationWithURLs(const QList<QUrl> &urls) {
    if (urls.isEmpty()) return false;
    auto operation = std::make_shared<KTImportOperation>(m_libraryManager);
    operation->setImportURLs(urls);
    operation->setAllTypes(KTResourceManager::supportedTypeIdentifiers());
    operation->setAllowedTypes(KTResourceManager::availableTypeIdentifiers());
    operation->setFileSizeMin(minFileSize());
    operation->setImageSizeMin(minImageSize());

    KTNotificationCenter &center = KTNotificationCenter::defaultCenter();
    Loading loading;
    // Held weakly, so that this entry does not keep a finished operation alive.
    loading.operation = operation;
    // Restricts the observers to this operation's notifications when several imports are queued.
    // It also identifies the entry in operationDidFinish(), where it is compared but not
    // dereferenced.
    const KTOperation *key = operation.get();
    auto observe = [&](const QString &name, std::function<void(const KTNotification &)> fn) {
        loading.observers.emplace_back(center, center.addObserver(name, key, std::move(fn)));
    };
    observe(kKTImportOperationDidUpdateFilesNotification, [this](const KTNotification &n) {
        // A notification without this key yields an empty list, which is skipped like one that
        // reports no files.
        const auto files = n.value(kKTImportOperationUpdatedFilesKey).value<KTImageList>();
        if (!files.isEmpty()) m_libraryManager.updateFiles(files);
    });
    observe(kKTImportOperationDidUpdateFoldersNotification, [this](const KTNotification &n) {
        const auto folders = n.value(kKTImportOperationUpdatedFoldersKey).value<KTFolderList>();
        if (!folders.isEmpty()) m_libraryManager.updateFolders(folders);
    });
    observe(kKTImportOperationDidCreateFoldersNotification, [this](const KTNotification &n) {
        const auto folders = n.value(kKTImportOperationCreatedFoldersKey).value<KTFolderList>();
        if (!folders.isEmpty()) m_libraryManager.addFolders(folders);
    });
    observe(kKTImportOperationDidCreateFilesNotification,
            [this](const KTNotification &n) { importOperationDidCreateFiles(n); });
    observe(kKTImportOperationDidFinishNotification,
            [this, key](const KTNotification &) { operationDidFinish(key); });
    // The entry and its observers must be in place before the operation is queued. Otherwise an
    // early notification could be missed, or a finish could find no entry to remove.
    m_loading.push_back(std::move(loading));
    queueOperation(operation);
    return true;
}

void KTStageSetupController::queueOperation(const std::shared_ptr<KTOperation> &operation) {
    m_loadingOperationQueue.addOperation(operation);
    ++m_loadingOperationCount;
}

void KTStageSetupController::importOperationDidCreateFiles(const KTNotification &notification) {
    const auto files = notification.value(kKTImportOperationCreatedFilesKey).value<KTImageList>();
    KTAutoLockManager &autoLock = KTAutoLockManager::defaultManager();
    for (const auto &file : files) {
        if (!file) continue;
        // Set before addFiles(), so the library manager receives the files with their lock state
        // decided.
        file->setLocked(autoLock.shouldItemBeLocked(*file));
        // A missing file is noted once but still added to the library with the others.
        if (file->isMissing() && !m_foundMissingSet.contains(file.get())) {
            m_foundMissingSet.insert(file.get());
            m_foundMissingItems.append(file);
        }
    }
    if (!files.isEmpty()) m_libraryManager.addFiles(files);
}

void KTStageSetupController::operationDidFinish(const KTOperation *operation) {
    // Dropping the registrations here is safe: the center allows an observer to remove itself.
    std::erase_if(m_loading, [operation](const Loading &loading) {
        const auto running = loading.operation.lock();
        // Entries whose operation no longer exists are cleared out along with the one that
        // finished.
        return !running || running.get() == operation;
    });
    // The count is unsigned; going below zero would wrap to a huge number and leave isLoading()
    // true.
    if (m_loadingOperationCount > 0) --m_loadingOperationCount;
    updateStatus();
}

void KTStageSetupController::cancelLoading() {
    if (m_loadingOperationCount == 0 && m_loading.empty()) return;
    // Cancel comes before the clear, because the entries hold the only pointers this class has to
    // the operations. Missing items found so far are kept.
    for (Loading &loading : m_loading) {
        if (const auto operation = loading.operation.lock()) operation->cancel();
    }
    // Without observers no finish of a cancelled operation is acted on.
    m_loading.clear();
    m_loadingOperationCount = 0;
    updateStatus();
}

void KTStageSetupController::waitUntilLoadingFinished() {
    m_loadingOperationQueue.waitUntilEmpty();
}
