/*
 * Brackets a move or a trash of library items with opening and closing the context's library. Both
 * start methods lead to openContextLibrary and both finish methods to closeContextLibrary, so a
 * subclass supplies one pair for the two operations. The item loops hand each item to
 * moveToTrashItem or moveItem, then report its outcome to the progress handler, whose true answer
 * ends the loop at once.
 */
#include "fileops/ktlibrarycontextoperationimpl.h"

#include <algorithm>

#include "fileops/ktresolveaction.h"
#include "platform/kterror.h"

bool KTLibraryContextOperationImpl::startMoveWithContext(KTFileOperationContext &context,
                                                         KTError *error) {
    return openContextLibrary(context, error);
}

bool KTLibraryContextOperationImpl::startMoveToTrashWithContext(KTFileOperationContext &context,
                                                                KTError *error) {
    return openContextLibrary(context, error);
}

bool KTLibraryContextOperationImpl::finishMoveWithContext(KTFileOperationContext &context,
                                                          KTError *error) {
    return closeContextLibrary(context, error);
}

bool KTLibraryContextOperationImpl::finishMoveToTrashWithContext(KTFileOperationContext &context,
                                                                 KTError *error) {
    return closeContextLibrary(context, error);
}

void KTLibraryContextOperationImpl::moveToTrashItems(const KTOperationItemList &items) {
    for (const auto &item : items) {
        KTError error;
        if (!fileOperation().mayActOnItem(*item)) {
            if (progressHandler()(item, QString(), false)) return;
            continue;
        }
        bool success = moveToTrashItem(*item, &error);
        // The handler is asked only after a failure. The break below leaves success false, so an
        // item held back between attempts is still reported, as failed.
        while (!success && errorHandler()(item, QString(), error) == KTResolveAction::TryAgain) {
            // The question may have been up for long: the check holds for the new attempt too.
            if (!fileOperation().mayActOnItem(*item)) break;
            error = KTError();
            success = moveToTrashItem(*item, &error);
        }
        if (progressHandler()(item, QString(), success)) return;
    }
}

void KTLibraryContextOperationImpl::moveItems(const KTOperationItemList &items,
                                              const QStringList &destinationPaths) {
    // With 3 items and 2 paths, items 0 and 1 are moved and the third is neither moved nor
    // reported.
    const size_t count = std::min(items.size(), size_t(destinationPaths.size()));
    for (size_t index = 0; index < count; ++index) {
        const bool success = moveItem(items[index], destinationPaths[qsizetype(index)]);
        if (progressHandler()(items[index], QString(), success)) return;
    }
}
