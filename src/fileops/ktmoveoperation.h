#pragma once

#include "fileops/ktfileoperation.h"

// Moves items to a folder: plain files on the disk, library items through their library's
// implementation. Made and queued by the file manager; see KTFileOperation for ownership and
// threads.
class KTMoveOperation : public KTFileOperation {
public:
    using KTFileOperation::KTFileOperation;

    QString messageTextForAlreadyExistsError(const KTError &error, const KTOperationItem &item,
                                             const QString &destinationPath) const override;
    QString messageTextForUnhandledError(const KTError &error, const KTOperationItem &item,
                                         const QString &destinationPath) const override;

protected:
    void main() override;
};
