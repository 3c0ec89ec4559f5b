#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <QString>
#include <QStringList>

#include "fileops/ktfileoperationcontext.h"
#include "fileops/ktfileoperationdelegate.h"
#include "fileops/ktresolveaction.h"
#include "items/ktoperationitem.h"
#include "platform/kterror.h"
#include "platform/ktoperation.h"

class KTFileOperationImpl;

// The queue operation behind every copy, move and move to the Trash of items. It splits the
// items of a request into contexts, one per media source and parent library; chooses for each
// context the implementation that knows how to act there; and resolves the errors the
// implementations report, by a remembered answer or by asking the delegate, so that an
// implementation only has to act on the answer. The copy, move and trash operations supply the
// main method; the file manager makes and queues them.
//
// Errors are resolved by their key, the chain of domains and codes ("NSCocoaErrorDomain:516-
// NSPOSIXErrorDomain:17"): an answer given with "Apply to All" holds for every later error of
// that key; any other answer is asked again. "Stop" cancels the operation.
//
// Ownership: shared (std::shared_ptr), made by std::make_shared so that the reports to the GUI
// thread can keep it alive. Threads: set up (items, handlers, delegate) before it is queued;
// main() and the resolution run on the queue's thread; the delegate and the completion handler
// are called on the GUI thread; currentProgress() and delegate() from any thread.
class KTFileOperation : public KTOperation, public std::enable_shared_from_this<KTFileOperation> {
public:
    using CompletionHandler = std::function<void(const KTOperationItemList &processedItems)>;
    // Asked about an item right before a move to the Trash acts on it (and before each Try
    // Again); false leaves the item where it is, not processed and without an error, so that
    // the one who set it can say why.
    using ItemCheck = std::function<bool(const KTOperationItem &item)>;

    // progressTimeInterval 0.125 s, no remembered answers.
    explicit KTFileOperation(CompletionHandler completion = {});
    ~KTFileOperation() override;

    // Called once on the GUI thread when the main method ends, with the items that succeeded in
    // the order they were done; also after a cancellation.
    using KTOperation::setCompletionHandler;
    void setCompletionHandler(CompletionHandler handler);

    // Stops the operation because the program is ending: as cancel(), and from now on it asks
    // nothing and shows no error (the errors are logged), so that it ends on its own at its
    // current item with nobody there to answer. A question of it that is up is answered Stop: its
    // delegate is told to close it; an error alert of it that is up is closed; a file's copy under
    // way stops midway, its partial copy taken back. What the operation did stays done. GUI
    // thread.
    void stopWithoutAsking();
    bool isStoppedWithoutAsking() const { return m_stoppedWithoutAsking.load(); }
    // True from the end of the main method until its completion handler has run on the GUI
    // thread: what the operation did is not yet where the program keeps it, although the
    // operation counts as finished.
    bool isCompletionPending() const { return m_completionPending.load(); }

    // Set before the operation is queued; empty lets every item go. Called on the operation's
    // thread, as close to the act as can be: what it checks may change during a long operation.
    void setItemCheck(ItemCheck check) { m_itemCheck = std::move(check); }
    // The check's answer about `item`; true without a check.
    bool mayActOnItem(const KTOperationItem &item) const {
        return !m_itemCheck || m_itemCheck(item);
    }

    // The items of a move to the Trash that were deleted for good instead (the user's answer on
    // a volume without a usable Trash), in the order they went; they are among the processed
    // items too. Whole once the completion handler runs. Any thread.
    KTOperationItemList deletedItems() const;
    // Notes that `item` was deleted for good. The implementations call it on the operation's
    // thread.
    void noteItemWasDeleted(const std::shared_ptr<KTOperationItem> &item);

    // Read on the GUI thread at the moment each report runs. Not owned.
    KTFileOperationDelegate *delegate() const { return m_delegate.load(); }
    void setDelegate(KTFileOperationDelegate *delegate) { m_delegate.store(delegate); }

    const std::vector<std::shared_ptr<KTFileOperationContext>> &contexts() const {
        return m_contexts;
    }
    // Items handed over; items dealt with so far, whether they succeeded or not.
    quint64 maxProgress() const { return m_maxProgress; }
    quint64 currentProgress() const { return m_currentProgress.load(); }
    // Least spacing of the item reports, in seconds.
    double progressTimeInterval() const { return m_progressTimeInterval; }
    void setProgressTimeInterval(double seconds) { m_progressTimeInterval = seconds; }

    // The folder the user chose for a copy or move. When set, every destination must be a plain
    // file name in it; a destination that is not fails its item and nothing is written.
    QString destinationFolderPath() const { return m_destinationFolderPath; }
    void setDestinationFolderPath(const QString &path) { m_destinationFolderPath = path; }

    // Builds the contexts of a move to the Trash, sorted by source (file system first).
    void setAllItems(const KTOperationItemList &items);
    // Builds the contexts of a copy or move, in the order of first appearance, each item with
    // the destination of the same index. REQUIRES: one destination per item (extra items are
    // left out).
    void setAllItems(const KTOperationItemList &items, const QStringList &destinationPaths);

