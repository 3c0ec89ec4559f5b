#pragma once

#include "fileops/ktfileoperation.h"

// Moves items to the Trash: plain files to the freedesktop.org Trash, library items to their
// library's trash. Made and queued by the file manager; see KTFileOperation for ownership and
// threads.
class KTTrashOperation : public KTFileOperation {
public:
    using KTFileOperation::KTFileOperation;

    QString messageTextForAlreadyExistsError(const KTError &error, const KTOperationItem &item,
                                             const QString &destinationPath) const override;
    QString messageTextForUnhandledError(const KTError &error, const KTOperationItem &item,
                                         const QString &destinationPath) const override;

protected:
    void main() override;
};
