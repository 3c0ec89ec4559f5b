#pragma once

#include "fileops/ktfileoperation.h"

// Copies items to a folder, always as plain files: an item of a photo library is copied from its
// file, never through the library. Made and queued by the file manager; see KTFileOperation for
// ownership and threads.
class KTCopyOperation : public KTFileOperation {
public:
    using KTFileOperation::KTFileOperation;

    QString messageTextForAlreadyExistsError(const KTError &error, const KTOperationItem &item,
                                             const QString &destinationPath) const override;
    QString messageTextForUnhandledError(const KTError &error, const KTOperationItem &item,
                                         const QString &destinationPath) const override;
    // Always the plain-file implementation, whatever the context's source.
    std::unique_ptr<KTFileOperationImpl> operationImplForContext(
        const std::shared_ptr<KTFileOperationContext> &context) override;

protected:
    void main() override;
};
