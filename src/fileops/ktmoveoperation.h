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
    // The recovery suggestion when the error has one, else the move's own failure text.
    QString messageTextForUnhandledError(const KTError &error, const KTOperationItem &item,
                                         const QString &destinationPath) const override;
    // The description when the message shows the recovery suggestion, so that the alert does not
    // say the same twice; else the recovery suggestion (none).
    QString informativeTextForUnhandledError(const KTError &error, const KTOperationItem &item,
                                             const QString &destinationPath) const override;

protected:
    void main() override;
};