    // The implementation for the context: FileSystem → KTFileOperationImpl; IPhoto → by the
    // major version, 7 or 8 "KTIPhotoOperationImpl", 9 "KTILifeOperationImpl" (or
    // "KTIPhotoOperationImpl" with the user default DHIPhotoMoveToTrashUsingAppleScript);
    // Aperture "KTILifeOperationImpl"; Lightroom "KTLightroomOperationImpl". A library
    // implementation comes from the makers registered under those names; null when none is.
    virtual std::unique_ptr<KTFileOperationImpl> operationImplForContext(
        const std::shared_ptr<KTFileOperationContext> &context);
    // The name of the implementation operationImplForContext chooses; empty for none.
    static QString operationImplClassNameForContext(const KTFileOperationContext &context);

    // The error of a context for which there is no implementation: "DHErrorDomain" 100 with the
    // library's title and version.
    static KTError noImplementationError(const KTFileOperationContext &context);

    // The texts of the three questions, each (error, item, destination path).
    virtual QString messageTextForAlreadyExistsError(const KTError &error,
                                                     const KTOperationItem &item,
                                                     const QString &destinationPath) const;
    virtual QString informativeTextForAlreadyExistsError(const KTError &error,
                                                         const KTOperationItem &item,
                                                         const QString &destinationPath) const;
    virtual QString messageTextForNoTrashError(const KTError &error, const KTOperationItem &item,
                                               const QString &destinationPath) const;
    virtual QString informativeTextForNoTrashError(const KTError &error,
                                                   const KTOperationItem &item,
                                                   const QString &destinationPath) const;
    virtual QString messageTextForUnhandledError(const KTError &error, const KTOperationItem &item,
                                                 const QString &destinationPath) const;
    virtual QString informativeTextForUnhandledError(const KTError &error,
                                                     const KTOperationItem &item,
                                                     const QString &destinationPath) const;

    // The answer to an error about `item`: the remembered one when it applies to all, else the
    // delegate's answer to the question the error calls for (None without a delegate). Stop
    // cancels the operation. Runs on the operation's thread and waits for the GUI thread.
    KTResolveAction resolveError(const KTError &error, const std::shared_ptr<KTOperationItem> &item,
                                 const QString &destinationPath);
    // "<domain>:<code>" followed by "-<domain>:<code>" for each underlying error; empty for no
    // error.
    static QString resolveActionKeyForError(const KTError &error);
    // The one answer object of the error's key, made (None) on first use.
    std::shared_ptr<KTResolveAction> resolveActionForError(const KTError &error);

protected:
    enum class Kind { Copy, Move, Trash };
    // The main method of the three operations: runs every context with the kind's start, item
    // step and finish, reports to the delegate and ends with the completion handler.
    void runContexts(Kind kind);

    // Texts with an empty description fall back to formats: "“<title>” could not be … “<folder
    // name>”.".
    static QString rawDescription(const KTError &error);
    static QString destinationFolderName(const QString &destinationPath);

private:
    // The items of equal media source and parent library, in list order, with the destinations
    // of the same indexes when given.
    static std::vector<std::shared_ptr<KTFileOperationContext>> splitIntoContexts(
        const KTOperationItemList &items, const QStringList *destinationPaths);
    // The routing steps: fill in `action` by the question the error calls for.
    void routeError(const KTError &error, const std::shared_ptr<KTOperationItem> &item,
                    const QString &destinationPath, KTResolveAction &action);
    void ask(KTFileOperationAlertKind kind, const KTError &error,
             const std::shared_ptr<KTOperationItem> &item, const QString &destinationPath,
             KTResolveAction &action);
    void reportProcessingItem(const std::shared_ptr<KTOperationItem> &item);
    // Shows the error through the alert presenter on the GUI thread and waits until it is closed;
    // shows nothing once the operation is stopped without asking.
    void presentErrorUnlessStopped(const KTError &error);

    std::vector<std::shared_ptr<KTFileOperationContext>> m_contexts;
    // Used on the operation's thread only.
    std::map<QString, std::shared_ptr<KTResolveAction>> m_resolveErrorActions;
    quint64 m_maxProgress = 0;
    // Written on the operation's thread, read by the delegate.
    std::atomic<quint64> m_currentProgress{0};
    double m_progressTimeInterval = 0.125;
    CompletionHandler m_completionHandler;
    ItemCheck m_itemCheck;
    std::atomic<KTFileOperationDelegate *> m_delegate{nullptr};
    std::atomic<bool> m_stoppedWithoutAsking{false};
    std::atomic<bool> m_completionPending{false};
    mutable std::mutex m_deletedMutex;
    KTOperationItemList m_deletedItems;  // Guarded by m_deletedMutex.
    // An error alert of this operation is up. GUI thread only.
    bool m_presentingError = false;
    QString m_destinationFolderPath;
};

// A library implementation, made for one context of an operation.
using KTFileOperationImplMaker = std::function<std::unique_ptr<KTFileOperationImpl>(
    std::shared_ptr<KTFileOperationContext> context, KTFileOperation &operation)>;

namespace ktfileops {

// Registers the maker of the implementation named `className` ("KTILifeOperationImpl"…). Any
// thread; a later registration of the same name replaces the earlier.
void registerOperationImplMaker(const QString &className, KTFileOperationImplMaker maker);
// The maker registered under `className`; empty when none is.
KTFileOperationImplMaker operationImplMaker(const QString &className);

}  // namespace ktfileops
