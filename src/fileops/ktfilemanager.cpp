#include "fileops/ktfilemanager.h"

#include <QCoreApplication>

#include "fileops/ktcopyoperation.h"
#include "fileops/ktfiletransfer.h"
#include "fileops/ktmoveoperation.h"
#include "fileops/kttrashoperation.h"
#include "foundation/ktactivityassertion.h"
#include "platform/ktalertpresenter.h"
#include "platform/ktdispatch.h"
#include "platform/kterror.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktoperation.h"
#include "platform/ktworkspace.h"

namespace {

QString trFileManager(const char *text) {
    return QCoreApplication::translate("KTFileManager", text);
}

QString lastComponent(const QString &path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace

KTFileManager::KTFileManager(KTSleepInhibitor *inhibitor)
    : m_inhibitor(inhibitor), m_queue(QStringLiteral("KTFileManager")) {}

KTFileManager::~KTFileManager() = default;

KTFileManager &KTFileManager::defaultManager() {
    static KTFileManager manager;
    return manager;
}

std::shared_ptr<KTCopyOperation> KTFileManager::asyncCopyItems(
    const KTOperationItemList &items, const QUrl &folderURL,
    KTFileOperation::CompletionHandler completion) {
    if (items.empty()) return nullptr;
    auto operation = std::make_shared<KTCopyOperation>();
    enqueue(operation, Request::Copy, items, folderURL, nullptr, std::move(completion));
    return operation;
}

std::shared_ptr<KTCopyOperation> KTFileManager::asyncCopyItems(
    const KTOperationItemList &items, const QUrl &folderURL, const QStringList &names,
    KTFileOperation::CompletionHandler completion) {
    if (items.empty() || size_t(names.size()) < items.size()) return nullptr;
    auto operation = std::make_shared<KTCopyOperation>();
    enqueue(operation, Request::CopyWithNames, items, folderURL, &names, std::move(completion));
    return operation;
}

std::shared_ptr<KTMoveOperation> KTFileManager::asyncMoveItems(
    const KTOperationItemList &items, const QUrl &folderURL,
    KTFileOperation::CompletionHandler completion) {
    if (items.empty()) return nullptr;
    auto operation = std::make_shared<KTMoveOperation>();
    enqueue(operation, Request::Move, items, folderURL, nullptr, std::move(completion));
    return operation;
}

std::shared_ptr<KTMoveOperation> KTFileManager::asyncMoveItems(
    const KTOperationItemList &items, const QUrl &folderURL, const QStringList &names,
    KTFileOperation::CompletionHandler completion) {
    if (items.empty() || size_t(names.size()) < items.size()) return nullptr;
    auto operation = std::make_shared<KTMoveOperation>();
    enqueue(operation, Request::MoveWithNames, items, folderURL, &names, std::move(completion));
    return operation;
}

std::shared_ptr<KTTrashOperation> KTFileManager::asyncMoveItemsToTrash(
    const KTOperationItemList &items, KTFileOperation::CompletionHandler completion,
    KTFileOperation::ItemCheck check) {
    if (items.empty()) return nullptr;
    auto operation = std::make_shared<KTTrashOperation>();
    operation->setItemCheck(std::move(check));
    enqueue(operation, Request::Trash, items, QUrl(), nullptr, std::move(completion));
    return operation;
}

void KTFileManager::enqueue(const std::shared_ptr<KTFileOperation> &operation, Request request,
                            const KTOperationItemList &items, const QUrl &folderURL,
                            const QStringList *names,
                            KTFileOperation::CompletionHandler completion) {
    static const char *const reasons[] = {
        "Dupehound is copying photos", "Dupehound is copying photos with new names",
        "Dupehound is moving photos", "Dupehound is moving photos with new names",
        "Dupehound is moving photos to Trash"};
    static const QString notifications[] = {
        kKTFileManagerDidCopyItemsNotification, kKTFileManagerDidCopyItemsNotification,
        kKTFileManagerDidMoveItemsNotification, kKTFileManagerDidMoveItemsNotification,
        kKTFileManagerDidMoveItemsToTrashNotification};

    // Shared by the two ways a request ends, and ended on the GUI thread either way.
    std::shared_ptr<KTActivityAssertion> activity = KTActivityAssertion::beginActivityWithReason(
        trFileManager(reasons[int(request)]), KTActivityOptionKeepSystemAwake, m_inhibitor);
    const QString notification = notifications[int(request)];
    operation->setCompletionHandler(
        [sender = static_cast<const void *>(this), notification, activity,
         completion = std::move(completion)](const KTOperationItemList &processed) {
            QVariantMap userInfo;
            userInfo.insert(kKTFileManagerItemsKey, QVariant::fromValue(processed));
            KTNotificationCenter::defaultCenter().post(notification, sender, userInfo);
            if (completion) completion(processed);
            if (activity) activity->endActivity();
        });
    // A request cancelled before its turn never runs its main method, so the completion above
    // never comes; the computer may sleep again all the same.
    operation->setDroppedHandler([activity] {
        if (activity) ktplatform::dispatchMain([activity] { activity->endActivity(); });
    });

    if (request == Request::Trash) {
        operation->setAllItems(items);
    } else {
        const QString folderPath = folderURL.isLocalFile() ? folderURL.toLocalFile() : QString();
        KTOperationItemList kept;
        QStringList destinations;
        for (size_t index = 0; index < items.size(); ++index) {
            const QString name = names ? names->at(qsizetype(index))
                                       : lastComponent(items[index]->operationFilePath());
            if (folderPath.isEmpty() || (!names && name.isEmpty())) continue;
            // Joined as given: a name that is no plain file name fails its item when it runs,
            // through the question the user sees, and nothing is written for it.
            destinations.append(folderPath.endsWith(QLatin1Char('/'))
                                    ? folderPath + name
                                    : folderPath + QLatin1Char('/') + name);
            kept.push_back(items[index]);
        }
        operation->setDestinationFolderPath(folderPath);
        operation->setAllItems(kept, destinations);
    }
    {
        std::scoped_lock lock(m_operationsMutex);
        std::erase_if(m_operations, [](const std::weak_ptr<KTFileOperation> &queued) {
            const auto alive = queued.lock();
            return !alive || (alive->isFinished() && !alive->isCompletionPending());
        });
        m_operations.push_back(operation);
    }
    m_queue.addOperation(operation);
}

bool KTFileManager::isLaunchedApplicationWithIdentifier(const QString &bundleIdentifier,
                                                        QString *name) const {
    const QStringList running = ktplatform::workspace()->runningApplicationBundleIdentifiers();
    if (!running.contains(bundleIdentifier)) return false;
    // The workspace knows applications by identifier only; that is their name here.
    if (name) *name = bundleIdentifier;
    return true;
}

bool KTFileManager::isLaunchedApplicationWithOneOfIdentifiers(const QStringList &bundleIdentifiers,
                                                              QString *name) const {
    for (const QString &identifier : bundleIdentifiers) {
        if (isLaunchedApplicationWithIdentifier(identifier, name)) return true;
    }
    return false;
}

bool KTFileManager::waitUntilApplicationWithIdentifierExits(const QString &bundleIdentifier) {
    Q_ASSERT(!ktplatform::isMainThread());
    QString name;
    if (!isLaunchedApplicationWithIdentifier(bundleIdentifier, &name)) return true;
    // The presenter can tell but not ask "Continue" or "Cancel": the user is told what to close,
    // and the operation gives up as after "Cancel".
    ktplatform::alertPresenter()->presentError(KTError::withDescription(
        kKTCocoaErrorDomain, kKTUserCancelledError,
        trFileManager("In order to continue the operation, please close %1.").arg(name),
        trFileManager("The operation requires %1 to be closed during the process.").arg(name)));
    return false;
}

bool KTFileManager::waitUntilApplicationsWithIdentifiersExit(const QStringList &bundleIdentifiers) {
    for (const QString &identifier : bundleIdentifiers) {
        if (!waitUntilApplicationWithIdentifierExits(identifier)) return false;
    }
    return true;
}

QString KTFileManager::uniqueFilePathForPath(const QString &path) const {
    return ktfileops::uniqueFilePathForPath(path);
}

void KTFileManager::waitUntilAllOperationsAreFinished() { m_queue.waitUntilEmpty(); }

bool KTFileManager::stopAllOperations() {
    std::vector<std::shared_ptr<KTFileOperation>> queued;
    {
        std::scoped_lock lock(m_operationsMutex);
        for (const auto &operation : m_operations) {
            // One that has just ended still counts while its completion is on its way: until it
            // has run, what the operation did is not in the list that the end saves.
            if (auto alive = operation.lock();
                alive && (!alive->isFinished() || alive->isCompletionPending()))
                queued.push_back(std::move(alive));
        }
    }
    // Outside the lock: a question closed here returns to its operation, which may end at once.
    for (const auto &operation : queued) operation->stopWithoutAsking();
    return !queued.empty();
}

namespace {

// Queued behind the file operations: when it runs, they have all ended and their completions
// are on their way to the GUI thread, ahead of `then`.
class KTAfterOperations : public KTOperation {
public:
    explicit KTAfterOperations(std::function<void()> then) : m_then(std::move(then)) {}

protected:
    void main() override { ktplatform::dispatchMain(std::move(m_then)); }

private:
    std::function<void()> m_then;
};

}  // namespace

void KTFileManager::afterAllOperations(std::function<void()> then) {
    m_queue.addOperation(std::make_shared<KTAfterOperations>(std::move(then)));
}
