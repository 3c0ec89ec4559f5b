#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

#include "fileops/ktfileoperationcontext.h"
#include "fileops/ktfiletransfer.h"
#include "items/ktoperationitem.h"

class KTError;
class KTFileOperation;

// Carries out copy, move and move to the Trash for the plain files of one context of a file
// operation; the base of the library implementations, which override the start, finish, move
// and trash steps where a library needs more. It never talks to the user: every failure goes to
// the error handler the operation installed, and the answer (a KTResolveAction::Type) decides
// what happens next. Each item of a loop gets exactly one progress report, after its work and
// any error handling; a report that answers true ends the loop at once.
//
// Destinations: a destination must name a plain file inside the operation's destination folder
// (KTFileOperation::destinationFolderPath, when set); one that does not fails its item with the
// invalid-name error and nothing is written.
//
// Ownership: made per context by the operation and destroyed when the context is done; holds
// the context and refers to the operation, which outlives it. Threads: the operation's thread.
class KTFileOperationImpl {
public:
    // (item, destination path or empty, error) → the action to take.
    using ErrorHandler = std::function<int(const std::shared_ptr<KTOperationItem> &item,
                                           const QString &destinationPath, const KTError &error)>;
    // (item, destination path or empty, success) → stop.
    using ProgressHandler = std::function<bool(const std::shared_ptr<KTOperationItem> &item,
                                               const QString &destinationPath, bool success)>;

    KTFileOperationImpl(std::shared_ptr<KTFileOperationContext> context,
                        KTFileOperation &operation);
    virtual ~KTFileOperationImpl() = default;
    KTFileOperationImpl(const KTFileOperationImpl &) = delete;
    KTFileOperationImpl &operator=(const KTFileOperationImpl &) = delete;

    // Open and close what a context needs; plain files need nothing. A start that fails with an
    // error refuses the whole context (code 3072: the user declined; not shown); a finish that
    // fails gives the context's items back.
    [[nodiscard]] virtual bool startCopyWithContext(KTFileOperationContext &context,
                                                    KTError *error = nullptr);
    [[nodiscard]] virtual bool startMoveWithContext(KTFileOperationContext &context,
                                                    KTError *error = nullptr);
    [[nodiscard]] virtual bool startMoveToTrashWithContext(KTFileOperationContext &context,
                                                           KTError *error = nullptr);
    [[nodiscard]] virtual bool finishCopyWithContext(KTFileOperationContext &context,
                                                     KTError *error = nullptr);
    [[nodiscard]] virtual bool finishMoveWithContext(KTFileOperationContext &context,
                                                     KTError *error = nullptr);
    [[nodiscard]] virtual bool finishMoveToTrashWithContext(KTFileOperationContext &context,
                                                            KTError *error = nullptr);

    // The item loops over the first n items, n the smaller of the two counts. A destination
    // equal to the source succeeds without file work. On a failure: KeepBoth writes to the next
    // free name ("x 2.jpg"), Replace puts the file in the destination's place, TryAgain repeats;
    // any other answer fails the item.
    //
    // A request never destroys a file of its own items. A move whose destination another item
    // of the request still lies at (a.jpg → b.jpg, b.jpg → a.jpg) first moves that item's file
    // to "b (renaming).jpg" in its folder, without a question, and the item moves on from there
    // in its turn; one whose own move does not happen goes back to its name (or next to it, when
    // the name is taken by then). Replace, answered about a file of the request (a source that a
    // copy keeps, or what an earlier item was just written as), keeps both files instead.
    virtual void copyItems(const KTOperationItemList &items, const QStringList &destinationPaths);
    virtual void moveItems(const KTOperationItemList &items, const QStringList &destinationPaths);
    // Deletes the item's file for good; false without an error when the item has no file path.
    [[nodiscard]] virtual bool removeItem(const KTOperationItem &item, KTError *error = nullptr);
    // Moves the item's file to the Trash; false without an error when it has no file path.
    [[nodiscard]] virtual bool moveToTrashItem(const KTOperationItem &item,
                                               KTError *error = nullptr);
    // Trashes each item in order: DeletePermanently removes the file instead (and notes the item
    // with the operation's deleted items), TryAgain trashes again (also after a failed
    // removal); any other answer fails the item. An item the
    // operation's item check holds, before the first attempt or a later one, fails without an
    // error.
    virtual void moveToTrashItems(const KTOperationItemList &items);

    KTFileOperationContext &fileContext() const { return *m_fileContext; }
    KTFileOperation &fileOperation() const { return m_fileOperation; }
    const ErrorHandler &errorHandler() const { return m_errorHandler; }
    void setErrorHandler(ErrorHandler handler) { m_errorHandler = std::move(handler); }
    const ProgressHandler &progressHandler() const { return m_progressHandler; }
    void setProgressHandler(ProgressHandler handler) { m_progressHandler = std::move(handler); }

protected:
    // Null when `destinationPath` may be written for `item`; else the invalid-name error.
    KTError destinationError(const KTOperationItem &item, const QString &destinationPath) const;

private:
    using Transfer = bool (*)(const QString &, const QString &, const ktfileops::KTTransferStop &,
                              KTError *);
    // Runs one item of a copy or a move from `sourcePath` with its error handling;
    // `destinationPath` becomes the path finally used (empty when no free name was left).
    // `isMember` tells a file of the request, which Replace must not destroy.
    bool transferItem(const std::shared_ptr<KTOperationItem> &item, const QString &sourcePath,
                      QString &destinationPath, Transfer transfer, Transfer replace,
                      const std::function<bool(const QString &)> &isMember);
    // `moving`: the sources leave their place (a move), else they stay (a copy).
    void transferItems(const KTOperationItemList &items, const QStringList &destinationPaths,
                       Transfer transfer, Transfer replace, bool moving);

    std::shared_ptr<KTFileOperationContext> m_fileContext;
    KTFileOperation &m_fileOperation;
    ErrorHandler m_errorHandler;
    ProgressHandler m_progressHandler;
};
