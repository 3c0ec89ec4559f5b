#pragma once

#include "fileops/ktfileoperationimpl.h"

// The base of the implementations that move and trash the items of a photo library, which must
// hold the library open meanwhile: the start of a move or a trash opens the context's library,
// and their finish closes it. A copy reads only the items' files and opens nothing. The item
// loops are the same for every library; each says how one item is trashed and moved.
//
// Ownership and threads: as KTFileOperationImpl.
class KTLibraryContextOperationImpl : public KTFileOperationImpl {
public:
    using KTFileOperationImpl::KTFileOperationImpl;

    [[nodiscard]] bool startMoveWithContext(KTFileOperationContext &context,
                                            KTError *error = nullptr) override;
    [[nodiscard]] bool startMoveToTrashWithContext(KTFileOperationContext &context,
                                                   KTError *error = nullptr) override;
    [[nodiscard]] bool finishMoveWithContext(KTFileOperationContext &context,
                                             KTError *error = nullptr) override;
    [[nodiscard]] bool finishMoveToTrashWithContext(KTFileOperationContext &context,
                                                    KTError *error = nullptr) override;

    // Makes the context's library ready for edits; false refuses the context, with the error
    // when there is one to report.
    [[nodiscard]] virtual bool openContextLibrary(KTFileOperationContext &context,
                                                  KTError *error = nullptr) = 0;
    // Ends what the opening began; false gives the context's items back.
    virtual bool closeContextLibrary(KTFileOperationContext &context, KTError *error = nullptr) = 0;

    // Trashes each item in order; TryAgain repeats, any other answer fails the item. There is no
    // deleting for good: the library keeps the files of its trash. An item the operation's item
    // check holds fails without an error.
    void moveToTrashItems(const KTOperationItemList &items) override;
    // Moves the first n items with moveItem, n the smaller of the two counts.
    void moveItems(const KTOperationItemList &items, const QStringList &destinationPaths) override;
    // Copies the item's file to `destinationPath` (nothing when it is already there), then puts
    // the item in the library's trash, each failure resolved through the error handler; false
    // with the last error when the item did not move.
    [[nodiscard]] virtual bool moveItem(const std::shared_ptr<KTOperationItem> &item,
                                        const QString &destinationPath,
                                        KTError *error = nullptr) = 0;
};
