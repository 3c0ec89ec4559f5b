#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QString>
#include <QStringList>
#include <QUrl>

#include "fileops/ktfileoperation.h"
#include "items/ktoperationitem.h"
#include "platform/ktoperationqueue.h"

class KTCopyOperation;
class KTMoveOperation;
class KTSleepInhibitor;
class KTTrashOperation;

// The names of the notifications posted (to the default notification center, the file manager
// as sender) when an operation has ended, and the user-info key of its processed items
// (a KTOperationItemList: the items that succeeded, in the order they were done).
inline const QString kKTFileManagerDidCopyItemsNotification =
    QStringLiteral("KTFileManagerDidCopyItems");
inline const QString kKTFileManagerDidMoveItemsNotification =
    QStringLiteral("KTFileManagerDidMoveItems");
inline const QString kKTFileManagerDidMoveItemsToTrashNotification =
    QStringLiteral("KTFileManagerDidMoveItemsToTrash");
inline const QString kKTFileManagerItemsKey = QStringLiteral("KTFileManagerItemsKey");

// The one entry point through which the interface copies, moves and trashes items. Each request
// becomes an operation on the manager's own queue, which runs one operation at a time in the
// order requested; the computer is kept awake from the request until its end, and the end is
// posted as a notification. It also offers what the operations share: asking whether a photo
// application runs, waiting for one to quit, and finding a free file name.
//
// Ownership: defaultManager() serves the process; tests may make their own. Threads: the
// requests on the GUI thread (their completions and notifications come there); the waits off
// the GUI thread only; the rest from any thread.
class KTFileManager {
public:
    // Keeps the computer awake through `inhibitor` (not owned; it outlives the manager), or
    // through the system's when null.
    explicit KTFileManager(KTSleepInhibitor *inhibitor = nullptr);
    ~KTFileManager();
    KTFileManager(const KTFileManager &) = delete;
    KTFileManager &operator=(const KTFileManager &) = delete;

    static KTFileManager &defaultManager();

    // Queues a copy of `items` into the folder `folderURL` (a file URL), each under the last
    // component of its file path, or under the name of the same index in `names`. Returns the
    // queued operation; null for an empty list, and, with names, when there are fewer names
    // than items. Items without a file path are left out. `completion` (may be empty) runs on
    // the GUI thread at the end with the processed items, after the notification.
    std::shared_ptr<KTCopyOperation> asyncCopyItems(
        const KTOperationItemList &items, const QUrl &folderURL,
        KTFileOperation::CompletionHandler completion = {});
    std::shared_ptr<KTCopyOperation> asyncCopyItems(
        const KTOperationItemList &items, const QUrl &folderURL, const QStringList &names,
        KTFileOperation::CompletionHandler completion = {});
    // As the copies, for a move.
    std::shared_ptr<KTMoveOperation> asyncMoveItems(
        const KTOperationItemList &items, const QUrl &folderURL,
        KTFileOperation::CompletionHandler completion = {});
    std::shared_ptr<KTMoveOperation> asyncMoveItems(
        const KTOperationItemList &items, const QUrl &folderURL, const QStringList &names,
        KTFileOperation::CompletionHandler completion = {});
    // Queues a move of `items` to the Trash; null for an empty list. `check` (may be empty)
    // becomes the operation's item check (KTFileOperation::setItemCheck).
    std::shared_ptr<KTTrashOperation> asyncMoveItemsToTrash(
        const KTOperationItemList &items, KTFileOperation::CompletionHandler completion = {},
        KTFileOperation::ItemCheck check = {});

    // Whether an application with the bundle identifier runs; its name goes to `*name`.
    bool isLaunchedApplicationWithIdentifier(const QString &bundleIdentifier,
                                             QString *name = nullptr) const;
    // Whether one of them runs (the first found, in order); its name goes to `*name`.
    bool isLaunchedApplicationWithOneOfIdentifiers(const QStringList &bundleIdentifiers,
                                                   QString *name = nullptr) const;
    // True once no application with the identifier runs. None of the photo applications exists
    // on this platform, so the answer normally comes at once. One that does run is named to the
    // user through the alert presenter, and the answer is false (given up).
    // REQUIRES: not on the GUI thread.
    bool waitUntilApplicationWithIdentifierExits(const QString &bundleIdentifier);
    // Waits for each in order; false at the first given up; true for an empty list.
    bool waitUntilApplicationsWithIdentifiersExit(const QStringList &bundleIdentifiers);

    // `path` when nothing is there, else the first free "<stem> <n>.<extension>", n from 2;
    // empty when none is left.
    QString uniqueFilePathForPath(const QString &path) const;

    // Returns when every operation queued so far has ended (the GUI thread's event loop keeps
    // turning meanwhile).
    void waitUntilAllOperationsAreFinished();

    // The program is ending: every operation queued so far stops without asking anything
    // (KTFileOperation::stopWithoutAsking()): the one running ends at its current item, with its
    // completion and notification; the waiting ones never start. False when there was none, and
    // none that has ended still has its completion on the way to the GUI thread. GUI thread.
    bool stopAllOperations();
    // Runs `then` on the GUI thread once every operation queued so far has ended, after their
    // completions. Returns at once.
    void afterAllOperations(std::function<void()> then);

private:
    enum class Request { Copy, CopyWithNames, Move, MoveWithNames, Trash };
    // Steps 2-6 of every request: the activity, the completion, the destinations, the queue.
    void enqueue(const std::shared_ptr<KTFileOperation> &operation, Request request,
                 const KTOperationItemList &items, const QUrl &folderURL, const QStringList *names,
                 KTFileOperation::CompletionHandler completion);

    KTSleepInhibitor *const m_inhibitor;
    KTOperationQueue m_queue;
    std::mutex m_operationsMutex;
    // The operations queued and not yet ended, for stopAllOperations(). Guarded by
    // m_operationsMutex.
    std::vector<std::weak_ptr<KTFileOperation>> m_operations;
};
