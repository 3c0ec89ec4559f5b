#pragma once

#include "fileops/ktfileoperationimpl.h"

// The base of the implementations that must hold a photo library open while they move or trash
// its items: the start of a move or a trash opens the context's library, and their finish closes
// it. A copy reads only the items' files and opens nothing.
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
};
